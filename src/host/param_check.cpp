/*
 * Walks a JSON value alongside a schema and stops at the first mismatch, which it returns as a
 * sentence for a person. argumentsFault fetches the schema of a command word and starts the walk
 * at the top; schemaFault then calls itself for array items and object members, extending the path
 * it names on the way, as in crops[0][2]. Nothing is kept between calls.
 */
#include "host/param_check.h"

#include <cmath>

#include "host/param_table.h"

namespace dunlin {
namespace {

using nlohmann::json;

// A number with no fraction counts as an integer, as JSON Schema has it:
// 2.0 is an integer, 2.5 is not.
bool isInteger(const json& v) {
  if (v.is_number_integer()) return true;
  if (!v.is_number_float()) return false;
  const double d = v.get<double>();
  // floor leaves infinity unchanged, so the finite test is what keeps it out.
  return std::isfinite(d) && d == std::floor(d);
}

bool hasType(const json& v, std::string_view type) {
  if (type == "string") return v.is_string();
  if (type == "number") return v.is_number();
  if (type == "integer") return isInteger(v);
  if (type == "boolean") return v.is_boolean();
  if (type == "object") return v.is_object();
  if (type == "array") return v.is_array();
  if (type == "null") return v.is_null();
  // A type name not listed above passes, so a misspelt one in a schema checks nothing.
  return true;
}

std::string article(std::string_view type) {
  if (type == "integer" || type == "array" || type == "object") return "an " + std::string(type);
  if (type == "null") return "null";
  return "a " + std::string(type);
}

// Zero stands for a missing keyword. Only unsigned numbers count, which is what parsing a
// non-negative literal gives; a limit set from a C++ int would be stored as signed and ignored.
std::size_t count(const json& schema, const char* key) {
  auto it = schema.find(key);
  return it != schema.end() && it->is_number_unsigned() ? it->get<std::size_t>() : 0;
}

}  // namespace

std::optional<std::string> schemaFault(const json& schema, const json& value,
                                       const std::string& where) {
  if (auto type = schema.find("type"); type != schema.end() && type->is_string()) {
    const std::string& t = type->get_ref<const std::string&>();
    if (!hasType(value, t)) return where + " must be " + article(t);
  }
  if (auto allowed = schema.find("enum"); allowed != schema.end() && allowed->is_array()) {
    bool found = false;
    std::string list;
    for (const json& a : *allowed) {
      found = found || a == value;
      list += (list.empty() ? "" : ", ") + a.dump();
    }
    if (!found) return where + " must be one of " + list;
  }
  if (value.is_string()) {
    const std::size_t atLeast = count(schema, "minLength");
    if (atLeast == 1 && value.get_ref<const std::string&>().empty())
      return where + " must not be empty";
    if (atLeast > 1 && value.get_ref<const std::string&>().size() < atLeast)
      return where + " must be at least " + std::to_string(atLeast) + " characters long";
  }
  if (value.is_array()) {
    const std::size_t atLeast = count(schema, "minItems");
    // maxItems needs its own presence test: the 0 that count gives for a missing keyword would
    // refuse every non-empty array.
    const std::size_t atMost = schema.contains("maxItems") ? count(schema, "maxItems") : SIZE_MAX;
    if (value.size() < atLeast || value.size() > atMost) {
      const std::string n = atLeast == atMost        ? "exactly " + std::to_string(atLeast)
                            : value.size() < atLeast ? "at least " + std::to_string(atLeast)
                                                     : "at most " + std::to_string(atMost);
      return where + " must have " + n + " items";
    }
    if (auto items = schema.find("items"); items != schema.end() && items->is_object())
      for (std::size_t i = 0; i < value.size(); ++i)
        if (auto fault = schemaFault(*items, value[i], where + "[" + std::to_string(i) + "]"))
          return fault;
  }
  if (value.is_object()) {
    // Missing names are reported before any member is examined. A member that is null counts as
    // present and then meets its type check.
    if (auto required = schema.find("required"); required != schema.end())
      for (const json& name : *required)
        if (name.is_string() && !value.contains(name.get_ref<const std::string&>()))
          return name.get<std::string>() + " is required";
    // Goes through the schema's members, not the value's, which is why unknown ones pass. The json
    // type keeps keys sorted, so for send a faulty key is reported before a faulty nick.
    if (auto properties = schema.find("properties"); properties != schema.end())
      for (const auto& [name, property] : properties->items())
        if (auto member = value.find(name); member != value.end())
          if (auto fault =
                  schemaFault(property, *member, where.empty() ? name : where + "." + name))
            return fault;
  }
  return std::nullopt;
}

std::optional<std::string> argumentsFault(std::string_view word, const json& arguments) {
  return schemaFault(paramsSchema(word), arguments, "");
}

}  // namespace dunlin
