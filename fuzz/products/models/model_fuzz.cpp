// Any bytes as a model directory's model.toml, beside a few files it may name: the reader and
// the loader's checks must refuse or accept, never crash.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "products/models/model_file.hpp"

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::array<model_file::File, 4> files = {{
      {"model.toml", std::span(data, size)},
      {"base.xml", bytes_of("<?xml version=\"1.0\"?><project version=\"524\"><device fusionamp=\"6\"/></project>")},
      {"ir.wav", bytes_of("RIFF\x24\0\0\0WAVEfmt ")},
      {"logo.bmp", bytes_of("BM")},
  }};
  auto model = model_file::load("fuzz", files);
  if (model) (void)(*model)->system.check();
  return 0;
}
