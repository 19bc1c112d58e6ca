// The seam's values as they cross the simulator socket. Messages are
// MessagePack (the JSON data model, binary-safe: strings keep every byte and
// numbers keep their kind); these functions map the seam's records onto it.
//
// An accessibility value is written as
//   none: nil           string: str       boolean: bool   integer: int
//   fraction: float64   list: array       element: {"e": token}
//   point: {"p": [x, y]}   size: {"s": [w, h]}   other: {"o": kind}
// and a decoder accepts exactly that, nothing looser.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "seam/ax_value.h"
#include "seam/platform.h"

namespace dunlin::wire {

using nlohmann::json;

// Deepest nesting a decoder builds; deeper input is refused (decoding, copying
// and writing values recurse). Room for any value the command host reads
// (512 levels) inside a reply's envelope.
inline constexpr int maxNesting = 520;

std::vector<std::uint8_t> pack(const json& value);
void packInto(const json& value, std::vector<std::uint8_t>& out);
// nullopt for anything that is not exactly one well-formed value within maxNesting.
std::optional<json> unpack(std::span<const std::uint8_t> bytes);

// How element handles become tokens on the wire and back. The simulator side
// keeps a table; the client side uses the tokens as its handles.
class ElementCodec {
 public:
  virtual ~ElementCodec() = default;
  virtual std::uint64_t toWire(const Element& el) = 0;
  virtual Element fromWire(std::uint64_t token) = 0;
};

json encodeValue(const AxValue& value, ElementCodec& elements);
std::optional<AxValue> decodeValue(const json& j, ElementCodec& elements);

// [err, value]
json encodeRead(const AxRead& read, ElementCodec& elements);
std::optional<AxRead> decodeRead(const json& j, ElementCodec& elements);

json encodeApp(const RunningApp& app);
std::optional<RunningApp> decodeApp(const json& j);

json encodeWindow(const ShareableWindow& w);
std::optional<ShareableWindow> decodeWindow(const json& j);

json encodeRect(const Rect& r);
std::optional<Rect> decodeRect(const json& j);

// Small typed readers of message fields; nullopt when absent or of another type.
const json* field(const json& obj, const char* key);
std::optional<std::string> stringField(const json& obj, const char* key);
std::optional<std::uint64_t> unsignedField(const json& obj, const char* key);
std::optional<std::int64_t> integerField(const json& obj, const char* key);
std::optional<double> numberField(const json& obj, const char* key);
std::optional<bool> boolField(const json& obj, const char* key);

}  // namespace dunlin::wire
