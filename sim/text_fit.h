// How much room a line of text takes, estimated without a font: the layout
// sizes bubbles and boxes from it before anything is drawn. The estimate
// errs on the wide side so that drawn text is never clipped by its box.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dunlin::sim {

// Points taken by one line of `text` at `fontSize` points.
double textWidth(std::string_view text, double fontSize);

// The text broken into lines no wider than `maxWidth`: at spaces where a
// word fits, anywhere between characters otherwise (Chinese has no spaces).
// Line breaks in the text always break. Never an empty result.
std::vector<std::string> wrapText(std::string_view text, double fontSize, double maxWidth);

// The whole text when it takes at most `maxWidth`; else its longest
// beginning that does with "…" after it.
std::string ellipsize(std::string_view text, double fontSize, double maxWidth);

}  // namespace dunlin::sim
