/*
 * Runs command words against a simulated desktop and turns its event log into short strings that
 * tests can compare. Commands reach the simulator through the Watched wrapper, which records trust
 * checks and can cut off application lookups. The readers fetch the log afresh on each call and
 * pick events by type, in log order. Expected and logged key events are both formatted by keyText,
 * so the two sides can't drift apart.
 */
#include "support/command_scenario.h"

#include <cmath>
#include <cstdio>

#include "host/dispatch.h"

namespace dunlin::testing {

using nlohmann::json;

bool Watched::axTrusted() {
  trustChecks.push_back(sim_.now());
  return PlatformWrapper::axTrusted();
}

std::vector<RunningApp> Watched::runningApplications(std::string_view bundle) {
  // With lookupsLeft at 2, two lookups go through and later ones find nothing running. A negative
  // count is never lowered, so it never runs out.
  if (lookupsLeft == 0) return {};
  if (lookupsLeft > 0) --lookupsLeft;
  return PlatformWrapper::runningApplications(bundle);
}

// Members are built in the order the class declares them: sim_ must come before watched_, which
// wraps it, and ctx_ after both and state_.
Scenario::Scenario(const json& scene)
    : sim_(sim::Desktop::fromScene(scene, sim::ClockKind::virtual_)),
      watched_(*sim_),
      ctx_{watched_, state_, [] { return std::string(); }} {
  state_.captureLockPath = lock_.path();
}

json Scenario::run(const std::string& word, const json& params) {
  return handle(ctx_, word, params);
}

json Scenario::events() { return sim_->control({{"op", "events"}})["events"]; }

std::vector<json> Scenario::events(const std::string& type) {
  std::vector<json> out;
  for (const json& e : events())
    if (e.value("type", "") == type) out.push_back(e);
  return out;
}

namespace {

std::string keyText(std::int64_t pid, std::int64_t code, bool down, const json& flags) {
  char hex[32] = "none";
  // Flags that aren't an unsigned number stay "none", which differs from flags of zero: "4242 36
  // down none" against "4242 36 down 0x0".
  if (flags.is_number_unsigned())
    std::snprintf(hex, sizeof hex, "0x%llx",
                  static_cast<unsigned long long>(flags.get<std::uint64_t>()));
  return std::to_string(pid) + " " + std::to_string(code) + (down ? " down " : " up ") + hex;
}

}  // namespace

std::vector<std::string> Scenario::keys() {
  std::vector<std::string> out;
  for (const json& e : events("key"))
    out.push_back(keyText(e["pid"], e["code"], e["down"], e["flags"]));
  return out;
}

std::vector<double> Scenario::keyDownTimes() {
  std::vector<double> out;
  for (const json& e : events("key"))
    if (e["down"].get<bool>()) out.push_back(e["t"]);
  return out;
}

std::vector<std::string> Scenario::presses() {
  std::vector<std::string> out;
  for (const json& e : events("press"))
    out.push_back(e["path"].get<std::string>() + " " + e["title"].get<std::string>() + " " +
                  std::to_string(e["result"].get<std::int64_t>()));
  return out;
}

// Values other than elements are dumped as JSON, so a string keeps its quotes in the result.
std::vector<std::string> Scenario::writes() {
  std::vector<std::string> out;
  for (const json& e : events("set"))
    out.push_back(e["path"].get<std::string>() + " " + e["name"].get<std::string>() + " " +
                  (e["value"].contains("element") ? std::string("element") : e["value"].dump()));
  return out;
}

std::vector<std::string> pressesOf(int code, std::uint64_t flags, int times, int pid) {
  std::vector<std::string> out;
  for (int i = 0; i < times; ++i) {
    // The flags must go in as an unsigned type: json made from a signed int would come out as
    // "none".
    out.push_back(keyText(pid, code, true, json(flags)));
    out.push_back(keyText(pid, code, false, json(flags)));
  }
  return out;
}

// Taking `a` by value leaves the caller's list unchanged. The operands are standard library types,
// so callers need this namespace in scope for the operator to be found.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

json workbenchWith(json windows) {
  // The extra level of braces makes "apps" an array holding one application object.
  return {{"apps", {{{"pid", 4242}, {"active", true}, {"windows", std::move(windows)}}}}};
}

bool sameTime(double a, double b) { return std::fabs(a - b) < 1e-6; }

}  // namespace dunlin::testing
