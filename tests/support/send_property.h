// Seeded random awkward workbenches for "send": a combination of knobs and
// timings per seed, and the promises every outcome must keep whatever the
// workbench did. The property test runs a few dozen seeds; the benchmark
// (bench/send_trust.cpp) runs many more.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "tests/awkward_cases.h"

namespace dunlin::awkward {

struct Trial {
  Case c;
  std::string acts;  // what the double does meanwhile, for a failure's message
  // Nothing but lag, late takes and one lost Return, and the workbench itself
  // could deliver the reply early enough to be confirmed within 15 s.
  bool oneDeliveryPossible = false;
};

// A workbench that may lag, take the reply late, lose Returns, switch
// conversations, have text typed into the box, raise a sheet, lose focus to a
// notice, rebuild its window, keep drafts per conversation, and use any send
// model. Switches and typing that bypass the workbench's event queue come
// only on a workbench without lag: on a lagging one they would overtake a
// Return already posted, which no outside look can see.
inline Trial trial(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  auto pick = [&](std::initializer_list<double> v) {
    return *(v.begin() + static_cast<long>(rng() % v.size()));
  };
  auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
  auto at = [&](double from, double to) {
    return std::uniform_real_distribution<double>(from, to)(rng);
  };
  const double lag = pick({0, 0, 0.3, 0.5, 1.0, 1.5});
  const double send = pick({0.3, 0.3, 1.2, 3.0, 5.2, 9.0});
  const int lose = static_cast<int>(pick({0, 0, 1, 1, 2}));
  const char* model = std::array{"plain", "clearFirst", "confirmFirst"}[rng() % 3];
  const bool fails = chance(0.1), drafts = chance(0.3);
  json window = {{"knobs", {{"loseReturns", lose}, {"sendModel", model}, {"drafts", drafts}}},
                 {"delays", {{"send", send}, {"confirm", pick({1.0, 4.0})}}}};
  if (fails) window["knobs"]["deliveryFails"] = true;
  if (drafts)
    window["conversations"] = {{{"nick", "tb_小雨点"}},
                               {{"nick", "快乐的橙子"}, {"draft", "还没写完的"}}};
  json scene = defaultWith(window);
  scene["apps"][0]["lag"] = lag;
  const bool switches = lag == 0 && chance(0.2), types = lag == 0 && chance(0.2);
  const bool sheet = chance(0.15), notice = chance(0.1), rebuilds = chance(0.1);
  if (notice) {
    scene["apps"][0]["focusRouting"] = true;
    scene["apps"][0]["windows"][2]["shown"] = false;
    scene["apps"][0]["windows"][2]["takesFocus"] = true;
    scene["timeline"] = {{{"at", at(0.5, 8)}, {"set", "/apps/0/windows/2/shown"}, {"value", true}}};
  }
  if (switches) scene["timeline"].push_back({{"at", at(0.5, 10)}, {"select", "快乐的橙子"}});
  // The window made anew: every handle fails, the clock and the log go on.
  if (rebuilds) scene["timeline"].push_back({{"at", at(0.5, 10)}, {"rebuild", "window"}});
  const double typeAt = at(0.5, 10), sheetAt = at(0.5, 10);
  Trial t;
  t.c = {"seed " + std::to_string(seed),
         scene,
         "send",
         {{"nick", "tb_小雨点"}, {"text", "你好"}},
         [=](Faulty& f) {
           if (types) f.at(typeAt, setsInput("亲，稍等"));
           if (sheet)
             f.at(sheetAt, [](sim::Desktop& sim) {
               set(sim, "/apps/0/windows/0/sheet", {{"texts", {"提示"}}, {"buttons", {"知道了"}}});
             });
         },
         nullptr,
         {},
         ""};
  if (types) t.acts += " types at " + std::to_string(typeAt);
  if (sheet) t.acts += " sheet at " + std::to_string(sheetAt);
  // The pause, the lag, the take and the server's answer; a lost Return
  // costs the watch of the first (4 s) and the lag again; the final look and
  // the checks about 1.5 s.
  const bool confirms = std::string(model) != "plain";
  const double earliest = 1.5 + lag + send +
                          (confirms ? window["delays"]["confirm"].get<double>() : 0) +
                          (lose > 0 ? 4.06 + lag : 0) + 1.5;
  t.oneDeliveryPossible = !fails && lose <= 1 && !switches && !types && !sheet && !notice &&
                          !rebuilds && earliest <= 15;
  return t;
}

// What one trial broke of the promises; all zero when it kept them.
struct Broken {
  int doubles = 0, wrongConversation = 0, foreignText = 0, falseSent = 0, noneThenDelivered = 0;
  bool any() const {
    return doubles + wrongConversation + foreignText + falseSent + noneThenDelivered > 0;
  }
  Broken& operator+=(const Broken& o) {
    doubles += o.doubles;
    wrongConversation += o.wrongConversation;
    foreignText += o.foreignText;
    falseSent += o.falseSent;
    noneThenDelivered += o.noneThenDelivered;
    return *this;
  }
};

inline Broken broken(const Result& r) {
  Broken b;
  const std::string step = r.outcome.value("step", ""), delivery = r.outcome.value("delivery", "");
  if (r.deliveries.size() > 1) b.doubles = 1;
  for (const std::string& d : r.deliveries) {
    if (d.rfind("tb_小雨点 ", 0) != 0) b.wrongConversation = 1;
    if (d.substr(d.find(' ') + 1) != "你好") b.foreignText = 1;
  }
  if (step == "sent" && r.deliveries.size() != 1) b.falseSent = 1;
  if (delivery == "none" && !r.deliveries.empty()) b.noneThenDelivered = 1;
  return b;
}

}  // namespace dunlin::awkward
