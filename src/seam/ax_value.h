// Values that cross the desktop seam: what an accessibility attribute holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace dunlin {

// A handle on one accessibility element of another process. Copies are cheap
// and share the element; a handle outlives the element it names, and every
// operation on a vanished element simply fails. `token` identifies the element
// to its backend; `keep` lets a backend hold a native reference alive.
class Element {
 public:
  Element() = default;
  explicit Element(std::uint64_t token, std::shared_ptr<const void> keep = {})
      : token_(token), keep_(std::move(keep)) {}

  std::uint64_t token() const { return token_; }
  explicit operator bool() const { return token_ != 0; }

 private:
  std::uint64_t token_ = 0;  // 0: no element
  std::shared_ptr<const void> keep_;
};

struct AxNumber {
  enum class Kind : std::uint8_t { boolean, integer, fraction };
  Kind kind = Kind::integer;
  double value = 0;          // booleans are 1 and 0; integers are exact up to 2^53
  std::int64_t integer = 0;  // exact value when kind is integer or boolean

  static AxNumber boolean(bool b) { return {Kind::boolean, b ? 1.0 : 0.0, b ? 1 : 0}; }
  static AxNumber whole(std::int64_t i) { return {Kind::integer, static_cast<double>(i), i}; }
  static AxNumber fraction(double d) { return {Kind::fraction, d, 0}; }
  bool isTrue() const { return kind == Kind::boolean && integer == 1; }
};

struct AxPoint {
  double x = 0, y = 0;
};
struct AxSize {
  double width = 0, height = 0;
};
// A value of a kind the system never interprets (a URL, data...). A text
// range (AXSelectedTextRange) crosses the seam as a list of two whole
// numbers instead: location and length, in UTF-16 units.
struct AxOther {
  std::string kind;
};

struct AxValue;
using AxList = std::vector<AxValue>;

// none: the platform answered success but gave no value.
struct AxValue : std::variant<std::monostate, std::string, AxNumber, Element, AxList, AxPoint,
                              AxSize, AxOther> {
  using variant::variant;
  bool none() const { return std::holds_alternative<std::monostate>(*this); }
  template <class T>
  const T* get() const {
    return std::get_if<T>(this);
  }
};

// Platform error codes: 0 is success; the system never tells non-zero codes
// apart, but backends use the platform's own numbers so that logs read true.
namespace axerr {
inline constexpr std::int32_t success = 0;
inline constexpr std::int32_t failure = -25200;
inline constexpr std::int32_t illegalArgument = -25201;
inline constexpr std::int32_t invalidElement = -25202;
inline constexpr std::int32_t cannotComplete = -25204;
inline constexpr std::int32_t attributeUnsupported = -25205;
inline constexpr std::int32_t actionUnsupported = -25206;
inline constexpr std::int32_t noValue = -25212;
}  // namespace axerr

// The answer to one attribute read: an error code and, on success, the value
// (possibly none).
struct AxRead {
  std::int32_t err = axerr::noValue;
  AxValue value;
  bool ok() const { return err == axerr::success && !value.none(); }
};

struct AxActions {
  std::int32_t err = axerr::failure;
  std::vector<std::string> names;
};

}  // namespace dunlin
