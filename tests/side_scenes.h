// Generated scenes for telling who wrote each message: every kind of message
// a chat shows (text, wrapped text, a lone "!", emoji, a photo, a photo wider
// than the view, a product card), from both sides in turn, in message
// regions from tiny to wide, at 1, 2 and 3 pixels per point.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/desktop.h"

namespace dunlin::testing {

struct MessageKind {
  const char* name;
  nlohmann::json message;  // the scene's message, without "from"
};

inline const std::vector<MessageKind>& messageKinds() {
  static const std::vector<MessageKind> kinds = {
      {"text", {{"text", "亲，有的哦"}}},
      {"wrapped", {{"text", "请问这款还有货吗 do you ship to Shanghai"}}},
      {"bang", {{"text", "!"}}},
      {"emoji", {{"text", "😀👍"}}},
      {"emoji+text", {{"text", "好的👌谢谢"}}},
      {"picture", {{"picture", 41}, {"size", {160, 120}}}},
      {"wide picture", {{"picture", 43}, {"size", {300, 200}}}},
      {"product",
       {{"product", {{"title", "法式碎花连衣裙夏季新款"}, {"price", "¥189.00"}, {"seed", 29}}}}},
  };
  return kinds;
}

struct RegionWidth {
  const char* name;
  double width;  // of the message region, in points
  bool sidePanel;
};

// The message region is the window's width less the list's 324 points and
// the side panel's 364.
inline const std::vector<RegionWidth>& regionWidths() {
  static const std::vector<RegionWidth> widths = {
      {"tiny", 120, true}, {"narrow", 172, true}, {"normal", 512, true}, {"wide", 876, false}};
  return widths;
}

// The default scene's open conversation holding `kind` four times, buyer and
// seller in turn (the first from `first`), in a region of `width`, captured
// at `scale`.
inline nlohmann::json sideScene(const MessageKind& kind, const RegionWidth& width, double scale,
                                const char* first = "buyer") {
  nlohmann::json s = sim::defaultScene();
  nlohmann::json& w = s["apps"][0]["windows"][0];
  w["frame"] = {100, 60, width.width + 324 + (width.sidePanel ? 364 : 0), 900};
  if (!width.sidePanel) w["side"] = nullptr;
  w["scale"] = scale;
  const std::string other = std::string(first) == "buyer" ? "seller" : "buyer";
  nlohmann::json messages = nlohmann::json::array();
  for (int i = 0; i < 4; ++i) {
    nlohmann::json m = kind.message;
    m["from"] = i % 2 ? other : first;
    messages.push_back(std::move(m));
  }
  w["conversations"][0]["messages"] = std::move(messages);
  return s;
}

}  // namespace dunlin::testing
