// Any input line gets at most one answer, and every answer is one line of
// valid JSON with sorted keys and no unescaped "/".
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "base/json_line.h"
#include "base/text.h"
#include "host/serve.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// The keys of every object in the text appear in ascending order.
void checkKeyOrder(const std::string& line) {
  std::vector<std::string> lastKey{""};
  std::vector<bool> first{true};
  auto cb = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    if (event == E::object_start) {
      lastKey.resize(static_cast<std::size_t>(depth) + 2);
      first.resize(static_cast<std::size_t>(depth) + 2);
      first[static_cast<std::size_t>(depth) + 1] = true;
    } else if (event == E::key) {
      std::size_t d = static_cast<std::size_t>(depth);
      const std::string& k = parsed.get_ref<const std::string&>();
      if (!first[d]) check(lastKey[d] < k);
      first[d] = false;
      lastKey[d] = k;
    }
    return true;
  };
  (void)nlohmann::json::parse(line, cb);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  if (line.find('\n') != std::string::npos) return 0;  // one line at a time
  int calls = 0;
  auto runner = [&](const std::string& word, nlohmann::json params) {
    ++calls;
    check(params.is_object());
    return nlohmann::json{
        {"ok", false}, {"step", "unknown-command"}, {"word", word}, {"params", params}};
  };
  std::optional<std::string> answer = dunlin::answerLine(line, runner);
  // A byte-order mark in front is no part of the line: alone, the line is empty.
  std::string repaired = dunlin::repairUtf8(line);
  check(answer.has_value() == !dunlin::trimSpaces(dunlin::withoutBom(repaired)).empty());
  check(calls <= 1);
  if (!answer) return 0;
  check(answer->find('\n') == std::string::npos);
  for (std::size_t i = 0; i < answer->size(); ++i)
    if ((*answer)[i] == '/') check(i > 0 && (*answer)[i - 1] == '\\');
  nlohmann::json parsed = nlohmann::json::parse(*answer, nullptr, false);
  check(!parsed.is_discarded() && parsed.is_object() && parsed.contains("ok"));
  checkKeyOrder(*answer);
  return 0;
}
