// What one reading of the reception window could not read whole: which parts
// of the record may miss something, and why. A record with gaps is never
// passed off as complete: readers flag it, acting commands refuse it.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

namespace dunlin {

struct ReadGaps {
  // Named as the snapshot's keys: "convs", "header", "input", "msgBox",
  // "sideBox", "sheet", "status", "titles" (the window list).
  std::set<std::string> parts;
  // "stale-elements": handles gone while they were read (the workbench made
  // them again); "cannot-complete": the workbench gave up on a read, busy or
  // past its time-out; "time-out": they failed in a reading slowed by a
  // time-out (a call that did not answer within seconds); "too-long": the
  // reading ran out of its time.
  std::set<std::string> why;

  bool any() const { return !parts.empty(); }
  // A read that failed with `err` (a failedRead code) left `part` unsure.
  void add(const std::string& part, std::int32_t err);
  // Every part the window's tree gives.
  void addAll(std::int32_t err);
  void add(const ReadGaps& other);
};

// The word for a failed read's code.
std::string gapWhy(std::int32_t err);

// {"partial": [...], "partialWhy": [...]}, merged into an outcome.
void addGapKeys(nlohmann::json& out, const ReadGaps& gaps);

}  // namespace dunlin
