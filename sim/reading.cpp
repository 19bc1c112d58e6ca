/*
 * Converts the reading settings between scene JSON and ReadingKnobs. readReading starts from the
 * struct's defaults, changes what the JSON gives and fails on words or numbers it does not accept.
 * readingToJson writes every setting out, defaults included, in the words the reader takes, so its
 * result can be read back.
 */
#include "reading.h"

#include "json_read.h"

namespace dunlin::sim {

ReadingKnobs readReading(const At& a) {
  a.object({"stale", "virtualList", "web", "textIn", "frames", "menuBar", "cycle"});
  ReadingKnobs k;
  for (const std::string& s : textsOr(a, "stale")) {
    if (s == "list")
      k.staleList = true;
    else if (s == "messages")
      k.staleMessages = true;
    else
      a["stale"].fail("holds \"list\" and/or \"messages\"");
  }
  // Null means off, just like a missing field, while an empty object turns the list on with margin
  // 2 and scroll 0.
  if (a.has("virtualList") && !a["virtualList"].v.is_null()) {
    At v = a["virtualList"];
    v.object({"margin", "scroll"});
    VirtualList list;
    if (v.has("margin")) list.margin = static_cast<int>(v["margin"].integer(0, 1000));
    if (v.has("scroll")) list.scroll = static_cast<int>(v["scroll"].integer(0, 1000000));
    k.virtualList = list;
  }
  // Same rule as for the virtual list: {} gives 5000 elements, 24 levels deep, under the messages.
  if (a.has("web") && !a["web"].v.is_null()) {
    At w = a["web"];
    w.object({"in", "elements", "depth"});
    WebSubtree web;
    std::string in = textOr(w, "in", "messages");
    if (in == "side")
      web.in = WebSubtree::In::side;
    else if (in != "messages")
      w["in"].fail("must be \"messages\" or \"side\"");
    if (w.has("elements")) web.elements = static_cast<int>(w["elements"].integer(1, 100000));
    if (w.has("depth")) web.depth = static_cast<int>(w["depth"].integer(1, 200));
    k.web = web;
  }
  std::string textIn = textOr(a, "textIn", "value");
  if (textIn == "title")
    k.textIn = TextIn::title;
  else if (textIn == "description")
    k.textIn = TextIn::description;
  else if (textIn != "value")
    a["textIn"].fail("must be \"value\", \"title\" or \"description\"");
  if (a.has("frames")) {
    At f = a["frames"];
    f.object({"zero", "missing"});
    k.zeroFrames = textsOr(f, "zero");
    k.missingFrames = textsOr(f, "missing");
  }
  std::string menuBar = textOr(a, "menuBar", "window");
  if (menuBar != "window" && menuBar != "app") a["menuBar"].fail("must be \"window\" or \"app\"");
  k.appMenuBar = menuBar == "app";
  k.cycle = flagOr(a, "cycle", false);
  return k;
}

nlohmann::json readingToJson(const ReadingKnobs& k) {
  nlohmann::json stale = nlohmann::json::array();
  if (k.staleList) stale.push_back("list");
  if (k.staleMessages) stale.push_back("messages");
  // Indexed by the TextIn value, so the order must match the enum: description is 2 and picks the
  // third word. A new enumerator needs its word here.
  static const char* const textIn[] = {"value", "title", "description"};
  nlohmann::json j = {{"stale", stale},
                      {"virtualList", nullptr},
                      {"web", nullptr},
                      {"textIn", textIn[static_cast<int>(k.textIn)]},
                      {"frames", {{"zero", k.zeroFrames}, {"missing", k.missingFrames}}},
                      {"menuBar", k.appMenuBar ? "app" : "window"},
                      {"cycle", k.cycle}};
  // Replaces the null set above only when the setting is on; a null left in place reads back as
  // off.
  if (k.virtualList)
    j["virtualList"] = {{"margin", k.virtualList->margin}, {"scroll", k.virtualList->scroll}};
  if (k.web)
    j["web"] = {{"in", k.web->in == WebSubtree::In::side ? "side" : "messages"},
                {"elements", k.web->elements},
                {"depth", k.web->depth}};
  return j;
}

}  // namespace dunlin::sim
