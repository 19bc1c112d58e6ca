/*
 * Checks how a command word becomes one JSON outcome: a command ends by throwing `Done` through
 * `emit` or `fail`, and `handle` turns that, a plain return or another exception into the result.
 * Apart from the `Fail` test, the tests build a `Harness`, whose `State` holds the parameters
 * while a command runs and whose input function counts its calls, which shows whether `readParams`
 * went to the input. The lock tests set the desktop's session dictionary, from which
 * `screenLocked` and the guard before the commands decide.
 */
#include "host/dispatch.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "backends/no_desktop.h"
#include "commands/read_params.h"
#include "desktop/screen_lock.h"
#include "seam/platform_wrapper.h"

namespace dunlin {
namespace {

using nlohmann::json;

// A desktop with nothing on it but a session dictionary of the test's choice.
struct OwnsNoDesktop {
  std::unique_ptr<Platform> none = makeNoDesktop();
};
// Bases are built in the order listed, so `none` exists before `PlatformWrapper` is given `*none`.
// As a member of this class it would be built after the wrapper, too late to be dereferenced.
class SessionDesktop : private OwnsNoDesktop, public PlatformWrapper {
 public:
  SessionDesktop() : PlatformWrapper(*none) {}
  // Left unset it counts as not locked, so tests that don't touch it get past the guard.
  std::optional<json> session;
  std::optional<json> sessionDictionary() override { return session; }
};

// Don't copy one: the lambda in `ctx` holds `this`, so a copy's context would still read and count
// on the original.
struct Harness {
  SessionDesktop desktop;
  State state = initialState("test");
  int inputReads = 0;
  std::string input;
  Context ctx{desktop, state, [this] {
                ++inputReads;
                return input;
              }};
};

TEST(Fail, BuildsOkStepThenExtraInOrder) {
  auto caught = [](auto&& f) {
    try {
      f();
    } catch (Done& d) {
      return d.obj;
    }
    return json();
  };
  EXPECT_EQ(caught([] { fail("bad-params"); }), json::parse(R"({"ok":false,"step":"bad-params"})"));
  EXPECT_EQ(caught([] {
              fail("wrong-conversation", {{"header", "小王"}});
            }),
            json::parse(R"({"ok":false,"step":"wrong-conversation","header":"小王"})"));
  // The extra fields go in after "ok" and "step", so a key given again wins.
  EXPECT_EQ(caught([] {
              fail("x", {{"ok", true}, {"step", "y"}});
            }),
            json::parse(R"({"ok":true,"step":"y"})"));
  EXPECT_EQ(caught([] {
              emit({{"ok", true}, {"step", "sent"}});
            }),
            json::parse(R"({"ok":true,"step":"sent"})"));
}

TEST(Handle, TurnsEveryWayOutIntoOneOutcome) {
  struct Row {
    const char* name;
    Runner runner;
    json outcome;
  };
  const Row rows[] = {
      {"emit",
       [](Context&, const std::string&) {
         emit({{"ok", true}});
       },
       json{{"ok", true}}},
      {"returns", [](Context&, const std::string&) {}, json{{"ok", false}, {"step", "no-result"}}},
      {"throws", [](Context&, const std::string&) { throw std::runtime_error("boom"); },
       json{{"ok", false}, {"step", "error"}, {"error", "boom"}}},
      {"throws a non-exception", [](Context&, const std::string&) { throw 42; },
       json{{"ok", false}, {"step", "error"}, {"error", "unknown error"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Harness h;
    EXPECT_EQ(handle(h.ctx, "w", json::object(), row.runner), row.outcome);
    // Must hold after a throw as well, or parameters would outlive the command they were given
    // for.
    EXPECT_FALSE(h.state.currentParams.has_value());
  }
}

TEST(Handle, ParamsAreVisibleOnlyWhileTheCommandRuns) {
  Harness h;
  static json seen;
  handle(h.ctx, "w", json{{"a", 1}}, [](Context& c, const std::string&) {
    seen = readParams(c);
    emit({{"ok", true}});
  });
  EXPECT_EQ(seen, json({{"a", 1}}));
  EXPECT_EQ(h.inputReads, 0);  // serve mode never reads standard input
  EXPECT_FALSE(h.state.currentParams.has_value());
}

TEST(ReadParams, OneShotInput) {
  struct Row {
    const char* input;
    json params;
  };
  // Input that isn't a JSON object counts as no parameters. In the last row 0xFF and the lone lead
  // byte 0xC3 each become U+FFFD and parsing goes on. The literals are split before the b because
  // a hex escape would take it in as another digit.
  const Row rows[] = {
      {"", json::object()},
      {"[1,2]", json::object()},
      {"plain text", json::object()},
      {"5", json::object()},
      {" \n{\"nick\":\"小王\",\"n\":[1]}\n", json{{"nick", "小王"}, {"n", {1}}}},
      {"{\"a\":1}", json{{"a", 1}}},
      {"{\"a\":", json::object()},
      // Repaired as serve repairs its lines, not dropped.
      {"{\"nick\":\"a\xFF\xC3"
       "b\"}",
       json{{"nick",
             "a\xEF\xBF\xBD\xEF\xBF\xBD"
             "b"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    Harness h;
    h.input = row.input;
    EXPECT_EQ(readParams(h.ctx), row.params);
    EXPECT_EQ(h.inputReads, 1);
  }
  Harness deep;
  // Well-formed JSON, but 100000 arrays deep: it must come back as no parameters instead of
  // exhausting the stack.
  deep.input = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_EQ(readParams(deep.ctx), json::object());
}

TEST(ScreenLocked, ReadsTheTwoSessionFacts) {
  struct Row {
    const char* name;
    std::optional<json> session;
    bool locked;
  };
  // Locked means a lock flag that is boolean true or a console flag that is boolean false. Either
  // is enough, other types are ignored, and no information means not locked.
  const Row rows[] = {
      {"no dictionary", std::nullopt, false},
      {"not a dictionary", json::array({1}), false},
      {"empty", json::object(), false},
      {"locked and on console",
       json{{"CGSSessionScreenIsLocked", true}, {"kCGSSessionOnConsoleKey", true}}, true},
      {"off console", json{{"kCGSSessionOnConsoleKey", false}}, true},
      {"on console", json{{"kCGSSessionOnConsoleKey", true}}, false},
      {"unlocked, no console key", json{{"CGSSessionScreenIsLocked", false}}, false},
      {"lock as a string: console decides",
       json{{"CGSSessionScreenIsLocked", "1"}, {"kCGSSessionOnConsoleKey", false}}, true},
      {"lock as a number is not a boolean", json{{"CGSSessionScreenIsLocked", 1}}, false},
      {"console as a string is ignored", json{{"kCGSSessionOnConsoleKey", "no"}}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Harness h;
    h.desktop.session = row.session;
    EXPECT_EQ(screenLocked(h.desktop), row.locked);
  }
}

TEST(Run, TheGuardRefusesEveryWordButStatusBeforeReadingParams) {
  Harness h;
  h.desktop.session = json{{"CGSSessionScreenIsLocked", true}};
  // Unknown and empty words get the same refusal, so the lock is tested before the word is looked
  // up. With no params passed, a command would have to turn to the input, which the count of 0
  // rules out.
  for (const char* word :
       {"snapshot", "send", "blocks-file", "ask-permissions", "", "Status", "nope"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(handle(h.ctx, word, std::nullopt),
              json::parse(R"({"ok":false,"step":"screen-locked"})"));
  }
  EXPECT_EQ(h.inputReads, 0);
  Outcome status = handle(h.ctx, "status", std::nullopt);
  EXPECT_EQ(status["ok"], true);
  EXPECT_EQ(status["screenLocked"], true);
}

TEST(Run, UnknownWordsAreNotEchoed) {
  Harness h;
  // Words must match exactly: neither a capital nor a leading blank is forgiven.
  for (const char* word : {"", "Status", " status", "serve", "unknown"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(handle(h.ctx, word, json::object()),
              json::parse(R"({"ok":false,"step":"unknown-command"})"));
  }
}

}  // namespace
}  // namespace dunlin
