// The agent interface's tools: one per command word that reads or operates
// the reception window, with a description written for an agent and the
// parameter schema of the command's own table.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace dunlin {

struct ToolEntry {
  std::string_view word;  // the command word, and the tool's name
  std::string_view title;
  bool readOnly;    // changes nothing on the desktop
  bool idempotent;  // a second call with the same arguments changes nothing more
  bool openWorld;   // reaches people beyond the desktop
  std::string_view description;
};

// Every tool, in the order tools/list gives them.
std::span<const ToolEntry> toolTable();

// The tool of that name, or nullptr.
const ToolEntry* findTool(std::string_view name);

// The tools/list entries as a client of protocol revision `revision` reads
// them (titles from 2025-06-18 on, annotations from 2025-03-26 on).
nlohmann::json toolList(std::string_view revision);

// The tool list of docs/mcp.md, in Markdown, from the same table and schemas.
std::string toolsDoc();

}  // namespace dunlin
