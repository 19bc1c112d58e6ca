// Whatever bytes a tree read's reply carries, the reader of its packed values
// either refuses them or reads values that pack and read back the same, and
// nothing crashes or allocates beyond what the bytes could hold.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "backends/wire_codec.h"
#include "backends/wire_pack.h"

namespace {

using namespace dunlin;
using namespace dunlin::wire;

class Identity final : public ElementCodec {
 public:
  std::uint64_t toWire(const Element& el) override { return el.token(); }
  Element fromWire(std::uint64_t token) override { return Element(token); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Identity ids;
  Unpacker in(std::span<const std::uint8_t>(data, size));
  while (!in.atEnd()) {
    std::optional<AxRead> read = in.read(ids);
    if (!read) break;
    // Compared as bytes: a NaN read back is the same NaN, never equal to itself.
    std::vector<std::uint8_t> packed, repacked;
    Packer(packed).read(*read, ids);
    Unpacker back(packed);
    std::optional<AxRead> reread = back.read(ids);
    if (!reread || !back.atEnd()) std::abort();
    Packer(repacked).read(*reread, ids);
    if (repacked != packed) std::abort();
  }
  return 0;
}
