// The journal of keyed sends: its file and folder, its states and their
// order, a second process holding it, and where it lives.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "journal/journal.h"
#include "journal/journal_path.h"
#include "support/keyed.h"

namespace dunlin {
namespace {

// Gives the permission bits alone, or -1 when stat fails. No mode equals -1, so a missing file
// fails the comparison instead of passing as some mode.
int modeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

TEST(Journal, IsCreatedOwnerOnlyInWalModeWithItsFolders) {
  keyed::TempJournal tmp;
  const std::string path = tmp.dir() + "/state/dunlin/journal.sqlite";
  const mode_t old = ::umask(0);  // the folders' and file's modes are the journal's own
  std::unique_ptr<Journal> j = Journal::open(path);
  ::umask(old);
  // The claim writes to the database, so there is a -wal file to look at. The journal also has to
  // stay open for the checks below, because SQLite normally removes that file when the last
  // connection closes.
  j->claim("k", "nick", "text");
  EXPECT_EQ(modeOf(tmp.dir() + "/state"), 0700);
  EXPECT_EQ(modeOf(tmp.dir() + "/state/dunlin"), 0700);
  EXPECT_EQ(modeOf(path), 0600);
  EXPECT_EQ(modeOf(path + "-wal"), 0600);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  // WAL mode is stored in the database file itself, so a separate plain connection can ask for it
  // and does not depend on settings of the journal's own connection.
  sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "wal");
  sqlite3_finalize(s);
  sqlite3_close(db);
}

TEST(Journal, KeepsEveryStateOfAKeyAndItsOutcome) {
  keyed::TempJournal tmp;
  {
    std::unique_ptr<Journal> j = Journal::open(tmp.path());
    Journal::Claim c = j->claim("k1", "tb_小雨点", "你好");
    EXPECT_TRUE(c.fresh);
    EXPECT_EQ(c.entry.state, sendstate::claimed);
    j->record("k1", sendstate::written);
    j->record("k1", sendstate::pressed);
    // A second press is recorded on purpose: a repeated state is kept as a step of its own and
    // raises presses to 2, instead of being merged with the first.
    j->record("k1", sendstate::pressed);
    j->record("k1", sendstate::confirmed, {{"ok", true}, {"step", "sent"}, {"tries", 2}});
  }
  // Another process, later.
  std::unique_ptr<Journal> j = Journal::open(tmp.path());
  // The claim passes another nick and text, so the checks below can tell the stored entry from the
  // arguments: what comes back must be what the first claim saved.
  Journal::Claim again = j->claim("k1", "other", "other");
  EXPECT_FALSE(again.fresh) << "a claim never overwrites";
  const JournalEntry& e = again.entry;
  EXPECT_EQ(e.nick, "tb_小雨点");
  EXPECT_EQ(e.text, "你好");
  EXPECT_EQ(e.digest, textDigest("你好"));
  EXPECT_EQ(e.state, sendstate::confirmed);
  EXPECT_EQ(e.presses, 2);
  EXPECT_GT(e.lastPressMs, 0);
  EXPECT_EQ(e.outcome, nlohmann::json::parse(R"({"ok":true,"step":"sent","tries":2})"));
  std::vector<std::string> states;
  for (const JournalStep& s : e.steps) states.push_back(s.state);
  EXPECT_EQ(states,
            (std::vector<std::string>{"claimed", "written", "pressed", "pressed", "confirmed"}));
  EXPECT_FALSE(j->find("k2"));
}

TEST(Journal, ListsTheNewestFirstFromATimeAndUpToACount) {
  keyed::TempJournal tmp;
  std::unique_ptr<Journal> j = Journal::open(tmp.path());
  for (const char* k : {"a", "b", "c"}) {
    j->claim(k, "n", k);
    // Times are in milliseconds; without the pause two claims could share one, and their order in
    // the list would be open.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  const std::int64_t mid = journalNowMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  // The record makes "a" the latest changed key though it was claimed first. Claims in the order
  // a, b, c thus list as a, c, b, and only "a" lies after mid: both the order and the time limit
  // follow the last change, not the claim.
  j->record("a", sendstate::written);
  auto keys = [](const std::vector<JournalEntry>& es) {
    std::vector<std::string> out;
    for (const JournalEntry& e : es) out.push_back(e.key);
    return out;
  };
  EXPECT_EQ(keys(j->list(0, 20)), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(keys(j->list(0, 2)), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(keys(j->list(mid, 20)), (std::vector<std::string>{"a"}));
}

TEST(Journal, AnotherProcessHoldingItGivesABoundedWaitThenJournalBusy) {
  keyed::TempJournal tmp;
  std::unique_ptr<Journal> j = Journal::open(tmp.path());
  j->claim("k", "n", "t");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(tmp.path().c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes SQLite's write lock at once, without writing anything, and holds it
  // until the ROLLBACK below.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto t0 = std::chrono::steady_clock::now();
  try {
    j->record("k", sendstate::written);
    ADD_FAILURE() << "recorded under another writer's lock";
  } catch (const JournalError& e) {
    EXPECT_EQ(e.step, "journal-busy");
  }
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // The lower bound shows that record waits for the lock instead of failing at the first try, the
  // upper one that it gives up in the end. Both leave room for a slow machine.
  EXPECT_GE(waited, 1.5);
  EXPECT_LT(waited, 10);
  // Reading goes on meanwhile (WAL).
  EXPECT_EQ(j->find("k")->state, sendstate::claimed);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // The same journal object must be usable again after journal-busy, once the other connection has
  // let go.
  j->record("k", sendstate::written);
  EXPECT_EQ(j->find("k")->state, sendstate::written);
}

TEST(Journal, AFileThatIsNoDatabaseIsUnavailable) {
  keyed::TempJournal tmp;
  {
    FILE* f = std::fopen(tmp.path().c_str(), "w");
    std::fputs("not a database, not at all, and long enough to be read as one", f);
    std::fclose(f);
  }
  try {
    Journal::open(tmp.path());
    ADD_FAILURE() << "opened";
  } catch (const JournalError& e) {
    EXPECT_EQ(e.step, "journal-unavailable");
  }
  try {
    // Here a regular file stands where a folder is needed, so the path cannot be made. That must
    // give the same step as a file with the wrong content.
    Journal::open(tmp.path() + "/below-a-file/journal.sqlite");
    ADD_FAILURE() << "opened";
  } catch (const JournalError& e) {
    EXPECT_EQ(e.step, "journal-unavailable");
  }
}

TEST(Journal, LivesInTheUsersStateFolderUnlessTheEnvironmentNamesIt) {
  struct Env {
    const char* journal;
    const char* state;
    const char* home;
    std::string path;
  };
  // The rows go down in precedence: the journal's own variable, then XDG_STATE_HOME, then HOME. An
  // empty journal variable counts as unset, and a relative state folder is passed over in favour
  // of HOME.
  const std::vector<Env> rows = {
      {"/x/j.sqlite", "/s", "/h", "/x/j.sqlite"},
      {"", "/s", "/h", "/s/dunlin/journal.sqlite"},
      {nullptr, "/s", "/h", "/s/dunlin/journal.sqlite"},
      {nullptr, nullptr, "/h", "/h/.local/state/dunlin/journal.sqlite"},
      {nullptr, "relative", "/h", "/h/.local/state/dunlin/journal.sqlite"},
  };
  // Null removes the variable while "" sets it to an empty value; the table needs both cases.
  auto put = [](const char* name, const char* v) {
    if (v)
      ::setenv(name, v, 1);
    else
      ::unsetenv(name);
  };
  const char* names[] = {journalEnv, "XDG_STATE_HOME", "HOME"};
  // The values are copied because the setenv and unsetenv calls below may invalidate the pointers
  // getenv returned. An empty optional remembers that a variable was unset, so that it is removed
  // again at the end.
  std::vector<std::optional<std::string>> saved;
  for (const char* n : names) {
    const char* v = std::getenv(n);
    saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
  }
  for (const Env& row : rows) {
    SCOPED_TRACE(row.path);
    put(journalEnv, row.journal);
    put("XDG_STATE_HOME", row.state);
    put("HOME", row.home);
    EXPECT_EQ(journalPathForUser(), row.path);
  }
  for (std::size_t i = 0; i < saved.size(); ++i)
    put(names[i], saved[i] ? saved[i]->c_str() : nullptr);
}

}  // namespace
}  // namespace dunlin
