#include "sim_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace dunlin {
void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
}  // namespace dunlin

namespace dunlin::simtest {

using nlohmann::json;

bool near(const Rect& a, const Rect& b) {
  auto close = [](double x, double y) { return std::abs(x - y) < 1e-9; };
  return close(a.x, b.x) && close(a.y, b.y) && close(a.width, b.width) && close(a.height, b.height);
}

std::string str(Platform& p, const Element& el, std::string_view name) {
  AxRead r = p.copyAttribute(el, name);
  if (r.err != axerr::success) return "";
  if (const auto* s = r.value.get<std::string>()) return *s;
  if (const auto* n = r.value.get<AxNumber>()) {
    if (n->kind != AxNumber::Kind::fraction) return std::to_string(n->integer);
    std::ostringstream o;
    o << n->value;
    return o.str();
  }
  return "";
}

std::optional<Rect> rect(Platform& p, const Element& el) {
  AxRead pos = p.copyAttribute(el, "AXPosition");
  if (!pos.ok()) return std::nullopt;
  AxRead size = p.copyAttribute(el, "AXSize");
  if (!size.ok()) return std::nullopt;
  Rect r;
  if (const auto* pt = pos.value.get<AxPoint>()) r.x = pt->x, r.y = pt->y;
  if (const auto* sz = size.value.get<AxSize>()) r.width = sz->width, r.height = sz->height;
  return r;
}

std::vector<Element> kids(Platform& p, const Element& el) {
  AxRead r = p.copyAttribute(el, "AXChildren");
  std::vector<Element> out;
  if (r.err != axerr::success) return out;
  if (const auto* list = r.value.get<AxList>())
    for (const AxValue& v : *list)
      if (const auto* e = v.get<Element>()) out.push_back(*e);
  return out;
}

void walk(Platform& p, const Element& el, int depth, int max,
          const std::function<void(const Element&)>& visit) {
  if (depth > max) return;
  for (const Element& c : kids(p, el)) {
    if (str(p, c, "AXRole") == "AXMenuBar") continue;
    visit(c);
    walk(p, c, depth + 1, max, visit);
  }
}

std::string windowAccount(Platform& p, const Element& win, const std::string& title) {
  for (std::string_view tail : {"-接待中心", "-接待台", "-千牛工作台"})
    if (title.size() >= tail.size() && title.ends_with(tail))
      return title.substr(0, title.size() - tail.size());
  double top = rect(p, win).value_or(Rect{}).minY();
  std::vector<std::pair<std::string, bool>> tabs;
  walk(p, win, 0, 4, [&](const Element& c) {
    if (str(p, c, "AXRole") != "AXRadioButton") return;
    auto r = rect(p, c);
    if (!r || !(r->minY() - top < 50)) return;
    std::string t = str(p, c, "AXTitle");
    if (!t.empty()) tabs.emplace_back(t, str(p, c, "AXValue") == "1");
  });
  for (const auto& [t, selected] : tabs)
    if (selected) return t;
  return tabs.empty() ? "" : tabs.front().first;
}

Inspected inspect(Platform& p, const Element& win) {
  Inspected out;
  out.frame = rect(p, win).value_or(Rect{});
  out.account = windowAccount(p, win, str(p, win, "AXTitle"));
  struct Text {
    std::string v;
    Rect r;
  };
  std::vector<Text> texts;
  std::optional<Rect> forward, split;
  std::optional<Rect> inputRect;
  std::vector<Rect> grows, sides;
  walk(p, win, 0, 40, [&](const Element& c) {
    std::string role = str(p, c, "AXRole");
    Rect r = rect(p, c).value_or(Rect{});
    if (role == "AXStaticText") {
      std::string v = str(p, c, "AXValue");
      if (!v.empty()) texts.push_back({v, r});
    } else if (role == "AXButton") {
      if (str(p, c, "AXTitle") == "转发当前用户") forward = r;
    } else if (role == "AXTextArea") {
      if (r.w() > 200 && (!out.input || r.w() > inputRect.value_or(Rect{}).w())) {
        out.input = c;
        inputRect = r;
      }
    } else if (role == "AXSplitGroup") {
      if (r.w() > (split ? split->w() : 0)) split = r;
    } else if (role == "AXGrowArea") {
      grows.push_back(r);
    } else if (role == "AXGroup") {
      std::string t = str(p, c, "AXTitle");
      AxActions a = p.copyActionNames(c);
      bool press = std::find(a.names.begin(), a.names.end(), "AXPress") != a.names.end();
      if (!t.empty() && press && r.w() >= 180 && r.w() <= 320 && r.h() >= 36 && r.h() <= 90)
        out.convs.push_back({t, r, c});
      else if (t.empty() && r.w() >= 360 && r.w() <= 640 && r.h() >= 400)
        sides.push_back(r);
    } else if (role == "AXSheet") {
      if (!out.sheet) out.sheet = c;
    }
  });
  if (split) {
    const Rect& S = *split;
    std::optional<Rect> g;
    for (const Rect& r : grows)
      if (S.minX() <= r.midX() && r.midX() < S.maxX() && S.minY() <= r.midY() &&
          r.midY() < S.maxY() && (!g || r.minY() < g->minY()))
        g = r;
    if (g && g->minY() - S.minY() > 80)
      out.msgBox = Rect{S.minX(), S.minY(), S.w(), g->minY() - S.minY()};
    else if (inputRect && inputRect->minY() - S.minY() > 80)
      out.msgBox = Rect{S.minX(), S.minY(), S.w(), inputRect->minY() - S.minY() - 40};
    for (const Rect& r : sides)
      if (r.minX() >= S.maxX() - 4 && (!out.sideBox || r.h() > out.sideBox->h())) out.sideBox = r;
  }
  if (forward) {
    const Text* best = nullptr;
    for (const Text& t : texts)
      if (std::abs(t.r.midY() - forward->midY()) < 8 && forward->minX() > t.r.maxX() &&
          t.r.minX() > out.frame.minX() + 300 && (!best || t.r.minX() < best->r.minX()))
        best = &t;
    if (best) out.headerNick = best->v;
  }
  static const std::string words[] = {"在线", "挂起", "离线", "忙碌"};
  const Text* status = nullptr;
  for (const Text& t : texts)
    if (std::find(std::begin(words), std::end(words), t.v) != std::end(words) &&
        t.r.minY() - out.frame.minY() < 130 && (!status || t.r.minX() < status->r.minX()))
      status = &t;
  if (status) out.status = status->v;
  if (!out.convs.empty()) {
    Rect u = out.convs.front().box;
    for (const Entry& e : out.convs) u = unite(u, e.box);
    out.convBox = Rect{u.minX(), u.minY(), u.w(), std::max(u.h(), out.frame.maxY() - u.minY() - 8)};
  }
  if (out.sheet)
    walk(p, *out.sheet, 0, 40, [&](const Element& c) {
      std::string role = str(p, c, "AXRole");
      if (role == "AXStaticText") {
        std::string v = str(p, c, "AXValue");
        if (!v.empty()) out.sheetTexts.push_back(v);
      } else if (role == "AXButton") {
        std::string t = str(p, c, "AXTitle");
        if (!t.empty()) out.sheetButtons.push_back(t);
      }
    });
  return out;
}

Catalogue windows(Platform& p, std::int32_t pid) {
  Catalogue c;
  AxRead r = p.copyAttribute(p.applicationElement(pid), "AXWindows");
  const auto* list = r.err == axerr::success ? r.value.get<AxList>() : nullptr;
  if (!list || list->empty()) return c;
  for (const AxValue& v : *list) {
    const auto* e = v.get<Element>();
    if (!e) return Catalogue{};
    if (str(p, *e, "AXRole") == "AXWindow") c.all.emplace_back(*e, str(p, *e, "AXTitle"));
  }
  c.broken = c.all.empty();
  return c;
}

std::unique_ptr<sim::Desktop> load(const json& scene) {
  try {
    return sim::Desktop::fromScene(scene, sim::ClockKind::virtual_);
  } catch (const sim::SceneError& e) {
    ADD_FAILURE() << "scene refused: " << e.what();
    return sim::Desktop::fromScene(json::object(), sim::ClockKind::virtual_);
  }
}

Element element(sim::Desktop& d, const std::string& path) {
  json tree = d.control({{"op", "tree"}});
  for (const json& e : tree["elements"])
    if (e["path"] == path) return Element(e["token"].get<std::uint64_t>());
  ADD_FAILURE() << "no element at " << path;
  return Element();
}

json events(sim::Desktop& d, bool withTimes) {
  json out = d.control({{"op", "events"}})["events"];
  if (!withTimes)
    for (json& e : out) e.erase("t");
  return out;
}

json state(sim::Desktop& d) { return d.control({{"op", "state"}})["state"]; }

json firstWindow(sim::Desktop& d) { return state(d)["apps"][0]["windows"][0]; }

json sceneWith(json windows) {
  return {{"apps", {{{"pid", 4242}, {"active", true}, {"windows", std::move(windows)}}}}};
}

}  // namespace dunlin::simtest
