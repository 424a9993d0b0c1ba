/*
 * Holds the two base colour schemes and derives the branded ones from them. `own` builds the pair
 * on first use by passing each base and its brand triple to `Tokens::branded`, which places every
 * grey by its brightness on a ramp between two brand colours, then picks accent texts by contrast.
 * That step walks the colours by number, so it depends on the layout of `COLOUR_ORDER`. The
 * remaining functions are plain arithmetic and lookups without state.
 */
#include "window/theme/tokens.hpp"

#include <algorithm>
#include <cmath>

#include "app/settings.hpp"
#include "process/edition.hpp"

namespace app::theme {
namespace {

// Rounds half up, so 127.5 gives 128. There is no lower limit, so the value must not be negative;
// `lerp` therefore needs `t` within 0 to 1 and `scaled` a factor of at least 0.
std::uint8_t channel(float v) { return static_cast<std::uint8_t>(std::min(255.0f, std::floor(v + 0.5f))); }

// Undoes the sRGB curve, giving light intensity from 0 to 1. The straight part near black covers
// values up to 10 (10 / 255 = 0.039); 11 already takes the power.
float linear(std::uint8_t value) {
  const float c = static_cast<float>(value) / 255.0f;
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float luminance(Color c) {
  return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b);
}

// Brightness as a plain channel total, 0 to 765, used to place a grey on the ramp.
float sum(Color c) { return static_cast<float>(c.r) + static_cast<float>(c.g) + static_cast<float>(c.b); }

// Half away from zero, then into 0..255.
std::uint8_t ramp_channel(std::uint8_t s, std::uint8_t t, float at) {
  // `at` may lie outside 0 to 1, for greys beyond either end of the ramp, so the result can leave
  // the byte range before the clamp.
  const float v = std::round(static_cast<float>(s) + (static_cast<float>(t) - static_cast<float>(s)) * at);
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

constexpr Shadow shadow(std::uint8_t alpha, std::int8_t x, std::int8_t y, std::uint8_t blur) {
  return {Color{0, 0, 0, alpha}, x, y, blur, 0};
}

}  // namespace

Color lerp(Color a, Color b, float t) {
  auto mix = [t](std::uint8_t x, std::uint8_t y) {
    return channel(static_cast<float>(x) * (1.0f - t) + static_cast<float>(y) * t);
  };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

Color scaled(Color c, float f) {
  auto by = [f](std::uint8_t x) { return channel(static_cast<float>(x) * f); };
  return {by(c.r), by(c.g), by(c.b), by(c.a)};
}

float contrast(Color a, Color b) {
  const float la = luminance(a), lb = luminance(b);
  // The 0.05 keeps the divisor above zero for black: white on black is 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// `Tokens::branded` skips numbers 14 to 20, `accent` to `information`, by position. Inserting or
// moving an entry before or among them means changing that range too.
const std::array<Color Tokens::*, Tokens::COLOURS> Tokens::COLOUR_ORDER = {
    &Tokens::bar_fill,          &Tokens::panel_fill,         &Tokens::side_panel_fill,
    &Tokens::surface,           &Tokens::surface_alt,        &Tokens::window_fill,
    &Tokens::track_fill,        &Tokens::extreme_fill,       &Tokens::field_fill,
    &Tokens::border,            &Tokens::border_strong,      &Tokens::text_secondary,
    &Tokens::text,              &Tokens::text_muted,         &Tokens::accent,
    &Tokens::accent_text,       &Tokens::on_accent,          &Tokens::success,
    &Tokens::warning,           &Tokens::danger,             &Tokens::information,
    &Tokens::knob,              &Tokens::text_alt,           &Tokens::static_weak_fill,
    &Tokens::static_fill,       &Tokens::static_stroke,      &Tokens::static_text,
    &Tokens::inactive_weak_fill, &Tokens::inactive_fill,     &Tokens::inactive_stroke,
    &Tokens::inactive_text,     &Tokens::hovered_weak_fill,  &Tokens::hovered_fill,
    &Tokens::hovered_stroke,    &Tokens::hovered_text,       &Tokens::active_weak_fill,
    &Tokens::active_fill,       &Tokens::active_stroke,      &Tokens::active_text,
    &Tokens::open_weak_fill,    &Tokens::open_fill,          &Tokens::open_stroke,
    &Tokens::open_text,
};

// Values are matched to members by position, in the order `Tokens` declares them, so a colour
// added or moved there must be added or moved in both base tables.
const Tokens LIGHT_BASE{
    rgb(0xFAFAFB), rgb(0xF2F3F5), rgb(0xE8EAED), rgb(0xFFFFFF), rgb(0xEEEFF2), rgb(0xFFFFFF),
    rgb(0xE6E8EC), rgb(0xF9FAFC), rgb(0xF7F8FA), rgb(0xD9DCE1), rgb(0xB4B9C1), rgb(0x3A3D44),
    rgb(0x16181C), rgb(0x6F737C), rgb(0xC42630), rgb(0xB21E28), rgb(0xFFFFFF), rgb(0x148040),
    rgb(0xB86E00), rgb(0xC8323A), rgb(0x1464BE), rgb(0xFFFFFF), rgb(0x50545C), rgb(0xFFFFFF),
    rgb(0xFFFFFF), rgb(0xD9DCE1), rgb(0x3A3D44), rgb(0xEEEFF2), rgb(0xC9CDD4), rgb(0xD3D6DC),
    rgb(0x24272C), rgb(0xE4E6EA), rgb(0xB6BBC3), rgb(0xA9AEB7), rgb(0x0F1114), rgb(0xD6D9DE),
    rgb(0xD6D9DE), rgb(0x8E949E), rgb(0x000000), rgb(0xECEDF0), rgb(0xECEDF0), rgb(0xC3C7CE),
    rgb(0x1A1C20),
    shadow(22, 0, 1, 3), shadow(40, 0, 6, 20), shadow(34, 0, 3, 10), shadow(18, 2, 0, 8),
    shadow(60, 0, 1, 2),
    false,
};

const Tokens DARK_BASE{
    rgb(0x121316), rgb(0x1A1B1F), rgb(0x141518), rgb(0x212328), rgb(0x18191D), rgb(0x26282E),
    rgb(0x16171A), rgb(0x0D0E10), rgb(0x111215), rgb(0x33363D), rgb(0x4A4E57), rgb(0xB4B7BE),
    rgb(0xE8E9EC), rgb(0x80848D), rgb(0xB2242E), rgb(0xE85058), rgb(0xFFFFFF), rgb(0x60C878),
    rgb(0xE8A33A), rgb(0xE5484D), rgb(0x6EAFF0), rgb(0xC4C7CD), rgb(0x8C9098), rgb(0x212328),
    rgb(0x26282E), rgb(0x33363D), rgb(0xB4B7BE), rgb(0x2E3137), rgb(0x3E424A), rgb(0x3A3D45),
    rgb(0xD6D8DE), rgb(0x393C44), rgb(0x4A4E57), rgb(0x5A5F69), rgb(0xF0F1F3), rgb(0x444851),
    rgb(0x444851), rgb(0x6A707B), rgb(0xFFFFFF), rgb(0x2A2D33), rgb(0x2A2D33), rgb(0x4A4E57),
    rgb(0xE8E9EC),
    shadow(80, 0, 1, 4), shadow(120, 0, 8, 24), shadow(110, 0, 4, 12), shadow(70, 2, 0, 10),
    shadow(0, 0, 0, 0),
    true,
};

Tokens Tokens::branded(const Tokens& base, BrandTriple triple) {
  const Color s = rgb(triple.surface), t = rgb(triple.text), a = rgb(triple.accent);
  Tokens out = base;

  // The ramp starts at the panel in the dark scheme and at the card surface in the light one; that
  // colour becomes the brand's surface exactly, and `text` the brand's text. In the dark base the
  // ends total 84 and 701, so `bar_fill`, at 59, gets (59 - 84) / 617 = -0.04, slightly past the
  // surface end.
  const float sum_s = sum(base.dark ? base.panel_fill : base.surface);
  const float span = sum(base.text) - sum_s;
  for (std::size_t i = 0; i < COLOURS; ++i) {
    if (i >= 14 && i <= 20) continue;  // accents and status tones are not greys
    const Color from = base.colour(i);
    // A base whose text and surface are equally bright has no ramp; its greys then all take the
    // brand surface.
    const float at = span != 0.0f ? (sum(from) - sum_s) / span : 0.0f;
    out.*COLOUR_ORDER[i] = {ramp_channel(s.r, t.r, at), ramp_channel(s.g, t.g, at),
                            ramp_channel(s.b, t.b, at), 255};
  }
  out.accent = a;

  // The first step from the accent towards black (light) or white (dark) readable on a card.
  const Color target = base.dark ? WHITE : BLACK;
  // Kept if no step reaches 4.5, the target itself included. Step 0 is the accent unchanged, so a
  // readable accent stays as it is. The test uses `out.surface`, which the loop above must have
  // re-tinted already.
  out.accent_text = target;
  for (int i = 0; i <= 100; ++i) {
    const Color candidate = lerp(a, target, static_cast<float>(i) / 100.0f);
    if (contrast(candidate, out.surface) >= 4.5f) {
      out.accent_text = candidate;
      break;
    }
  }
  // Takes whichever brand neutral stands out more on the accent; a tie goes to the text colour.
  out.on_accent = contrast(t, a) >= contrast(s, a) ? t : s;
  return out;
}

BrandTriple light_brand() {
  return {EDITION.brand_light[0], EDITION.brand_light[1], EDITION.brand_light[2]};
}
BrandTriple dark_brand() {
  return {EDITION.brand_dark[0], EDITION.brand_dark[1], EDITION.brand_dark[2]};
}

const std::array<Tokens, 2>& own() {
  static const std::array<Tokens, 2> pair{Tokens::branded(LIGHT_BASE, light_brand()),
                                          Tokens::branded(DARK_BASE, dark_brand())};
  return pair;
}

Color colour_of(const Tokens& tokens, Tone tone) {
  switch (tone) {
    case Tone::Success: return tokens.success;
    case Tone::Warning: return tokens.warning;
    case Tone::Danger: return tokens.danger;
    case Tone::Information: return tokens.information;
    case Tone::Neutral: break;
  }
  return tokens.text_muted;
}

bool uses_dark(Theme choice, std::optional<bool> desktop_prefers_dark) {
  switch (choice) {
    case Theme::Light: return false;
    case Theme::Dark: return true;
    case Theme::System: break;
  }
  return desktop_prefers_dark.value_or(false);
}

}  // namespace app::theme
