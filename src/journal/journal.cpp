#include "journal/journal.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace dunlin {
namespace {

constexpr const char* schema = R"(
CREATE TABLE IF NOT EXISTS sends(
  key TEXT PRIMARY KEY,
  nick TEXT NOT NULL,
  text TEXT NOT NULL,
  digest TEXT NOT NULL,
  state TEXT NOT NULL,
  presses INTEGER NOT NULL DEFAULT 0,
  created_ms INTEGER NOT NULL,
  updated_ms INTEGER NOT NULL,
  last_press_ms INTEGER NOT NULL DEFAULT 0,
  outcome TEXT);
CREATE INDEX IF NOT EXISTS sends_updated ON sends(updated_ms);
CREATE TABLE IF NOT EXISTS steps(
  key TEXT NOT NULL,
  state TEXT NOT NULL,
  at_ms INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS steps_key ON steps(key);
)";

[[noreturn]] void raise(sqlite3* db, int rc, const std::string& what) {
  const int primary = rc & 0xff;
  const std::string detail = what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
    throw JournalError("journal-busy", detail);
  throw JournalError("journal-unavailable", detail);
}

void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
  sqlite3_free(err);
  if (rc != SQLITE_OK) raise(db, rc, sql);
}

// One prepared statement; every value goes in through a bound parameter.
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) : db_(db) {
    const int rc = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr);
    if (rc != SQLITE_OK) raise(db, rc, "prepare");
  }
  ~Stmt() { sqlite3_finalize(s_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& bind(int i, const std::string& v) {
    check(sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Stmt& bind(int i, std::int64_t v) {
    check(sqlite3_bind_int64(s_, i, v));
    return *this;
  }
  Stmt& bindNull(int i) {
    check(sqlite3_bind_null(s_, i));
    return *this;
  }
  // True while there is a row.
  bool step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    raise(db_, rc, "step");
  }
  std::string text(int col) const {
    const unsigned char* t = sqlite3_column_text(s_, col);
    return t ? std::string(reinterpret_cast<const char*>(t),
                           static_cast<std::size_t>(sqlite3_column_bytes(s_, col)))
             : std::string();
  }
  std::int64_t integer(int col) const { return sqlite3_column_int64(s_, col); }
  bool null(int col) const { return sqlite3_column_type(s_, col) == SQLITE_NULL; }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) raise(db_, rc, "bind");
  }
  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when left by an exception.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) { exec(db, "BEGIN IMMEDIATE"); }
  ~Transaction() {
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void commit() {
    exec(db_, "COMMIT");
    done_ = true;
  }

 private:
  sqlite3* db_;
  bool done_ = false;
};

constexpr const char* entryColumns =
    "key, nick, text, digest, state, presses, created_ms, updated_ms, last_press_ms, outcome";

JournalEntry entryOf(const Stmt& s) {
  JournalEntry e;
  e.key = s.text(0);
  e.nick = s.text(1);
  e.text = s.text(2);
  e.digest = s.text(3);
  e.state = s.text(4);
  e.presses = static_cast<int>(s.integer(5));
  e.createdMs = s.integer(6);
  e.updatedMs = s.integer(7);
  e.lastPressMs = s.integer(8);
  if (!s.null(9)) {
    e.outcome = nlohmann::json::parse(s.text(9), nullptr, false);
    if (e.outcome.is_discarded()) e.outcome = nullptr;
  }
  return e;
}

void loadSteps(sqlite3* db, JournalEntry& e) {
  Stmt s(db, "SELECT state, at_ms FROM steps WHERE key = ?1 ORDER BY rowid");
  s.bind(1, e.key);
  while (s.step()) e.steps.push_back({s.text(0), s.integer(1)});
}

std::optional<JournalEntry> findIn(sqlite3* db, const std::string& key) {
  Stmt s(db, (std::string("SELECT ") + entryColumns + " FROM sends WHERE key = ?1").c_str());
  s.bind(1, key);
  if (!s.step()) return std::nullopt;
  JournalEntry e = entryOf(s);
  loadSteps(db, e);
  return e;
}

void addStep(sqlite3* db, const std::string& key, const char* state, std::int64_t at) {
  Stmt s(db, "INSERT INTO steps(key, state, at_ms) VALUES (?1, ?2, ?3)");
  s.bind(1, key).bind(2, std::string(state)).bind(3, at).step();
}

// Every missing folder of `dir`, owner-only.
void makeFolders(const std::string& dir) {
  if (dir.empty()) return;
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) throw JournalError("journal-unavailable", dir + " is not a folder");
    return;
  }
  const std::size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0) makeFolders(dir.substr(0, slash));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw JournalError("journal-unavailable", "cannot create " + dir + ": " + std::strerror(errno));
}

// The file itself, owner-only, before SQLite opens it (its -wal and -shm
// files take the database's permissions).
void makeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    throw JournalError("journal-unavailable",
                       "cannot create " + path + ": " + std::strerror(errno));
  ::close(fd);
}

}  // namespace

std::int64_t journalNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string textDigest(const std::string& text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

nlohmann::json entryJSON(const JournalEntry& e) {
  nlohmann::json steps = nlohmann::json::array();
  for (const JournalStep& s : e.steps) steps.push_back({{"state", s.state}, {"atMs", s.atMs}});
  nlohmann::json j = {{"key", e.key},
                      {"nick", e.nick},
                      {"text", e.text},
                      {"digest", e.digest},
                      {"state", e.state},
                      {"presses", e.presses},
                      {"createdMs", e.createdMs},
                      {"updatedMs", e.updatedMs},
                      {"steps", std::move(steps)}};
  if (e.lastPressMs) j["lastPressMs"] = e.lastPressMs;
  if (!e.outcome.is_null()) j["outcome"] = e.outcome;
  return j;
}

std::unique_ptr<Journal> Journal::open(const std::string& path) {
  if (path.empty()) throw JournalError("journal-unavailable", "no journal path");
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) makeFolders(path.substr(0, slash));
  makeFile(path);
  sqlite3* db = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const std::string detail = "cannot open " + path + ": " + sqlite3_errstr(rc);
    sqlite3_close(db);
    throw JournalError("journal-unavailable", detail);
  }
  std::unique_ptr<Journal> j(new Journal(path, db));
  sqlite3_busy_timeout(db, static_cast<int>(busyWait.count()));
  // Two processes making a new journal at once: the switch to WAL does not
  // wait for the other by itself, so it is tried again for as long.
  const auto until = std::chrono::steady_clock::now() + busyWait;
  for (;;) {
    try {
      Stmt mode(db, "PRAGMA journal_mode=WAL");
      if (!mode.step() || mode.text(0) != "wal")
        throw JournalError("journal-unavailable", path + ": WAL mode refused");
      break;
    } catch (const JournalError& e) {
      if (e.step != "journal-busy" || std::chrono::steady_clock::now() >= until) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Every commit outlives the process that made it (WAL, synchronous
  // NORMAL); the one before a Return is synchronised to disk as well (see
  // record).
  exec(db, "PRAGMA synchronous=NORMAL");
  Transaction t(db);
  exec(db, schema);
  t.commit();
  return j;
}

Journal::~Journal() { sqlite3_close(db_); }

std::optional<JournalEntry> Journal::find(const std::string& key) { return findIn(db_, key); }

Journal::Claim Journal::claim(const std::string& key, const std::string& nick,
                              const std::string& text) {
  Transaction t(db_);
  if (std::optional<JournalEntry> e = findIn(db_, key)) {
    t.commit();
    return {std::move(*e), false};
  }
  const std::int64_t now = journalNowMs();
  Stmt s(db_,
         "INSERT INTO sends(key, nick, text, digest, state, created_ms, updated_ms) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)");
  s.bind(1, key).bind(2, nick).bind(3, text).bind(4, textDigest(text));
  s.bind(5, std::string(sendstate::claimed)).bind(6, now).step();
  addStep(db_, key, sendstate::claimed, now);
  std::optional<JournalEntry> e = findIn(db_, key);
  t.commit();
  return {std::move(*e), true};
}

void Journal::record(const std::string& key, const char* state, const nlohmann::json& outcome) {
  const std::int64_t now = journalNowMs();
  const bool press = std::strcmp(state, sendstate::pressed) == 0;
  // The commit that permits a Return is on disk before it returns, with all
  // before it: not even a power loss can hide a Return that was pressed.
  // What the other states permit is undone by a power loss anyway (the box
  // empties), or is found again by looking (a confirmed reply).
  struct Sync {
    sqlite3* db;
    bool on;
    ~Sync() {
      if (on) sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    }
  } sync{db_, press};
  if (press) exec(db_, "PRAGMA synchronous=FULL");
  Transaction t(db_);
  Stmt s(db_,
         "UPDATE sends SET state = ?2, updated_ms = ?3, presses = presses + ?4, "
         "last_press_ms = CASE WHEN ?4 > 0 THEN ?3 ELSE last_press_ms END, "
         "outcome = COALESCE(?5, outcome) WHERE key = ?1");
  s.bind(1, key).bind(2, std::string(state)).bind(3, now).bind(4, std::int64_t{press ? 1 : 0});
  if (outcome.is_null())
    s.bindNull(5);
  else
    s.bind(5, outcome.dump());
  s.step();
  addStep(db_, key, state, now);
  t.commit();
}

std::vector<JournalEntry> Journal::list(std::int64_t fromMs, int count) {
  std::vector<JournalEntry> out;
  {
    Stmt s(db_, (std::string("SELECT ") + entryColumns +
                 " FROM sends WHERE updated_ms >= ?1 ORDER BY updated_ms DESC, key LIMIT ?2")
                    .c_str());
    s.bind(1, fromMs).bind(2, std::int64_t{count});
    while (s.step()) out.push_back(entryOf(s));
  }
  for (JournalEntry& e : out) loadSteps(db_, e);
  return out;
}

}  // namespace dunlin
