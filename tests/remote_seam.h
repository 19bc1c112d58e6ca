// The seam as one suite for every backend: a transcript of what a backend
// answers, read-only, with element handles named by the order they were
// first met (handles differ between backends; what they name must not), and
// checks every backend must pass.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "seam/platform.h"

namespace dunlin::testing {

struct SeamScope {
  std::vector<std::string> bundleIds;  // whose applications are walked
  std::vector<std::string> attributes = {
      "AXRole",        "AXSubrole",   "AXTitle", "AXValue",    "AXDescription",
      "AXIdentifier",  "AXPosition",  "AXSize",  "AXChildren", "AXWindows",
      "AXMain",        "AXMinimized", "AXModal", "AXFocused",  "AXFocusedWindow",
      "AXCloseButton", "AXEnabled",   "AXOdd"};
  std::size_t maxElements = 4000;
  bool entries = false;  // the applications show conversation entries
  std::size_t maxCaptures = 3;
};

// Everything the backend answers without being asked to change anything: the
// desktop facts, every application of the bundle ids with its bundle
// information, every element reachable from their application elements (each
// attribute read singly and in one batch, and the actions), the shareable
// windows with their scale and a capture of the first few (size and a hash of
// the pixels).
nlohmann::json seamTranscript(Platform& desktop, const SeamScope& scope);

// The contract every backend keeps, as gtest expectations: batched reads give
// exactly the single reads, no element and a gone process answer with
// errors, and so on.
void expectSeamContract(Platform& desktop, const SeamScope& scope);

// A readable difference of two transcripts ("" when equal).
std::string transcriptDiff(const nlohmann::json& a, const nlohmann::json& b);

}  // namespace dunlin::testing
