/*
 * Exercises the path a picture takes to an amplifier's display: RGBA, BMP or PNG input becomes a
 * 96 by 64 image of two bytes per pixel, which is split into checksummed records and sent by the
 * client after a bootloader request. Expected pixels mostly come from a colour function of x and
 * y, evaluated once to build the input and again to check the result. The PNG tests draw on one
 * table that pairs a picture to encode with the colours it must yield. Each upload scenario builds
 * its own fixture, so scripted answers, counters and virtual time start afresh.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "ampwire/client.hpp"
#include "ampwire/emulator/emulator.hpp"
#include "ampwire/logo.hpp"
#include "base/bytes.hpp"
#include "base/hex.hpp"
#include "fake_transport.hpp"
#include "logo/png_writer.hpp"

using namespace ampwire;
using namespace std::chrono_literals;
using ampwire::fake::FakeDevice;
using ampwire::fake::FakeTransport;
using ampwire::logo::Fit;
using ampwire::logo::LogoImage;
using ampwire::logo::LogoOptions;
using ampwire::packet::Report;
using ampwire::packet::Request;
namespace png = ampwire::testing::png;

namespace {

using Rgba = std::array<std::uint8_t, 4>;
using Bytes = std::vector<std::uint8_t>;

// The text of the picture readers' errors, all InvalidArgument.
std::string text_of(const error::Error& e) {
  // get_if gives null when the error is of another kind. The fallback then returns a string that
  // matches no expected text, so the comparison fails and shows the real error.
  const auto* invalid = e.get_if<error::Error::InvalidArgument>();
  return invalid != nullptr ? invalid->text : "not InvalidArgument: " + e.display();
}
// Accepts a successful result too, so a test that expects a refusal fails with a readable mismatch
// instead of reading an error that is not there.
std::string error_text(const error::Result<LogoImage>& r) { return r ? std::string("(no error)") : text_of(r.error()); }

// An RGBA buffer from a colour per pixel.
Bytes rgba_picture(std::uint32_t w, std::uint32_t h, const std::function<Rgba(std::uint32_t, std::uint32_t)>& at) {
  // Pixels are laid out row by row from the top, four bytes each, so pixel (x, y) starts at byte 4
  // * (y * w + x). The tests rely on this when they patch a single pixel.
  Bytes out;
  // The leading 4ull makes the whole product 64-bit, since the multiplication runs from left to
  // right.
  out.reserve(4ull * w * h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const Rgba c = at(x, y);
      out.insert(out.end(), c.begin(), c.end());
    }
  }
  return out;
}

// The expected word of a colour laid over the background, worked out in integers.
std::uint16_t over(Rgba c, std::array<std::uint8_t, 3> bg) {
  std::array<std::uint8_t, 3> v{};
  for (std::size_t i = 0; i < 3; ++i) {
    // Alpha weights the colour and its complement weights the background. The two weights sum to
    // 255, so num is at most 255 * 255 = 65025. With alpha 128, red 200 over 0 gives 25600.
    const unsigned num = c[3] * c[i] + (255u - c[3]) * bg[i];
    // Adding half the divisor before an integer division rounds to nearest: for 25600, (51200 +
    // 255) / 510 is 100, matching 25600 / 255 = 100.4. The blend is rounded to 8 bits first and
    // reduced to 5 or 6 bits afterwards, so expected words carry both roundings.
    v[i] = static_cast<std::uint8_t>((2 * num + 255) / 510);  // num / 255 rounded, halves up
  }
  return logo::rgb565(v[0], v[1], v[2]);
}

// A BMP file of the given header fields and 24-bit pixels stored bottom-up.
Bytes bmp(std::int32_t width, std::int32_t height, std::uint16_t bits,
          const std::function<Rgba(std::uint32_t, std::uint32_t)>& at = {}) {
  Bytes f{'B', 'M'};
  // A negative height marks a top-down file in the header, but the number of rows is its absolute
  // value. The rows below are stored bottom-up whatever the sign.
  const std::uint32_t rows = static_cast<std::uint32_t>(height < 0 ? -height : height);
  // Rows get no padding. BMP rows must be a multiple of four bytes, which 96 * 3 = 288 already is.
  // The stride stays at three bytes per pixel whatever the bits argument says, so a 32-bit file
  // differs from a good one in its header alone.
  const std::uint32_t stride = static_cast<std::uint32_t>(width > 0 ? width : 0) * 3;
  base::le::append<std::uint32_t>(f, 54 + stride * rows);
  base::le::append<std::uint32_t>(f, 0);
  base::le::append<std::uint32_t>(f, 54);  // pixel data offset
  base::le::append<std::uint32_t>(f, 40);  // BITMAPINFOHEADER
  base::le::append<std::int32_t>(f, width);
  base::le::append<std::int32_t>(f, height);
  base::le::append<std::uint16_t>(f, 1);
  base::le::append<std::uint16_t>(f, bits);
  // Compression, image size, the two resolutions and the two palette counts, all zero. They fill
  // bytes 30 to 53 and bring the header to the 54 bytes announced above; the count of colours used
  // lies at byte 46.
  for (int i = 0; i < 6; ++i) base::le::append<std::uint32_t>(f, 0);
  for (std::uint32_t stored = 0; stored < rows; ++stored) {
    // The first stored row is the bottom of the picture: with 64 rows, stored row 0 is y = 63 and
    // stored row 63 is y = 0.
    const std::uint32_t y = rows - 1 - stored;
    for (std::uint32_t x = 0; x < stride / 3; ++x) {
      const Rgba c = at ? at(x, y) : Rgba{0, 0, 0, 255};
      // BMP stores blue first, and a 24-bit pixel has no room for alpha, so c[3] is dropped.
      f.insert(f.end(), {c[2], c[1], c[0]});
    }
  }
  return f;
}

// ---- colour rounding ------------------------------------------------------------------------

TEST(LogoColour, ChannelsRoundToTheirWidthAndSaturate) {
  struct Case {
    std::uint8_t r, g, b;
    std::uint16_t word;
  };
  for (const auto& c : std::vector<Case>{
           {200, 100, 50, 0xCB26},  // R 25, G 25, B 6
           {255, 255, 255, 0xFFFF},
           {252, 0, 0, 0xF800},     // 252 + 8 saturates: still 31
           {251, 0, 0, 0xF800},
           {4, 2, 4, 0x0821},       // the lowest values that round up
           {3, 1, 3, 0x0000},
           {0, 254, 0, 0x07E0},
       }) {
    // The casts to int make a failure print numbers; a uint8_t would be streamed as a character.
    EXPECT_EQ(logo::rgb565(c.r, c.g, c.b), c.word) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

// ---- from_rgba8 -------------------------------------------------------------------------------

TEST(LogoRgba, StretchOfTheLogoSizeMapsEachPixelToItself) {
  const auto colour = [](std::uint32_t x, std::uint32_t y) {
    // Each channel depends on x and y in its own way, so swapped channels, swapped axes or a
    // shifted row show up. The casts wrap modulo 256 on purpose.
    return Rgba{static_cast<std::uint8_t>(x * 37 + y), static_cast<std::uint8_t>(y * 53 + x * 3),
                static_cast<std::uint8_t>(x * y), 255};
  };
  auto pic = rgba_picture(96, 64, colour);
  // One pixel gets a colour whose word is known as a literal, 0xCB26 from the table above. That
  // pins the byte order of the stored image without going through rgb565 or pixel().
  pic[4 * (10 * 96 + 20) + 0] = 200;  // pixel (20, 10)
  pic[4 * (10 * 96 + 20) + 1] = 100;
  pic[4 * (10 * 96 + 20) + 2] = 50;
  const auto l = LogoImage::from_rgba8(96, 64, pic, {Fit::Stretch, {9, 9, 9}});
  ASSERT_TRUE(l) << error_text(l);
  // 96 * 64 pixels at two bytes each.
  ASSERT_EQ(l->bytes().size(), 12288u);
  // The high byte of the word comes first.
  EXPECT_EQ(l->bytes()[2 * (10 * 96 + 20)], 0xCB);
  EXPECT_EQ(l->bytes()[2 * (10 * 96 + 20) + 1], 0x26);
  for (std::uint32_t y = 0; y < 64; ++y) {
    for (std::uint32_t x = 0; x < 96; ++x) {
      if (x == 20 && y == 10) continue;
      const Rgba c = colour(x, y);
      ASSERT_EQ(l->pixel(x, y), logo::rgb565(c[0], c[1], c[2])) << x << "," << y;
    }
  }
}

// Contain scales by the smaller of the two side ratios and centres the result, Cover scales by the
// larger and crops, and Stretch scales each axis on its own. For 192x64 the ratios are 96/192 =
// 0.5 and 64/64 = 1, so Contain yields 96x32 with 16 background rows above and below, while Cover
// keeps full size and loses 48 columns on each side.
TEST(LogoRgba, PlacementOfEachFit) {
  const std::uint16_t BG = logo::rgb565(0, 0, 255);
  const std::uint16_t RED = logo::rgb565(255, 0, 0);
  const std::uint16_t GREEN = logo::rgb565(0, 255, 0);
  const std::uint16_t BLUE = logo::rgb565(0, 0, 255);
  // 192 × 64: columns 0..47 red, 48..143 green, 144..191 blue, on a blue background.
  const auto bands = rgba_picture(192, 64, [](std::uint32_t x, std::uint32_t) {
    return x < 48 ? Rgba{255, 0, 0, 255} : x < 144 ? Rgba{0, 255, 0, 255} : Rgba{0, 0, 255, 255};
  });
  const auto white = rgba_picture(1, 1, [](auto, auto) { return Rgba{255, 255, 255, 255}; });
  const LogoOptions on_blue{Fit::Contain, {0, 0, 255}};

  // pixels is a reference, so the buffers named in the table have to outlive it; bands and white
  // are locals declared earlier for that reason. expected takes output coordinates, not those of
  // the source picture.
  struct Case {
    const char* name;
    std::uint32_t w, h;
    const Bytes& pixels;
    Fit fit;
    std::function<std::uint16_t(std::size_t, std::size_t)> expected;
  };
  const std::vector<Case> cases{
      // Half the height, rows 16..47; the colour bands halve too.
      {"192x64 contain", 192, 64, bands, Fit::Contain,
       [&](std::size_t x, std::size_t y) {
         if (y < 16 || y >= 48) return BG;
         return x < 24 ? RED : x < 72 ? GREEN : BLUE;
       }},
      // Cropped to the middle 96 columns: all green.
      {"192x64 cover", 192, 64, bands, Fit::Cover, [&](std::size_t, std::size_t) { return GREEN; }},
      {"192x64 stretch", 192, 64, bands, Fit::Stretch,
       [&](std::size_t x, std::size_t) { return x < 24 ? RED : x < 72 ? GREEN : BLUE; }},
      // A 64 × 64 square from column 16.
      {"1x1 contain", 1, 1, white, Fit::Contain,
       [&](std::size_t x, std::size_t) { return x >= 16 && x < 80 ? std::uint16_t{0xFFFF} : BG; }},
      {"1x1 cover", 1, 1, white, Fit::Cover, [&](std::size_t, std::size_t) { return std::uint16_t{0xFFFF}; }},
      // Any value above 1 is Stretch.
      {"1x1 fit 7", 1, 1, white, static_cast<Fit>(7), [&](std::size_t, std::size_t) { return std::uint16_t{0xFFFF}; }},
  };
  for (const auto& c : cases) {
    // Copied for each case so that the fit alone changes and the blue background stays.
    LogoOptions o = on_blue;
    o.fit = c.fit;
    const auto l = LogoImage::from_rgba8(c.w, c.h, c.pixels, o);
    ASSERT_TRUE(l) << c.name << ": " << error_text(l);
    for (std::size_t y = 0; y < 64; ++y) {
      for (std::size_t x = 0; x < 96; ++x) {
        ASSERT_EQ(l->pixel(x, y), c.expected(x, y)) << c.name << " at " << x << "," << y;
      }
    }
  }
}

TEST(LogoRgba, BoxFilterAveragesAndCompositesOverTheBackground) {
  // A black and white checkerboard halved: every pixel averages to 127.5, which rounds up.
  const auto checker = rgba_picture(192, 128, [](std::uint32_t x, std::uint32_t y) {
    // Halving maps each output pixel to a 2x2 block with two black and two white pixels: 510 / 4 =
    // 127.5 per channel.
    const std::uint8_t v = (x + y) % 2 ? 255 : 0;
    return Rgba{v, v, v, 255};
  });
  const auto halved = LogoImage::from_rgba8(192, 128, checker, {Fit::Stretch, {}});
  ASSERT_TRUE(halved) << error_text(halved);
  for (std::size_t i = 0; i < 96 * 64; ++i) ASSERT_EQ(halved->pixel(i % 96, i / 96), logo::rgb565(128, 128, 128));

  // (200, 100, 50) at alpha 128 over blue: 100.4, 50.2, 152.1.
  const auto half = rgba_picture(96, 64, [](auto, auto) { return Rgba{200, 100, 50, 128}; });
  const auto h = LogoImage::from_rgba8(96, 64, half, {Fit::Contain, {0, 0, 255}});
  ASSERT_TRUE(h) << error_text(h);
  // 0x69B3 holds red 13, green 13 and blue 19: (100 + 4) / 8, (50 + 2) / 4 and (152 + 4) / 8, each
  // rounded down. The literal checks the blend without relying on rgb565, which the next line uses
  // for the same pixel.
  EXPECT_EQ(h->pixel(0, 0), 0x69B3);
  EXPECT_EQ(h->pixel(0, 0), logo::rgb565(100, 50, 152));

  // Fully transparent pixels still carry colours here, and none of that colour may reach the
  // result. Neither side of 300x7 is a simple multiple of the logo's, so the filter has to work
  // with fractional coverage and still return exactly the background.
  const auto clear = rgba_picture(300, 7, [](std::uint32_t x, auto) {
    return Rgba{static_cast<std::uint8_t>(x), 255, 3, 0};
  });
  for (Fit fit : {Fit::Contain, Fit::Cover, Fit::Stretch}) {
    const auto t = LogoImage::from_rgba8(300, 7, clear, {fit, {10, 20, 30}});
    ASSERT_TRUE(t) << error_text(t);
    for (std::size_t i = 0; i < 96 * 64; ++i) ASSERT_EQ(t->pixel(i % 96, i / 96), logo::rgb565(10, 20, 30));
  }
}

TEST(LogoRgba, RefusesSizesAndBuffersOutsideTheLimits) {
  struct Case {
    std::uint32_t w, h;
    std::size_t bytes;
    std::string text;
  };
  const std::string limits = " (1..=8192 per side, at most 16777216 pixels)";
  // 8193x1 comes with a buffer of the right length, so its size is the sole reason to refuse it.
  // 4097x4097 keeps each side within 8192 but has 16785409 pixels, over the limit of 16777216. Its
  // empty buffer shows that the size is judged before the buffer length. The 2x2 cases miss the
  // required 4 * 2 * 2 = 16 bytes by one in each direction.
  for (const auto& c : std::vector<Case>{
           {0, 5, 0, "logo: unsupported picture size 0x5" + limits},
           {8193, 1, 4 * 8193, "logo: unsupported picture size 8193x1" + limits},
           {4097, 4097, 0, "logo: unsupported picture size 4097x4097" + limits},
           {2, 2, 15, "logo: RGBA buffer of 15 bytes for a 2x2 picture (expected 16)"},
           {2, 2, 17, "logo: RGBA buffer of 17 bytes for a 2x2 picture (expected 16)"},
       }) {
    const Bytes buffer(c.bytes, 0);
    const auto r = LogoImage::from_rgba8(c.w, c.h, buffer, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(text_of(r.error()), c.text);
  }
  // The largest picture there may be: 8192 per side would be too many pixels, 8192 × 2048 is not.
  const Bytes big(4ull * 8192 * 2048, 0xFF);
  // 8192 * 2048 is exactly 16777216, so this checks that both limits are inclusive. The buffer
  // takes 64 MiB.
  EXPECT_TRUE(LogoImage::from_rgba8(8192, 2048, big, {}));
}

// ---- BMP ----------------------------------------------------------------------------------------

TEST(LogoBmp, ABottomUp24BitFileIsTakenPixelForPixel) {
  const auto colour = [](std::uint32_t x, std::uint32_t y) {
    // No value wraps here: x * 2 reaches 190, y * 4 reaches 252 and x ^ y stays below 128. A
    // picture read upside down or with red and blue exchanged would differ.
    return Rgba{static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 4), static_cast<std::uint8_t>(x ^ y),
                255};
  };
  const auto file = bmp(96, 64, 24, colour);
  // The 54 header bytes plus 96 * 64 * 3 bytes of pixels.
  ASSERT_EQ(file.size(), 54u + 18432u);
  // Both entry points must give the same image. The options passed to the second have no visible
  // effect, since an opaque picture of the logo's own size needs neither placement nor background.
  for (const auto& l : {LogoImage::from_bmp(file), LogoImage::from_image_bytes(file, {Fit::Stretch, {1, 2, 3}})}) {
    ASSERT_TRUE(l) << error_text(l);
    for (std::uint32_t y = 0; y < 64; ++y) {
      for (std::uint32_t x = 0; x < 96; ++x) {
        const Rgba c = colour(x, y);
        ASSERT_EQ(l->pixel(x, y), logo::rgb565(c[0], c[1], c[2])) << x << "," << y;
      }
    }
  }
}

TEST(LogoBmp, RefusesEveryOtherFile) {
  const auto good = bmp(96, 64, 24);
  // Overwrites one 32-bit little-endian header field in a copy of the valid file, so each refusal
  // is caused by that field alone. Offset 10 is the start of the pixel data, 14 the size of the
  // info header and 46 the number of palette colours.
  auto field = [&](std::size_t at, std::uint32_t v) {
    Bytes f = good;
    base::le::write<std::uint32_t>(f, at, v);
    return f;
  };
  struct Case {
    const char* name;
    Bytes file;
    std::string text;
  };
  // The truncation cases probe the end check from three sides. A data offset of 55 needs 55 +
  // 18432 = 18487 bytes where the file has 18486. The offset 0xFFFFFFF0 guards against overflow:
  // added to 18432 in 32 bits it would wrap to 18416 and seem to fit.
  const std::vector<Case> cases{
      {"53 bytes", Bytes(good.begin(), good.begin() + 53), "logo: not a BMP file"},
      {"core header", field(14, 12), "logo: unsupported BMP header (need BITMAPINFOHEADER)"},
      {"palette", field(46, 2), "logo: palettised BMP is not a valid logo source"},
      {"top-down", bmp(96, -64, 24), "logo: need a 96x64 24-bit top-down-rejected bitmap, got 96x-64 24bpp"},
      {"32 bits", bmp(96, 64, 32), "logo: need a 96x64 24-bit top-down-rejected bitmap, got 96x64 32bpp"},
      {"too wide", bmp(97, 64, 24), "logo: need a 96x64 24-bit top-down-rejected bitmap, got 97x64 24bpp"},
      {"one byte short", Bytes(good.begin(), good.end() - 1), "logo: BMP pixel data is truncated"},
      {"offset past the end", field(10, 0xFFFFFFF0u), "logo: BMP pixel data is truncated"},
      {"offset one too far", field(10, 55), "logo: BMP pixel data is truncated"},
  };
  for (const auto& c : cases) {
    const auto r = LogoImage::from_bmp(c.file);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(text_of(r.error()), c.text) << c.name;
  }
}

TEST(LogoFile, RecognisedByItsFirstBytes) {
  const std::string unrecognised = "logo: unrecognised image file (expected a PNG, or a 96x64 24-bit BMP)";
  EXPECT_EQ(error_text(LogoImage::from_image_bytes({}, {})), unrecognised);
  EXPECT_EQ(error_text(LogoImage::from_image_bytes(Bytes{'B'}, {})), unrecognised);
  // Seven of the eight signature bytes are not enough to count as a PNG, whereas the two letters
  // BM alone already select the BMP reader.
  EXPECT_EQ(error_text(LogoImage::from_image_bytes(Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A}, {})), unrecognised);
  EXPECT_EQ(error_text(LogoImage::from_image_bytes(Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0}, {})), unrecognised);
  EXPECT_EQ(error_text(LogoImage::from_image_bytes(Bytes{'B', 'M'}, {})), "logo: not a BMP file");
  // A PNG signature with nothing after it goes to the PNG reader.
  EXPECT_EQ(error_text(LogoImage::from_image_bytes(Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, {}))
                .rfind("logo: PNG: ", 0),
            0u);
  // The default placement of a single white pixel.
  png::Picture one;
  // Height and width of 1 with one 8-bit grey sample make the smallest picture possible, so its
  // placement depends on the defaults alone.
  one.width = one.height = 1;
  one.colour_type = PNG_COLOR_TYPE_GRAY;
  one.rows = {255};
  const auto l = LogoImage::from_image_bytes(png::encode(one), {});
  ASSERT_TRUE(l) << error_text(l);
  // The defaults behave as Contain on black: the pixel grows to 64x64 and leaves (96 - 64) / 2 =
  // 16 columns on each side. Columns 15 and 80 are the nearest background, 16 and 79 the edges of
  // the square.
  EXPECT_EQ(l->pixel(15, 0), 0x0000);
  EXPECT_EQ(l->pixel(16, 63), 0xFFFF);
  EXPECT_EQ(l->pixel(79, 0), 0xFFFF);
  EXPECT_EQ(l->pixel(80, 0), 0x0000);
}

// ---- PNG ----------------------------------------------------------------------------------------

// One fixture per colour type and depth: the picture as written, and the colour each pixel
// must read as before it is laid over the background.
struct PngCase {
  // Used in failure messages, where it tells which entry of the table broke.
  const char* name;
  png::Picture picture;
  std::function<Rgba(std::uint32_t, std::uint32_t)> expected;
};

// Builds a picture of the logo's size from a function that returns the samples of one pixel. It
// must return as many values as the colour type has channels, each within the bit depth; for a
// palette picture that is a single index. Samples are gathered from the top left in row order, for
// interlaced pictures too.
png::Picture picture_of(int colour_type, int depth, bool interlaced,
                        const std::function<std::vector<std::uint16_t>(std::uint32_t, std::uint32_t)>& samples) {
  png::Picture p;
  p.width = 96;
  p.height = 64;
  p.colour_type = colour_type;
  p.bit_depth = depth;
  p.interlaced = interlaced;
  std::vector<std::uint16_t> all;
  for (std::uint32_t y = 0; y < 64; ++y) {
    for (std::uint32_t x = 0; x < 96; ++x) {
      const auto s = samples(x, y);
      all.insert(all.end(), s.begin(), s.end());
    }
  }
  p.rows = png::pack(96, 64, png::channels_of(colour_type), depth, all);
  return p;
}

// Keeps the low eight bits, so patterns may run past 255 and wrap: u8(300) is 44.
std::uint8_t u8(unsigned v) { return static_cast<std::uint8_t>(v); }

// The expected functions are called after this function has returned, so they capture what they
// need by value. The sample functions run inside picture_of and may capture by reference. Each
// pair has to use the same formula, or the table contradicts itself.
std::vector<PngCase> png_cases() {
  std::vector<PngCase> cases;
  const std::vector<png_color> palette{{10, 20, 30}, {200, 100, 50}, {255, 255, 255}, {0, 0, 0}, {7, 250, 128}, {90, 0, 160}};
  // Holds its own copy of the palette, because the returned cases outlive the local vector.
  auto pal = [palette](std::size_t i) { return Rgba{palette[i].red, palette[i].green, palette[i].blue, 255}; };

  {
    auto p = picture_of(PNG_COLOR_TYPE_PALETTE, 8, false, [](auto x, auto y) {
      return std::vector<std::uint16_t>{static_cast<std::uint16_t>((x + y) % 6)};
    });
    p.palette = palette;
    cases.push_back({"palette 8-bit", p, [=](auto x, auto y) { return pal((x + y) % 6); }});
  }
  {
    // Four alpha values for six entries: the last two stay opaque.
    auto p = picture_of(PNG_COLOR_TYPE_PALETTE, 4, false, [](auto x, auto y) {
      return std::vector<std::uint16_t>{static_cast<std::uint16_t>((3 * x + y) % 6)};
    });
    p.palette = palette;
    p.palette_alpha = {0, 64, 128, 200};
    cases.push_back({"palette 4-bit with transparency", p, [=](auto x, auto y) {
                       const std::size_t i = (3 * x + y) % 6;
                       Rgba c = pal(i);
                       // The guard keeps the index within the four listed alpha values; entries 4
                       // and 5 keep the 255 set by pal.
                       if (i < 4) c[3] = std::array<std::uint8_t, 4>{0, 64, 128, 200}[i];
                       return c;
                     }});
  }
  {
    auto p = picture_of(PNG_COLOR_TYPE_PALETTE, 2, true, [](auto x, auto y) {
      // Dividing x by 3 makes runs of three equal pixels. Two bits can address four entries, hence
      // the modulus here and the palette cut to its first four colours below.
      return std::vector<std::uint16_t>{static_cast<std::uint16_t>((x / 3 + y) % 4)};
    });
    p.palette = {palette.begin(), palette.begin() + 4};
    cases.push_back({"palette 2-bit interlaced", p, [=](auto x, auto y) { return pal((x / 3 + y) % 4); }});
  }
  const std::array<unsigned, 5> grey_depths{1, 2, 4, 8, 16};
  for (unsigned depth : grey_depths) {
    // The number of values a sample can take, used both to keep the samples in range and to scale
    // the expected grey.
    const unsigned levels = depth == 16 ? 65536u : 1u << depth;
    auto p = picture_of(PNG_COLOR_TYPE_GRAY, static_cast<int>(depth), false, [=](auto x, auto y) {
      return std::vector<std::uint16_t>{static_cast<std::uint16_t>((x * 977 + y * 131) % levels)};
    });
    static const std::array<const char*, 5> names{"grey 1-bit", "grey 2-bit", "grey 4-bit", "grey 8-bit", "grey 16-bit"};
    // The depths are powers of two, so the number of trailing zero bits is the position in names:
    // 1 gives 0, 4 gives 2 and 16 gives 4. A depth that is no power of two would pick the wrong
    // name.
    cases.push_back({names[static_cast<std::size_t>(std::countr_zero(depth))], p, [=](auto x, auto y) {
                       // Must repeat the sample formula above. Below 16 bits the scaling is exact,
                       // since levels - 1 divides 255: at 4 bits the value 9 becomes 9 * 255 / 15
                       // = 153, or 0x99, the same digit twice.
                       const unsigned v = (x * 977 + y * 131) % levels;
                       // Widened by repeating the bits; 16-bit samples keep their high byte.
                       const std::uint8_t g = depth == 16 ? u8(v >> 8) : u8(v * 255 / (levels - 1));
                       return Rgba{g, g, g, 255};
                     }});
  }
  {
    auto p = picture_of(PNG_COLOR_TYPE_GRAY, 8, false, [](auto x, auto y) {
      return std::vector<std::uint16_t>{static_cast<std::uint16_t>((x * 5 + y * 3) % 256)};
    });
    // The last member is the grey value; the colour members do not apply to this colour type. The
    // pattern does reach 77, for example at x = 1, y = 24, where 5 + 72 = 77.
    p.key = png_color_16{0, 0, 0, 0, 77};
    cases.push_back({"grey 8-bit with a transparent value", p, [](auto x, auto y) {
                       const std::uint8_t g = u8((x * 5 + y * 3) % 256);
                       return Rgba{g, g, g, u8(g == 77 ? 0 : 255)};
                     }});
  }
  {
    auto p = picture_of(PNG_COLOR_TYPE_GRAY, 4, true, [](auto x, auto y) {
      return std::vector<std::uint16_t>{static_cast<std::uint16_t>((x + 2 * y) % 16)};
    });
    cases.push_back({"grey 4-bit interlaced", p, [](auto x, auto y) {
                       // Four bits widen to eight by a factor of 17, so 15 becomes 255.
                       const std::uint8_t g = u8((x + 2 * y) % 16 * 17);
                       return Rgba{g, g, g, 255};
                     }});
  }
  {
    auto p = picture_of(PNG_COLOR_TYPE_GRAY_ALPHA, 8, false,
                        [](auto x, auto y) { return std::vector<std::uint16_t>{u8(x * 2), u8(y * 4)}; });
    // The grey sample fills all three colour channels, and alpha runs from 0 in the top row to 252
    // in the bottom one.
    cases.push_back({"grey and alpha 8-bit", p, [](auto x, auto y) { return Rgba{u8(x * 2), u8(x * 2), u8(x * 2), u8(y * 4)}; }});
  }
  const auto rgb = [](std::uint32_t x, std::uint32_t y) { return Rgba{u8(x * 2), u8(y * 4), u8(x * 3 + y), 255}; };
  for (bool interlaced : {false, true}) {
    auto p = picture_of(PNG_COLOR_TYPE_RGB, 8, interlaced, [&](auto x, auto y) {
      const Rgba c = rgb(x, y);
      return std::vector<std::uint16_t>{c[0], c[1], c[2]};
    });
    cases.push_back({interlaced ? "RGB 8-bit interlaced" : "RGB 8-bit", p, rgb});
  }
  {
    auto p = picture_of(PNG_COLOR_TYPE_RGB, 8, false, [&](auto x, auto y) {
      const Rgba c = rgb(x, y);
      return std::vector<std::uint16_t>{c[0], c[1], c[2]};
    });
    // rgb(5, 6) is (10, 24, 21). Red and green never wrap within 96x64, so they identify x and y,
    // and exactly one pixel of the picture becomes transparent.
    const Rgba keyed = rgb(5, 6);
    p.key = png_color_16{0, keyed[0], keyed[1], keyed[2], 0};
    cases.push_back({"RGB 8-bit with a transparent colour", p, [=](auto x, auto y) {
                       Rgba c = rgb(x, y);
                       if (c == keyed) c[3] = 0;
                       return c;
                     }});
  }
  // Alpha is 0 along the top row and the left column and wraps at 256 elsewhere, which covers
  // transparent, partial and nearly opaque pixels in one picture.
  const auto rgba = [](std::uint32_t x, std::uint32_t y) { return Rgba{u8(x * 2), u8(y * 4), 100, u8(x * y)}; };
  for (bool interlaced : {false, true}) {
    auto p = picture_of(PNG_COLOR_TYPE_RGB_ALPHA, 8, interlaced, [&](auto x, auto y) {
      const Rgba c = rgba(x, y);
      return std::vector<std::uint16_t>{c[0], c[1], c[2], c[3]};
    });
    cases.push_back({interlaced ? "RGBA 8-bit interlaced" : "RGBA 8-bit", p, rgba});
  }
  // 16-bit samples whose low bytes would round the other way: only the high byte counts.
  const auto wide = [](std::uint32_t x, std::uint32_t y) {
    // None of the four formulas overflows 16 bits within 96x64. At x = 0 the first sample is
    // 0x00FF: its high byte is 0, while scaling 255 by 255 / 65535 and rounding would give 1.
    return std::array<std::uint16_t, 4>{static_cast<std::uint16_t>(x * 683 + 0xFF), static_cast<std::uint16_t>(y * 1040),
                                        static_cast<std::uint16_t>(0xFFFF - x * 500), static_cast<std::uint16_t>(x * y * 7 + 0x80)};
  };
  {
    auto p = picture_of(PNG_COLOR_TYPE_RGB, 16, false, [&](auto x, auto y) {
      const auto c = wide(x, y);
      return std::vector<std::uint16_t>{c[0], c[1], c[2]};
    });
    cases.push_back({"RGB 16-bit", p, [wide](auto x, auto y) {
                       const auto c = wide(x, y);
                       return Rgba{u8(c[0] >> 8), u8(c[1] >> 8), u8(c[2] >> 8), 255};
                     }});
  }
  {
    auto p = picture_of(PNG_COLOR_TYPE_RGB_ALPHA, 16, false, [&](auto x, auto y) {
      const auto c = wide(x, y);
      return std::vector<std::uint16_t>(c.begin(), c.end());
    });
    cases.push_back({"RGBA 16-bit", p, [wide](auto x, auto y) {
                       const auto c = wide(x, y);
                       return Rgba{u8(c[0] >> 8), u8(c[1] >> 8), u8(c[2] >> 8), u8(c[3] >> 8)};
                     }});
  }
  return cases;
}

TEST(LogoPng, EveryColourTypeGivesTheExpectedWords) {
  // Three different channel values, so a background applied in the wrong channel order would be
  // noticed wherever a pixel is not opaque.
  const std::array<std::uint8_t, 3> bg{40, 90, 250};
  for (const auto& c : png_cases()) {
    const auto file = png::encode(c.picture);
    // The picture already has the logo's size, so Contain maps pixels one to one. No neighbours
    // are averaged, and each word can be checked against a single source colour.
    const auto l = LogoImage::from_image_bytes(file, {Fit::Contain, bg});
    ASSERT_TRUE(l) << c.name << ": " << error_text(l);
    for (std::uint32_t y = 0; y < 64; ++y) {
      for (std::uint32_t x = 0; x < 96; ++x) {
        ASSERT_EQ(l->pixel(x, y), over(c.expected(x, y), bg)) << c.name << " at " << x << "," << y;
      }
    }
  }
}

TEST(LogoPng, OversizedHeaderIsRefusedBeforeAnyDecoding) {
  const std::string limits = " (1..=8192 per side, at most 16777216 pixels)";
  // The image data after these headers is junk: decoding it would fail with the decoder's text.
  EXPECT_EQ(error_text(LogoImage::from_png(png::header_then_junk(8193, 1), {})),
            "logo: unsupported picture size 8193x1" + limits);
  EXPECT_EQ(error_text(LogoImage::from_png(png::header_then_junk(1, 8193), {})),
            "logo: unsupported picture size 1x8193" + limits);
  EXPECT_EQ(error_text(LogoImage::from_png(png::header_then_junk(4097, 4097), {})),
            "logo: unsupported picture size 4097x4097" + limits);
  // Within the limits, the same junk reaches the decoder.
  const auto junk = LogoImage::from_png(png::header_then_junk(8192, 2048), {});
  ASSERT_FALSE(junk);
  // rfind with start position 0 can match at the beginning only, which makes this a prefix test.
  // The rest of the text comes from the decoder and is left open.
  EXPECT_EQ(text_of(junk.error()).rfind("logo: PNG: ", 0), 0u) << junk.error().display();
}

TEST(LogoPng, DamagedFilesGiveTheDecodersMessage) {
  // An ordinary non-interlaced picture, the first in the table. The damage below is the sole
  // reason for it to fail.
  const auto good = png::encode(png_cases().front().picture);
  Bytes bad_crc = good;
  bad_crc[29] ^= 0x01;  // IHDR's CRC
  // The signature and the IHDR chunk take 8 + 25 = 33 bytes, so a cut at 40 falls inside the next
  // chunk. Dropping 30 bytes removes the 12-byte end chunk and 18 bytes before it. The flipped bit
  // lies at 8 + 4 + 4 + 13 = 29, the first checksum byte after the header's data.
  for (const auto& file : {Bytes(good.begin(), good.begin() + 40), Bytes(good.begin(), good.end() - 30), bad_crc}) {
    const auto r = LogoImage::from_png(file, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(text_of(r.error()).rfind("logo: PNG: ", 0), 0u) << r.error().display();
  }
}

// ---- records ----------------------------------------------------------------------------------

TEST(LogoRecords, AWholeLogoIsFramedTwiceIn1542Records) {
  Bytes pixels(12288);
  // The i / 256 term changes the pattern from one block of 256 bytes to the next. Without it, data
  // taken from the wrong block would compare equal.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  const LogoImage l(pixels);
  const auto records = l.upload_records();
  // Each of the two passes has a mode record, an offset record and 12288 / 16 = 768 data records,
  // and two closing records follow: 2 * 770 + 2 = 1542.
  ASSERT_EQ(records.size(), 1542u);
  // A record is a data length, a two-byte address, a type, the data and a checksum that brings the
  // sum of all its bytes to 0 modulo 256. Here 0x01 + 0x81 + 0x22 = 0xA4, and 0xA4 + 0x5C = 0x100.
  const Bytes mode1{0x01, 0x00, 0x00, 0x81, 0x22, 0x5C};
  const Bytes mode2{0x01, 0x00, 0x00, 0x81, 0x82, 0xFC};
  const Bytes offset{0x02, 0x00, 0x00, 0x04, 0x00, 0x00, 0xFA};
  EXPECT_EQ(records[0], mode1);
  EXPECT_EQ(records[1], offset);
  EXPECT_EQ(records[770], mode2);
  EXPECT_EQ(records[771], offset);
  EXPECT_EQ(records[1540], (Bytes{0x00, 0x00, 0x00, 0x83, 0x7D}));
  EXPECT_EQ(records[1541], (Bytes{0x00, 0x00, 0x00, 0x01, 0xFF}));
  // The index of the first data record in each pass, just after its mode and offset records. Both
  // passes must carry the same pixels at the same addresses.
  for (std::size_t pass : {2u, 772u}) {
    for (std::size_t k = 0; k < 768; ++k) {
      const auto& r = records[pass + k];
      // Four leading bytes, 16 of data and the checksum.
      ASSERT_EQ(r.size(), 21u);
      EXPECT_EQ(r[0], 16);
      EXPECT_EQ((r[1] << 8) | r[2], static_cast<int>(16 * k));  // high byte first
      EXPECT_EQ(r[3], 0x00);
      ASSERT_TRUE(std::equal(r.begin() + 4, r.begin() + 20, pixels.begin() + static_cast<std::ptrdiff_t>(16 * k)));
    }
  }
  for (const auto& r : records) ASSERT_TRUE(packet::ui_hex_line(r)) << base::to_hex(r);
}

TEST(LogoRecords, ShortAndEmptyLogos) {
  const auto empty = LogoImage().upload_records();
  // With no pixels both passes keep their mode and offset records but have no data records: 2 * 2
  // + 2 = 6.
  ASSERT_EQ(empty.size(), 6u);
  const std::vector<std::pair<std::uint8_t, Bytes>> framing{
      {0x81, {0x22}}, {0x04, {0, 0}}, {0x81, {0x82}}, {0x04, {0, 0}}, {0x83, {}}, {0x01, {}}};
  for (std::size_t i = 0; i < framing.size(); ++i) {
    EXPECT_EQ(empty[i], logo::record(framing[i].first, framing[i].second)) << i;
    // The type is the fourth byte, after the length and the address.
    EXPECT_EQ(empty[i][3], framing[i].first);
  }
  // 20 bytes: a full record and a last one of 4.
  const auto odd = LogoImage(Bytes(20, 0xAB)).upload_records();
  // Two data records per pass: 2 * (2 + 2) + 2 = 10.
  ASSERT_EQ(odd.size(), 10u);
  // The second data record of the first pass: 4 bytes at address 0x0010. Its bytes before the
  // checksum add up to 0x2C0, so the checksum is 0x40.
  EXPECT_EQ(odd[3], (Bytes{0x04, 0x00, 0x10, 0x00, 0xAB, 0xAB, 0xAB, 0xAB, 0x40}));
}

// ---- upload over the client ---------------------------------------------------------------------

struct Display {
  // Members are initialised in the order they are declared, and the clock is handed to both the
  // transport and the client, so it has to stay first, with the transport ahead of the client.
  base::VirtualClock clock;
  FakeTransport transport{clock};
  FakeDevice device;
  client::Zev3<FakeTransport> zev3{transport, model::Model::Zev3_213, client::Timing{}, clock};
  // Byte 1 of the reply to the n-th 08 15 (from 1); 1 for every other.
  std::function<std::optional<std::uint8_t>(std::size_t)> record_answer = [](std::size_t) { return 1; };
  // Byte 1 of the reply to 08 14. 1 lets the upload go on, 0 stands for a display that did not
  // enter its bootloader.
  std::uint8_t bootloader_answer = 1;
  // Counts the 08 15 requests that reached the responder, including those left unanswered.
  std::size_t records_seen = 0;

  Display() {
    // The responder keeps a pointer to this object, so a Display must stay where it was built and
    // not be copied or moved.
    transport.set_responder([this](const Request& r) -> std::vector<Report> {
      if (r.code() == 0x08 && r.sub() == 0x14) return {Report::of({0x08, bootloader_answer})};
      if (r.code() == 0x08 && r.sub() == 0x15) {
        // Incremented before the call, so record_answer sees 1 for the first record, the same
        // numbering as in the client's error text.
        const auto a = record_answer(++records_seen);
        // No report at all means silence, which the client experiences as a timeout rather than a
        // refusal.
        if (!a) return {};
        return {Report::of({0x08, *a})};
      }
      // Everything outside the two display commands gets the ordinary answer of the fake device.
      return device.answer(r);
    });
  }
  // Tells whether the client currently lets display commands through; the tests read it after an
  // upload to see what state was left behind.
  bool allowed() const { return zev3.gate().allowed(client::Gate::Allowance::DisplayModule); }
};

LogoImage sample_logo() {
  // The full 12288 bytes, because upload_logo refuses a picture of any other length before it
  // sends anything.
  Bytes pixels(12288);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i);
  return LogoImage(std::move(pixels));
}

TEST(LogoUpload, BootloaderPauseThenEveryRecordInOrder) {
  Display d;
  const auto logo = sample_logo();
  std::vector<client::Progress> progress;
  const auto start = d.clock.now();
  const auto r = d.zev3.upload_logo(logo, [&](const client::Progress& p) { progress.push_back(p); });
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_TRUE(d.transport.problems().empty());

  const auto& w = d.transport.written();
  const auto records = logo.upload_records();
  // The bootloader request comes first, then one write per record, with no repeats and nothing in
  // between.
  ASSERT_EQ(w.size(), 1 + records.size());
  EXPECT_EQ(w[0].request, packet::ui_enter_bootloader());
  // The first record has to wait at least five seconds after the bootloader request.
  EXPECT_GE(w[1].at - w[0].at, 5s);
  for (std::size_t i = 0; i < records.size(); ++i) ASSERT_EQ(w[1 + i].request, *packet::ui_hex_line(records[i])) << i;
  // Progress is reported once per record; the bootloader request is not counted.
  ASSERT_EQ(progress.size(), records.size());
  EXPECT_EQ(progress.back().stage, "logo upload");
  EXPECT_EQ(progress.back().done, 1542u);
  EXPECT_EQ(progress.back().total, 1542u);
  // The records paced at least 10 ms apart after the pause, all in virtual time.
  EXPECT_GE(d.clock.now() - start, 5s + 1541 * 10ms);

  // The allowance is down again: the display commands are refused outside an upload.
  EXPECT_FALSE(d.allowed());
  // The same request that opened the upload, now sent directly by a caller.
  const auto raw = d.zev3.request(packet::ui_enter_bootloader());
  ASSERT_FALSE(raw);
  EXPECT_TRUE(raw.error().is<error::Error::Refused>());
}

TEST(LogoUpload, FailuresStopTheUploadAndLowerTheAllowance) {
  {
    Display d;  // no display module answers the bootloader request
    d.bootloader_answer = 0;
    const auto r = d.zev3.upload_logo(sample_logo());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(),
              "unexpected reply: display module did not enter its bootloader (08 14); is the OLED module present?");
    // The bootloader request alone; no record follows a failed start.
    EXPECT_EQ(d.transport.writes(), 1u);
    EXPECT_FALSE(d.allowed());
  }
  {
    Display d;
    // Refuses the third record and accepts the others.
    d.record_answer = [](std::size_t n) { return n == 3 ? 0 : 1; };
    const auto r = d.zev3.upload_logo(sample_logo());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "unexpected reply: display module refused logo record 3 of 1542");
    // One bootloader request and three records: nothing is sent after the refusal.
    EXPECT_EQ(d.transport.writes(), 4u);
    EXPECT_FALSE(d.allowed());
  }
  {
    Display d;  // a record left unanswered is not sent again
    // The return type is spelled out because the two return statements have different types, which
    // deduction would reject.
    d.record_answer = [](std::size_t n) -> std::optional<std::uint8_t> {
      if (n == 2) return std::nullopt;
      return 1;
    };
    const auto r = d.zev3.upload_logo(sample_logo());
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is<error::Error::Timeout>()) << r.error().display();
    // The bootloader request and records 1 and 2. A retry of record 2 would make this 4.
    EXPECT_EQ(d.transport.writes(), 3u);
    EXPECT_FALSE(d.allowed());
  }
  {
    Display d;  // a partial picture is refused before anything is sent
    // One byte short of a full picture.
    const auto r = d.zev3.upload_logo(LogoImage(Bytes(12287, 0)));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "invalid argument: logo blob is not 12 288 bytes");
    EXPECT_EQ(d.transport.writes(), 0u);
  }
  {
    Display d;  // raised by the caller before: left raised
    // The upload puts the allowance back as it found it instead of always lowering it, so a
    // caller's own setting survives.
    d.zev3.set_allowance(client::Gate::Allowance::DisplayModule, true);
    ASSERT_TRUE(d.zev3.upload_logo(sample_logo()));
    EXPECT_TRUE(d.allowed());
  }
}

TEST(LogoUpload, OnTheEmulatedAmplifier) {
  // Runs the same upload once with a display module fitted and once without.
  for (std::uint8_t module : {1, 0}) {
    auto config = emulator::config::EmulatorConfig::realtime_for(model::Model::Zev3_224);
    config.display_module = module;
    // The emulator and the client share one clock, so the pauses of the client pass in the
    // emulator's time as well.
    auto clock = std::make_shared<base::VirtualClock>();
    emulator::SharedEmulator shared(emulator::Emulator::with_config(config, clock));
    client::Zev3<emulator::SharedEmulator> zev3(shared, model::Model::Zev3_224, client::Timing{}, *clock);
    ASSERT_TRUE(zev3.identify());
    // Identification has already produced traffic, so the checks below count from this point.
    const std::size_t before = shared.lock()->received.size();

    const auto logo = LogoImage::from_bmp(bmp(96, 64, 24, [](auto x, auto y) { return Rgba{u8(x), u8(y), 0, 255}; }));
    ASSERT_TRUE(logo) << error_text(logo);
    const auto r = zev3.upload_logo(*logo);
    const auto& received = shared.lock()->received;
    if (module == 1) {
      ASSERT_TRUE(r) << r.error().display();
      // One bootloader request and 1542 records.
      ASSERT_EQ(received.size() - before, 1543u);
      // The closing record of type 0x01 is the last thing the amplifier receives.
      EXPECT_EQ(received.back(), *packet::ui_hex_line(Bytes{0x00, 0x00, 0x00, 0x01, 0xFF}));
    } else {
      ASSERT_FALSE(r);
      EXPECT_TRUE(r.error().is<error::Error::Protocol>());
      // Without a module the upload ends after the bootloader request, as it does with the
      // scripted device.
      EXPECT_EQ(received.size() - before, 1u);
    }
  }
}

}  // namespace
