// Decoding the edition's PNG pictures (window icon, logos, guide picture) into RGBA pixels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace picture {

struct Rgba {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // 4 bytes per pixel, rows top to bottom
  bool empty() const { return width == 0 || height == 0; }
};

// The picture as 8-bit RGBA; an empty picture (0 × 0) when the bytes are not a PNG it can decode.
Rgba decode_png(std::span<const std::uint8_t> bytes);

}  // namespace picture
