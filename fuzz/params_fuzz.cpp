// One-shot parameters: any bytes on standard input give an object, never a
// crash or a hang.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "backends/no_desktop.h"
#include "commands/read_params.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::unique_ptr<dunlin::Platform> desktop = dunlin::makeNoDesktop();
  std::string input(reinterpret_cast<const char*>(data), size);
  dunlin::State state = dunlin::initialState("fuzz");
  dunlin::Context ctx{*desktop, state, [&] { return input; }};
  nlohmann::json params = dunlin::readParams(ctx);
  if (!params.is_object()) std::abort();
  return 0;
}
