// Who wrote each message and the unread counts, scored against the
// simulator's truth: the default scene; generated ones with long, wrapped,
// mixed Chinese and English messages in windows of several widths, with and
// without the side panel (a narrow message region); every kind of message
// in regions from tiny to wide at 1, 2 and 3 pixels per point; badges in the
// tree and only drawn, at each of those scales.
//   build/bench/bench_sides [generated scenes]
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../tests/message_scoring.h"
#include "../tests/side_scenes.h"
#include "chat_phrases.h"
#include "commands/state.h"
#include "figure.h"
#include "host/dispatch.h"
#include "sim/desktop.h"

namespace {

using namespace dunlin;
using nlohmann::json;

// A reference to the shared phrase array, not a pointer, so std::size still sees its length when
// message() draws an index.
const auto& chinese = bench::chinesePhrases;
const char* const english[] = {"Hi",
                               "do you ship to Shanghai",
                               "is the blue one in stock",
                               "thanks a lot",
                               "please check my order",
                               "M size",
                               "the price is fine",
                               "order 20240501",
                               "OK",
                               "see you"};

// Joins 1 to 7 phrases, each English with a chance of one in three and Chinese otherwise. The
// separator follows the language of the phrase about to be added: a space before English, a
// full-width comma before Chinese, and none before the first phrase.
std::string message(std::mt19937& rng) {
  std::string out;
  const int parts = std::uniform_int_distribution<int>(1, 7)(rng);
  for (int i = 0; i < parts; ++i) {
    const bool latin = rng() % 3 == 0;
    std::string part =
        latin ? english[rng() % std::size(english)] : chinese[rng() % std::size(chinese)];
    if (!out.empty()) out += latin ? " " : "，";
    out += part;
  }
  return out;
}

// The seed sets the layout directly and the texts through the generator. seed % 3 picks the width
// and an odd seed drops the side panel, so six seeds in a row cover every width with and without
// the panel: 1 gives 1200 without, 2 gives 1440 with, 3 gives 1000 without, 4 gives 1200 with, 5
// gives 1440 without, 6 gives 1000 with.
json generated(unsigned seed) {
  std::mt19937 rng(seed);
  json s = sim::defaultScene();
  json& w = s["apps"][0]["windows"][0];
  const int widths[] = {1000, 1200, 1440};
  w["frame"] = {100, 60, widths[seed % 3], 900};
  if (seed % 2) w["side"] = nullptr;  // no side panel: a wider message region
  json messages = json::array();
  const char* stamps[] = {"10:02", "昨天 18:30", "周一", "2024-05-01 09:15"};
  for (int i = 0; i < 6; ++i) {
    // Braced initializers are evaluated left to right, so the sender is drawn before the text.
    // Changing the order or number of draws changes every later message of the same seed.
    json m = {{"from", rng() % 2 ? "buyer" : "seller"}, {"text", message(rng)}};
    if (rng() % 3 == 0) m["time"] = stamps[rng() % std::size(stamps)];
    messages.push_back(m);
  }
  // Only the first conversation gets the generated messages; the others keep those of the default
  // scene.
  w["conversations"][0]["messages"] = messages;
  return s;
}

// Running totals that the scoring functions add to and do not reset. Passing one Run through
// several scenes pools them; a figure for one scale or kind needs a Run of its own.
struct Run {
  testing::SideScore score;
  int badges = 0, badgesRight = 0;
};

// Builds a new desktop from the scene, takes one snapshot with messages and compares it with what
// the same desktop reports as its truth. A failed capture goes to stderr and adds nothing to the
// run, so the totals cover only captured scenes. The label is put before each printed fault, to
// tell the scenes of scoreKinds apart.
void scoreScene(const json& scene, Run& run, bool verbose, const std::string& label = "") {
  auto desk = sim::Desktop::fromScene(scene, sim::ClockKind::virtual_);
  State state = initialState("snapshot");
  // The process id in the name keeps two benches running at the same time from waiting on one lock
  // file.
  state.captureLockPath = "/tmp/dunlin-bench-sides-" + std::to_string(::getpid()) + ".lock";
  Context ctx{*desk, state, {}};
  json out = handle(ctx, "snapshot", json{{"messages", true}});
  if (out.contains("ocrError")) {
    std::fprintf(stderr, "capture failed: %s\n", out["ocrError"].dump().c_str());
    return;
  }
  json truth = desk->control({{"op", "truth"}})["messages"];
  testing::SideScore s = testing::scoreSides(truth, out["msgs"], out["messages"]);
  if (verbose)
    for (const std::string& f : s.faults) std::printf("  %s%s\n", label.c_str(), f.c_str());
  run.score += s;
}

// Takes the scene by value because it overwrites the unread counts and the knobs; the caller's
// scene stays as it was. Unless drawnOnly is set, each nonzero count is tested twice, once with
// badge elements and once without, and both readings go into the same totals.
void scoreBadges(json scene, unsigned seed, Run& run, bool drawnOnly = false) {
  std::mt19937 rng(seed);
  json& convs = scene["apps"][0]["windows"][0]["conversations"];
  std::vector<int> want;
  const int pool[] = {0, 0, 1, 2, 3, 5, 7, 8, 9, 10, 12, 36, 68, 99, 150};
  for (json& c : convs) {
    c["unread"] = pool[rng() % std::size(pool)];
    // Counts above 99 are all expected to be read as 100, so an entry given 150 is right only when
    // the snapshot says 100, while 99 must be read as 99.
    want.push_back(c["unread"].get<int>() > 99 ? 100 : c["unread"].get<int>());
  }
  for (bool elements : {true, false}) {
    if (elements && drawnOnly) continue;
    // This assignment replaces the whole knobs object, so a knob set earlier in the scene would
    // not survive it.
    scene["apps"][0]["windows"][0]["knobs"] = {{"badgeElements", elements}};
    auto desk = sim::Desktop::fromScene(scene, sim::ClockKind::virtual_);
    State state = initialState("snapshot");
    state.captureLockPath = "/tmp/dunlin-bench-sides-" + std::to_string(::getpid()) + ".lock";
    Context ctx{*desk, state, {}};
    json out = handle(ctx, "snapshot", json{{"unread", true}});
    // Expected and read counts are paired by position, which relies on the snapshot listing
    // conversations in the order of the scene.
    for (std::size_t i = 0; i < want.size() && i < out["convs"].size(); ++i) {
      if (want[i] == 0) continue;  // only badges shown count
      ++run.badges;
      // Every entry of these windows is in view: null (unknown) is a miss.
      const json& unread = out["convs"][i].value("unread", json());
      // -1 stands for unknown and cannot equal an expected count, because zeros were skipped above
      // and the rest are at least 1.
      const int got = unread.is_number_integer() ? unread.get<int>() : -1;
      if (got == want[i])
        ++run.badgesRight;
      else
        std::printf("  badge %s: %d read as %d\n", elements ? "element" : "drawn", want[i], got);
    }
  }
}

// Every kind of message in every region width at every scale, by kind and
// by scale.
void scoreKinds() {
  const double scales[] = {1, 2, 3};
  // The first index is the message kind and the second the position in scales. Each scene's score
  // goes into this table and into byWidth, so both tables hold the same messages split in
  // different ways.
  std::vector<std::vector<testing::SideScore>> byKind(testing::messageKinds().size(),
                                                      std::vector<testing::SideScore>(3));
  std::vector<testing::SideScore> byWidth(testing::regionWidths().size());
  for (std::size_t k = 0; k < testing::messageKinds().size(); ++k)
    for (std::size_t w = 0; w < testing::regionWidths().size(); ++w)
      for (int sc = 0; sc < 3; ++sc)
        for (const char* first : {"buyer", "seller"}) {
          const auto& kind = testing::messageKinds()[k];
          const auto& width = testing::regionWidths()[w];
          // A new Run for each scene, since its score is added to two tables; a shared one would
          // add earlier scenes again.
          Run run;
          const std::string label = std::string(kind.name) + " / " + width.name + " / " +
                                    std::to_string(static_cast<int>(scales[sc])) + "x: ";
          scoreScene(testing::sideScene(kind, width, scales[sc], first), run, true, label);
          byKind[k][static_cast<std::size_t>(sc)] += run.score;
          byWidth[w] += run.score;
        }
  // 100.0 makes the division floating: 2 of 3 gives 66.7. An empty group gives 100 instead of
  // dividing by zero.
  auto pct = [](int a, int n) { return n ? 100.0 * a / n : 100.0; };
  std::printf("%-14s %28s %28s %28s\n", "kind: found/right", "1x", "2x", "3x");
  std::vector<testing::SideScore> byScale(3);
  testing::SideScore all;
  for (std::size_t k = 0; k < byKind.size(); ++k) {
    std::printf("%-14s", testing::messageKinds()[k].name);
    for (int sc = 0; sc < 3; ++sc) {
      const testing::SideScore& s = byKind[k][static_cast<std::size_t>(sc)];
      std::printf(" %4d msgs %6.1f%% %6.1f%%  ", s.messages, pct(s.found, s.messages),
                  pct(s.sideRight, s.messages));
      // The totals by scale are gathered while the table prints, so this loop must run before the
      // reports by scale below.
      byScale[static_cast<std::size_t>(sc)] += s;
      all += s;
    }
    std::printf("\n");
  }
  for (std::size_t w = 0; w < byWidth.size(); ++w)
    std::printf("region %-7s (%3.0f points) %4d msgs, found %6.1f%%, right %6.1f%%\n",
                testing::regionWidths()[w].name, testing::regionWidths()[w].width,
                byWidth[w].messages, pct(byWidth[w].found, byWidth[w].messages),
                pct(byWidth[w].sideRight, byWidth[w].messages));
  using bench::report;
  for (int sc = 0; sc < 3; ++sc) {
    const testing::SideScore& s = byScale[static_cast<std::size_t>(sc)];
    // sc + 1 names the scale only because scales holds 1, 2 and 3 in that order; another list
    // would need its label taken from the array.
    const std::string at = std::to_string(sc + 1) + "x";
    report({"sides: every kind found, " + at, pct(s.found, s.messages), "%", "", 0, ">=100"});
    report({"sides: every kind on the right side, " + at, pct(s.sideRight, s.messages), "%", "", 0,
            ">=100"});
  }
  for (std::size_t k = 0; k < byKind.size(); ++k) {
    // Adds up the three scales of one kind, so a miss at any scale lowers that kind's figure.
    testing::SideScore s;
    for (const testing::SideScore& t : byKind[k]) s += t;
    report({std::string("sides: right side, ") + testing::messageKinds()[k].name,
            pct(s.sideRight, s.messages), "%", "", 0, ">=100"});
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number becomes 0, and then no generated scene is scored.
  const int scenes = argc > 1 ? std::atoi(argv[1]) : 12;
  Run base, gen;
  std::printf("default scene\n");
  scoreScene(sim::defaultScene(), base, true);
  std::printf("%d generated scenes\n", scenes);
  for (int i = 0; i < scenes; ++i) {
    // Seeds start at 1 and are the same in every run. The scene and its unread counts use the same
    // number in two separate generators, so changing one leaves the draws of the other alone.
    json s = generated(static_cast<unsigned>(i + 1));
    scoreScene(s, gen, true);
    scoreBadges(s, static_cast<unsigned>(i + 1), gen);
  }
  scoreBadges(sim::defaultScene(), 99, base);
  auto pct = [](int a, int n) { return n ? 100.0 * a / n : 100.0; };
  std::printf("%-34s %10s %10s %10s\n", "", "messages", "side", "grouped");
  std::printf("%-34s %10d %9.1f%% %9.1f%%\n", "default scene", base.score.messages,
              pct(base.score.sideRight, base.score.messages),
              pct(base.score.groupedExactly, base.score.messages));
  std::printf("%-34s %10d %9.1f%% %9.1f%%\n", "generated scenes", gen.score.messages,
              pct(gen.score.sideRight, gen.score.messages),
              pct(gen.score.groupedExactly, gen.score.messages));
  // Badges of the default and generated scenes are pooled here, unlike the message figures, which
  // are reported apart.
  std::printf("%-34s %10d %9.1f%%\n", "badges read exactly", base.badges + gen.badges,
              pct(base.badgesRight + gen.badgesRight, base.badges + gen.badges));
  using bench::report;
  report({"sides: messages on the right side, default scene",
          pct(base.score.sideRight, base.score.messages), "%", "", 0, ">=100"});
  report({"sides: messages on the right side, generated",
          pct(gen.score.sideRight, gen.score.messages), "%", "", 0, ">=100"});
  report({"sides: messages grouped exactly, default scene",
          pct(base.score.groupedExactly, base.score.messages), "%", "", 0, ">=99"});
  report({"sides: messages grouped exactly, generated",
          pct(gen.score.groupedExactly, gen.score.messages), "%", "", 0, ">=99"});
  report({"unread: badges read exactly",
          pct(base.badgesRight + gen.badgesRight, base.badges + gen.badges), "%", "", 0, ">=100"});

  // Drawn badges alone at each scale, entries in view.
  for (double scale : {1.0, 2.0, 3.0}) {
    // Declared inside the scale loop so that each figure covers its own scale: six seeds, from 7
    // to 42, pooled into one percentage.
    Run run;
    for (unsigned seed = 1; seed <= 6; ++seed) {
      json s = sim::defaultScene();
      s["apps"][0]["windows"][0]["scale"] = scale;
      scoreBadges(s, seed * 7, run, true);
    }
    const std::string at = std::to_string(static_cast<int>(scale)) + "x";
    std::printf("drawn badges at %s: %d, read exactly %.1f%%\n", at.c_str(), run.badges,
                pct(run.badgesRight, run.badges));
    report({"unread: drawn badges in view read exactly, " + at, pct(run.badgesRight, run.badges),
            "%", "", 0, ">=100"});
  }

  scoreKinds();
  return 0;
}
