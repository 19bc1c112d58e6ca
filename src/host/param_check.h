// Arguments checked against the JSON Schema of a command's parameters, the
// one the agent interface publishes, so that what it promises and what it
// enforces come from the same rows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace dunlin {

// The first way `value` breaks `schema`, said for a person ("timeoutMs must
// be a number"), or nullopt. Knows the keywords the parameter table uses:
// type, enum, items, minItems, maxItems, minLength, properties, required.
// Members without a property of their own are left alone (they are listed as
// unknown, not refused). `where` names the value in the text.
std::optional<std::string> schemaFault(const nlohmann::json& schema, const nlohmann::json& value,
                                       const std::string& where);

// The first way `arguments` break the parameter schema of `word`.
std::optional<std::string> argumentsFault(std::string_view word, const nlohmann::json& arguments);

}  // namespace dunlin
