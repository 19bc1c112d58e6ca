// Scores the messages of a snapshot against the simulator's truth of who
// wrote what: for each true message, whether the message that covers it most
// has its side, and whether it holds exactly the recognised lines that lie on
// the true message's lines (lines the recognizer missed are not held against
// the grouping). A message of the buyer or the seller counts even when
// none of its lines was read.
#pragma once

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace dunlin::testing {

struct SideScore {
  int messages = 0, found = 0, sideRight = 0, groupedExactly = 0;
  std::vector<std::string> faults;

  double sides() const { return messages ? static_cast<double>(sideRight) / messages : 1; }
  double grouping() const { return messages ? static_cast<double>(groupedExactly) / messages : 1; }
  SideScore& operator+=(const SideScore& o) {
    messages += o.messages, found += o.found, sideRight += o.sideRight;
    groupedExactly += o.groupedExactly;
    faults.insert(faults.end(), o.faults.begin(), o.faults.end());
    return *this;
  }
};

inline double overlap(const nlohmann::json& a, const nlohmann::json& b) {
  const double ax = a[0], ay = a[1], aw = a[2], ah = a[3], bx = b[0], by = b[1], bw = b[2],
               bh = b[3];
  const double w = std::min(ax + aw, bx + bw) - std::max(ax, bx);
  const double h = std::min(ay + ah, by + bh) - std::max(ay, by);
  if (w <= 0 || h <= 0) return 0;
  return w * h / std::max(1.0, std::min(aw * ah, bw * bh));
}

// `truth`: the "messages" of the simulator's truth; `msgs` and `messages`:
// those keys of a snapshot outcome.
inline SideScore scoreSides(const nlohmann::json& truth, const nlohmann::json& msgs,
                            const nlohmann::json& messages) {
  // Every recognised line on the true line whose box holds its middle.
  std::vector<int> trueLineOf;                                 // -1: on none
  std::vector<std::pair<std::size_t, std::size_t>> trueLines;  // (message, line)
  for (std::size_t t = 0; t < truth.size(); ++t)
    for (std::size_t l = 0; l < truth[t]["lines"].size(); ++l) trueLines.push_back({t, l});
  for (const nlohmann::json& line : msgs) {
    const double cx = line["x"].get<double>() + line["w"].get<double>() / 2;
    const double cy = line["y"].get<double>() + line["h"].get<double>() / 2;
    int found = -1;
    for (std::size_t k = 0; k < trueLines.size() && found < 0; ++k) {
      const nlohmann::json& b = truth[trueLines[k].first]["lines"][trueLines[k].second]["box"];
      if (cx >= b[0].get<double>() && cx < b[0].get<double>() + b[2].get<double>() &&
          cy >= b[1].get<double>() && cy < b[1].get<double>() + b[3].get<double>())
        found = static_cast<int>(k);
    }
    trueLineOf.push_back(found);
  }
  SideScore s;
  for (std::size_t t = 0; t < truth.size(); ++t) {
    const nlohmann::json& want = truth[t];
    std::set<int> recognised;
    for (std::size_t i = 0; i < trueLineOf.size(); ++i)
      if (trueLineOf[i] >= 0 && trueLines[static_cast<std::size_t>(trueLineOf[i])].first == t)
        recognised.insert(trueLineOf[i]);
    const bool picture = want["kind"] == "picture";
    // A message counts whatever it holds (a bubble of emoji that reads as
    // nothing must still be found); a timestamp only when it was read.
    if (want["side"] == "workbench" && recognised.empty()) continue;
    ++s.messages;
    const nlohmann::json* best = nullptr;
    double most = 0;
    for (const nlohmann::json& m : messages)
      if (double o = overlap(m["box"], want["box"]); o > most) most = o, best = &m;
    const std::string what =
        want["side"].get<std::string>() + " \"" + want["text"].get<std::string>() + "\"";
    if (!best) {
      s.faults.push_back("no message covers " + what);
      continue;
    }
    ++s.found;
    if ((*best)["side"] == want["side"])
      ++s.sideRight;
    else
      s.faults.push_back(what + " reported as " + (*best)["side"].get<std::string>());
    std::set<int> held;
    for (const nlohmann::json& i : (*best)["lines"])
      if (int k = trueLineOf[i.get<std::size_t>()]; k >= 0) held.insert(k);
    const bool exact = picture ? (*best).value("picture", false) : held == recognised;
    if (exact)
      ++s.groupedExactly;
    else
      s.faults.push_back(what + " grouped as \"" + (*best)["text"].get<std::string>() + "\"");
  }
  return s;
}

}  // namespace dunlin::testing
