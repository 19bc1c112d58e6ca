#include "backends/wire_pack.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace dunlin::wire {

void Packer::bigEndian(std::uint8_t tag, std::uint64_t v, int bytes) {
  std::uint8_t b[9] = {tag};
  for (int i = 0; i < bytes; ++i) b[1 + i] = static_cast<std::uint8_t>(v >> (8 * (bytes - 1 - i)));
  out_.insert(out_.end(), b, b + 1 + bytes);
}

void Packer::array(std::size_t n) {
  if (n < 16) {
    out_.push_back(static_cast<std::uint8_t>(0x90 | n));
  } else if (n <= 0xffff) {
    bigEndian(0xdc, n, 2);
  } else {
    bigEndian(0xdd, n, 4);
  }
}

void Packer::unsignedInt(std::uint64_t v) {
  if (v < 0x80) {
    out_.push_back(static_cast<std::uint8_t>(v));
  } else if (v <= 0xff) {
    bigEndian(0xcc, v, 1);
  } else if (v <= 0xffff) {
    bigEndian(0xcd, v, 2);
  } else if (v <= 0xffffffff) {
    bigEndian(0xce, v, 4);
  } else {
    bigEndian(0xcf, v, 8);
  }
}

void Packer::signedInt(std::int64_t v) {
  if (v >= 0) return unsignedInt(static_cast<std::uint64_t>(v));
  const auto bits = static_cast<std::uint64_t>(v);
  if (v >= -32) {
    out_.push_back(static_cast<std::uint8_t>(bits));
  } else if (v >= std::numeric_limits<std::int8_t>::min()) {
    bigEndian(0xd0, bits, 1);
  } else if (v >= std::numeric_limits<std::int16_t>::min()) {
    bigEndian(0xd1, bits, 2);
  } else if (v >= std::numeric_limits<std::int32_t>::min()) {
    bigEndian(0xd2, bits, 4);
  } else {
    bigEndian(0xd3, bits, 8);
  }
}

void Packer::number(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  bigEndian(0xcb, bits, 8);
}

void Packer::coordinate(double d) {
  // Whole values of a double's exact range; -0 keeps its sign as a float.
  if (d >= -9.0e15 && d <= 9.0e15 && d == std::trunc(d) && !(d == 0 && std::signbit(d)))
    signedInt(static_cast<std::int64_t>(d));
  else
    number(d);
}

void Packer::string(std::string_view s) {
  const std::size_t n = s.size();
  if (n < 32) {
    out_.push_back(static_cast<std::uint8_t>(0xa0 | n));
  } else if (n <= 0xff) {
    bigEndian(0xd9, n, 1);
  } else if (n <= 0xffff) {
    bigEndian(0xda, n, 2);
  } else {
    bigEndian(0xdb, n, 4);
  }
  out_.insert(out_.end(), s.begin(), s.end());
}

void Packer::read(const AxRead& r, ElementCodec& elements) {
  array(2);
  signedInt(r.err);
  value(r.value, elements, 0);
}

void Packer::actions(const AxActions& a) {
  array(2);
  signedInt(a.err);
  array(a.names.size());
  for (const std::string& n : a.names) string(n);
}

void Packer::value(const AxValue& v, ElementCodec& elements, int depth) {
  if (depth >= maxNesting / 2) {  // cut where encodeValue cuts
    out_.push_back(0x81);
    string("o");
    string("list nested too deep");
  } else if (v.none()) {
    out_.push_back(0xc0);
  } else if (const auto* s = v.get<std::string>()) {
    string(*s);
  } else if (const auto* n = v.get<AxNumber>()) {
    if (n->kind == AxNumber::Kind::boolean) {
      out_.push_back(n->integer != 0 ? 0xc3 : 0xc2);
    } else if (n->kind == AxNumber::Kind::integer) {
      signedInt(n->integer);
    } else {
      number(n->value);
    }
  } else if (const auto* e = v.get<Element>()) {
    out_.push_back(0x81);
    string("e");
    unsignedInt(elements.toWire(*e));
  } else if (const auto* list = v.get<AxList>()) {
    array(list->size());
    for (const AxValue& item : *list) value(item, elements, depth + 1);
  } else if (const auto* p = v.get<AxPoint>()) {
    out_.push_back(0x81);
    string("p");
    array(2);
    coordinate(p->x);
    coordinate(p->y);
  } else if (const auto* sz = v.get<AxSize>()) {
    out_.push_back(0x81);
    string("s");
    array(2);
    coordinate(sz->width);
    coordinate(sz->height);
  } else if (const auto* o = v.get<AxOther>()) {
    out_.push_back(0x81);
    string("o");
    string(o->kind);
  }
}

bool Unpacker::take(std::size_t n, std::uint64_t& v) {
  if (in_.size() - at_ < n) return false;
  v = 0;
  for (std::size_t i = 0; i < n; ++i) v = v << 8 | in_[at_++];
  return true;
}

std::optional<std::size_t> Unpacker::array() {
  if (atEnd()) return std::nullopt;
  const std::uint8_t tag = in_[at_];
  std::uint64_t n = 0;
  if ((tag & 0xf0) == 0x90) {
    ++at_;
    n = tag & 0x0f;
  } else if (tag == 0xdc || tag == 0xdd) {
    ++at_;
    if (!take(tag == 0xdc ? 2 : 4, n)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (n > in_.size() - at_) return std::nullopt;  // every item takes a byte at least
  return static_cast<std::size_t>(n);
}

std::optional<std::uint64_t> Unpacker::unsignedInt() {
  if (atEnd()) return std::nullopt;
  const std::uint8_t tag = in_[at_];
  std::uint64_t v = 0;
  if (tag < 0x80) {
    ++at_;
    return tag;
  }
  if (tag < 0xcc || tag > 0xcf) return std::nullopt;
  ++at_;
  if (!take(std::size_t{1} << (tag - 0xcc), v)) return std::nullopt;
  return v;
}

std::optional<std::int64_t> Unpacker::signedInt() {
  if (atEnd()) return std::nullopt;
  const std::uint8_t tag = in_[at_];
  if (tag >= 0xe0) {
    ++at_;
    return static_cast<std::int8_t>(tag);
  }
  if (tag >= 0xd0 && tag <= 0xd3) {
    ++at_;
    const std::size_t n = std::size_t{1} << (tag - 0xd0);
    std::uint64_t v = 0;
    if (!take(n, v)) return std::nullopt;
    if (n < 8 && (v >> (8 * n - 1)) != 0) v |= ~std::uint64_t{0} << (8 * n);  // sign-extend
    return static_cast<std::int64_t>(v);
  }
  auto u = unsignedInt();
  if (!u || *u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return std::nullopt;
  return static_cast<std::int64_t>(*u);
}

std::optional<double> Unpacker::anyNumber() {
  if (atEnd()) return std::nullopt;
  const std::uint8_t tag = in_[at_];
  std::uint64_t bits = 0;
  if (tag == 0xcb) {
    ++at_;
    if (!take(8, bits)) return std::nullopt;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  if (tag == 0xca) {
    ++at_;
    if (!take(4, bits)) return std::nullopt;
    const auto b32 = static_cast<std::uint32_t>(bits);
    float f;
    std::memcpy(&f, &b32, sizeof f);
    return f;
  }
  if (tag >= 0xcc && tag <= 0xcf) {
    auto u = unsignedInt();
    if (!u) return std::nullopt;
    return static_cast<double>(*u);
  }
  auto i = signedInt();
  if (!i) return std::nullopt;
  return static_cast<double>(*i);
}

std::optional<std::string_view> Unpacker::string() {
  if (atEnd()) return std::nullopt;
  const std::uint8_t tag = in_[at_];
  std::uint64_t n = 0;
  if ((tag & 0xe0) == 0xa0) {
    ++at_;
    n = tag & 0x1f;
  } else if (tag >= 0xd9 && tag <= 0xdb) {
    ++at_;
    if (!take(std::size_t{1} << (tag - 0xd9), n)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (n > in_.size() - at_) return std::nullopt;
  std::string_view s(reinterpret_cast<const char*>(in_.data() + at_), static_cast<std::size_t>(n));
  at_ += static_cast<std::size_t>(n);
  return s;
}

std::optional<AxRead> Unpacker::read(ElementCodec& elements) {
  auto n = array();
  if (!n || *n != 2) return std::nullopt;
  auto err = signedInt();
  if (!err || *err < std::numeric_limits<std::int32_t>::min() ||
      *err > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  auto v = value(elements, 0);
  if (!v) return std::nullopt;
  return AxRead{static_cast<std::int32_t>(*err), std::move(*v)};
}

std::optional<AxActions> Unpacker::actions() {
  auto n = array();
  if (!n || *n != 2) return std::nullopt;
  auto err = signedInt();
  if (!err || *err < std::numeric_limits<std::int32_t>::min() ||
      *err > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  auto count = array();
  if (!count) return std::nullopt;
  AxActions out{static_cast<std::int32_t>(*err), {}};
  for (std::size_t i = 0; i < *count; ++i) {
    auto name = string();
    if (!name) return std::nullopt;
    out.names.emplace_back(*name);
  }
  return out;
}

std::optional<AxValue> Unpacker::value(ElementCodec& elements, int depth) {
  if (atEnd() || depth > maxNesting) return std::nullopt;
  const std::uint8_t tag = in_[at_];
  if (tag == 0xc0) {
    ++at_;
    return AxValue{};
  }
  if (tag == 0xc2 || tag == 0xc3) {
    ++at_;
    return AxValue{AxNumber::boolean(tag == 0xc3)};
  }
  if (tag == 0xca || tag == 0xcb) {
    auto d = anyNumber();
    if (!d) return std::nullopt;
    return AxValue{AxNumber::fraction(*d)};
  }
  if (tag < 0x80 || tag >= 0xe0 || (tag >= 0xcc && tag <= 0xd3)) {
    auto i = signedInt();
    if (!i) return std::nullopt;
    return AxValue{AxNumber::whole(*i)};
  }
  if ((tag & 0xe0) == 0xa0 || (tag >= 0xd9 && tag <= 0xdb)) {
    auto s = string();
    if (!s) return std::nullopt;
    return AxValue{std::string(*s)};
  }
  if ((tag & 0xf0) == 0x90 || tag == 0xdc || tag == 0xdd) {
    auto n = array();
    if (!n) return std::nullopt;
    AxList list;
    list.reserve(*n);
    for (std::size_t i = 0; i < *n; ++i) {
      auto v = value(elements, depth + 1);
      if (!v) return std::nullopt;
      list.push_back(std::move(*v));
    }
    return AxValue{std::move(list)};
  }
  if (tag != 0x81) return std::nullopt;
  ++at_;
  auto key = string();
  if (!key || key->size() != 1) return std::nullopt;
  switch ((*key)[0]) {
    case 'e': {
      auto t = unsignedInt();
      if (!t) return std::nullopt;
      return AxValue{elements.fromWire(*t)};
    }
    case 'p':
    case 's': {
      auto n = array();
      if (!n || *n != 2) return std::nullopt;
      auto a = anyNumber();
      auto b = a ? anyNumber() : std::nullopt;
      if (!b) return std::nullopt;
      if ((*key)[0] == 'p') return AxValue{AxPoint{*a, *b}};
      return AxValue{AxSize{*a, *b}};
    }
    case 'o': {
      auto s = string();
      if (!s) return std::nullopt;
      return AxValue{AxOther{std::string(*s)}};
    }
  }
  return std::nullopt;
}

}  // namespace dunlin::wire
