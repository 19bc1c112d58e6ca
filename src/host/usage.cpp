#include "host/usage.h"

#include <algorithm>

#include "host/dispatch.h"
#include "host/param_table.h"

namespace dunlin {

std::string usageText() {
  std::string out =
      "usage: dunlin [COMMAND]        run one command; parameters as one JSON object on "
      "standard input\n"
      "       dunlin serve            one JSON request per input line, one outcome per line\n"
      "       dunlin mcp              Model Context Protocol server on standard input and "
      "output\n"
      "       dunlin --help | -h | help\n"
      "       dunlin --version        the tool's version as one JSON line\n"
      "\n"
      "Every command prints one JSON outcome line and exits with status 0. No command means "
      "status.\n"
      "\n"
      "commands and their parameters (* required):\n";
  for (const CommandEntry& entry : commandTable()) {
    std::string line = "  " + std::string(entry.word);
    std::string names;
    for (const ParamSpec& p : paramTable()) {
      if (p.word != entry.word) continue;
      names += names.empty() ? "" : ", ";
      names += std::string(p.name) + (p.presence == Presence::required ? "*" : "");
    }
    if (!names.empty()) line.append(std::max<std::size_t>(1, 18 - line.size()), ' ') += names;
    out += line + "\n";
  }
  out +=
      "\n"
      "examples:\n"
      "  dunlin status\n"
      "  echo '{\"ocr\":[\"msgs\"]}' | dunlin snapshot\n"
      "  echo '{\"cmd\":\"open\",\"id\":1,\"params\":{\"nick\":\"tb_小王\"}}' | dunlin serve\n"
      "\n"
      "Parameters a command does not know come back under \"" +
      std::string(unknownParamsKey) +
      "\".\n"
      "Docs: docs/run-modes.md, docs/mcp.md and docs/commands/<command>.md.\n";
  return out;
}

}  // namespace dunlin
