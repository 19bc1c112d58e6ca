// Desktop access figures: round trips across the seam for "status", a full
// walk and an inspection of the default reception window, beside what the
// plain one-call-per-read algorithm needs in the same run; and the time of
// one inspection in-process and through the simulator's socket.
//   build/bench/bench_access [repetitions]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "backends/remote.h"
#include "desktop/catalogue.h"
#include "desktop/element.h"
#include "desktop/screen_lock.h"
#include "desktop/walk.h"
#include "figure.h"
#include "host/dispatch.h"
#include "reception/acquire.h"
#include "reception/inspect.h"
#include "sim/desktop.h"
#include "sim/server.h"
#include "sim/server_socket.h"
#include "tests/support/round_trips.h"

namespace {

using namespace dunlin;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// --- the plain algorithm: one call per read ---------------------------------

void naiveWalk(Platform& p, const Element& el, std::int64_t depth, std::int64_t max,
               const std::function<void(const Element&)>& visit) {
  if (depth > max) return;
  for (const Element& c : kids(p, el)) {
    if (role(p, c) == "AXMenuBar") continue;
    visit(c);
    naiveWalk(p, c, depth + 1, max, visit);
  }
}

Windows naiveWindows(Platform& p, const Element& app) {
  Windows w;
  std::vector<Element> listed = elementsOf(p.copyAttribute(app, "AXWindows"));
  for (const Element& el : listed)
    if (role(p, el) == "AXWindow") w.all.push_back({el, str(p, el, "AXTitle")});
  w.broken = !listed.empty() && w.all.empty();
  return w;
}

std::string naiveAccount(Platform& p, const Element& win, const std::string& title) {
  if (std::string a = accountInTitle(title); !a.empty()) return a;
  std::optional<Rect> frame = rect(p, win);
  const double top = frame ? frame->minY() : 0;
  std::vector<std::pair<std::string, bool>> tabs;
  naiveWalk(p, win, 0, 4, [&](const Element& c) {
    if (role(p, c) != "AXRadioButton") return;
    std::optional<Rect> r = rect(p, c);
    if (!r || !(r->minY() - top < 50)) return;
    std::string t = str(p, c, "AXTitle");
    if (!t.empty()) tabs.emplace_back(t, str(p, c, "AXValue") == "1");
  });
  for (const auto& t : tabs)
    if (t.second) return t.first;
  return tabs.empty() ? "" : tabs.front().first;
}

json naiveStatus(Platform& p) {
  std::optional<App> app = appElement(p);
  json out = {{"ok", true}, {"running", app.has_value()}};
  out["axTrusted"] = p.axTrusted();
  out["screenTrusted"] = p.screenCapturePreflight();
  out["screenLocked"] = screenLocked(p);
  if (!app) return out;
  out["pid"] = app->running.pid;
  std::optional<json> info =
      app->running.bundleURL ? p.bundleInfo(*app->running.bundleURL) : std::nullopt;
  out["version"] = info && info->contains("CFBundleShortVersionString") &&
                           (*info)["CFBundleShortVersionString"].is_string()
                       ? (*info)["CFBundleShortVersionString"]
                       : json("");
  out["active"] = app->running.active;
  if (!p.axTrusted()) return out;
  Windows w = naiveWindows(p, app->el);
  bool login = false;
  for (const std::string& t : w.titles()) login = login || t.find("登录") != std::string::npos;
  out["windows"] = w.titles();
  out["axBroken"] = w.broken;
  out["reception"] = w.reception().has_value();
  out["workbench"] = w.workbench().has_value();
  out["login"] = login;
  if (auto win = w.reception() ? w.reception() : w.workbench())
    out["account"] = naiveAccount(p, *win, str(p, *win, "AXTitle"));
  return out;
}

bool has(const std::vector<std::string>& v, const char* s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// The inspection as the rules read, every read its own call.
Reception naiveInspect(Platform& p, const Element& win, const std::string& title) {
  Reception r(win, rect(p, win).value_or(Rect{}));
  r.account = naiveAccount(p, win, title);
  struct Text {
    Element el;
    std::string text;
    Rect box;
  };
  std::vector<Text> texts;
  std::optional<Rect> forward, split;
  std::vector<Rect> grows, sides;
  Rect inputRect;
  naiveWalk(p, win, 0, 40, [&](const Element& c) {
    const std::string role = str(p, c, "AXRole");
    const Rect box = rect(p, c).value_or(Rect{});
    if (role == "AXStaticText") {
      if (std::string v = str(p, c, "AXValue"); !v.empty()) texts.push_back({c, v, box});
    } else if (role == "AXButton") {
      if (str(p, c, "AXTitle") == "转发当前用户") forward = box;
    } else if (role == "AXTextArea") {
      if (box.w() > 200 && (!r.input || box.w() > inputRect.w())) {
        r.input = c;
        inputRect = box;
      }
    } else if (role == "AXSplitGroup") {
      if (box.w() > (split ? split->w() : 0)) split = box;
    } else if (role == "AXGrowArea") {
      grows.push_back(box);
    } else if (role == "AXGroup") {
      std::string t = str(p, c, "AXTitle");
      if (!t.empty()) {
        if (has(actions(p, c), "AXPress") && box.w() >= 180 && box.w() <= 320 && box.h() >= 36 &&
            box.h() <= 90)
          r.convs.push_back({c, t, box});
      } else if (box.w() >= 360 && box.w() <= 640 && box.h() >= 400) {
        sides.push_back(box);
      }
    } else if (role == "AXSheet" && !r.sheet) {
      r.sheet = c;
    }
  });
  const Rect frame = r.frame();
  if (split) {
    const Rect& s = *split;
    const Rect* g = nullptr;
    for (const Rect& x : grows)
      if (s.minX() <= x.midX() && x.midX() < s.maxX() && s.minY() <= x.midY() &&
          x.midY() < s.maxY() && (!g || x.minY() < g->minY()))
        g = &x;
    if (g && g->minY() - s.minY() > 80)
      r.msgBox = Rect{s.minX(), s.minY(), s.w(), g->minY() - s.minY()};
    else if (r.input && inputRect.minY() - s.minY() > 80)
      r.msgBox = Rect{s.minX(), s.minY(), s.w(), inputRect.minY() - s.minY() - 40};
    const Rect* side = nullptr;
    for (const Rect& x : sides)
      if (x.minX() >= s.maxX() - 4 && (!side || x.h() > side->h())) side = &x;
    if (side) r.sideBox = *side;
  }
  auto leftmost = [&](auto pass) {
    const Text* best = nullptr;
    for (const Text& t : texts)
      if (pass(t) && (!best || t.box.minX() < best->box.minX())) best = &t;
    return best;
  };
  if (forward) {
    const Rect f = *forward;
    if (const Text* h = leftmost([&](const Text& t) {
          return std::abs(t.box.midY() - f.midY()) < 8 && f.minX() > t.box.maxX() &&
                 t.box.minX() > frame.minX() + 300;
        })) {
      r.header = h->el;
      r.headerNick = h->text;
    }
  }
  if (const Text* s = leftmost([&](const Text& t) {
        return (t.text == "在线" || t.text == "挂起" || t.text == "离线" || t.text == "忙碌") &&
               t.box.minY() - frame.minY() < 130;
      }))
    r.status = s->text;
  if (!r.convs.empty()) {
    Rect u = r.convs.front().box.standardized();
    for (const ConvEntry& e : r.convs) u = unite(u, e.box);
    r.convBox = Rect{u.minX(), u.minY(), u.w(), std::max(u.h(), frame.maxY() - u.minY() - 8)};
  }
  if (r.sheet) {
    naiveWalk(p, *r.sheet, 0, 40, [&](const Element& c) {
      const std::string role = str(p, c, "AXRole");
      if (role == "AXStaticText") {
        if (std::string v = str(p, c, "AXValue"); !v.empty()) r.sheetTexts.push_back(v);
      } else if (role == "AXButton") {
        if (std::string t = str(p, c, "AXTitle"); !t.empty()) r.sheetButtons.push_back({c, t});
      }
    });
  }
  return r;
}

// --- comparing and printing -----------------------------------------------

std::string describe(const Reception& r) {
  auto box = [&](const std::optional<Rect>& b) {
    if (!b) return std::string("-");
    auto v = r.rel(*b);
    return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + "," +
           std::to_string(v[3]);
  };
  std::string s = r.account + "|" + r.headerNick + "|" + r.status + "|" +
                  std::to_string(r.input ? r.input->token() : 0) + "|" + box(r.convBox) + "|" +
                  box(r.msgBox) + "|" + box(r.sideBox) + "|" +
                  std::to_string(r.sheet ? r.sheet->token() : 0);
  for (const ConvEntry& e : r.convs) s += "|" + e.nick + "@" + box(e.box);
  for (const std::string& t : r.sheetTexts) s += "|t:" + t;
  for (const SheetButton& b : r.sheetButtons) s += "|b:" + b.title;
  return s;
}

int visitedBy(Platform& p, const Element& win, std::int64_t max = 40) {
  int n = 0;
  walk(p, win, 0, max, [&](const Visit&) { ++n; });
  return n;
}

void row(const char* name, int visited, long calls, long naive, bool same) {
  auto per = [&](long c) {
    char buf[32] = "-";
    if (visited > 0) std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(c) / visited);
    return std::string(buf);
  };
  std::printf("%-38s %8d %8ld %9s %8ld %9s %6s\n", name, visited, calls, per(calls).c_str(), naive,
              per(naive).c_str(), same ? "yes" : "NO");
  if (visited > 0)
    bench::report({std::string("round trips per visited element, ") + name,
                   static_cast<double>(calls) / visited, "trips", "one call per read",
                   static_cast<double>(naive) / visited, "<=2"});
  else
    bench::report({std::string("round trips, ") + name, static_cast<double>(calls), "trips",
                   "one call per read", static_cast<double>(naive), ""});
}

template <class F>
double microsPer(int reps, F f) {
  std::vector<double> t;
  for (int i = 0; i < reps; ++i) {
    auto t0 = Clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

json statusOf(Platform& p) {
  State state = initialState("status");
  Context ctx{p, state, [] { return std::string(); }};
  return handle(ctx, "status", std::nullopt);
}

std::unique_ptr<sim::Desktop> desktopOf(const json& scene) {
  return sim::Desktop::fromScene(scene, sim::ClockKind::virtual_);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

  auto desktop = desktopOf(sim::defaultScene());
  json radioScene = sim::defaultScene();
  radioScene["apps"][0]["windows"][0]["title"] = "接待中心";  // the account from the tabs
  auto radioDesktop = desktopOf(radioScene);
  json sheetScene = sim::defaultScene();
  sheetScene["apps"][0]["windows"][0]["sheet"] = {{"texts", {"确定发送吗？"}},
                                                  {"buttons", {"确认", "返回修改"}}};
  auto sheetDesktop = desktopOf(sheetScene);

  auto receptionOf = [](Platform& p) { return windows(p, appElement(p)->el).all.front(); };
  const WindowEntry win = receptionOf(*desktop);
  const int visited = visitedBy(*desktop, win.el);

  std::printf("round trips across the seam (every call is one round trip)\n");
  std::printf("%-38s %8s %8s %9s %8s %9s %6s\n", "case", "visited", "calls", "per elem", "naive",
              "per elem", "same");
  for (sim::Desktop* d : {desktop.get(), radioDesktop.get()}) {
    testing::RoundTrips batched(*d, false), naive(*d, false);
    json a = statusOf(batched), b = naiveStatus(naive);
    bool radio = d == radioDesktop.get();
    row(radio ? "status, account from the radio tabs" : "status",
        radio ? visitedBy(*d, receptionOf(*d).el, 4) : 0, batched.calls(), naive.calls(), a == b);
  }
  {
    testing::RoundTrips batched(*desktop, false), naive(*desktop, false);
    std::vector<std::string> a, b;
    walk(batched, win.el, 0, 40, [&](const Visit& v) { a.push_back(v.role); });
    naiveWalk(naive, win.el, 0, 40, [&](const Element& c) { b.push_back(role(naive, c)); });
    row("walk, the visitor taking the role", visited, batched.calls(), naive.calls(), a == b);
  }
  for (sim::Desktop* d : {desktop.get(), sheetDesktop.get()}) {
    const WindowEntry w = receptionOf(*d);
    testing::RoundTrips batched(*d, false), naive(*d, false);
    std::string a = describe(inspect(batched, w.el, w.title));
    std::string b = describe(naiveInspect(naive, w.el, w.title));
    int n = visitedBy(*d, w.el);
    if (d == sheetDesktop.get()) {
      Reception r = inspect(*d, w.el, w.title);
      n += visitedBy(*d, *r.sheet);
    }
    row(d == desktop.get() ? "inspect" : "inspect, with a sheet", n, batched.calls(), naive.calls(),
        a == b);
  }
  {
    testing::RoundTrips batched(*desktop, false);
    reception(batched);
    std::printf("%-38s %8d %8ld %9.2f\n", "reception() (trust, catalogue, inspect)", visited,
                batched.calls(), static_cast<double>(batched.calls()) / visited);
  }

  std::printf("\ntime of one inspect of the default reception window (median)\n");
  std::printf("%-38s %12s %12s %6s\n", "desktop", "batched us", "naive us", "runs");
  std::printf("%-38s %12.1f %12.1f %6d\n", "in-process (sim::Desktop)",
              microsPer(reps, [&] { inspect(*desktop, win.el, win.title); }),
              microsPer(reps, [&] { naiveInspect(*desktop, win.el, win.title); }), reps);

  // The same desktop served on a socket, as dunlin-sim serves it.
  std::string why;
  std::string dir = sim::makeRunDir(why);
  std::unique_ptr<sim::SocketFile> socket =
      dir.empty() ? nullptr : sim::SocketFile::listen(dir + "/desktop.sock", why);
  if (!socket) {
    std::printf("no socket run: %s\n", why.c_str());
    return 0;
  }
  {
    sim::Server server(socket->takeFd(), *desktop,
                       [&](const json& r) { return desktop->control(r); });
    std::unique_ptr<Platform> remote = connectRemoteDesktop(socket->path());
    if (!remote) {
      std::printf("no socket run: nothing answers at %s\n", socket->path().c_str());
    } else {
      const int socketReps = std::max(3, reps / 10);
      const WindowEntry rwin = receptionOf(*remote);
      testing::RoundTrips batched(*remote, false), naive(*remote, false);
      bool same = describe(inspect(batched, rwin.el, rwin.title)) ==
                  describe(naiveInspect(naive, rwin.el, rwin.title));
      std::printf("%-38s %12ld %12ld %6s\n", "round trips through the socket", batched.calls(),
                  naive.calls(), same ? "same" : "DIFFER");
      std::printf("%-38s %12.1f %12.1f %6d\n", "through the socket (remote backend)",
                  microsPer(socketReps, [&] { inspect(*remote, rwin.el, rwin.title); }),
                  microsPer(socketReps, [&] { naiveInspect(*remote, rwin.el, rwin.title); }),
                  socketReps);
      std::printf("%-38s %12.1f %12.1f %6d\n", "status through the socket",
                  microsPer(socketReps, [&] { statusOf(*remote); }),
                  microsPer(socketReps, [&] { naiveStatus(*remote); }), socketReps);
    }
    server.stop();
  }
  socket.reset();
  ::rmdir(dir.c_str());
  return 0;
}
