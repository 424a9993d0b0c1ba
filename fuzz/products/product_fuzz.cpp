// Any bytes as a test profile: the reader and the checks must refuse or accept, never crash.
#include <cstddef>
#include <cstdint>
#include <span>

#include "products/product.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto product = product::check_profile("fuzz.toml", std::span(data, size));
  if (product) {
    // Touch what later readers use, so that a half-built product shows up here.
    const auto& p = **product;
    if (p.bass_shelf) (void)p.bass_shelf->band_at_hz(1.0, 100.0);
    (void)p.matches("Fuzz");
  }
  return 0;
}
