#include "base/params.h"

#include "base/whole_number.h"

namespace dunlin {
namespace {

const nlohmann::json* find(const nlohmann::json& params, std::string_view key) {
  if (!params.is_object()) return nullptr;
  auto it = params.find(key);
  return it == params.end() ? nullptr : &*it;
}

}  // namespace

std::optional<std::string> stringParam(const nlohmann::json& params, std::string_view key) {
  const nlohmann::json* v = find(params, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<double> numberParam(const nlohmann::json& params, std::string_view key) {
  const nlohmann::json* v = find(params, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<std::int64_t> integerParam(const nlohmann::json& params, std::string_view key) {
  const nlohmann::json* v = find(params, key);
  if (!v) return std::nullopt;
  return wholeNumber(*v);
}

std::vector<std::string> stringListParam(const nlohmann::json& params, std::string_view key) {
  const nlohmann::json* v = find(params, key);
  std::vector<std::string> out;
  if (!v || !v->is_array()) return out;
  for (const nlohmann::json& e : *v) {
    if (!e.is_string()) return {};
    out.push_back(e.get<std::string>());
  }
  return out;
}

}  // namespace dunlin
