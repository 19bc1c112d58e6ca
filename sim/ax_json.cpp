/*
 * Turns scene JSON into attribute values and attribute values back into JSON. decodeAttribute
 * accepts the form where an error code stands for the whole attribute and hands all else to
 * decodeValue, which calls itself for lists and leaves elements to the caller's callback.
 * encodeValue goes the other way, but an element comes out as its token alone, so its description
 * is lost.
 */
#include "ax_json.h"

#include <limits>

namespace dunlin::sim {

AxRead decodeAttribute(const At& a, const MakeElement& make) {
  if (a.v.is_object() && a.has("error")) {
    a.object({"error"});
    auto code = static_cast<std::int32_t>(a["error"].integer(
        std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    // Success with no value is what a plain null already means, so it may not be written as an
    // error.
    if (code == axerr::success) a["error"].fail("must be a non-zero error code");
    return {code, {}};
  }
  return {axerr::success, decodeValue(a, make)};
}

// The outermost value has depth 0 and each list adds one: a value inside 100 lists still decodes,
// one inside 101 is refused.
AxValue decodeValue(const At& a, const MakeElement& make, int depth) {
  if (depth > 100) a.fail("lists nest deeper than 100 levels");
  const nlohmann::json& v = a.v;
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return {};
    case nlohmann::json::value_t::string:
      return v.get<std::string>();
    case nlohmann::json::value_t::boolean:
      return AxNumber::boolean(v.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return AxNumber::whole(a.integer(std::numeric_limits<std::int64_t>::min(),
                                       std::numeric_limits<std::int64_t>::max()));
    case nlohmann::json::value_t::number_float:
      return AxNumber::fraction(a.number());
    case nlohmann::json::value_t::array: {
      AxList list;
      for (std::size_t i = 0; i < v.size(); ++i) list.push_back(decodeValue(a[i], make, depth + 1));
      return list;
    }
    case nlohmann::json::value_t::object:
      break;
    default:
      a.fail("is not a value");
  }
  // Exactly one member, so the tag checks below cannot hide a second tag:
  // {"point":[1,2],"size":[3,4]} is refused here rather than read as a point.
  if (v.size() != 1)
    a.fail(
        "must be a value or one of {\"point\"}, {\"size\"}, {\"element\"}, {\"other\"}, "
        "{\"fraction\"}");
  if (a.has("point")) {
    if (a["point"].size() != 2) a["point"].fail("must be [x, y]");
    return AxPoint{a["point"][0].number(), a["point"][1].number()};
  }
  if (a.has("size")) {
    if (a["size"].size() != 2) a["size"].fail("must be [width, height]");
    return AxSize{a["size"][0].number(), a["size"][1].number()};
  }
  if (a.has("element")) return make(a["element"]);
  if (a.has("other")) return AxOther{a["other"].text()};
  if (a.has("fraction")) return AxNumber::fraction(a["fraction"].number());
  if (a.has("error")) a.fail("an error stands only for a whole attribute");
  a.object({});  // names the unknown tag
  return {};
}

nlohmann::json encodeValue(const AxValue& v) {
  struct Visit {
    nlohmann::json operator()(std::monostate) const { return nullptr; }
    nlohmann::json operator()(const std::string& s) const { return s; }
    nlohmann::json operator()(const AxNumber& n) const {
      switch (n.kind) {
        case AxNumber::Kind::boolean:
          return n.isTrue();
        case AxNumber::Kind::integer:
          return n.integer;
        case AxNumber::Kind::fraction:
          // A fraction of 1 stays a floating-point number in the JSON, so it decodes as a fraction
          // again without the {"fraction"} tag.
          return n.value;
      }
      return nullptr;
    }
    nlohmann::json operator()(const Element& e) const { return {{"element", e.token()}}; }
    nlohmann::json operator()(const AxList& l) const {
      nlohmann::json out = nlohmann::json::array();
      for (const AxValue& x : l) out.push_back(encodeValue(x));
      return out;
    }
    nlohmann::json operator()(const AxPoint& p) const { return {{"point", {p.x, p.y}}}; }
    nlohmann::json operator()(const AxSize& s) const { return {{"size", {s.width, s.height}}}; }
    nlohmann::json operator()(const AxOther& o) const { return {{"other", o.kind}}; }
  };
  return std::visit(Visit{}, static_cast<const AxValue::variant&>(v));
}

}  // namespace dunlin::sim
