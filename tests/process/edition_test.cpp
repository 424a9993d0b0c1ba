/*
 * Checks the data built into the program through the global `EDITION`: names, firmware versions,
 * translated texts, pictures, fonts and demonstration rooms. Pictures are decoded, while fonts and
 * recordings are read at fixed byte offsets. The description test also changes the language shared
 * by the whole process.
 */
#include "process/edition.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/bytes.hpp"
#include "process/picture.hpp"

namespace {

TEST(Edition, IdentityAndFirmwareOrder) {
  EXPECT_EQ(EDITION.id, "quellor");
  EXPECT_EQ(EDITION.title, "Quellor System Setup");
  EXPECT_EQ(EDITION.app_id, "OrvaneAudioVelamoQuellor");
  std::string list;
  // Joined into one string, the versions are compared for content, number and order at once. The
  // order is not numeric: 5.82 comes before 5.83.
  for (auto [major, minor] : EDITION.firmware_allowed)
    list += fmt::format("{}{}.{}", list.empty() ? "" : ", ", major, minor);
  EXPECT_EQ(list, "5.82, 5.83, 5.81, 5.8, 5.7, 5.6, 5.5, 1.51, 1.5");
  EXPECT_TRUE(EDITION.update_url.ends_with("/updates/quellor-system-setup/latest.json"));
  EXPECT_TRUE(EDITION.docs_url.ends_with("/quellor-system-setup/overview"));
  EXPECT_TRUE(EDITION.flags.gen1_writes_validated);
  EXPECT_EQ(EDITION.brand_light[2], 0xD8B274u);
  EXPECT_EQ(EDITION.brand_dark[2], 0xE6BE8Au);
}

TEST(Edition, DescriptionFollowsTheLanguageByte) {
  // The language is shared with the other tests, so the last line sets it to 0. The checks are
  // EXPECT, not ASSERT, so that line is reached even when a text differs.
  i18n::CURRENT = 1;
  EXPECT_EQ(i18n::pick(EDITION.description), "Room calibration for Quellor Audio systems.");
  i18n::CURRENT = 4;
  EXPECT_EQ(i18n::pick(EDITION.description), "Calibration de la pièce pour les systèmes Quellor Audio.");
  i18n::CURRENT = 0;
}

TEST(Edition, PicturesHaveTheirForms) {
  struct Case {
    std::span<const std::uint8_t> png;
    std::uint32_t w, h;
  };
  for (auto [png, w, h] : {Case{EDITION.icon_png, 512, 512}, Case{EDITION.logo_light_png, 512, 512},
                           Case{EDITION.logo_dark_png, 512, 512}, Case{EDITION.mic_guide_png, 1600, 1200}}) {
    auto image = picture::decode_png(png);
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(image.height, h);
    // Four bytes per pixel: a 512 by 512 picture gives 1,048,576 bytes.
    EXPECT_EQ(image.pixels.size(), std::size_t{w} * h * 4);
  }
  const std::uint8_t not_png[] = {1, 2, 3};
  EXPECT_TRUE(picture::decode_png(not_png).empty());
  // A picture cut short gives an empty image too, even though its beginning is right.
  EXPECT_TRUE(picture::decode_png(EDITION.icon_png.first(100)).empty());
}

TEST(Edition, FontsAreTrueType) {
  for (auto ttf : {EDITION.font_ttf, symbol_font_ttf()}) {
    ASSERT_GT(ttf.size(), 4u);
    EXPECT_EQ(base::le::read<std::uint32_t>(ttf, 0), 0x00000100u);  // 00 01 00 00
  }
  EXPECT_EQ(EDITION.font_name, "Nunito Sans");
  EXPECT_EQ(EDITION.font_licence, "SIL Open Font License 1.1");
}

TEST(Edition, DemoRoomsAreFloatWavesOfHalfASecond) {
  for (std::size_t n = 0; n < EDITION.demo_rooms.size(); ++n) {
    const auto wav = EDITION.demo_rooms[n];
    // A header of 68 bytes and 24,000 samples of 4 bytes make 96,068; at 48,000 samples a second
    // that is half a second.
    ASSERT_EQ(wav.size(), 96068u);
    auto text = [&](std::size_t at) { return std::string(wav.begin() + at, wav.begin() + at + 4); };
    auto u16 = [&](std::size_t at) { return *base::le::read<std::uint16_t>(wav, at); };
    auto u32 = [&](std::size_t at) { return *base::le::read<std::uint32_t>(wav, at); };
    EXPECT_EQ(text(0), "RIFF");
    // The size in the header leaves out its own first 8 bytes: 96,068 - 8.
    EXPECT_EQ(u32(4), 96060u);
    EXPECT_EQ(text(8), "WAVE");
    EXPECT_EQ(text(12), "fmt ");
    EXPECT_EQ(u32(16), 40u);
    // The extensible format: the real kind of sample stands in the sub-format at byte 44.
    EXPECT_EQ(u16(20), 0xFFFEu);
    EXPECT_EQ(u16(22), 1u);
    EXPECT_EQ(u32(24), 48000u);
    EXPECT_EQ(u16(32), 4u);
    EXPECT_EQ(u16(34), 32u);
    EXPECT_EQ(u16(44), 3u);  // IEEE float sub-format
    EXPECT_EQ(text(60), "data");
    EXPECT_EQ(u32(64), 96000u);
    // A room response. A head's direct sound is its loudest sample, within the first 20 ms; a
    // subwoofer's rises slowly and its room modes ring longer.
    std::size_t peak = 0;
    float peak_value = 0;
    for (std::size_t i = 0; i < 24000; ++i) {
      float v = std::bit_cast<float>(u32(68 + 4 * i));
      // A NaN compares false with everything, so the search for the peak would pass over it.
      ASSERT_TRUE(std::isfinite(v));
      if (std::abs(v) > peak_value) {
        peak_value = std::abs(v);
        peak = i;
      }
    }
    if (n % 2 == 1) {
      // 20 ms at 48,000 samples a second are 960 samples.
      EXPECT_LT(peak, 960u);
    }
    EXPECT_LE(peak_value, 1.0f);
  }
}

}  // namespace
