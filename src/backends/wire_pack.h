// The values of a tree read's reply packed and read straight to and from
// MessagePack bytes, in exactly the shapes wire_codec.h gives them: a reply
// of thousands of elements then costs no document tree on either side. The
// whole coordinates of points and sizes go as integers, a byte or three
// where a float takes nine; every reader of those shapes takes either.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "backends/wire_codec.h"

namespace dunlin::wire {

class Packer {
 public:
  explicit Packer(std::vector<std::uint8_t>& out) : out_(out) {}
  void array(std::size_t n);
  void unsignedInt(std::uint64_t v);
  void signedInt(std::int64_t v);
  void read(const AxRead& r, ElementCodec& elements);
  void actions(const AxActions& a);  // [err, [name...]]

 private:
  void value(const AxValue& v, ElementCodec& elements, int depth);
  void string(std::string_view s);
  void number(double d);
  void coordinate(double d);
  void bigEndian(std::uint8_t tag, std::uint64_t v, int bytes);
  std::vector<std::uint8_t>& out_;
};

// Reads what a Packer wrote; every reader returns nullopt (and the reader
// stays failed) on anything else, truncated input included.
class Unpacker {
 public:
  explicit Unpacker(std::span<const std::uint8_t> in) : in_(in) {}
  std::optional<std::size_t> array();
  std::optional<std::uint64_t> unsignedInt();
  std::optional<AxRead> read(ElementCodec& elements);
  std::optional<AxActions> actions();
  bool atEnd() const { return at_ == in_.size(); }

 private:
  std::optional<AxValue> value(ElementCodec& elements, int depth);
  std::optional<std::int64_t> signedInt();
  std::optional<double> anyNumber();
  std::optional<std::string_view> string();
  bool take(std::size_t n, std::uint64_t& v);
  std::span<const std::uint8_t> in_;
  std::size_t at_ = 0;
};

}  // namespace dunlin::wire
