// Reading a scene document field by field: every fault is a SceneError that
// names the JSON pointer of the value at fault.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "seam/geometry.h"

namespace dunlin::sim {

// A value of the document together with where it lies.
struct At {
  const nlohmann::json& v;
  std::string path;  // JSON pointer, "" for the root

  At operator[](std::string_view key) const;  // a member (null when missing)
  At operator[](std::size_t index) const;     // an element of an array
  bool has(std::string_view key) const;       // the member is present (even if null)

  [[noreturn]] void fail(const std::string& what) const;

  // The object itself, after checking that it has no member outside `known`.
  const At& object(std::initializer_list<std::string_view> known) const;
  const At& anyObject() const;  // an object with any members
  std::size_t size() const;     // of an array; fails on anything else

  std::string text() const;
  bool flag() const;
  double number() const;   // finite
  double seconds() const;  // finite and not negative
  std::int64_t integer(std::int64_t min, std::int64_t max) const;
  std::vector<std::string> texts() const;  // an array of strings
  Rect rect() const;                       // [x, y, w, h] or {"x","y","width","height"}
};

// The document root.
inline At root(const nlohmann::json& v) { return At{v, ""}; }

// `path` + "/" + the key escaped as a pointer token.
std::string pointerTo(const std::string& path, std::string_view key);

// Typed reads of an optional member: the default when it is missing.
std::string textOr(const At& obj, std::string_view key, std::string fallback);
bool flagOr(const At& obj, std::string_view key, bool fallback);
double secondsOr(const At& obj, std::string_view key, double fallback);
std::vector<std::string> textsOr(const At& obj, std::string_view key);

}  // namespace dunlin::sim
