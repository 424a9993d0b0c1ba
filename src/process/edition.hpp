// The edition record: everything that belongs to this edition of the application (one maker's
// range), compiled in and read-only. Another edition is another build with another record.
// Any thread may read it; its byte blocks are embedded in the program at build time.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "text/i18n.hpp"

struct FirmwareAllowed {
  std::uint16_t major;
  std::uint16_t minor;
};

// Edition switches other modules consult.
struct EditionFlags {
  // First-generation amplifier firmware versions are validated for writes.
  bool gen1_writes_validated;
};

struct Edition {
  std::string_view id;
  std::string_view title;
  std::string_view app_id;
  // In the order refusal texts name them.
  std::array<FirmwareAllowed, 9> firmware_allowed;
  std::span<const std::uint8_t> icon_png;
  std::string_view update_url;
  std::span<const std::uint8_t> logo_light_png;
  std::span<const std::uint8_t> logo_dark_png;
  std::string_view credit;
  std::string_view font_name;
  std::span<const std::uint8_t> font_ttf;
  std::string_view font_licence;
  i18n::Texts description;
  // Two pairs: the first with the second, the third with the fourth.
  std::array<std::span<const std::uint8_t>, 4> demo_rooms;
  std::span<const std::uint8_t> mic_guide_png;
  std::string_view docs_url;
  // 0xRRGGBB: surface neutral, text neutral, accent.
  std::array<std::uint32_t, 3> brand_light;
  std::array<std::uint32_t, 3> brand_dark;
  EditionFlags flags;
};

// Initialised before main; nothing reads it during static initialisation.
extern const Edition EDITION;

// The fallback font for the symbols the brand font lacks (arrows, ☰, ≈…), embedded beside it.
std::span<const std::uint8_t> symbol_font_ttf();
