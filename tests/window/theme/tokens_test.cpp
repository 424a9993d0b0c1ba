/*
 * Pins the theme's colour arithmetic, the two token sets derived with it and the choice between
 * them. The derived colours lean on the arithmetic: an accent is moved in small steps until its
 * contrast makes it readable, so a change in rounding shows up in the table of expected values
 * too. own() holds the light set at index 0 and the dark one at index 1; the tests that call
 * branded() directly feed it other triples to reach its limits.
 */
#include "window/theme/tokens.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/settings.hpp"

namespace {

using namespace app::theme;

// Alpha is printed in decimal after the slash, so an opaque accent reads "#D8B274/255" in a
// failure message.
std::string hex(Color c) { return fmt::format("#{:02X}{:02X}{:02X}/{}", c.r, c.g, c.b, c.a); }

TEST(Contrast, IsTheWcagRatioAndSymmetric) {
  // The ratio is (lighter + 0.05) / (darker + 0.05) on relative luminance, so white on black gives
  // 1.05 / 0.05 = 21, the largest value possible.
  EXPECT_FLOAT_EQ(contrast(BLACK, WHITE), 21.0f);
  EXPECT_FLOAT_EQ(contrast(WHITE, BLACK), 21.0f);
  for (Color c : {rgb(0xD8B274), rgb(0x1A1A1A), rgb(0x808080)}) {
    EXPECT_FLOAT_EQ(contrast(c, c), 1.0f);
    EXPECT_FLOAT_EQ(contrast(c, rgb(0x232323)), contrast(rgb(0x232323), c));
  }
  // Alpha plays no part.
  EXPECT_FLOAT_EQ(contrast(Color{0, 0, 0, 0}, WHITE), 21.0f);
}

TEST(ColourArithmetic, LerpAndWashRoundHalfUpAndSaturate) {
  // Half of 255 is 127.5, which must become 128; truncation would give 127.
  EXPECT_EQ(lerp(BLACK, WHITE, 0.5f), (Color{128, 128, 128, 255}));
  EXPECT_EQ(lerp(rgb(0xC42630), WHITE, 0.0f), rgb(0xC42630));
  EXPECT_EQ(lerp(rgb(0xC42630), WHITE, 1.0f), WHITE);
  // Premultiplied: the alpha is washed with the colour.
  EXPECT_EQ(scaled(rgb(0xC8323A), 0.14f), (Color{28, 7, 8, 36}));
  // Doubling would give 510 in each channel, so the result must stop at 255 instead of wrapping.
  EXPECT_EQ(scaled(WHITE, 2.0f), WHITE);
}

TEST(Branded, EditionTriplesGiveTheDocumentedRamp) {
  const auto& pair = own();
  const Tokens& light = pair[0];
  const Tokens& dark = pair[1];
  struct Case {
    const char* name;
    Color Tokens::*field;
    std::uint32_t light, dark;
  };
  // The light accent_text shows the size of a step: 36 steps leave 64% of the accent, so 0xD8 =
  // 216 becomes 138.24, rounded to 138 = 0x8A.
  const Case cases[] = {
      {"bar_fill", &Tokens::bar_fill, 0xFAFAFA, 0x111111},
      {"panel_fill", &Tokens::panel_fill, 0xF3F3F3, 0x1A1A1A},
      {"surface", &Tokens::surface, 0xFFFFFF, 0x232323},
      {"border", &Tokens::border, 0xDDDDDD, 0x383838},
      {"text", &Tokens::text, 0x1A1A1A, 0xFFFFFF},
      {"text_muted", &Tokens::text_muted, 0x757575, 0x909090},
      {"knob", &Tokens::knob, 0xFFFFFF, 0xDADADA},
      {"inactive_fill", &Tokens::inactive_fill, 0xCECECE, 0x464646},
      {"accent", &Tokens::accent, 0xD8B274, 0xE6BE8A},
      // Light: the 36th step towards black is the first readable one on white; dark: the accent
      // already is.
      {"accent_text", &Tokens::accent_text, 0x8A724A, 0xE6BE8A},
      // Light: the text neutral beats white on the accent; dark: the surface neutral does.
      {"on_accent", &Tokens::on_accent, 0x1A1A1A, 0x1A1A1A},
  };
  for (const auto& c : cases) {
    // rgb() yields alpha 255, so this comparison also fails on a colour that is right but not
    // opaque.
    EXPECT_EQ(hex(light.*c.field), hex(rgb(c.light))) << c.name;
    EXPECT_EQ(hex(dark.*c.field), hex(rgb(c.dark))) << c.name;
  }
  EXPECT_FALSE(light.dark);
  EXPECT_TRUE(dark.dark);
  // Compares addresses: own() must hand out the same pair on each call, not a fresh copy.
  EXPECT_EQ(&own(), &pair);
}

TEST(Branded, KeepsTonesAndShadowsAndMakesEveryColourOpaque) {
  for (const auto* base : {&LIGHT_BASE, &DARK_BASE}) {
    const Tokens t = Tokens::branded(*base, {0xFFFFFF, 0x1A1A1A, 0xD8B274});
    EXPECT_EQ(t.success, base->success);
    EXPECT_EQ(t.warning, base->warning);
    EXPECT_EQ(t.danger, base->danger);
    EXPECT_EQ(t.information, base->information);
    EXPECT_EQ(t.card_shadow, base->card_shadow);
    EXPECT_EQ(t.window_shadow, base->window_shadow);
    EXPECT_EQ(t.popup_shadow, base->popup_shadow);
    EXPECT_EQ(t.shadow_alt, base->shadow_alt);
    EXPECT_EQ(t.knob_shadow, base->knob_shadow);
    for (std::size_t i = 0; i < Tokens::COLOURS; ++i) EXPECT_EQ(t.colour(i).a, 255) << i;
  }
  // The dark scheme's knob casts no shadow.
  EXPECT_EQ(own()[1].knob_shadow.colour.a, 0);
  EXPECT_GT(own()[0].knob_shadow.colour.a, 0);
}

TEST(Branded, IgnoresTheTopByteOfTheTriple) {
  for (const auto* base : {&LIGHT_BASE, &DARK_BASE}) {
    // The three top bytes differ, so neither a full, a partial nor a nearly empty one may leak
    // into a token.
    EXPECT_EQ(Tokens::branded(*base, {0xFFFFFFFF, 0x7F1A1A1A, 0x01D8B274}),
              Tokens::branded(*base, {0xFFFFFF, 0x1A1A1A, 0xD8B274}));
  }
}

TEST(Branded, AnAccentThatCanNeverBeReadTakesPureBlackOrWhite) {
  // A mid-grey card: even black does not reach 4.5:1 on it, nor does white on a light grey.
  EXPECT_EQ(Tokens::branded(LIGHT_BASE, {0x595959, 0x000000, 0x595959}).accent_text, BLACK);
  // White on 0xB0B0B0 reaches only about 2.2:1, and black on 0x595959 about 3:1. The light scheme
  // ends at black and the dark one at white.
  EXPECT_EQ(Tokens::branded(DARK_BASE, {0xB0B0B0, 0xB0B0B0, 0xB0B0B0}).accent_text, WHITE);
}

TEST(Tone, MapsToItsTokenAndNeutralToMutedText) {
  const Tokens& t = own()[0];
  EXPECT_EQ(colour_of(t, Tone::Success), t.success);
  EXPECT_EQ(colour_of(t, Tone::Warning), t.warning);
  EXPECT_EQ(colour_of(t, Tone::Danger), t.danger);
  EXPECT_EQ(colour_of(t, Tone::Information), t.information);
  EXPECT_EQ(colour_of(t, Tone::Neutral), t.text_muted);
}

TEST(Scheme, TheChoiceImposesItselfAndSystemFollowsTheDesktopElseLight) {
  using app::Theme;
  // For Light and Dark the desktop's preference is set to the opposite of the choice, which shows
  // that it is ignored.
  EXPECT_FALSE(uses_dark(Theme::Light, true));
  EXPECT_TRUE(uses_dark(Theme::Dark, false));
  EXPECT_TRUE(uses_dark(Theme::System, true));
  EXPECT_FALSE(uses_dark(Theme::System, false));
  EXPECT_FALSE(uses_dark(Theme::System, std::nullopt));
}

}  // namespace
