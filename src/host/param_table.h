// What every command word takes: each parameter's name, the JSON Schema of its
// value and what it means. The one table behind the report of unknown
// parameters, the usage text and the agent interface's tool schemas, so that
// none of them can name a parameter the others do not know.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace dunlin {

enum class Presence { optional, required };

struct ParamSpec {
  std::string_view word;  // the command word
  std::string_view name;
  Presence presence;
  std::string_view schema;  // JSON Schema of the value, as JSON text
  std::string_view description;
};

// Every row, grouped by command word.
std::span<const ParamSpec> paramTable();

// The JSON Schema of a command's parameters: an object with a property per
// row of the word, and the required ones listed.
nlohmann::json paramsSchema(std::string_view word);

// The outcome key that lists unknown parameters.
inline constexpr std::string_view unknownParamsKey = "unknownParams";

// What of `params` the command does not know, sorted: every key without a row,
// and "key=value" for each string of a list outside the values its schema
// lists (such items are skipped by the command, not refused). Known
// parameters of a wrong type are not listed: the command says what it does
// with them.
std::vector<std::string> unknownParams(std::string_view word, const nlohmann::json& params);

}  // namespace dunlin
