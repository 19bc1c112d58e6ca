// How hard the reception window is to read: the settings that make its tree
// behave as a real workbench's does (handles that go stale, a virtualised
// list, a web-style subtree, texts and frames where the real app puts them,
// a menu bar owned by the application, a cycle). Each is off by default, so
// a scene without them reads exactly as before. docs/scene.md, "Reading".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace dunlin::sim {

struct At;

struct VirtualList {
  int margin = 2;  // entries kept in the tree beyond each edge of the view
  int scroll = 0;  // the first entry in view (moved to show the selection)
};

struct WebSubtree {
  enum class In { messages, side } in = In::messages;
  int elements = 5000;  // below the web area, the area itself not counted
  int depth = 24;       // levels below the web area
};

enum class TextIn { value, title, description };

struct ReadingKnobs {
  bool staleList = false;      // list rows re-created when the list re-sorts
  bool staleMessages = false;  // message rows re-created when the area scrolls
  std::optional<VirtualList> virtualList;
  std::optional<WebSubtree> web;
  TextIn textIn = TextIn::value;           // where static texts keep their text
  std::vector<std::string> zeroFrames;     // roles whose elements have a 0 x 0 frame
  std::vector<std::string> missingFrames;  // roles whose elements have no frame at all
  bool appMenuBar = false;                 // the menu bar is the application's child
  bool cycle = false;                      // the window is listed again deep inside itself
};

ReadingKnobs readReading(const At& a);
nlohmann::json readingToJson(const ReadingKnobs& k);

}  // namespace dunlin::sim
