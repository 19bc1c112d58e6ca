#include "slow_ax.h"

#include <algorithm>

#include "json_read.h"

namespace dunlin::sim {
namespace {

bool matches(std::string_view pattern, std::string_view key) {
  if (pattern.ends_with("/*")) {
    std::string_view below = pattern.substr(0, pattern.size() - 1);  // keeps the "/"
    return key.starts_with(below);
  }
  return pattern == key;
}

}  // namespace

SlowAx readSlowAx(const At& a) {
  a.object({"latencyMs", "cannotComplete", "seed", "timeoutMs", "slow"});
  SlowAx s;
  auto ms = [&](std::string_view key, double fallback) {
    if (!a.has(key)) return fallback;
    double v = a[key].number();
    if (v < 0 || v > 3600000) a[key].fail("must be from 0 to 3600000 milliseconds");
    return v;
  };
  s.latencyMs = ms("latencyMs", 0);
  s.timeoutMs = ms("timeoutMs", 6000);
  if (a.has("cannotComplete")) {
    s.cannotComplete = a["cannotComplete"].number();
    if (s.cannotComplete < 0 || s.cannotComplete > 1)
      a["cannotComplete"].fail("must be from 0 to 1");
  }
  if (a.has("seed")) s.seed = static_cast<std::uint64_t>(a["seed"].integer(0, 1ll << 53));
  if (a.has("slow"))
    for (std::size_t i = 0, n = a["slow"].size(); i < n; ++i) {
      At e = a["slow"][i];
      e.object({"path", "attribute", "ms"});
      SlowElement el{e["path"].text(), textOr(e, "attribute", ""), e["ms"].number()};
      if (el.ms < 0 || el.ms > 3600000) e["ms"].fail("must be from 0 to 3600000 milliseconds");
      s.slow.push_back(std::move(el));
    }
  return s;
}

nlohmann::json slowAxToJson(const SlowAx& s) {
  nlohmann::json slow = nlohmann::json::array();
  for (const SlowElement& e : s.slow)
    slow.push_back({{"path", e.path}, {"attribute", e.attribute}, {"ms", e.ms}});
  return {{"latencyMs", s.latencyMs},
          {"cannotComplete", s.cannotComplete},
          {"seed", s.seed},
          {"timeoutMs", s.timeoutMs},
          {"slow", std::move(slow)}};
}

CallCost costOf(const SlowAx& s, std::string_view key, std::string_view attribute) {
  double ms = s.latencyMs;
  for (const SlowElement& e : s.slow)
    if (matches(e.path, key) && (e.attribute.empty() || e.attribute == attribute)) ms += e.ms;
  if (ms > s.timeoutMs) return {s.timeoutMs, true};
  return {ms, false};
}

bool failsThisRead(const SlowAx& s, std::uint64_t& state) {
  if (s.cannotComplete <= 0) return false;
  // splitmix64: small, good enough, and the same everywhere.
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) / 9007199254740992.0 < s.cannotComplete;
}

}  // namespace dunlin::sim
