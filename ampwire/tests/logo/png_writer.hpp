// The generator of the logo tests' PNG fixtures: writes pictures of every colour type, bit
// depth, transparency and interlacing with libpng's writer, so the files are made by the test
// itself and no picture is committed. Also makes a file whose header claims a size the reader
// must refuse, followed by image data that could not be decoded.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace ampwire::testing::png {

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bit_depth = 8;
  int colour_type = PNG_COLOR_TYPE_RGB;
  bool interlaced = false;
  std::vector<png_color> palette;
  std::vector<std::uint8_t> palette_alpha;  // tRNS of a palette picture (may be shorter)
  std::optional<png_color_16> key;          // tRNS of a grey or RGB picture
  std::vector<std::uint8_t> rows;           // packed as the file stores them, row after row
};

inline int channels_of(int colour_type) {
  switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;  // grey, palette
  }
}

// Samples (one value per sample, row after row) packed into PNG rows: sub-byte depths
// most significant bits first with each row padded to a byte, 16 bits high byte first.
inline std::vector<std::uint8_t> pack(std::uint32_t width, std::uint32_t height, int channels, int bit_depth,
                                      const std::vector<std::uint16_t>& samples) {
  const std::size_t per_row = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
  const std::size_t row_bytes = (per_row * static_cast<std::size_t>(bit_depth) + 7) / 8;
  std::vector<std::uint8_t> out(row_bytes * height, 0);
  for (std::size_t y = 0; y < height; ++y) {
    std::uint8_t* row = out.data() + y * row_bytes;
    for (std::size_t i = 0; i < per_row; ++i) {
      const std::uint16_t v = samples[y * per_row + i];
      if (bit_depth == 16) {
        row[2 * i] = static_cast<std::uint8_t>(v >> 8);
        row[2 * i + 1] = static_cast<std::uint8_t>(v & 0xFF);
      } else if (bit_depth == 8) {
        row[i] = static_cast<std::uint8_t>(v);
      } else {
        const std::size_t bit = i * static_cast<std::size_t>(bit_depth);
        const unsigned shift = 8u - static_cast<unsigned>(bit_depth) - static_cast<unsigned>(bit % 8);
        row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | (v << shift));
      }
    }
  }
  return out;
}

namespace detail {

// A fixture the writer refuses is a fault of the test itself: say why and stop.
[[noreturn]] inline void on_error(png_structp, png_const_charp message) {
  std::fprintf(stderr, "PNG fixture writer: %s\n", message);
  std::abort();
}
inline void on_warning(png_structp, png_const_charp) {}
inline void on_write(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
inline void on_flush(png_structp) {}

struct Writer {
  std::vector<std::uint8_t> bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  png_infop info = png_create_info_struct(png);
  Writer() { png_set_write_fn(png, &bytes, on_write, on_flush); }
  ~Writer() { png_destroy_write_struct(&png, &info); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void header(const Picture& p) {
    png_set_IHDR(png, info, p.width, p.height, p.bit_depth, p.colour_type,
                 p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!p.palette.empty()) png_set_PLTE(png, info, p.palette.data(), static_cast<int>(p.palette.size()));
    if (!p.palette_alpha.empty()) {
      png_set_tRNS(png, info, p.palette_alpha.data(), static_cast<int>(p.palette_alpha.size()), nullptr);
    }
    if (p.key) png_set_tRNS(png, info, nullptr, 0, &*p.key);
    png_write_info(png, info);
  }
};

}  // namespace detail

inline std::vector<std::uint8_t> encode(const Picture& p) {
  detail::Writer w;
  w.header(p);
  const std::size_t row_bytes = p.rows.size() / p.height;
  std::vector<png_bytep> rows(p.height);
  auto* base = const_cast<std::uint8_t*>(p.rows.data());  // libpng's row type is not const
  for (std::size_t y = 0; y < p.height; ++y) rows[y] = base + y * row_bytes;
  png_write_image(w.png, rows.data());
  png_write_end(w.png, w.info);
  return w.bytes;
}

// Signature and an 8-bit RGB header of the given size, then an IDAT chunk of bytes that are no
// compressed stream at all: a reader that tried to decode it would fail with the decoder's text.
inline std::vector<std::uint8_t> header_then_junk(std::uint32_t width, std::uint32_t height) {
  detail::Writer w;
  Picture p;
  p.width = width;
  p.height = height;
  w.header(p);
  static constexpr png_byte IDAT[5] = {'I', 'D', 'A', 'T', '\0'};
  std::vector<png_byte> junk(64, 0xA5);
  png_write_chunk(w.png, IDAT, junk.data(), junk.size());
  return w.bytes;
}

}  // namespace ampwire::testing::png
