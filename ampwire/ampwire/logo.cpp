/*
 * Turns an image file or an RGBA buffer into 96x64 big-endian RGB565 bytes and cuts those into
 * upload records. The leading bytes choose the decoder: a BMP is converted pixel for pixel, while
 * a PNG is expanded to RGBA by libpng and then placed, averaged over the background and rounded by
 * the same path that takes raw RGBA. Faults come back as InvalidArgument results. A libpng error
 * stores its text in the shared PngSource and jumps back into the stage that was running, so the
 * header, layout and row stages must run in that order on one reader.
 */
#include "ampwire/logo.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <fmt/format.h>
#include <png.h>

#include "base/bytes.hpp"
#include "base/numbers.hpp"

namespace ampwire::logo {

using error::Error;
using error::fail;
using error::Result;

namespace {

Error invalid(std::string text) { return Error::InvalidArgument{std::move(text)}; }

// ---- size limits ------------------------------------------------------------------------------

Result<void> check_size(std::uint64_t width, std::uint64_t height) {
  // The sides are tested first, so the 64-bit product cannot overflow. 4096x4096 is exactly
  // 16777216 pixels and passes; 8192x2049 passes on its sides but fails on the total.
  if (width < 1 || width > MAX_SIDE || height < 1 || height > MAX_SIDE || width * height > MAX_PIXELS) {
    return fail(invalid(fmt::format("logo: unsupported picture size {}x{} (1..={} per side, at most {} pixels)",
                                    width, height, MAX_SIDE, MAX_PIXELS)));
  }
  return {};
}

void put_pixel(std::vector<std::uint8_t>& out, std::size_t index, std::uint16_t word) {
  out[2 * index] = static_cast<std::uint8_t>(word >> 8);
  out[2 * index + 1] = static_cast<std::uint8_t>(word & 0xFF);
}

// ---- placement and the box filter -----------------------------------------------------------

// Where the picture lands on the logo and which part of it is shown.
struct Placement {
  double sx = 0, sy = 0, sw = 0, sh = 0;  // source window, in source pixels
  std::size_t tx = 0, ty = 0, tw = WIDTH, th = HEIGHT;  // target rectangle on the logo
};

// Divides by w and h, so both must be above zero; check_size has ensured that before the call.
Placement place(double w, double h, Fit fit) {
  constexpr double LW = static_cast<double>(WIDTH);
  constexpr double LH = static_cast<double>(HEIGHT);
  switch (fit) {
    case Fit::Contain: {
      // The smaller ratio keeps the whole picture visible: 200x100 gives min(0.48, 0.64) = 0.48, a
      // 96x48 target, and ty = 8 centres it.
      const double s = std::min(LW / w, LH / h);
      // The lower bound keeps very thin pictures visible: 8192x1 scales to a height of about 0.01,
      // which rounds to 0 and is raised to one row.
      const auto tw = std::clamp<std::size_t>(base::round_saturate<std::size_t>(s * w), 1, WIDTH);
      const auto th = std::clamp<std::size_t>(base::round_saturate<std::size_t>(s * h), 1, HEIGHT);
      return {0, 0, w, h, (WIDTH - tw) / 2, (HEIGHT - th) / 2, tw, th};
    }
    case Fit::Cover: {
      // The larger ratio leaves no gap: 200x100 gives 0.64, so a 150x100 source window starting at
      // sx = 25 fills the logo.
      const double s = std::max(LW / w, LH / h);
      const double sw = LW / s;
      const double sh = LH / s;
      return {(w - sw) / 2, (h - sh) / 2, sw, sh, 0, 0, WIDTH, HEIGHT};
    }
    // Takes Stretch and also any other stored byte, so the function returns a placement for every
    // value.
    default:
      return {0, 0, w, h, 0, 0, WIDTH, HEIGHT};
  }
}

struct Colour {
  double r = 0, g = 0, b = 0;
};

// The source pixels a target cell overlaps along one axis: from floor(lo) to ceil(hi) − 1,
// kept inside the picture.
struct Span {
  double lo = 0, hi = 0;
  std::int64_t first = 0, last = -1;
};

// Gives the source interval of one target cell. With 200 pixels over 96 cells the step is about
// 2.083: cell 0 covers 0 to 2.083 and touches pixels 0..2, cell 1 covers 2.083 to 4.167 and
// touches 2..4. Pixel 2 is shared, and the caller weights it by overlap. The clamps keep rounding
// at the edges from indexing outside the picture.
Span span_of(double start, double step, std::size_t cell, std::uint32_t extent) {
  Span s;
  s.lo = start + step * static_cast<double>(cell);
  s.hi = start + step * static_cast<double>(cell + 1);
  const auto top = static_cast<std::int64_t>(extent) - 1;
  s.first = std::clamp<std::int64_t>(base::saturate<std::int64_t>(std::floor(s.lo)), 0, top);
  s.last = std::clamp<std::int64_t>(base::saturate<std::int64_t>(std::ceil(s.hi)) - 1, 0, top);
  return s;
}

std::uint8_t channel_byte(double v) { return static_cast<std::uint8_t>(std::clamp(base::round_saturate<int>(v), 0, 255)); }

// R and B keep 5 bits, G 6: a set bit just below the kept ones rounds up, saturating at the top.
std::uint8_t round_to_bits(std::uint8_t v, unsigned bits) {
  // For 5 bits, drop is 3 and bit 2 decides: 3 becomes 0, while 4 becomes 12 and then 1. The cap
  // matters at the top: 252 would become 260 and shift to 32, spilling into the neighbouring field
  // of the RGB565 word; capped at 255 it gives 31.
  const unsigned drop = 8 - bits;
  const unsigned up = (v & (1u << (drop - 1))) != 0 ? std::min(255u, v + (1u << drop)) : v;
  return static_cast<std::uint8_t>(up >> drop);
}

// ---- PNG through libpng ---------------------------------------------------------------------
//
// libpng reports errors by longjmp. Every function that holds a setjmp frame, or that libpng may
// jump through, keeps only trivially destructible locals, so no C++ destructor is ever skipped;
// the read struct is freed by its owner on every path.

struct PngSource {
  // Borrowed, not copied: the file bytes must outlive the decoding. `at` never passes `size`.
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at;
  char message[256];
};

extern "C" {
// Must not return, since libpng cannot continue after an error. The text is copied before the
// jump, cut to 255 characters, so that png_failure can report it afterwards.
[[noreturn]] void on_decoder_error(png_structp png, png_const_charp message) {
  auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(src->message, sizeof src->message, "%s", message != nullptr ? message : "unknown error");
  png_longjmp(png, 1);
}

void on_decoder_warning(png_structp, png_const_charp) {}

void on_decoder_read(png_structp png, png_bytep out, png_size_t length) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  // Compared by subtraction, which cannot wrap because `at` stays within `size`; adding `length`
  // to `at` could.
  if (src->size - src->at < length) png_error(png, "unexpected end of file");
  std::memcpy(out, src->data + src->at, length);
  src->at += length;
}
}

class PngReader {
 public:
  // libpng keeps the address of `source` for both the error and the read callbacks, so it must
  // outlive the reader. Either allocation may fail; callers check ok() before using the handles.
  explicit PngReader(PngSource& source) {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, on_decoder_error, on_decoder_warning);
    if (png_ == nullptr) return;
    info_ = png_create_info_struct(png_);
    png_set_read_fn(png_, &source, on_decoder_read);
    // The picture's own limits are checked right after the header, with their own text.
    png_set_user_limits(png_, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  }
  ~PngReader() {
    if (png_ != nullptr) png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
  }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  bool ok() const { return png_ != nullptr && info_ != nullptr; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

struct PngHeader {
  png_uint_32 width;
  png_uint_32 height;
};

struct PngLayout {
  png_size_t row_bytes;
  int bit_depth;
  int colour_type;
  int channels;
};

bool png_read_header(png_structp png, png_infop info, PngHeader* out) {
  // setjmp returns 0 at first and non-zero when on_decoder_error jumps back. Each stage sets its
  // own, because a jump is valid only into a function that has not yet returned.
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  out->width = png_get_image_width(png, info);
  out->height = png_get_image_height(png, info);
  return true;
}

// Every colour type becomes 8-bit RGBA: palette to RGB, transparency to alpha, grey widened,
// 16-bit samples cut to their high byte, an opaque alpha added where there was none.
bool png_set_rgba8(png_structp png, png_infop info, PngLayout* out) {
  if (setjmp(png_jmpbuf(png))) return false;
  // The conversions must be requested before png_read_update_info; only after that call do the
  // getters below describe the converted rows.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  // This adds a fourth channel without marking the colour type as having alpha, so from_png checks
  // the channel count instead.
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  out->row_bytes = png_get_rowbytes(png, info);
  out->bit_depth = png_get_bit_depth(png, info);
  out->colour_type = png_get_color_type(png, info);
  out->channels = png_get_channels(png, info);
  return true;
}

bool png_read_rows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

Error png_failure(const PngSource& source) { return invalid(fmt::format("logo: PNG: {}", source.message)); }

constexpr std::array<std::uint8_t, 8> PNG_SIGNATURE{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// ---- records ----------------------------------------------------------------------------------

std::vector<std::uint8_t> record_at(std::uint16_t address, std::uint8_t type, std::span<const std::uint8_t> data) {
  // The count field is a single byte, so longer data is cut to 255 bytes.
  data = data.first(std::min<std::size_t>(data.size(), 255));
  std::vector<std::uint8_t> r;
  r.reserve(data.size() + 5);
  r.push_back(static_cast<std::uint8_t>(data.size()));
  r.push_back(static_cast<std::uint8_t>(address >> 8));
  r.push_back(static_cast<std::uint8_t>(address & 0xFF));
  r.push_back(type);
  r.insert(r.end(), data.begin(), data.end());
  // The checksum makes all bytes of the record sum to 0 modulo 256. The end record 00 00 00 01
  // sums to 1 and gets 0xFF; the outer modulo turns 256 into 0 when the sum is already a multiple.
  unsigned sum = 0;
  for (auto b : r) sum += b;
  r.push_back(static_cast<std::uint8_t>((256 - sum % 256) % 256));
  return r;
}

}  // namespace

std::uint16_t rgb565(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Red takes bits 15..11, green 10..5 and blue 4..0: (255, 128, 0) becomes 31, 32, 0 and so
  // 0xFC00.
  return static_cast<std::uint16_t>((round_to_bits(r, 5) << 11) | (round_to_bits(g, 6) << 5) | round_to_bits(b, 5));
}

std::uint16_t LogoImage::pixel(std::size_t x, std::size_t y) const {
  const std::size_t i = 2 * (y * WIDTH + x);
  return static_cast<std::uint16_t>((bytes_[i] << 8) | bytes_[i + 1]);
}

Result<LogoImage> LogoImage::from_image_bytes(std::span<const std::uint8_t> file, const LogoOptions& options) {
  // The options are not passed on: fit and background have no effect on a BMP.
  if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M') return from_bmp(file);
  if (file.size() >= PNG_SIGNATURE.size() && std::equal(PNG_SIGNATURE.begin(), PNG_SIGNATURE.end(), file.begin())) {
    return from_png(file, options);
  }
  return fail(invalid("logo: unrecognised image file (expected a PNG, or a 96x64 24-bit BMP)"));
}

Result<LogoImage> LogoImage::from_bmp(std::span<const std::uint8_t> file) {
  // BMP rows are padded to a multiple of 4 bytes; 96 x 3 = 288 already is one, so rows follow each
  // other without gaps.
  constexpr std::size_t ROW = WIDTH * 3;
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') return fail(invalid("logo: not a BMP file"));
  // The 54 bytes are there, so these reads cannot fail.
  const auto pixel_offset = base::le::read<std::uint32_t>(file, 10).value_or(0);
  const auto header_size = base::le::read<std::uint32_t>(file, 14).value_or(0);
  const auto width = base::le::read<std::int32_t>(file, 18).value_or(0);
  // Read as signed because a negative height marks a top-down bitmap; -64 then fails the
  // comparison with HEIGHT below.
  const auto height = base::le::read<std::int32_t>(file, 22).value_or(0);
  const auto bits = base::le::read<std::uint16_t>(file, 28).value_or(0);
  const auto colours_used = base::le::read<std::uint32_t>(file, 46).value_or(0);
  if (header_size < 40) return fail(invalid("logo: unsupported BMP header (need BITMAPINFOHEADER)"));
  if (colours_used != 0) return fail(invalid("logo: palettised BMP is not a valid logo source"));
  if (width != static_cast<std::int32_t>(WIDTH) || height != static_cast<std::int32_t>(HEIGHT) || bits != 24) {
    return fail(
        invalid(fmt::format("logo: need a 96x64 24-bit top-down-rejected bitmap, got {}x{} {}bpp", width, height, bits)));
  }
  // The offset is tested first so that the subtraction cannot wrap. The pixels need 288 x 64 =
  // 18432 bytes; anything after them is ignored.
  if (pixel_offset > file.size() || file.size() - pixel_offset < ROW * HEIGHT) {
    return fail(invalid("logo: BMP pixel data is truncated"));
  }
  std::vector<std::uint8_t> out(LOGO_BYTES);
  const auto pixels = file.subspan(pixel_offset, ROW * HEIGHT);
  for (std::size_t y = 0; y < HEIGHT; ++y) {
    const auto row = pixels.subspan((HEIGHT - 1 - y) * ROW, ROW);  // stored bottom-up
    for (std::size_t x = 0; x < WIDTH; ++x) {
      // BMP stores each pixel as blue, green, red, hence the reversed indices.
      put_pixel(out, y * WIDTH + x, rgb565(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
    }
  }
  return LogoImage(std::move(out));
}

Result<LogoImage> LogoImage::from_png(std::span<const std::uint8_t> file, const LogoOptions& options) {
  // Declared before the reader, so it is destroyed after it.
  PngSource source{file.data(), file.size(), 0, {}};
  PngReader reader(source);
  if (!reader.ok()) return fail(invalid("logo: PNG: out of memory"));

  PngHeader header{};
  if (!png_read_header(reader.png(), reader.info(), &header)) return fail(png_failure(source));
  // Refused here, before a single row is decoded or a buffer for it allocated.
  if (auto ok = check_size(header.width, header.height); !ok) return fail(std::move(ok.error()));

  PngLayout layout{};
  if (!png_set_rgba8(reader.png(), reader.info(), &layout)) return fail(png_failure(source));
  if (layout.bit_depth != 8) return fail(invalid("logo: PNG: unsupported bit depth after expansion"));
  if (layout.colour_type == PNG_COLOR_TYPE_PALETTE) return fail(invalid("logo: PNG: palette not expanded"));
  const std::size_t row_bytes = std::size_t{4} * header.width;
  // libpng writes whole rows through bare pointers, so a row longer than 4 x width would run past
  // its place in `rgba`.
  if (layout.channels != 4 || layout.row_bytes != row_bytes) {
    return fail(invalid("logo: PNG: unsupported sample layout after expansion"));
  }

  std::vector<std::uint8_t> rgba(row_bytes * header.height);
  std::vector<png_bytep> rows(header.height);
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = rgba.data() + y * row_bytes;
  if (!png_read_rows(reader.png(), rows.data())) return fail(png_failure(source));
  return from_rgba8(header.width, header.height, rgba, options);
}

Result<LogoImage> LogoImage::from_rgba8(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                                        const LogoOptions& options) {
  if (auto ok = check_size(width, height); !ok) return fail(std::move(ok.error()));
  const std::uint64_t expected = std::uint64_t{4} * width * height;
  if (rgba.size() != expected) {
    return fail(invalid(fmt::format("logo: RGBA buffer of {} bytes for a {}x{} picture (expected {})", rgba.size(),
                                    width, height, expected)));
  }

  const Colour bg{static_cast<double>(options.background[0]), static_cast<double>(options.background[1]),
                  static_cast<double>(options.background[2])};
  // Each source colour laid over the background by its alpha.
  auto composited = [&](std::int64_t px, std::int64_t py) {
    const std::size_t i = 4 * (static_cast<std::size_t>(py) * width + static_cast<std::size_t>(px));
    // Alpha 0 gives the pure background and 255 the pure source; red 255 at alpha 128 over black
    // gives 128.
    const double a = rgba[i + 3];
    return Colour{(a * rgba[i] + (255.0 - a) * bg.r) / 255.0, (a * rgba[i + 1] + (255.0 - a) * bg.g) / 255.0,
                  (a * rgba[i + 2] + (255.0 - a) * bg.b) / 255.0};
  };

  const Placement p = place(width, height, options.fit);
  // Cells outside the target rectangle are never written again and so keep the background, as in
  // the bars that Contain leaves.
  std::vector<Colour> canvas(WIDTH * HEIGHT, bg);
  // The horizontal spans are the same for every target row, so they are computed once.
  std::vector<Span> columns(p.tw);
  for (std::size_t tx = 0; tx < p.tw; ++tx) columns[tx] = span_of(p.sx, p.sw / static_cast<double>(p.tw), tx, width);

  for (std::size_t ty = 0; ty < p.th; ++ty) {
    const Span ys = span_of(p.sy, p.sh / static_cast<double>(p.th), ty, height);
    for (std::size_t tx = 0; tx < p.tw; ++tx) {
      const Span& xs = columns[tx];
      Colour sum;
      double total = 0;
      for (std::int64_t py = ys.first; py <= ys.last; ++py) {
        const double wy = std::min(ys.hi, static_cast<double>(py + 1)) - std::max(ys.lo, static_cast<double>(py));
        if (!(wy > 0)) continue;
        for (std::int64_t px = xs.first; px <= xs.last; ++px) {
          // The weight is the covered part of the pixel: a cell from 2.083 to 4.167 takes 0.917 of
          // pixel 2, all of pixel 3 and 0.167 of pixel 4.
          const double wx = std::min(xs.hi, static_cast<double>(px + 1)) - std::max(xs.lo, static_cast<double>(px));
          if (!(wx > 0)) continue;
          const double w = wx * wy;
          const Colour c = composited(px, py);
          sum.r += w * c.r;
          sum.g += w * c.g;
          sum.b += w * c.b;
          total += w;
        }
      }
      Colour& cell = canvas[(p.ty + ty) * WIDTH + p.tx + tx];
      // Dividing by the weight actually gathered keeps brightness even where a span was clamped.
      // If nothing overlapped, the nearest pixel is used instead of dividing 0 by 0.
      cell = total > 0 ? Colour{sum.r / total, sum.g / total, sum.b / total} : composited(xs.first, ys.first);
    }
  }

  std::vector<std::uint8_t> out(LOGO_BYTES);
  for (std::size_t i = 0; i < canvas.size(); ++i) {
    const Colour& c = canvas[i];
    put_pixel(out, i, rgb565(channel_byte(c.r), channel_byte(c.g), channel_byte(c.b)));
  }
  return LogoImage(std::move(out));
}

std::vector<std::vector<std::uint8_t>> LogoImage::upload_records() const {
  static constexpr std::array<std::uint8_t, 2> NO_OFFSET{0x00, 0x00};
  std::vector<std::vector<std::uint8_t>> out;
  // Slightly generous: a whole logo reserves 2 x 769 + 6 = 1544 places for its 1542 records.
  out.reserve(2 * (bytes_.size() / RECORD_DATA + 1) + 6);
  // The display takes the picture twice, each time after its own mode record.
  for (std::uint8_t mode : {std::uint8_t{0x22}, std::uint8_t{0x82}}) {
    out.push_back(record(0x81, std::span(&mode, 1)));
    out.push_back(record(0x04, NO_OFFSET));
    // Addresses restart at 0 in each pass and end at 12272 for a whole logo, well within 16 bits.
    // Without pixels the loop adds nothing.
    for (std::size_t at = 0; at < bytes_.size(); at += RECORD_DATA) {
      const auto chunk = std::span(bytes_).subspan(at, std::min(RECORD_DATA, bytes_.size() - at));
      out.push_back(record_at(static_cast<std::uint16_t>(at), 0x00, chunk));
    }
  }
  out.push_back(record(0x83, {}));
  out.push_back(record(0x01, {}));
  return out;
}

std::vector<std::uint8_t> record(std::uint8_t type, std::span<const std::uint8_t> data) {
  return record_at(0, type, data);
}

}  // namespace ampwire::logo
