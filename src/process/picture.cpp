/*
 * Turns PNG bytes held in memory into RGBA pixels through libpng's simplified API, in two steps:
 * the header first, then, once its size is accepted, the pixels.
 */
#include "process/picture.hpp"

#include <png.h>

#include <cstring>

namespace picture {

Rgba decode_png(std::span<const std::uint8_t> bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
  image.format = PNG_FORMAT_RGBA;
  // The edition's pictures are at most a few megapixels; refuse anything absurd before allocating.
  constexpr std::uint64_t MAX_PIXELS = 64ull * 1024 * 1024;
  // Widened to 64 bits before multiplying: 65536 × 65536 would wrap to 0 in 32 bits and slip under
  // the limit.
  if (image.width == 0 || image.height == 0 ||
      static_cast<std::uint64_t>(image.width) * image.height > MAX_PIXELS) {
    png_image_free(&image);
    return {};
  }
  Rgba out;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return {};
  }
  out.width = image.width;
  out.height = image.height;
  return out;
}

}  // namespace picture
