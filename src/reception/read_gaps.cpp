/*
 * Gathers failed reads into two sets, the parts left unsure and the reasons why, so repeats
 * collapse, and writes both into an outcome's JSON.
 */
#include "reception/read_gaps.h"

#include <array>

#include "seam/ax_value.h"

namespace dunlin {

std::string gapWhy(std::int32_t err) {
  if (err == axerr::invalidElement) return "stale-elements";
  if (err == axerr::cannotComplete) return "cannot-complete";
  // Any code other than the two above ends up here.
  return "too-long";
}

void ReadGaps::add(const std::string& part, std::int32_t err) {
  parts.insert(part);
  why.insert(gapWhy(err));
}

void ReadGaps::addAll(std::int32_t err) {
  // "titles" is not here: it concerns the window list, not the window's tree.
  static constexpr std::array<const char*, 7> tree = {"convs",   "header", "input", "msgBox",
                                                      "sideBox", "sheet",  "status"};
  for (const char* part : tree) parts.insert(part);
  why.insert(gapWhy(err));
}

void ReadGaps::add(const ReadGaps& other) {
  parts.insert(other.parts.begin(), other.parts.end());
  why.insert(other.why.begin(), other.why.end());
}

void addGapKeys(nlohmann::json& out, const ReadGaps& gaps) {
  if (!gaps.any()) return;
  out["partial"] = gaps.parts;
  out["partialWhy"] = gaps.why;
}

}  // namespace dunlin
