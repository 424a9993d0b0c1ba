// The design tokens: the colours and shadows of the light and dark schemes, re-tinted once from
// the edition's brand colours, and the colour arithmetic the themed blocks share. Pure values:
// the theme layer over the GUI toolkit (window/theme/theme.hpp) writes them into the toolkit's styles
// and every view reads them through `app::theme::tokens_of`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace app {
enum class Theme : std::uint8_t;
}

namespace app::theme {

// An 8-bit RGBA colour with premultiplied alpha, as the tables write them; the toolkit wants
// straight alpha, which `to_straight` gives.
struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend constexpr bool operator==(Color, Color) = default;
};

// An opaque colour from 0x00RRGGBB; the top byte is ignored.
constexpr Color rgb(std::uint32_t rrggbb) {
  return {static_cast<std::uint8_t>(rrggbb >> 16), static_cast<std::uint8_t>(rrggbb >> 8),
          static_cast<std::uint8_t>(rrggbb), 255};
}
inline constexpr Color TRANSPARENT{0, 0, 0, 0};
inline constexpr Color WHITE{255, 255, 255, 255};
inline constexpr Color BLACK{0, 0, 0, 255};

// Interpolation in gamma space, channel by channel: ⌊a·(1 − t) + b·t + 0.5⌋, at most 255.
Color lerp(Color a, Color b, float t);
// Each premultiplied channel (alpha too) times `f`, rounded half up, at most 255: a translucent
// wash of the colour.
Color scaled(Color c, float f);
// The WCAG 2 contrast ratio of two colours (alpha ignored): 1 to 21, symmetric.
float contrast(Color a, Color b);

// A blurred copy of a shape's rounded rectangle, moved by the offset and grown by the spread.
struct Shadow {
  Color colour;
  std::int8_t offset_x = 0;
  std::int8_t offset_y = 0;
  std::uint8_t blur = 0;
  std::uint8_t spread = 0;
  friend constexpr bool operator==(const Shadow&, const Shadow&) = default;
};

// The brand colours of one scheme, each 0x00RRGGBB.
struct BrandTriple {
  std::uint32_t surface = 0;
  std::uint32_t text = 0;
  std::uint32_t accent = 0;
};

// One colour scheme: 43 colours, 5 shadows and whether it is the dark one. A plain value.
struct Tokens {
  Color bar_fill, panel_fill, side_panel_fill, surface, surface_alt, window_fill, track_fill,
      extreme_fill, field_fill, border, border_strong, text_secondary, text, text_muted, accent,
      accent_text, on_accent, success, warning, danger, information, knob, text_alt,
      static_weak_fill, static_fill, static_stroke, static_text, inactive_weak_fill, inactive_fill,
      inactive_stroke, inactive_text, hovered_weak_fill, hovered_fill, hovered_stroke,
      hovered_text, active_weak_fill, active_fill, active_stroke, active_text, open_weak_fill,
      open_fill, open_stroke, open_text;
  Shadow card_shadow, window_shadow, popup_shadow, shadow_alt, knob_shadow;
  bool dark = false;

  inline static constexpr std::size_t COLOURS = 43;
  // The colours in table order, for code that walks them by number.
  static const std::array<Color Tokens::*, COLOURS> COLOUR_ORDER;
  Color colour(std::size_t number) const { return this->*COLOUR_ORDER.at(number); }

  // The base set re-tinted with a brand triple: the greys moved onto the ramp between the
  // brand's surface and text neutrals, the accent taken, a readable accent text and a text on
  // the accent derived by contrast; status tones, shadows and `dark` kept.
  static Tokens branded(const Tokens& base, BrandTriple triple);

  friend bool operator==(const Tokens&, const Tokens&) = default;
};

extern const Tokens LIGHT_BASE;
extern const Tokens DARK_BASE;

// The edition's brand colours.
BrandTriple light_brand();
BrandTriple dark_brand();

// The process-wide branded pair: [0] light, [1] dark. Built once, on the first call, by a
// thread-safe initialisation; never changes afterwards.
const std::array<Tokens, 2>& own();

// The five tones of status texts, badges, buttons and callouts.
enum class Tone : std::uint8_t { Success, Warning, Danger, Information, Neutral };
// Success, warning, danger and information take their token; neutral is `text_muted`.
Color colour_of(const Tokens& tokens, Tone tone);

// Whether the window shows the dark scheme for the user's choice: Light and Dark impose it;
// System follows the desktop's preference when it is known, else light.
bool uses_dark(Theme choice, std::optional<bool> desktop_prefers_dark);

}  // namespace app::theme
