// The journal of keyed sends: one SQLite database per user, in WAL mode, that
// outlives every process. Each state a keyed send passes through is
// committed before the act it permits (the text written, Return pressed), so
// that a process killed between any two steps leaves a journal that tells
// its successor what may have happened, and a retried key is never sent
// blind.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct sqlite3;

namespace dunlin {

// A journal that cannot be used; `step` is the outcome's step word:
// "journal-unavailable" (it cannot be opened, created or read) or
// "journal-busy" (another process held it past the bounded wait).
struct JournalError : std::runtime_error {
  JournalError(std::string step, const std::string& detail)
      : std::runtime_error(detail), step(std::move(step)) {}
  std::string step;
};

// The states of one keyed send, in the order a send passes through them.
namespace sendstate {
inline constexpr const char* claimed = "claimed";          // recorded, nothing done yet
inline constexpr const char* written = "written";          // the text may be in the box
inline constexpr const char* pressed = "pressed";          // Return may have been pressed
inline constexpr const char* confirmed = "confirmed";      // the reply was seen taken
inline constexpr const char* unconfirmed = "unconfirmed";  // ended after Return, not confirmed
inline constexpr const char* notSent = "not-sent";         // ended before any Return
}  // namespace sendstate

struct JournalStep {
  std::string state;
  std::int64_t atMs = 0;  // milliseconds since the Unix epoch
};

struct JournalEntry {
  std::string key, nick, text;
  std::string digest;  // hex fingerprint of the text
  std::string state;
  int presses = 0;  // Return presses recorded over every attempt
  std::int64_t createdMs = 0, updatedMs = 0;
  std::int64_t lastPressMs = 0;      // 0: never pressed
  nlohmann::json outcome = nullptr;  // the last outcome, or null
  std::vector<JournalStep> steps;    // every state, oldest first
};

// {"key", "nick", "text", "digest", "state", "presses", "createdMs",
// "updatedMs", "lastPressMs" when pressed, "outcome" when ended, "steps"}.
nlohmann::json entryJSON(const JournalEntry& e);

// The fingerprint the journal keeps of a reply's text (FNV-1a, 64 bits, hex).
std::string textDigest(const std::string& text);

class Journal {
 public:
  // How long a statement waits for another process's transaction.
  static constexpr std::chrono::milliseconds busyWait{2000};

  // Opens the journal at `path`, creating it (and any missing folder above
  // it, owner-only) when it does not exist. Throws JournalError.
  static std::unique_ptr<Journal> open(const std::string& path);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  const std::string& path() const { return path_; }

  // The entry of `key`, if there is one. Throws JournalError.
  std::optional<JournalEntry> find(const std::string& key);

  // In one transaction: the entry of `key` as it stood, or, when there was
  // none, a new one for this nick and text in state "claimed" (then
  // `fresh`). Throws JournalError.
  struct Claim {
    JournalEntry entry;
    bool fresh = false;
  };
  Claim claim(const std::string& key, const std::string& nick, const std::string& text);

  // Commits `state` for `key` (a "pressed" also counts the press), with the
  // outcome the send ended with when there is one. Returns only once the
  // state is committed: it then outlives any crash of the process, and a
  // "pressed" is synchronised to disk, so that it outlives a power loss too.
  // Throws JournalError.
  void record(const std::string& key, const char* state, const nlohmann::json& outcome = nullptr);

  // The newest entries first: at most `count`, updated at or after `fromMs`.
  std::vector<JournalEntry> list(std::int64_t fromMs, int count);

 private:
  Journal(std::string path, sqlite3* db) : path_(std::move(path)), db_(db) {}
  std::string path_;
  sqlite3* db_;
};

// Milliseconds since the Unix epoch, as the journal keeps its times.
std::int64_t journalNowMs();

}  // namespace dunlin
