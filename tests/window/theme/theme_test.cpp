// The theme, its blocks, step cards and widgets, driven headless through the view harness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "test_support/view_harness.hpp"
#include "text/i18n.hpp"
#include "text/text.hpp"
#include "window/theme/theme.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/theme_cards.hpp"
#include "window/theme/theme_paint.hpp"
#include "window/theme/widgets.hpp"

namespace {

using namespace app::theme;
using view_test::Harness;

// Whether the rectangle is painted in the colour's RGB at any opacity (disabled blocks fade).
bool paints_rgb(const Harness& h, const ImRect& rect, Color colour) {
  // The alpha byte is cleared from the wanted colour so that only the three colour bytes are
  // compared; the loop does the same to each painted colour.
  const ImU32 want = u32(Color{colour.r, colour.g, colour.b, 255}) & ~IM_COL32_A_MASK;
  // A match must also have some opacity. The toolkit's anti-aliased edges end in vertices of the
  // same RGB with alpha 0, and those paint nothing.
  for (ImU32 c : h.colours_in(rect))
    if ((c & ~IM_COL32_A_MASK) == want && (c >> IM_COL32_A_SHIFT) > 0) return true;
  return false;
}

// The extent along one axis of the vertices painted in `colour` inside `rect`.
std::pair<float, float> extent(const Harness& h, const ImRect& rect, ImU32 colour, float ImVec2::*axis = &ImVec2::x) {
  // The bounds start inverted. When no vertex matches, the result is {1e9, -1e9}: the midpoint is
  // 0 and hi - lo is hugely negative, so the callers' checks on size or position fail instead of
  // passing on an empty set.
  float lo = 1e9f, hi = -1e9f;
  // The colour must match exactly, alpha included. Vertices of an anti-aliased fringe, which carry
  // alpha 0, are therefore not counted, and the extent is that of the solid part of a shape.
  for (const ImDrawVert& v : h.vertices_in(rect))
    if (v.col == colour) {
      lo = std::min(lo, v.pos.*axis);
      hi = std::max(hi, v.pos.*axis);
    }
  return {lo, hi};
}

// ---- schemes ----------------------------------------------------------------------------------

TEST(Scheme, BothTokenSetsAreWrittenIntoTheStyleAndSwitchingLeavesSpacingAlone) {
  Harness h(nullptr);
  // The style functions work on the toolkit's current context. The test makes the harness's
  // context current for its checks and puts the earlier one back at the end, so a failing EXPECT,
  // which does not leave the function, still reaches the restore.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(h.context());
  ImGuiStyle& s = ImGui::GetStyle();
  // Two spacings unlike each other are set before the first switch and read again after every one.
  // A scheme that rebuilt the whole style instead of writing its colours and roundings would lose
  // them.
  s.ItemSpacing = ImVec2(11, 7);
  // Light is visited twice, so the way back from dark is tested too: a colour that only the dark
  // scheme wrote would still be there on the third round.
  for (bool dark : {false, true, false}) {
    use_dark(dark);
    const Tokens& t = own()[dark ? 1 : 0];
    EXPECT_EQ(&tokens_of(), &t);
    EXPECT_EQ(is_dark(), dark);
    EXPECT_EQ(ImGui::GetColorU32(ImGuiCol_Text), u32(t.static_text));
    EXPECT_EQ(ImGui::GetColorU32(ImGuiCol_TextDisabled), u32(t.text_muted));
    EXPECT_EQ(ImGui::GetColorU32(ImGuiCol_WindowBg), u32(t.window_fill));
    EXPECT_EQ(ImGui::GetColorU32(ImGuiCol_Border), u32(t.border));
    EXPECT_EQ(ImGui::GetColorU32(ImGuiCol_FrameBg), u32(t.field_fill));
    EXPECT_EQ(ImGui::GetColorU32(ImGuiCol_Button), u32(t.inactive_weak_fill));
    // A selected entry: the accent, toned down until the text reads on it.
    const ImVec4 header = s.Colors[ImGuiCol_Header];
    // Style colours are floats from 0 to 1, while contrast() works on byte colours. Rounding to
    // the nearest byte undoes the division by 255: 128 is stored as about 0.50196 and comes back
    // as 128, where plain truncation could give 127.
    const auto byte = [](float f) { return static_cast<std::uint8_t>(std::lround(f * 255.0f)); };
    const Color selection{byte(header.x), byte(header.y), byte(header.z), byte(header.w)};
    EXPECT_GE(contrast(t.static_text, selection), 4.5f);
    // The selection must stand nearer to the accent than the window's background does, so toning
    // it down for the text's sake may not go so far that it looks like the bare window.
    EXPECT_LT(contrast(selection, t.accent), contrast(t.window_fill, t.accent));
    EXPECT_FLOAT_EQ(s.WindowRounding, 8.0f);
    EXPECT_FLOAT_EQ(s.PopupRounding, 6.0f);
    EXPECT_FLOAT_EQ(s.FrameRounding, 4.0f);
    EXPECT_FLOAT_EQ(s.WindowBorderSize, 1.0f);
    EXPECT_EQ(s.ItemSpacing.x, 11);
    EXPECT_EQ(s.ItemSpacing.y, 7);
  }
  ImGui::SetCurrentContext(previous);
}

TEST(Scheme, TheBrandFontComesFirst) {
  Harness h(nullptr);
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(h.context());
  EXPECT_STREQ(ImGui::GetIO().Fonts->Fonts[0]->ConfigData[0].Name, "brand");
  ImGui::SetCurrentContext(previous);
}

// ---- painting -------------------------------------------------------------------------------

// An empty draw list of the current context, as a window's is when a frame starts.
class Canvas {
 public:
  // Needs a current context, since the shared data and the font texture come from it; the tests
  // build their canvases inside the harness's callback for that reason.
  explicit Canvas(ImDrawListFlags flags) : dl_(ImGui::GetDrawListSharedData()) {
    // The reset comes first because it clears the clip and texture stacks and sets the flags back
    // to the shared defaults. Flags or stack entries set before it would be lost, and drawing
    // needs a clip rectangle and a texture in place.
    dl_._ResetForNewFrame();
    dl_.Flags = flags;
    dl_.PushClipRectFullScreen();
    dl_.PushTextureID(ImGui::GetIO().Fonts->TexID);
  }
  ImDrawList* operator->() { return &dl_; }
  ImDrawList* get() { return &dl_; }

 private:
  ImDrawList dl_;
};

// The same triangles in the same order: corners alike through the indices (the vertices may be
// stored in another order), colours and texture coordinates equal, positions within a thousandth
// of a pixel (the kept ones are moved by an addition of their own).
void expect_same_triangles(ImDrawList* want, ImDrawList* got, const std::string& what) {
  // The sizes are asserted before the loop because the loop reads both index buffers up to the
  // size of the first. A failed ASSERT leaves this function only; the caller goes on with its next
  // case.
  ASSERT_EQ(want->VtxBuffer.Size, got->VtxBuffer.Size) << what;
  ASSERT_EQ(want->IdxBuffer.Size, got->IdxBuffer.Size) << what;
  // Two empty lists would compare equal without proving anything, so each case has to draw at
  // least one triangle.
  ASSERT_GT(want->IdxBuffer.Size, 0) << what;
  for (int i = 0; i < want->IdxBuffer.Size; ++i) {
    const ImDrawVert &a = want->VtxBuffer[want->IdxBuffer[i]], &b = got->VtxBuffer[got->IdxBuffer[i]];
    ASSERT_NEAR(a.pos.x, b.pos.x, 1e-3f) << what << " corner " << i;
    ASSERT_NEAR(a.pos.y, b.pos.y, 1e-3f) << what << " corner " << i;
    ASSERT_EQ(a.col, b.col) << what << " corner " << i;
    ASSERT_EQ(a.uv.x, b.uv.x) << what << " corner " << i;
    ASSERT_EQ(a.uv.y, b.uv.y) << what << " corner " << i;
  }
}

TEST(Painting, KeptShapesAreTheToolkitsOwnTrianglesAtEverySizeAndPlace) {
  using Paint = std::function<void(ImDrawList*, ShapeCache&)>;
  // One case draws the same shape in two ways, once with the toolkit's calls and once through the
  // cache. The toolkit's version also takes a cache, which it ignores, so that both fit one
  // function type.
  struct Case {
    std::string what;
    Paint toolkit, kept;
  };
  const ImU32 col = IM_COL32(10, 120, 230, 200);
  std::vector<Case> cases;
  // The rectangles vary what a kept vertex list must adapt to: a wide one on whole pixels, a tall
  // one at fractions of a pixel, and a small square of 18 by 18. The radii below repeat over all
  // of them, so a list kept for one rectangle is asked for again at another size and place.
  const ImRect rects[] = {{12.0f, 30.0f, 1070.0f, 96.0f}, {300.25f, 40.5f, 420.75f, 360.125f}, {5.0f, 5.0f, 23.0f, 23.0f},
                          // Smaller than its corners: the toolkit shrinks them.
                          {50.0f, 50.0f, 58.0f, 54.0f}};
  for (const ImRect& r : rects) {
    const std::string at = " at " + std::to_string(r.Min.x) + "," + std::to_string(r.Min.y) + " " +
                           std::to_string(r.GetWidth()) + "x" + std::to_string(r.GetHeight());
    for (float rounding : {0.0f, 5.44f, 8.16f}) {
      cases.push_back({"fill " + std::to_string(rounding) + at,
                       [=](ImDrawList* dl, ShapeCache&) { dl->AddRectFilled(r.Min, r.Max, col, rounding); },
                       [=](ImDrawList* dl, ShapeCache& c) { c.fill(dl, r, col, rounding); }});
      for (float width : {1.0f, 1.36f, 3.4f})
        cases.push_back({"stroke " + std::to_string(rounding) + "/" + std::to_string(width) + at,
                         [=](ImDrawList* dl, ShapeCache&) { dl->AddRect(r.Min, r.Max, col, rounding, 0, width); },
                         [=](ImDrawList* dl, ShapeCache& c) { c.stroke(dl, r, col, rounding, width); }});
    }
    // The card's shadow in either scheme: layers from half the blur inside to half outside.
    for (auto [blur, layers] : {std::pair{4.08f, 2}, std::pair{16.32f, 6}})
      cases.push_back({"shadow " + std::to_string(blur) + at,
                       [=](ImDrawList* dl, ShapeCache&) {
                         for (int i = 0; i < layers; ++i) {
                           // Each layer sits at the middle of its share of the blur. With a blur
                           // of 4.08 and 2 layers, the layers grow by 4.08 * (0.25 - 0.5) = -1.02
                           // and 4.08 * (0.75 - 0.5) = +1.02. With 16.32 and 6 layers they run
                           // from -6.8 to +6.8, and the radii from 1.36 to 14.96. The innermost
                           // layers turn the 8 by 4 rectangle inside out, and the cache has to
                           // match the toolkit there too.
                           const float grow = blur * ((static_cast<float>(i) + 0.5f) / static_cast<float>(layers) - 0.5f);
                           dl->AddRectFilled(r.Min - ImVec2(grow, grow), r.Max + ImVec2(grow, grow), col,
                                             std::max(0.0f, 8.16f + grow));
                         }
                       },
                       [=](ImDrawList* dl, ShapeCache& c) { c.shadow(dl, r, col, 8.16f, blur, layers); }});
    // The last argument of circle() is the width of the ring, and 0 asks for a filled disc. The
    // toolkit's calls leave the number of segments to the toolkit, which derives it from the
    // radius and the curve error changed further down.
    cases.push_back({"disc" + at, [=](ImDrawList* dl, ShapeCache&) { dl->AddCircleFilled(r.GetCenter(), 13.6f, col); },
                     [=](ImDrawList* dl, ShapeCache& c) { c.circle(dl, r.GetCenter(), 13.6f, col, 0.0f); }});
    cases.push_back({"ring" + at, [=](ImDrawList* dl, ShapeCache&) { dl->AddCircle(r.GetCenter(), 12.58f, col, 0, 2.04f); },
                     [=](ImDrawList* dl, ShapeCache& c) { c.circle(dl, r.GetCenter(), 12.58f, col, 2.04f); }});
  }
  // A transparent colour paints nothing either way.
  cases.push_back({"transparent", [](ImDrawList* dl, ShapeCache&) { dl->AddRectFilled({0, 0}, {1, 1}, col); },
                   [](ImDrawList* dl, ShapeCache& c) {
                     // The cache must add nothing for either colour without opacity: white with
                     // alpha 0, and plain 0. The one-pixel square after them, drawn by the
                     // toolkit's version as well, gives the comparison something to count.
                     c.fill(dl, ImRect(0, 0, 100, 100), IM_COL32(255, 255, 255, 0), 6.0f);
                     c.shadow(dl, ImRect(0, 0, 100, 100), 0, 6.0f, 4.0f, 2);
                     dl->AddRectFilled({0, 0}, {1, 1}, col);
                   }});

  // One cache serves all cases, both sets of flags and both frames. Lists kept under one setting
  // are thus still there when the next one asks, and a list wrongly reused shows up as different
  // triangles.
  ShapeCache cache;
  // Used in the failure messages: 0 stands for the first frame, in which the style's own error is
  // left as it is.
  float curve_error = 0.0f;
  Harness h([&] {
    ImDrawListFlags flags = ImGui::GetWindowDrawList()->Flags;
    // Without anti-aliasing the toolkit draws other triangles, and the cache follows.
    for (ImDrawListFlags f : {flags, ImDrawListFlags(ImDrawListFlags_AllowVtxOffset)})
      for (const Case& c : cases) {
        // Twice: the first makes the vertex list, the second only replays it.
        for (int pass = 0; pass < 2; ++pass) {
          // Both canvases are new for each pass, so the second pass compares a replay alone and
          // not a replay appended to the first drawing.
          Canvas want(f), got(f);
          c.toolkit(want.get(), cache);
          c.kept(got.get(), cache);
          expect_same_triangles(want.get(), got.get(), c.what + " pass " + std::to_string(pass) + " error " +
                                                           std::to_string(curve_error) + " flags " + std::to_string(f));
        }
      }
  });
  h.frame();
  // Finer curves asked of the toolkit: the kept lists made for the coarser ones are dropped.
  ImGui::SetCurrentContext(h.context());
  // The toolkit takes this value over from the style when a frame begins, so it is changed between
  // two frames. Set inside the callback, it would not yet affect the triangles of that frame.
  ImGui::GetStyle().CircleTessellationMaxError = curve_error = 0.1f;
  ImGui::SetCurrentContext(nullptr);
  h.frame();
}

TEST(Painting, LetterSpacedTextIsEachLetterDrawnOnItsOwn) {
  const ImU32 col = IM_COL32(200, 60, 20, 180);
  struct Case {
    std::string_view text;
    ImVec2 pos;
    float spacing;
    ImVec4 clip;
  };
  const Case cases[] = {
      {"RAW MEASUREMENT", {20.3f, 40.7f}, 1.088f, {0, 0, 1100, 680}},
      {"MESURE ÉTALONNÉE — ÉTAPE 2", {101.5f, 12.25f}, 0.8f, {0, 0, 1100, 680}},
      // Letters wholly outside the clip rectangle are left out; one across its edge is drawn.
      {"SUBWOOFER", {40.0f, 100.0f}, 1.0f, {60, 0, 100, 680}},
      // A line above or below it draws nothing.
      {"HIDDEN", {40.0f, 10.0f}, 1.0f, {0, 50, 1100, 680}},
      {"HIDDEN", {40.0f, 700.0f}, 1.0f, {0, 0, 1100, 680}},
  };
  Harness h([&] {
    const ImDrawListFlags flags = ImGui::GetWindowDrawList()->Flags;
    // The text size is declared in the loop's initialiser and so lives through all cases; font and
    // pixel size are read inside the loop while it holds.
    for (app::theme::TextSize size(11.5f); const Case& c : cases) {
      ImFont* font = ImGui::GetFont();
      const float px = ImGui::GetFontSize();
      Canvas want(flags), got(flags);
      // Both canvases get the same clip rectangle, with x and y as its first corner and z and w as
      // its opposite one. The subwoofer case clips to x from 60 to 100 while its text starts at
      // 40, so letters are cut off on both sides.
      for (Canvas* canvas : {&want, &got}) (*canvas)->PushClipRect(ImVec2(c.clip.x, c.clip.y), ImVec2(c.clip.z, c.clip.w));
      ImVec2 pos = c.pos;
      for (const char *p = c.text.data(), *end = p + c.text.size(); p < end;) {
        unsigned int letter = 0;
        const char* start = p;
        // Moves on by the number of bytes the letter takes, so É, two bytes in UTF-8, is drawn as
        // one letter and gets one spacing.
        p += ImTextCharFromUtf8(&letter, p, end);
        want->AddText(font, px, pos, col, start, p);
        // The font gives its advances at its own base size, hence the scaling; the spacing is in
        // pixels already and is added unscaled. An advance of 8 in a font of base size 16, drawn
        // at 12 px with a spacing of 0.8, moves the pen by 8 * 0.75 + 0.8 = 6.8 px.
        pos.x += font->GetCharAdvance(static_cast<ImWchar>(letter)) * (px / font->FontSize) + c.spacing;
      }
      spaced_text(got.get(), font, px, c.pos, col, c.text, c.spacing);
      if (c.text == "HIDDEN") {
        EXPECT_EQ(got->VtxBuffer.Size, 0);
        EXPECT_EQ(want->VtxBuffer.Size, 0);
      } else {
        expect_same_triangles(want.get(), got.get(), std::string(c.text));
      }
      // The renderer draws as many indices as the draw command counts, whatever the buffer holds.
      // Code that writes vertices straight into the list must keep that count in step, also after
      // leaving out clipped letters.
      EXPECT_EQ(got->CmdBuffer.back().ElemCount, static_cast<unsigned>(got->IdxBuffer.Size));
    }
  });
  h.frame();
}

TEST(Painting, RadiiThatKeepChangingKeepTheCacheSmall) {
  ShapeCache cache;
  Harness h([&] {
    Canvas canvas(ImGui::GetWindowDrawList()->Flags);
    // A thousand different radii, from 1.00 up to 10.99, as a rounding that is being animated
    // would ask for. Each is a new shape to the cache, which would grow by a thousand lists if it
    // kept them all.
    for (int i = 0; i < 1000; ++i) cache.fill(canvas.get(), ImRect(0, 0, 200, 100), IM_COL32_WHITE, 1.0f + 0.01f * i);
    EXPECT_LE(cache.size(), 64u);
    // Dropping old lists must not cost the shape being drawn, so the canvas has to hold vertices
    // as well.
    EXPECT_GT(canvas->VtxBuffer.Size, 0);
  });
  h.frame();
}

TEST(Painting, ASizedFontIsWhatTextSizeMakesCurrent) {
  const float points[] = {9.0f, 11.5f, 12.0f, 12.5f, 13.0f, 20.0f, 24.0f};
  const std::string_view texts[] = {"", "Gain", "RAW MEASUREMENT", "Mesure étalonnée — 2", "W i l 1 7"};
  // Body size and window scale are varied together, because the size the toolkit finally uses
  // depends on both and sized_font() has to arrive at the same product.
  for (float body : {12.5f, 17.0f})
    for (float window_scale : {1.0f, 1.25f}) {
      Harness h([&] {
        ImGui::SetWindowFontScale(window_scale);
        for (float p : points) {
          // Taken before the TextSize below comes to life, so it is worked out from the
          // surrounding state, as a caller measuring ahead of drawing would do. The comparisons
          // are exact on purpose: a text measured one way and drawn the other must take the same
          // space.
          const SizedFont f = sized_font(p);
          TextSize current(p);
          EXPECT_EQ(f.font, ImGui::GetFont()) << p;
          EXPECT_EQ(f.size, ImGui::GetFontSize()) << p << " body " << body << " window " << window_scale;
          for (std::string_view t : texts) {
            // The end is passed explicitly since a string_view need not be followed by a zero
            // byte. For the empty text the toolkit reports width 0 but the height of one line, and
            // text_size() has to agree.
            const ImVec2 want = ImGui::CalcTextSize(t.data(), t.data() + t.size());
            const ImVec2 got = text_size(f, t);
            EXPECT_EQ(want.x, got.x) << t << " at " << p;
            EXPECT_EQ(want.y, got.y) << t << " at " << p;
          }
        }
        ImGui::SetWindowFontScale(1.0f);
      }, {.body_px = body});
      h.frame();
    }
}

// ---- texts and badges ---------------------------------------------------------------------

TEST(Blocks, StatusBadgeIsWarningForEveryToneButDanger) {
  struct Case {
    Tone tone;
    Color Tokens::*colour;
  };
  const Case cases[] = {{Tone::Success, &Tokens::warning},
                        {Tone::Information, &Tokens::warning},
                        {Tone::Neutral, &Tokens::warning},
                        {Tone::Warning, &Tokens::warning},
                        {Tone::Danger, &Tokens::danger}};
  for (bool dark : {false, true}) {
    for (const auto& c : cases) {
      Harness h([&] { status_badge(c.tone, "State"); }, {.dark = dark});
      h.frame();
      // The scheme's flag doubles as the index into the token sets, false for light and true for
      // dark; the pointer to member then picks the expected colour from that set.
      const Color colour = own()[dark].*c.colour;
      const ImRect pill = h.item("State", "badge").rect;
      // The recorded badge rectangle is widened by 8 px at the sides and 2 px above and below,
      // because the faint fill at 14 % reaches beyond it. The colour at full strength is looked
      // for inside the rectangle itself.
      EXPECT_TRUE(h.paints(ImRect(pill.Min - ImVec2(8, 2), pill.Max + ImVec2(8, 2)), scaled(colour, 0.14f)));
      EXPECT_TRUE(h.paints(pill, colour));
    }
  }
}

TEST(Blocks, FormLabelsLoseTheirTrailingSeparatorsOnly) {
  struct Case {
    const char* given;
    const char* shown;
  };
  // Blanks, no-break spaces, colons and dashes are taken off the end in any mixture until
  // something else is met. In "Ratio a:b" the last letter stops this at once, so the colon inside
  // is never reached.
  const Case cases[] = {
      {"Gain\u00a0:", "Gain"},           // French spacing before a colon
      {"Gain:", "Gain"},                 // English bare colon
      {"Gain \u2014 ", "Gain"},          // a trailing dash between spaces
      {"Délai\u202f:\u00a0", "Délai"},   // narrow no-break space
      {"Ratio a:b", "Ratio a:b"},        // a colon inside stays
      {"Left \u2014 right", "Left \u2014 right"},
      {" :\u00a0\u2014", ""},            // only separators: an empty label
  };
  for (const auto& c : cases) {
    Harness h([&] { form_label(c.given); });
    h.frame();
    EXPECT_NE(h.find(c.shown, "label"), nullptr) << c.given;
  }
}

TEST(Blocks, SectionTitlesAreShownInCapitals) {
  Harness h([] {
    section_title("Measurement setup");
    // The accented letters take more than one byte each, so a conversion that knows only the ASCII
    // letters would leave the é small and fail the second lookup.
    section_title("Réglages de l’égaliseur");
  });
  h.frame();
  EXPECT_NE(h.find("MEASUREMENT SETUP", "title"), nullptr);
  EXPECT_NE(h.find("RÉGLAGES DE L’ÉGALISEUR", "title"), nullptr);
}

TEST(Blocks, StepBadgesFillRingAndMute) {
  // The checks below show what the two flags do. Filled gives a disc in the accent with its number
  // in the colour for text on it; not filled gives the accent as a ring and the number in the
  // accent's text colour; the last flag replaces the accent by the muted text colour even on a
  // filled badge.
  Harness h([] {
    step_badge_toned(1, true, false);
    step_badge_toned(2, false, false);
    step_badge_toned(3, true, true);
  });
  h.frame();
  const Tokens& t = own()[0];
  const ImRect one = h.item("1", "step badge").rect, two = h.item("2", "step badge").rect,
               three = h.item("3", "step badge").rect;
  EXPECT_FLOAT_EQ(one.GetWidth(), 20.0f);
  EXPECT_FLOAT_EQ(one.GetHeight(), 20.0f);
  EXPECT_TRUE(h.paints(one, t.accent));
  EXPECT_TRUE(h.paints(one, t.on_accent));
  EXPECT_TRUE(h.paints(two, t.accent));
  EXPECT_TRUE(h.paints(two, t.accent_text));
  EXPECT_FALSE(h.paints(two, t.on_accent));
  EXPECT_TRUE(h.paints(three, t.text_muted));
  EXPECT_FALSE(h.paints(three, t.accent));
}

// ---- buttons --------------------------------------------------------------------------------

TEST(Blocks, ButtonsAreNeverSmallerThan72By22) {
  Harness h([] {
    primary_button("OK");
    tone_button(Tone::Success, "A");
    danger_button("Stop");
    secondary_button("##empty");
    secondary_button("A much longer label for a secondary action");
  });
  h.frame();
  // The empty label is the button made with "##empty": the toolkit shows nothing of a label from
  // the ## on, and the harness finds the button by what is shown. With no text to give it a width,
  // only the minimum keeps it at 72 by 22.
  for (const char* label : {"OK", "A", "Stop", ""}) {
    const ImRect r = h.item(label, "button").rect;
    EXPECT_GE(r.GetWidth(), 72.0f) << label;
    EXPECT_GE(r.GetHeight(), 22.0f) << label;
  }
  // The minimum is not a fixed size; a long label still widens its button.
  EXPECT_GT(h.item("A much longer label for a secondary action", "button").rect.GetWidth(), 150.0f);
}

TEST(Blocks, ButtonsTakeTheirStateColours) {
  bool clicked = false;
  Harness h([&] {
    if (primary_button("Apply").clicked) clicked = true;
    tone_button(Tone::Information, "Info");
  });
  h.frame();
  const Tokens& t = own()[0];
  const ImRect apply = h.item("Apply").rect;
  EXPECT_TRUE(h.paints(apply, t.accent));
  EXPECT_TRUE(h.paints(h.item("Info").rect, scaled(t.information, 0.12f)));
  h.hover("Apply");
  // The primary button answers hovering by moving 12 % of the way from the accent to white, while
  // the toned one goes from a 12 % tint to its full colour and changes its text to suit. The
  // rectangle read before the hover still holds, since the colours do not alter the layout.
  EXPECT_TRUE(h.paints(apply, lerp(t.accent, WHITE, 0.12f)));
  h.hover("Info");
  EXPECT_TRUE(h.paints(h.item("Info").rect, t.information));
  EXPECT_TRUE(h.paints(h.item("Info").rect, t.on_accent));
  EXPECT_FALSE(clicked);
  h.click("Apply");
  EXPECT_TRUE(clicked);
}

TEST(Blocks, ActionRowPutsTheFirstButtonRightmost) {
  Harness h([] {
    action_row([] {
      primary_button("A");
      secondary_button("B");
    });
    ImGui::TextUnformatted("below");
  });
  h.frame();
  const ImRect a = h.item("A").rect, b = h.item("B").rect;
  // The right edge of the content: the display is 1100 wide and the toolkit's default window
  // padding is 8, which gives 1092.
  const float right = 1100.0f - ImGuiStyle().WindowPadding.x;
  EXPECT_NEAR(a.Max.x, right, 0.5f);
  EXPECT_LT(b.Max.x, a.Min.x);
  EXPECT_FLOAT_EQ(a.Min.y, b.Min.y);
}

TEST(Blocks, ADisabledSegmentedControlShowsItsChoiceWithoutTheAccent) {
  for (bool dark : {false, true}) {
    // Captured by reference, so the same control can be drawn disabled first and enabled later
    // within one harness.
    bool disabled = true;
    Harness h(
        [&] {
          ImGui::BeginDisabled(disabled);
          segmented([] {
            segment("Left", true);
            segment("Right", false);
          });
          ImGui::EndDisabled();
        },
        {.dark = dark});
    h.frame();
    const Tokens& t = own()[dark];
    const ImRect chosen = h.item("Left", "segment").rect;
    // Compared without opacity because the toolkit fades disabled items by lowering their alpha.
    // After the control is enabled the colours are checked exactly, alpha included.
    EXPECT_TRUE(paints_rgb(h, chosen, t.surface));
    EXPECT_TRUE(paints_rgb(h, chosen, t.text));
    EXPECT_FALSE(paints_rgb(h, chosen, t.accent));
    EXPECT_LT(chosen.Max.x, h.item("Right", "segment").rect.Min.x);
    disabled = false;
    h.frame();
    EXPECT_TRUE(h.paints(chosen, t.accent));
    EXPECT_TRUE(h.paints(chosen, t.on_accent));
  }
}

TEST(Blocks, NoticeTitleRowReportsADismissOnlyWhenEnabled) {
  bool enabled = false;
  int dismissed = 0;
  Harness h([&] {
    if (notice_title_row("Update", enabled)) ++dismissed;
  });
  h.frame();
  // A click on the disabled button has to go unreported. The button is found all the same, as it
  // is drawn in both states.
  h.click("\U0001F5D9");
  EXPECT_EQ(dismissed, 0);
  EXPECT_FALSE(h.item("\U0001F5D9").enabled);
  enabled = true;
  h.frame();
  h.click("\U0001F5D9");
  EXPECT_EQ(dismissed, 1);
  // Further frames after the click must not report the dismissal again; the row answers for the
  // frame of the click alone.
  h.frames(3);
  EXPECT_EQ(dismissed, 1);
}

TEST(Blocks, TablesStripeOnlyTheirOddRows) {
  for (bool dark : {false, true}) {
    Harness h(
        [] {
          ImGui::Dummy(ImVec2(0, 100));
          table("bands", 2, [] {
            for (const char* row : {"r0", "r1", "r2"}) {
              ImGui::TableNextRow();
              ImGui::TableNextColumn();
              styled_label(row, tokens_of().text);
              ImGui::TableNextColumn();
              table_last_cell([] { hint("x"); });
            }
          });
        },
        {.dark = dark});
    h.frame();
    const Tokens& t = own()[dark];
    // Each scheme stripes in a different token: the window's fill in dark, the panel's fill in
    // light.
    const ImU32 stripe = u32(dark ? t.window_fill : t.panel_fill);
    // The search keeps clear of the display's top and bottom edges. In the dark scheme the stripe
    // has the colour of the window's own background, whose corner vertices would otherwise stretch
    // the measured extent; the dummy of 100 px moves the table down into the searched part.
    const auto [lo, hi] = extent(h, ImRect(0, 50, 1100, 600), stripe, &ImVec2::y);
    const float r0 = h.item("r0").rect.GetCenter().y, r1 = h.item("r1").rect.GetCenter().y,
                r2 = h.item("r2").rect.GetCenter().y;
    // The four checks together say that there is one band around the middle row: it begins between
    // the centres of r0 and r1 and ends between those of r1 and r2. With no stripe at all lo is
    // 1e9, and the first check fails.
    EXPECT_LT(lo, r1) << dark;
    EXPECT_GT(hi, r1) << dark;
    EXPECT_GT(lo, r0) << dark;
    EXPECT_LT(hi, r2) << dark;
  }
}

TEST(Blocks, CalloutsSpanTheColumn) {
  Harness h([] {
    callout(Tone::Warning, [] { hint("Short"); });
  });
  h.frame();
  const Tokens& t = own()[0];
  EXPECT_TRUE(h.paints(ImRect(0, 0, 1100, 680), scaled(t.warning, 0.08f)));
  // The fill reaches the right edge of the content, far beyond the short text.
  bool reaches = false;
  // The content ends at 1100 - 8 = 1092, so this strip from 1080 to 1093 holds the right end of a
  // fill that spans the column and nothing of the short hint at the left.
  for (ImU32 c : h.colours_in(ImRect(1080, 0, 1093, 200))) reaches |= c == u32(scaled(t.warning, 0.08f));
  EXPECT_TRUE(reaches);
}

// ---- wrapped text ---------------------------------------------------------------------------

// The width of a text in the current font, as the toolkit measures it before rounding.
float width_of(std::string_view text) {
  // CalcTextSize() rounds its width up to whole pixels, which could let one more thin letter onto
  // a line. A wrap width of 0 switches the toolkit's own wrapping off.
  return ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

TEST(WrappedText, LinesBreakAtBlanksOnlyNeverInsideANumber) {
  struct Case {
    const char* what;
    std::string text;
    std::string width_of;  // the line width is this text's, and half a pixel
    std::vector<std::string> lines;
  };
  // For "Pegel um 7,1 dB" the line is as wide as "Pegel um 7,1". The no-break space ties "7,1 dB"
  // into one piece that no longer fits, so the whole piece moves down and the blank before it is
  // dropped. Only a word too long for a line of its own is split between letters: 14 letters at a
  // width of 6 give 6, 6 and 2.
  const std::vector<Case> cases = {
      {"a decimal comma", "Ohrhöhe (≈\u00a01,1\u00a0m)", "Ohrhöhe (≈\u00a01,1",
       {"Ohrhöhe", "(≈\u00a01,1\u00a0m)"}},
      {"a level", "Pegel um 7,1\u00a0dB", "Pegel um 7,1", {"Pegel um", "7,1\u00a0dB"}},
      {"a full stop inside a word", "siehe z.B. dort", "siehe z.B", {"siehe", "z.B. dort"}},
      {"a plain space", "eins zwei drei", "eins zwei", {"eins zwei", "drei"}},
      {"the blanks at a break", "eins  \t zwei", "eins  \t zw", {"eins", "zwei"}},
      {"a no-break space", "eins zwei\u00a0drei", "eins zwei", {"eins", "zwei\u00a0drei"}},
      {"a narrow no-break space", "eins zwei\u202fdrei", "eins zwei", {"eins", "zwei\u202fdrei"}},
      {"a word longer than the line", "ab abcdefabcdefab", "abcdef", {"ab", "abcdef", "abcdef", "ab"}},
      {"letters of two bytes", "ääääää", "ääää", {"ääää", "ää"}},
      {"newlines", "eins\n\nzwei drei\n", "eins zwei drei", {"eins", "", "zwei drei"}},
      {"leading blanks of a paragraph", "  eins\n zwei", "  eins zwei", {"  eins", " zwei"}},
      {"an empty text", "", "x", {""}},
      {"a single newline", "\n", "x", {""}},
  };
  Harness h([&] {
    for (const Case& c : cases) {
      // The half pixel makes the measured text fit in spite of float rounding while the next
      // letter still does not. The lines are copied into strings so that they are compared by
      // content.
      const auto lines = wrap_lines(c.text, width_of(c.width_of) + 0.5f);
      EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), c.lines) << c.what;
    }
    // Narrower than a letter: one letter a line rather than none.
    const auto letters = wrap_lines("ab", 1.0f);
    EXPECT_EQ(std::vector<std::string>(letters.begin(), letters.end()), (std::vector<std::string>{"a", "b"}));
  });
  h.frame();
}

TEST(WrappedText, TheToolkitsOwnWrapWouldHaveBrokenTheNumber) {
  // The fault the lines above mend: at that width the toolkit breaks after the comma.
  Harness h([] {
    const std::string text = "Ohrhöhe (≈\u00a01,1\u00a0m)";
    const float width = width_of("Ohrhöhe (≈\u00a01,1") + 0.5f;
    const ImFont& font = *ImGui::GetFont();
    // The toolkit's function takes the scale from the font's base size to the current one and
    // returns a pointer to where the first line ends, so the text up to it is that line.
    const char* end = font.CalcWordWrapPositionA(ImGui::GetFontSize() / font.FontSize, text.data(),
                                                 text.data() + text.size(), width);
    EXPECT_EQ(std::string(text.data(), end), "Ohrhöhe (≈\u00a01,");
    EXPECT_EQ(wrap_lines(text, width).front(), "Ohrhöhe");
  });
  h.frame();
}

TEST(WrappedText, DrawnTextLooksLikeTheToolkitsWhereItBreaksAlike) {
  // A text without punctuation, which the toolkit and our lines break alike, drawn by each at the
  // start of a line and after a control on the same line, then a button: the same letters in the
  // same places (within the pixel the toolkit rounds its first line to), the text's item where
  // the toolkit's is, and what follows where it follows the toolkit's text.
  const std::string text =
      "The microphone stands at the listening position and points at the speaker measured while the sweeps "
      "play and nobody moves in the room";
  struct Drawn {
    ImRect text, after;
    std::vector<ImDrawVert> letters;
  };
  for (const bool same_line : {false, true}) {
    // Builds a harness of its own for each way of drawing, so neither text can influence the
    // other's layout, and returns the rectangles and vertices by value because the harness is gone
    // afterwards.
    const auto draw = [&](bool ours) {
      Drawn d;
      Harness h([&] {
        if (same_line) {
          ImGui::Button("##before", ImVec2(20, ImGui::GetFrameHeight()));
          ImGui::SameLine();
        }
        // The wrap position is an x in the window and not a width. Counting from the cursor gives
        // 120 px of room in both variants, also when a button of 20 px already stands on the line.
        const float wrap = ImGui::GetCursorPosX() + 120.0f;
        if (ours) {
          wrapped_text(text, wrap);
        } else {
          ImGui::PushTextWrapPos(wrap);
          ImGui::TextUnformatted(text.data(), text.data() + text.size());
          ImGui::PopTextWrapPos();
        }
        // The rectangle is that of the last item, so it has to be read before the button below
        // becomes the last item itself.
        d.text = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        ImGui::Button("##after");
        d.after = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
      });
      h.frame();
      // Read after the frame, when the text's rectangle is known and the drawn vertices are
      // complete.
      d.letters = h.vertices_in(d.text);
      return d;
    };
    const Drawn toolkit = draw(false), ours = draw(true);
    // More than 43.75 px, thus more than three lines of 12.5 px. Without this a text that did not
    // wrap at all would pass the comparison.
    EXPECT_GT(toolkit.text.GetHeight(), 3.5f * 12.5f) << same_line;  // several lines
    EXPECT_EQ(ours.text.Min.x, toolkit.text.Min.x) << same_line;
    // The toolkit leaves its item's bottom where its lines end; a group's is rounded to the pixel.
    EXPECT_NEAR(ours.text.Max.y, toolkit.text.Max.y, 0.99f) << same_line;
    EXPECT_LE(ours.text.Max.x, toolkit.text.Min.x + 120.0f) << same_line;
    EXPECT_EQ(ours.after.Min.x, toolkit.after.Min.x) << same_line;
    EXPECT_EQ(ours.after.Min.y, toolkit.after.Min.y) << same_line;
    // Asserted, because the loop walks both lists by one index. Horizontal places have to agree
    // exactly, vertical ones to within the pixel lost to rounding.
    ASSERT_EQ(ours.letters.size(), toolkit.letters.size()) << same_line;
    for (std::size_t i = 0; i < ours.letters.size(); ++i) {
      EXPECT_EQ(ours.letters[i].pos.x, toolkit.letters[i].pos.x) << same_line << " " << i;
      EXPECT_NEAR(ours.letters[i].pos.y, toolkit.letters[i].pos.y, 0.99f) << same_line << " " << i;
    }
  }
}

TEST(WrappedText, TheGermanAdviceKeepsItsNumberWithItsUnit) {
  // The connection card's advice as its tooltip shows it, 320 points wide: the toolkit's wrap put
  // "(≈ 1," at the end of a line and "1 m)" on the next.
  const std::string text =
      "Computerlautstärke auf 100\u00a0%, Systemklänge und „Audioverbesserungen“ aus.\n"
      "Das Mikrofon auf einem Stativ, am Hörplatz, in sitzender Ohrhöhe (≈\u00a01,1\u00a0m), auf den gemessenen "
      "Lautsprecher gerichtet.";
  std::vector<std::string> lines;
  std::vector<float> widths;
  Harness h([&] {
    // The toolkit's log of drawn text starts a new line wherever a text is drawn lower down.
    ImGui::LogToBuffer();
    wrapped_text(text, ImGui::GetCursorPosX() + pt(320.0f));
    // Copied before the log is finished, since finishing clears the toolkit's buffer.
    const std::string logged = GImGui->LogBuffer.c_str();
    ImGui::LogFinish();
    // The callback runs once for every frame, so the lists are emptied first and hold the lines of
    // the last frame alone.
    lines.clear();
    widths.clear();
    for (std::size_t at = 0; at < logged.size();) {
      // Without a further newline find() returns npos, which min() turns into the end of the text.
      // "ab\ncd" gives "ab" from 0 to 2 and "cd" from 3 to 5, then at becomes 6 and the loop ends;
      // a newline at the very end adds no empty line.
      const std::size_t end = std::min(logged.find('\n', at), logged.size());
      lines.push_back(logged.substr(at, end - at));
      widths.push_back(width_of(lines.back()));
      at = end + 1;
    }
  });
  h.frame();
  // The text has two paragraphs, so two lines would come out even without wrapping; four or more
  // show that it was wrapped.
  ASSERT_GE(lines.size(), 4u);
  bool number_whole = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(widths[i], 320.0f) << lines[i];
    EXPECT_FALSE(lines[i].ends_with("1,")) << lines[i];
    // The number with its brackets and the comma after them has to stand in one single line; a
    // break at any point inside would make this search fail on both halves.
    number_whole |= lines[i].find("(≈\u00a01,1\u00a0m),") != std::string::npos;
  }
  EXPECT_TRUE(number_whole);
}

TEST(WrappedText, AHoverTextIsShownAndFoundWhole) {
  const std::string text = "Im Sitzen in Ohrhöhe (≈\u00a01,1\u00a0m), auf den gemessenen Lautsprecher gerichtet.\nZweite Zeile.";
  Harness h([&] {
    primary_button("Advice");
    app::widgets::hover_text(text);
  });
  h.frame();
  h.hover("Advice");
  ASSERT_TRUE(h.tooltip_open());
  // Although the text is wrapped and has a newline in it, the harness must find it as one tooltip
  // item under its full text and not as separate lines.
  EXPECT_NE(h.find(text, "tooltip"), nullptr);
}

// ---- step cards -----------------------------------------------------------------------------

struct Card {
  StepHeader header;
  bool default_open = false;
  // Left empty, the card is opened and closed by clicks; with a value, that value decides and
  // clicks are overruled.
  std::optional<bool> forced;
  bool body_drawn = false;
  // The title and the id are separate handles: the tests find the header by its title and the
  // card's whole rectangle by its id.
  void draw(std::string_view title = "Raw measurement", std::string_view id = "measure-raw") {
    body_drawn = step_card_forced(header, title, id, default_open, forced, [&] { primary_button("Inside"); });
  }
};

TEST(StepCards, OpeningANumberedCardReportsItsNumberOnce) {
  Card card;
  card.header.number = 2;
  card.header.numbered = false;
  std::optional<unsigned> opened;
  Harness h([&] {
    card.draw();
    // Asked after the card is drawn, in the same frame. Taking the step also clears it, and a
    // click runs more than one frame, so opened is written only when there is a step; a plain
    // assignment would overwrite it with nothing on the next frame.
    if (auto step = take_opened_step()) opened = step;
  });
  h.frame();
  EXPECT_FALSE(card.body_drawn);
  EXPECT_FALSE(opened);
  h.click("Raw measurement", "header");
  EXPECT_EQ(opened, 2u);
  opened.reset();
  // Opening and closing are animated, and 0.3 s is long enough for either to finish. The step must
  // not be reported a second time while the card is still unfolding.
  h.advance(0.3f);
  EXPECT_TRUE(card.body_drawn);
  EXPECT_FALSE(opened);
  // Closing stores nothing.
  h.click("Raw measurement", "header");
  h.advance(0.3f);
  EXPECT_FALSE(card.body_drawn);
  EXPECT_FALSE(opened);
}

TEST(StepCards, ACardResetEveryFrameSnapsBackToItsDefault) {
  Card card;
  card.header.numbered = true;
  card.default_open = true;
  Harness h([&] { card.draw(); });
  h.frame();
  EXPECT_TRUE(card.body_drawn);
  // The click may start to close the card, but its default is open, so after the time of a full
  // animation the body must be there again.
  h.click("Raw measurement", "header");
  h.advance(0.3f);
  EXPECT_TRUE(card.body_drawn);
  EXPECT_NE(h.find("Inside"), nullptr);
}

TEST(StepCards, AForcedCardFollowsItsCallerWhateverTheUserClicks) {
  for (bool numbered : {false, true}) {
    Card card;
    if (numbered) card.header.numbered = false;
    // The forced state and the default contradict each other here, which shows that the forced one
    // wins from the first frame on.
    card.forced = false;
    card.default_open = true;
    Harness h([&] { card.draw(); });
    h.frame();
    h.click("Raw measurement", "header");
    h.advance(0.3f);
    EXPECT_FALSE(card.body_drawn);
    // The caller alone changes its mind, with no click in between, and the card has to follow.
    card.forced = true;
    h.advance(0.3f);
    EXPECT_TRUE(card.body_drawn);
    h.click("Raw measurement", "header");
    h.advance(0.3f);
    EXPECT_TRUE(card.body_drawn);
  }
}

TEST(StepCards, ALockedCardShowsItsBodyDisabledAndExplainsWhy) {
  Card card;
  card.header.numbered = false;
  card.header.number = 3;
  card.header.locked = "Connect the amplifiers first";
  card.default_open = true;
  Harness h([&] { card.draw(); });
  h.frame();
  EXPECT_TRUE(card.body_drawn);
  // A locked card does not hide its content: the button inside is drawn but cannot be used, while
  // the header loses both accent colours for the muted one.
  EXPECT_FALSE(h.item("Inside").enabled);
  const Tokens& t = own()[0];
  const ImRect header = h.item("Raw measurement", "header").rect;
  EXPECT_TRUE(h.paints(header, t.text_muted));
  EXPECT_FALSE(h.paints(header, t.accent));
  EXPECT_FALSE(h.paints(header, t.accent_text));
  h.hover("Raw measurement", "header");
  EXPECT_TRUE(h.tooltip_open());
}

TEST(StepCards, AFoldedCardNeverSeenOpenCountsTheUnknownHeight) {
  Card card;
  card.header.numbered = false;
  card.default_open = true;
  card.forced = false;
  std::optional<float> folded;
  Harness h([&] {
    card.draw();
    // Assigned on every frame, empty or not, so folded describes the latest frame. It is empty
    // while the card is fully open, since nothing is folded away then.
    folded = take_folded_height();
  });
  h.frame();
  EXPECT_FALSE(card.body_drawn);
  ASSERT_TRUE(folded);
  EXPECT_FLOAT_EQ(*folded, UNKNOWN_OPEN_HEIGHT);
  // Once seen open, the card counts its own height while it folds.
  card.forced = true;
  h.advance(0.3f);
  EXPECT_FALSE(folded);
  card.forced = false;
  h.frame();
  ASSERT_TRUE(folded);
  EXPECT_GT(*folded, 0.0f);
  EXPECT_LT(*folded, UNKNOWN_OPEN_HEIGHT);
  h.advance(0.3f);
  ASSERT_TRUE(folded);
  EXPECT_GT(*folded, 20.0f);
  EXPECT_LT(*folded, 60.0f);
}

TEST(StepCards, CardsStandEightPointsApartWhateverTheItemSpacing) {
  for (float spacing : {2.0f, 4.0f, 11.0f}) {
    Card a, b;
    a.header.numbered = false;
    b.header.numbered = false;
    Harness h([&] {
      // Set inside the callback before either card is drawn, so both cards meet the changed
      // spacing and must make up for it themselves.
      ImGui::GetStyle().ItemSpacing.y = spacing;
      a.draw("Connection", "measure-setup");
      b.draw("Raw measurement", "measure-raw");
    });
    h.frame();
    EXPECT_NEAR(h.item("measure-raw", "card").rect.Min.y - h.item("measure-setup", "card").rect.Max.y, 8.0f, 1.0f / 32.0f)
        << spacing;
  }
}

TEST(StepCards, TheHeaderExtraShowsOnlyWhileOpen) {
  StepHeader header;
  int extra_clicks = 0;
  Harness h([&] {
    step_card_with(header, "EQ tools", "eq-tools", [&] {
      if (secondary_button("Reset").clicked) ++extra_clicks;
    }, [] { hint("body"); });
  });
  h.frame();
  ASSERT_NE(h.find("Reset"), nullptr);
  // The extra stands at the right end of the header, and its click is its own.
  EXPECT_GT(h.item("Reset").rect.Min.x, h.item("EQ tools", "header").rect.Max.x);
  h.click("Reset");
  EXPECT_EQ(extra_clicks, 1);
  EXPECT_NE(h.find("body"), nullptr);
  h.click("EQ tools", "header");
  h.advance(0.3f);
  EXPECT_EQ(h.find("Reset"), nullptr);
  EXPECT_EQ(h.find("body"), nullptr);
}

TEST(StepCards, HeaderExtrasThatWouldRunIntoTheTitleGoUnderIt) {
  StepHeader header;
  header.numbered = true;
  for (const float width : {600.0f, 260.0f}) {
    Harness h([&] {
      step_card_with(header, "Égaliseur", "eq-tools", [&] {
        secondary_button("Courbe");
        secondary_button("Champs");
      }, [] { hint("body"); });
    }, {.display = {width, 400.0f}});
    // Measured on the third frame, by which time a layout that leans on sizes from the frame
    // before has settled.
    h.frames(3);
    const auto& title = h.item("ÉGALISEUR", "header title");
    const auto& extra = h.item("Champs");
    const auto& body = h.item("body");
    // Of the two widths tried, 600 leaves room for title and buttons on one row and 260 does not.
    // In both cases the last button must not overlap the title.
    if (width > 300.0f) {
      EXPECT_NEAR(extra.rect.GetCenter().y, title.rect.GetCenter().y, 2.0f);
    } else {
      EXPECT_GT(extra.rect.Min.y, title.rect.Max.y);  // on a row of its own
      EXPECT_GT(body.rect.Min.y, extra.rect.Max.y);  // and the body under both
    }
    EXPECT_FALSE(extra.rect.Overlaps(title.rect)) << width;
  }
}

// ---- custom widgets -------------------------------------------------------------------------

struct Field {
  double value = 0.0;
  bool update_while_editing = true;
  int changes = 0;
  void draw() {
    // The widget is built anew on every frame around a reference to the value, so the tests see
    // what it writes directly in the field's own member.
    auto r = app::widgets::DragCustom(value)
                 .suffix(" dB")
                 .decimals(1)
                 .range(-15.0, 6.0)
                 .speed(0.1)
                 .update_while_editing(update_while_editing)
                 .ui("gain");
    if (r.changed) ++changes;
  }
};

TEST(DragCustom, EscapeLeavesTheValueItHadWhenThatFrameBegan) {
  for (bool update : {false, true}) {
    Field f{.value = 1.0, .update_while_editing = update};
    Harness h([&] { f.draw(); });
    h.frame();
    h.click("1.0 dB", "field");
    // The click turns the drag area into a text field, and one more frame lets that field take the
    // keyboard before anything is typed.
    h.frame();
    h.type("5");
    // With updating on, the typed 5 is already in the value, so Escape finds 5 and leaves it. With
    // updating off, the 5 exists in the text alone and Escape throws it away, leaving 1.
    EXPECT_DOUBLE_EQ(f.value, update ? 5.0 : 1.0);
    h.press(ImGuiKey_Escape);
    h.frames(2);
    EXPECT_DOUBLE_EQ(f.value, update ? 5.0 : 1.0);
    EXPECT_NE(h.find(update ? "5.0 dB" : "1.0 dB", "field"), nullptr);
  }
}

TEST(DragCustom, AStepperTakesTheTypedValueOnEnterOrWhenLeft) {
  Field f{.value = 1.0, .update_while_editing = false};
  Harness h([&] {
    f.draw();
    secondary_button("Elsewhere");
  });
  h.frame();
  h.click("1.0 dB", "field");
  h.frame();
  h.type("-3.5");
  EXPECT_DOUBLE_EQ(f.value, 1.0);
  h.press(ImGuiKey_Enter);
  EXPECT_DOUBLE_EQ(f.value, -3.5);
  EXPECT_NE(h.find("-3.5 dB", "field"), nullptr);

  h.click("-3.5 dB", "field");
  h.frame();
  h.type("2");
  EXPECT_DOUBLE_EQ(f.value, -3.5);
  // A click on another control takes the focus from the field, and that confirms the typed text
  // just as Enter does.
  h.click("Elsewhere");
  EXPECT_DOUBLE_EQ(f.value, 2.0);
}

TEST(DragCustom, TypedAndDraggedValuesStayInTheRangeAndRefusedTextChangesNothing) {
  struct Case {
    const char* typed;
    double expected;
  };
  // Numbers outside the range land on its nearer end, 9 on 6 and -40 on -15. Text that is no
  // number, or none at all, leaves the 1.0 that was there.
  for (const auto& c : {Case{"9", 6.0}, Case{"-40", -15.0}, Case{"abc", 1.0}, Case{"", 1.0}}) {
    Field f{.value = 1.0};
    Harness h([&] { f.draw(); });
    h.frame();
    h.click("1.0 dB", "field");
    if (*c.typed)
      h.type(c.typed);
    else
      h.press(ImGuiKey_Backspace);  // the selected text erased
    h.press(ImGuiKey_Enter);
    h.frame();
    // The expected label is made by the widget's own formatting from the value left behind, so
    // decimals and suffix here have to match those in Field::draw().
    EXPECT_NE(h.find(app::widgets::DragCustom(f.value).decimals(1).suffix(" dB").text_of(f.value), "field"), nullptr);
    EXPECT_DOUBLE_EQ(f.value, c.expected) << c.typed;
  }
  Field f{.value = 0.0};
  Harness h([&] { f.draw(); });
  h.frame();
  const ImVec2 at = h.item("0.0 dB", "field").rect.GetCenter();
  // The pulls go far past either end of the range, so the value must stop at 6 and then at -15.
  h.drag(at, ImVec2(500, 0), 10);
  EXPECT_DOUBLE_EQ(f.value, 6.0);
  h.drag(h.item("6.0 dB", "field").rect.GetCenter(), ImVec2(-900, 0), 10);
  EXPECT_DOUBLE_EQ(f.value, -15.0);
  // More than two changes from two drags: the value is reported while the pointer moves and not
  // just when it is released.
  EXPECT_GT(f.changes, 2);
}

TEST(DragCustom, AValueOutsideTheRangeIsPulledInUnlessAskedNotTo) {
  double volume = 30.0;
  bool clamp = false;
  Harness h([&] {
    // Nobody touches the field here; drawing it is enough to pull 30 down to 10 once clamping is
    // asked for. With clamping off, a value that came from elsewhere stays as it is.
    app::widgets::DragCustom(volume).range(-96, 10).clamp_existing_to_range(clamp).ui("volume");
  });
  h.frame();
  EXPECT_DOUBLE_EQ(volume, 30.0);
  clamp = true;
  h.frame();
  EXPECT_DOUBLE_EQ(volume, 10.0);
}

// The volume field as the listening card builds it: whole decibels with their sign.
struct Volume {
  double value = -40.0;
  std::vector<double> changes;  // the value on every frame it changed
  void draw() {
    // Sets no update_while_editing, so the test below also pins the default: typed text waits for
    // its confirmation.
    const auto r = app::widgets::DragCustom(value)
                       .range(-96.0, 10.0)
                       .suffix(" dB")
                       .custom_formatter([](double v, app::widgets::Decimals) { return app::text::number(0, true, v); })
                       .parser(app::text::parse_number)
                       .clamp_existing_to_range(false)
                       .ui("volume");
    if (r.changed) changes.push_back(value);
    secondary_button("Elsewhere");
  }
};

TEST(DragCustom, ATypedValueIsAppliedOnceWhenConfirmedNeverPerKeystroke) {
  struct Case {
    const char* end;
    std::function<void(Harness&)> act;
    std::vector<double> changes;
  };
  const Case cases[] = {
      {"Enter", [](Harness& h) { h.press(ImGuiKey_Enter); }, {-41.0}},
      {"keypad Enter", [](Harness& h) { h.press(ImGuiKey_KeyPadEnter); }, {-41.0}},
      {"focus moved elsewhere", [](Harness& h) { h.click("Elsewhere"); }, {-41.0}},
      {"Escape", [](Harness& h) { h.press(ImGuiKey_Escape); }, {}},
  };
  for (const auto& c : cases) {
    Volume v;
    Harness h([&] { v.draw(); });
    h.frame();
    // The formatter writes the minus as U+2212, so labels are looked up with that sign, while the
    // keys typed use the plain hyphen and the parser has to accept it.
    h.click("\u221240 dB", "field");
    // "-4" on the way to "-41" would be a 36 dB leap on the amplifiers.
    h.type_each("-41");
    // Checked before the ending is played, when all three keys have arrived and nothing may have
    // been applied yet.
    EXPECT_TRUE(v.changes.empty()) << c.end;
    EXPECT_EQ(v.value, -40.0) << c.end;
    c.act(h);
    h.frame();
    EXPECT_EQ(v.changes, c.changes) << c.end;
    // The field is a drag area again: further keys go nowhere.
    const std::string shown = c.changes.empty() ? "\u221240 dB" : "\u221241 dB";
    EXPECT_NE(h.find(shown, "field"), nullptr) << c.end;
    h.type_each("5");
    h.press(ImGuiKey_Enter);
    EXPECT_EQ(v.changes, c.changes) << c.end;
  }
}

// ---- slider ---------------------------------------------------------------------------------

struct Level {
  double value = -40.0;
  // The track covers 90 dB, and draw() makes the slider 600 px wide, so a decibel is roughly 6.7
  // px. A press on the track moves at most one page of 3, and values land on whole steps of 1.
  app::widgets::Track track{.min = -80.0, .max = 10.0, .page = 3.0, .grid = 1.0};
  std::vector<double> changes;
  void draw() {
    ImGui::SetNextItemWidth(600.0f);
    if (app::widgets::slider("volume", value, track).changed) changes.push_back(value);
  }
};

TEST(Slider, APressOnTheTrackStepsAPageAtMostTowardsThePointer) {
  struct Case {
    double from;
    float at;  // across the track
    double to;
  };
  const Case cases[] = {
      {-40.0, 0.99f, -37.0},  // far right: one page, not +6 dB
      {-40.0, 0.01f, -43.0},  // far left
      {9.0, 0.99f, 10.0},     // the end of the track is nearer than a page
      {-90.0, 0.99f, -87.0},  // below the track: one page up from where it is, not to −80
      {30.0, 0.01f, 27.0},    // above it
  };
  for (const auto& c : cases) {
    Level l;
    l.value = c.from;
    Harness h([&] { l.draw(); });
    h.frame();
    h.click_in("volume", "slider", ImVec2(c.at, 0.5f));
    EXPECT_EQ(l.value, c.to) << c.from << " at " << c.at;
    // One entry in the list means that pressing and releasing together change the value once, with
    // no repeat on the frames between.
    EXPECT_EQ(l.changes, std::vector<double>{c.to}) << c.from << " at " << c.at;
  }
  // Just beside the thumb: to the pointer, within the page.
  Level l;
  Harness h([&] { l.draw(); });
  h.frame();
  const ImRect thumb = h.item("volume", "thumb").rect;
  // Six pixels beyond the thumb's edge the pointer is less than a page away, so the value goes to
  // the pointer instead: above -40, below -37 and on the grid, which leaves -39 or -38.
  h.click_at(ImVec2(thumb.Max.x + 6.0f, thumb.GetCenter().y));
  EXPECT_GT(l.value, -40.0);
  EXPECT_LT(l.value, -37.0);
  EXPECT_EQ(l.value, std::round(l.value));
}

TEST(Slider, OnlyTheDraggedThumbMakesABigChange) {
  Level l;
  Harness h([&] { l.draw(); });
  h.frame();
  const ImRect slider = h.item("volume", "slider").rect;
  const ImRect thumb = h.item("volume", "thumb").rect;
  // Taken off-centre, the thumb does not jump under the pointer; it follows it on whole steps.
  h.drag(ImVec2(thumb.Max.x - 1.0f, thumb.GetCenter().y), ImVec2(slider.GetWidth() * 0.5f, 0.0f), 6);
  // Half the slider's width is half of 90 dB, so the value moves from -40 to about 5. The
  // tolerance of 1 covers the grid and the thumb's own width, which shortens its travel a little.
  EXPECT_NEAR(l.value, -40.0 + 45.0, 1.0);
  for (double v : l.changes) EXPECT_EQ(v, std::round(v));
  h.drag(h.item("volume", "thumb").rect.GetCenter(), ImVec2(slider.GetWidth(), 0.0f), 6);
  EXPECT_EQ(l.value, 10.0);

  // A drag begun on the track steps once and moves nothing more.
  l.value = -40.0;
  l.changes.clear();
  h.frame();
  // Pressed at 80 % of the width, well to the right of the thumb, which stands at about 44 % for
  // -40. The press steps up one page to -37, and pulling back to 50 % must not add any change.
  h.drag(ImVec2(slider.Min.x + slider.GetWidth() * 0.8f, slider.GetCenter().y), ImVec2(-slider.GetWidth() * 0.3f, 0.0f));
  EXPECT_EQ(l.changes, std::vector<double>{-37.0});

  // A value below the track is shown at its left end, left alone until used, and a drag of the
  // thumb moves it from where it is, without a leap to the track's end.
  l.value = -90.0;
  l.changes.clear();
  h.frames(2);
  EXPECT_EQ(l.value, -90.0);
  EXPECT_LT(h.item("volume", "thumb").rect.Min.x, slider.Min.x + 4.0f);
  h.drag(h.item("volume", "thumb").rect.GetCenter(), ImVec2(20.0f, 0.0f), 2);
  // 20 px are about 3 dB, so the value ends near -87. Had the thumb first taken the value of the
  // track's end, the result would be near -77 and miss the upper bound.
  EXPECT_GT(l.value, -90.0);
  EXPECT_LT(l.value, -85.0);
}

TEST(Slider, ADisabledSliderIgnoresThePointer) {
  Level l;
  Harness h([&] {
    ImGui::BeginDisabled();
    l.draw();
    ImGui::EndDisabled();
  });
  h.frame();
  h.click_in("volume", "slider", ImVec2(0.9f, 0.5f));
  h.drag(h.item("volume", "thumb").rect.GetCenter(), ImVec2(100.0f, 0.0f));
  EXPECT_TRUE(l.changes.empty());
}

// ---- progress -------------------------------------------------------------------------------

TEST(ProgressBar, OnlyAnAnimatedBarMovesWhileItsFractionStaysPut) {
  // The fraction is the same on every frame, so the animation is the one thing that can move a
  // vertex; a bar without it must be drawn identically half a second later.
  for (bool animate : {false, true}) {
    Harness h([&] { app::widgets::progress_bar(0.6f, 400.0f, "60 %", animate); });
    h.frame();
    const ImRect bar = h.item("60 %", "progress").rect;
    const auto positions = [&] {
      std::vector<std::pair<float, ImU32>> out;
      for (const ImDrawVert& v : h.vertices_in(bar)) out.emplace_back(v.pos.x, v.col);
      return out;
    };
    const auto before = positions();
    h.frame(0.5f);
    EXPECT_EQ(positions() != before, animate) << "animate " << animate;
  }
}

// The label reads over both parts of the bar in both schemes: in the accent's text colour over the
// fill, in the widgets' text colour over the empty track, cut at the fill's edge.
TEST(ProgressBar, TheLabelTakesTheColourOfWhatLiesUnderIt) {
  for (bool dark : {false, true}) {
    Harness h([&] { app::widgets::progress_bar(0.5f, 400.0f, "Left speaker \u2014 sweeps\u2026"); });
    h.set_dark(dark);
    h.frames(2);
    const Tokens& t = own()[dark ? 1 : 0];
    const ImRect bar = h.item("Left speaker \u2014 sweeps\u2026", "progress").rect;
    // At a fraction of 0.5 the fill ends in the middle of the bar, at 200 of its 400 px, and the
    // label is long enough to lie on both sides of that.
    const float edge = bar.Min.x + bar.GetWidth() * 0.5f;
    float on_fill_max = -1e9f, on_track_min = 1e9f;
    int on_fill = 0, on_track = 0;
    for (const ImDrawVert& v : h.vertices_in(bar)) {
      // The vertices are sorted by the two text colours. The rightmost one over the fill and the
      // leftmost one over the track must both keep to their side of the edge, so a letter lying
      // across it is cut there and drawn in two colours.
      if (v.col == u32(t.on_accent)) {
        ++on_fill;
        on_fill_max = std::max(on_fill_max, v.pos.x);
      } else if (v.col == u32(t.static_text)) {
        ++on_track;
        on_track_min = std::min(on_track_min, v.pos.x);
      }
    }
    EXPECT_GT(on_fill, 0) << "dark " << dark;
    EXPECT_GT(on_track, 0) << "dark " << dark;
    EXPECT_LE(on_fill_max, edge + 0.5f) << "dark " << dark;
    EXPECT_GE(on_track_min, edge - 0.5f) << "dark " << dark;
    EXPECT_GE(contrast(t.on_accent, t.accent), 4.5f) << "dark " << dark;
    EXPECT_GE(contrast(t.static_text, t.track_fill), 4.5f) << "dark " << dark;
  }
}

TEST(Toggle, IsThirtyTwoByEighteenWithASevenPointKnob) {
  bool on = false;
  Harness h([&] { app::widgets::toggle_ui("listen", on); });
  h.frame();
  const ImRect r = h.item("listen", "toggle").rect;
  EXPECT_FLOAT_EQ(r.GetWidth(), 32.0f);
  EXPECT_FLOAT_EQ(r.GetHeight(), 18.0f);
  // While the toggle is off, the knob is the part painted in the knob colour, so the extent of
  // that colour along x gives its diameter and centre.
  const auto [lo, hi] = extent(h, r, u32(own()[0].knob));
  // The anti-aliased fill stops half a pixel inside the circle on each side.
  EXPECT_NEAR(hi - lo + 1.0f, 14.0f, 0.3f);
  // The centre lies 9 px in, half of the height of 18, which leaves 9 - 7 = 2 px between the knob
  // and the track's edge.
  EXPECT_NEAR((lo + hi) * 0.5f, r.Min.x + 9.0f, 0.6f);
}

TEST(Toggle, ClickingSlidesTheKnobAndReportsChangedOnce) {
  bool on = true;
  int changed = 0;
  Harness h([&] {
    if (app::widgets::toggle_ui("listen", on).changed) ++changed;
  });
  h.frame();
  const ImRect r = h.item("listen", "toggle").rect;
  const Tokens& t = own()[0];
  // While the toggle is on, the knob has the colour for text on the accent and stands 9 px from
  // the right edge, mirroring its place when off.
  auto [lo, hi] = extent(h, r, u32(t.on_accent));
  EXPECT_NEAR((lo + hi) * 0.5f, r.Max.x - 9.0f, 0.6f);
  h.click("listen", "toggle");
  EXPECT_FALSE(on);
  // The value flips at once and is reported on one frame; the slide that follows is for show and
  // must not count as another change.
  EXPECT_EQ(changed, 1);
  // A frame of just 0.02 s, so the slide is caught before it is over.
  h.frame(0.02f);
  EXPECT_EQ(changed, 1);
  // Half-way through, the knob stands between its ends in a colour between its two.
  bool between = false;
  for (ImU32 c : h.colours_in(r)) between |= c != u32(t.on_accent) && c != u32(t.knob) && (c >> IM_COL32_A_SHIFT) == 255;
  EXPECT_TRUE(between);
  h.advance(0.3f);
  std::tie(lo, hi) = extent(h, r, u32(t.knob));
  EXPECT_NEAR((lo + hi) * 0.5f, r.Min.x + 9.0f, 0.6f);
  EXPECT_EQ(changed, 1);
}

TEST(Toggle, TheKnobCastsAShadowOnlyInTheLightScheme) {
  for (bool dark : {false, true}) {
    bool on = false;
    Harness h([&] { app::widgets::toggle_ui("t", on); }, {.dark = dark});
    h.frame();
    ImRect around = h.item("t", "toggle").rect;
    // The shadow spills over the toggle's rectangle, so the search is widened by 4 px on each
    // side.
    around.Expand(4.0f);
    bool shadow = false;
    // A shadow vertex is pure black with a low opacity, between 1 and 79 of 255. Alpha 0 is ruled
    // out because such vertices paint nothing, and stronger black would be something other than a
    // soft shadow.
    for (ImU32 c : h.colours_in(around)) shadow |= (c & ~IM_COL32_A_MASK) == 0 && (c >> IM_COL32_A_SHIFT) < 80 && (c >> IM_COL32_A_SHIFT) > 0;
    EXPECT_EQ(shadow, !dark);
  }
}

}  // namespace
