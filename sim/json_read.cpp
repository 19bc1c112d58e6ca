/*
 * Walks a JSON document with values that carry their own path, so a failed check can name the
 * exact place. Indexing extends the path without judging the value; the typed reads then check it
 * and throw through fail. The "Or" helpers put a default in front of those reads for absent
 * members.
 */
#include "json_read.h"

#include <cmath>

#include "desktop.h"

namespace dunlin::sim {
namespace {

// Static because At keeps only a reference: the null given for a missing member must outlive the
// call.
const nlohmann::json& nullValue() {
  static const nlohmann::json none;
  return none;
}

const char* kindOf(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "a boolean";
    case nlohmann::json::value_t::string:
      return "a string";
    case nlohmann::json::value_t::array:
      return "an array";
    case nlohmann::json::value_t::object:
      return "an object";
    default:
      return "a number";
  }
}

}  // namespace

// Escapes "~" and "/" so that a key stays one token: "a/b~c" under "/apps" gives "/apps/a~1b~0c".
std::string pointerTo(const std::string& path, std::string_view key) {
  std::string out = path + "/";
  for (char c : key) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

void At::fail(const std::string& what) const { throw SceneError(path, what); }

// Never fails itself: a missing member, or a parent that is not an object, yields null with the
// full path, and the typed read that follows reports it there.
At At::operator[](std::string_view key) const {
  std::string where = pointerTo(path, key);
  if (!v.is_object()) return At{nullValue(), where};
  auto it = v.find(key);
  return At{it == v.end() ? nullValue() : *it, where};
}

// The index must be in range, since at() throws the library's own exception instead of a
// SceneError; callers check the size first.
At At::operator[](std::size_t index) const {
  return At{v.at(index), path + "/" + std::to_string(index)};
}

bool At::has(std::string_view key) const { return v.is_object() && v.contains(key); }

const At& At::object(std::initializer_list<std::string_view> known) const {
  if (!v.is_object()) fail(std::string("must be an object, not ") + kindOf(v));
  for (const auto& [key, _] : v.items()) {
    bool ok = false;
    for (std::string_view k : known) ok = ok || k == key;
    // Indexes by the key so that the error points at the unknown member, not at the object holding
    // it.
    if (!ok) (*this)[key].fail("unknown key");
  }
  return *this;
}

const At& At::anyObject() const {
  if (!v.is_object()) fail(std::string("must be an object, not ") + kindOf(v));
  return *this;
}

std::size_t At::size() const {
  if (!v.is_array()) fail(std::string("must be an array, not ") + kindOf(v));
  return v.size();
}

std::string At::text() const {
  if (!v.is_string()) fail(std::string("must be a string, not ") + kindOf(v));
  return v.get<std::string>();
}

bool At::flag() const {
  if (!v.is_boolean()) fail(std::string("must be a boolean, not ") + kindOf(v));
  return v.get<bool>();
}

double At::number() const {
  if (!v.is_number()) fail(std::string("must be a number, not ") + kindOf(v));
  double d = v.get<double>();
  if (!std::isfinite(d)) fail("must be finite");
  return d;
}

double At::seconds() const {
  double d = number();
  if (d < 0) fail("must not be negative");
  return d;
}

std::int64_t At::integer(std::int64_t min, std::int64_t max) const {
  if (!v.is_number_integer()) fail(std::string("must be an integer, not ") + kindOf(v));
  // Tested before the signed conversion, which would turn 18446744073709551615 into -1 and report
  // it as too small.
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(max))
    fail("must be at most " + std::to_string(max));
  std::int64_t i = v.get<std::int64_t>();
  if (i < min) fail("must be at least " + std::to_string(min));
  if (i > max) fail("must be at most " + std::to_string(max));
  return i;
}

std::vector<std::string> At::texts() const {
  std::vector<std::string> out;
  // The size call also rejects a value that is not an array, before any element is read.
  for (std::size_t i = 0, n = size(); i < n; ++i) out.push_back((*this)[i].text());
  return out;
}

Rect At::rect() const {
  if (v.is_array()) {
    if (v.size() != 4) fail("must be [x, y, width, height]");
    return {(*this)[0].number(), (*this)[1].number(), (*this)[2].number(), (*this)[3].number()};
  }
  object({"x", "y", "width", "height"});
  // Checked ahead of the reads so that an absent side is reported as missing rather than as a null
  // that should be a number.
  for (const char* k : {"x", "y", "width", "height"})
    if (!has(k)) (*this)[k].fail("is missing");
  return {(*this)["x"].number(), (*this)["y"].number(), (*this)["width"].number(),
          (*this)["height"].number()};
}

// The fallback covers absence only: an explicit null counts as present and fails as not a string.
// The helpers below follow the same rule.
std::string textOr(const At& obj, std::string_view key, std::string fallback) {
  return obj.has(key) ? obj[key].text() : fallback;
}

bool flagOr(const At& obj, std::string_view key, bool fallback) {
  return obj.has(key) ? obj[key].flag() : fallback;
}

double secondsOr(const At& obj, std::string_view key, double fallback) {
  return obj.has(key) ? obj[key].seconds() : fallback;
}

std::vector<std::string> textsOr(const At& obj, std::string_view key) {
  return obj.has(key) ? obj[key].texts() : std::vector<std::string>{};
}

}  // namespace dunlin::sim
