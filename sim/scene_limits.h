// How large a scene may be. A scene document is read whole into memory and
// each of its values becomes several objects of the desktop's model, so a
// document is refused beyond these, with the JSON pointer of the value that
// crosses a limit, before any model is built.
#pragma once

#include <cstddef>

#include <nlohmann/json.hpp>

namespace dunlin::sim {

// A scene file (or standard input) longer than this is not read.
inline constexpr std::size_t maxSceneBytes = std::size_t{8} << 20;
// Values of every kind in the document, objects and lists included.
inline constexpr std::size_t maxSceneValues = 500'000;
// Entries of any one list: apps, windows, conversations, messages, elements.
inline constexpr std::size_t maxListEntries = 10'000;
// Bytes of any one text: a nick, a message, a title, a key.
inline constexpr std::size_t maxTextBytes = 64 << 10;

// A conversation's history: the longest wait for a page of older messages,
// and how far its view may be scrolled up (points, beyond any content).
inline constexpr int maxHistoryDelayMs = 60'000;
inline constexpr int maxScrollPoints = 1'000'000'000;

// Throws SceneError naming the limit and where it is crossed.
void checkSceneLimits(const nlohmann::json& doc);

}  // namespace dunlin::sim
