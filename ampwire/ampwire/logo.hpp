// The picture an amplifier's display module shows at start-up: 96 × 64 pixels in the display's
// own RGB565 format, made from a PNG, a 24-bit BMP or an RGBA buffer, and cut into the binary
// Intel-HEX records its bootloader takes. Speaker models load their logo through
// `from_image_bytes`; the client's `upload_logo` sends the records. Pure: nothing here touches a
// device, and every size and offset read from a file is checked before it is used.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ampwire/error.hpp"

namespace ampwire::logo {

inline constexpr std::size_t WIDTH = 96;
inline constexpr std::size_t HEIGHT = 64;
// Two bytes a pixel.
inline constexpr std::size_t LOGO_BYTES = WIDTH * HEIGHT * 2;
// The largest picture that is scaled down to a logo: per side and in all.
inline constexpr std::uint32_t MAX_SIDE = 8192;
inline constexpr std::uint64_t MAX_PIXELS = 16'777'216;
// Data bytes per record.
inline constexpr std::size_t RECORD_DATA = 16;

// How a picture of another size is fitted. Stored as one byte: 0 Contain, 1 Cover, any other
// value Stretch.
enum class Fit : std::uint8_t {
  Contain = 0,  // inside 96 × 64, aspect kept, centred on the background
  Cover = 1,    // covers 96 × 64, aspect kept, centred and cropped
  Stretch = 2,  // each axis scaled to 96 × 64
};

struct LogoOptions {
  Fit fit = Fit::Contain;
  // R, G, B of the uncovered area and under transparent pixels.
  std::array<std::uint8_t, 3> background{};
};

class LogoImage {
 public:
  // No pixels at all (its records are only the framing ones).
  LogoImage() = default;
  // Pixel bytes as given: rows top to bottom, 2 bytes a pixel, high byte first.
  explicit LogoImage(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  // A BMP (starting with "BM") or a PNG (starting with its 8-byte signature); anything else is
  // InvalidArgument "logo: unrecognised image file (expected a PNG, or a 96x64 24-bit BMP)".
  static error::Result<LogoImage> from_image_bytes(std::span<const std::uint8_t> file, const LogoOptions& options);
  // A bottom-up 96 × 64 24-bit BMP with a BITMAPINFOHEADER and no palette, taken as is (no
  // scaling). InvalidArgument "logo: ..." naming the first fault.
  static error::Result<LogoImage> from_bmp(std::span<const std::uint8_t> file);
  // Any PNG of at most 8192 per side and 16 777 216 pixels, refused from its header when larger;
  // palette, transparency, grey depths, 16-bit samples and interlacing are all taken. Decoder
  // faults are InvalidArgument "logo: PNG: {decoder's message}".
  static error::Result<LogoImage> from_png(std::span<const std::uint8_t> file, const LogoOptions& options);
  // Fits an RGBA picture (4 bytes a pixel, rows top to bottom) with a box filter, laying each
  // pixel over the background. Refuses the sizes `from_png` refuses and a buffer that is not
  // exactly 4 × width × height bytes.
  static error::Result<LogoImage> from_rgba8(std::uint32_t width, std::uint32_t height,
                                             std::span<const std::uint8_t> rgba, const LogoOptions& options);

  std::span<const std::uint8_t> bytes() const { return bytes_; }
  // The RGB565 word of pixel (x, y); the picture must hold it.
  std::uint16_t pixel(std::size_t x, std::size_t y) const;

  // The records in sending order: mode 0x22, the data from address 0, mode 0x82, the data
  // again, then 0x83 and end of file. 1542 records for a whole logo.
  std::vector<std::vector<std::uint8_t>> upload_records() const;

 private:
  std::vector<std::uint8_t> bytes_;
};

// One record at address 0: count, address (high byte first), type, data, checksum (the two's
// complement of the sum of the bytes before it). `data` is at most RECORD_DATA bytes; the
// framing records carry 0 to 2.
std::vector<std::uint8_t> record(std::uint8_t type, std::span<const std::uint8_t> data);

// The RGB565 word of a colour, each channel rounded to its width (halves upward, saturating).
std::uint16_t rgb565(std::uint8_t r, std::uint8_t g, std::uint8_t b);

}  // namespace ampwire::logo
