// The equaliser editor driven headless: dragging points, the context menu, the selected band's
// panel and the table of fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "test_support/view_harness.hpp"
#include "text/i18n.hpp"
#include "window/eq_editor_ui.hpp"

namespace {

using namespace app::eq_editor;
using ampwire::eq::EqBandType;
using eqmodel::Band;
using eqmodel::EqModel;
using view_test::Harness;
using view_test::Item;
#define NB_SP "\u00a0"

class Editor : public ::testing::Test {
 protected:
  void SetUp() override { i18n::set_current(i18n::Lang::En); }
  void TearDown() override { i18n::CURRENT = 0; }

  // Draws the editor every frame and remembers whether any frame reported a change, and how far
  // the window holding it was ever scrolled.
  Harness harness(view_test::Options options = {}) {
    return Harness(
        [this] {
          ImGui::BeginDisabled(disabled);
          const bool c =
              show(editor, models, groups ? &*groups : nullptr, fields, true, std::nullopt, limits);
          ImGui::EndDisabled();
          changed = changed || c;
          scrolled = std::max(scrolled, ImGui::GetScrollY());
        },
        options);
  }
  Plot plot_of(const Harness& h) const {
    const ImRect r = h.item("eq_curve", "plot").rect;
    return Plot::within({r.Min.x, r.Min.y, r.Max.x, r.Max.y}, 15);
  }
  ImVec2 point(const Harness& h, std::string_view title) const {
    return h.item(title, "eq_point").rect.GetCenter();
  }

  EqEditor editor;
  std::vector<EqModel> models{EqModel::hfd_default()};
  std::optional<Groups> groups;
  std::vector<eqlimits::Limits> limits;
  bool fields = false;
  bool disabled = false;
  bool changed = false;
  float scrolled = 0;
};

TEST(EqEditorColours, ColoursAndNumbersOnThem) {
  EXPECT_EQ(band_colour(0, true), app::theme::rgb(0xEE843A));
  EXPECT_EQ(band_colour(9, true), app::theme::rgb(0xEE843A));  // by place in the model
  EXPECT_EQ(band_colour(0, false), (app::theme::Color{167, 92, 41, 255}));
  EXPECT_EQ(number_colour(app::theme::rgb(0xE2BC34)), (app::theme::Color{16, 16, 20, 255}));
  EXPECT_EQ(number_colour(app::theme::rgb(0x4A8CF0)), (app::theme::Color{16, 16, 20, 255}));
  EXPECT_EQ(number_colour(app::theme::Color{52, 98, 168, 255}), app::theme::WHITE);
}

TEST_F(Editor, DraggingAPointMovesItsBandAsTheDragMathsSay) {
  Harness h = harness();
  h.frame();
  const Plot plot = plot_of(h);
  const Band start = models[0].bands[4];
  h.drag(point(h, "Band 5"), ImVec2(60, -40));
  EXPECT_TRUE(changed);
  const Band want = drag_freq_gain(start, plot, false, {10, 20000}, 60, -40);
  EXPECT_EQ(models[0].bands[4], want);
  EXPECT_NE(want.freq_hz, start.freq_hz);
  EXPECT_EQ(editor.selected, 4u);
  EXPECT_FALSE(editor.drag);

  // A drag stops at the group's span.
  groups = Groups{};
  groups->spans = {{200, 1500}};
  changed = false;
  h.frame();
  h.drag(point(h, "Band 5"), ImVec2(400, 0));
  EXPECT_EQ(models[0].bands[4].freq_hz, 1500);
}

TEST_F(Editor, ShiftInTheMiddleOfADragDoesNotMakeThePointJump) {
  Harness h = harness();
  h.frame();
  const ImVec2 from = point(h, "Band 5");
  h.move_to(from);
  h.frame();
  h.mouse_down();
  h.frame();
  h.move_to(ImVec2(from.x, from.y - 30));
  h.frame();
  const double before = models[0].bands[4].gain_db;
  EXPECT_GT(before, 0);
  h.shift(true);
  h.frame();
  EXPECT_EQ(models[0].bands[4].gain_db, before);  // re-based, not moved
  h.move_to(ImVec2(from.x, from.y - 40));
  h.frame();
  // Ten pixels at a fifth: two pixels of 112 per 15 dB, to 0.01 dB.
  EXPECT_NEAR(models[0].bands[4].gain_db, before + 0.27, 0.006);
  h.shift(false);
  h.frame();
  EXPECT_NEAR(models[0].bands[4].gain_db, before + 0.27, 0.006);
  h.mouse_up();
  h.frame();
}

TEST_F(Editor, DoubleClickZeroesTheGainAndAZeroBandReportsNoChange) {
  models[0].bands[2].gain_db = 4;
  Harness h = harness();
  h.frame();
  const ImVec2 p = point(h, "Band 3");
  h.click_at(p);
  h.click_at(p);
  EXPECT_TRUE(changed);
  EXPECT_EQ(models[0].bands[2].gain_db, 0);
  changed = false;
  h.frame();
  const ImVec2 zero = point(h, "Band 3");
  EXPECT_NE(zero.y, p.y);
  h.click_at(zero);
  h.click_at(zero);
  EXPECT_FALSE(changed);
  EXPECT_EQ(editor.selected, 2u);
}

TEST_F(Editor, TheContextMenuActsOnItsBand) {
  models.push_back(EqModel::hfd_default());
  models[1].bands[3] = Band{EqBandType::ShelfHi, 777, 3, -5, false};
  Harness h = harness();
  h.frame();
  h.click_at(point(h, "Band 13"), ImGuiMouseButton_Right);
  EXPECT_EQ(editor.selected, 12u);
  // The same kind: the menu closes, nothing changes.
  h.click("High shelf", "radio");
  h.frame();
  EXPECT_FALSE(changed);
  EXPECT_EQ(h.find("High shelf", "radio"), nullptr);
  // Toggling twice reports each change and ends where it began.
  h.click_at(point(h, "Band 13"), ImGuiMouseButton_Right);
  h.click("Band on", "checkbox");
  EXPECT_TRUE(changed);
  EXPECT_TRUE(models[1].bands[3].enabled);
  changed = false;
  h.click("Band on", "checkbox");
  EXPECT_TRUE(changed);
  EXPECT_FALSE(models[1].bands[3].enabled);
  h.click("Default band settings", "button");
  EXPECT_EQ(models[1].bands[3], (Band{EqBandType::BoostCut, 500, 0.7, 0, true}));
  h.frame();
  EXPECT_EQ(h.find("Default band settings", "button"), nullptr);
}

TEST_F(Editor, LimitsHoldADraggedBandAndExplainWhy) {
  limits = {eqlimits::Limits{{}, 3, 0}};
  Harness h = harness();
  h.frame();
  h.drag(point(h, "Band 5"), ImVec2(0, -80));  // about +10 dB asked
  EXPECT_EQ(models[0].bands[4].gain_db, 3.0);
  ASSERT_TRUE(editor.held_note);
  EXPECT_EQ(editor.held_note->band, 4u);
  // The bubble of the band names the limit.
  h.move_to(point(h, "Band 5"));
  h.frame();
  h.frame();
  const auto* bubble = [&]() -> const view_test::Item* {
    for (const auto& i : h.items())
      if (i.kind == "bubble") return &i;
    return nullptr;
  }();
  ASSERT_NE(bubble, nullptr);
  EXPECT_NE(bubble->label.find("Boost limited to +3 dB"), std::string::npos) << bubble->label;
}

TEST_F(Editor, ADisabledEditorIgnoresThePointer) {
  disabled = true;
  Harness h = harness();
  h.frame();
  const Band before = models[0].bands[4];
  h.drag(point(h, "Band 5"), ImVec2(60, -40));
  EXPECT_FALSE(changed);
  EXPECT_EQ(models[0].bands[4], before);
}

TEST_F(Editor, KeptOutBandsAreNeitherShownNorSelected) {
  editor.selected = 8;
  groups = Groups{};
  groups->kept_out = {8};
  Harness h = harness();
  h.frame();
  EXPECT_FALSE(editor.selected);
  EXPECT_EQ(h.find("Band 9", "eq_point"), nullptr);
  EXPECT_NE(h.find("Band 8", "eq_point"), nullptr);
  EXPECT_NE(h.find("Choose a band…", "combo"), nullptr);
}

TEST_F(Editor, WithSeveralModelsALegendSaysWhichShapeIsWhose) {
  Harness h = harness();
  h.frame();
  // One model: every point is a circle, nothing to tell apart.
  for (const auto& item : h.items()) EXPECT_NE(item.kind, "legend") << item.label;

  models.push_back(EqModel::hfd_default());
  groups = Groups{};
  groups->names = {"Speaker", "Sub"};
  groups->kept_out = {17};
  h.frame();
  const Item& speaker = h.item("Speaker 1\u20139", "legend");
  const Item& sub = h.item("Sub 10\u201317", "legend");
  EXPECT_LT(speaker.rect.Max.x, sub.rect.Min.x);
  // Inside the plot, at its top.
  const ImRect plot = h.item("eq_curve", "plot").rect;
  EXPECT_TRUE(plot.Contains(speaker.rect) && plot.Contains(sub.rect));
  EXPECT_LT(sub.rect.Min.y, plot.GetCenter().y);

  // Without names, the numbers alone.
  groups->names.clear();
  h.frame();
  EXPECT_TRUE(h.find("1\u20139", "legend"));
  EXPECT_TRUE(h.find("10\u201317", "legend"));
}

TEST_F(Editor, APointMovedToAnotherRowKeepsItsFrequencyAndIsTiedToItsValues) {
  Harness h = harness();
  h.frame();
  // Band 1's colour is also the tie's of the second model's band 1 (colours go by number).
  const auto tie = app::theme::scaled(band_colour(9, false), 0.8f);
  const ImVec2 alone = point(h, "Band 1");
  const ImRect around(alone.x - 30.0f, alone.y - 30.0f, alone.x + 30.0f, alone.y + 30.0f);
  EXPECT_FALSE(h.paints(around, tie)) << "nothing is moved, nothing is tied";

  // The second model's bands stand where the first's do: each goes to the row above, at its
  // own frequency, to be seen.
  models.push_back(EqModel::hfd_default());
  h.frame();
  const ImVec2 first = point(h, "Band 1");
  const ImVec2 moved = point(h, "Band 10");
  EXPECT_EQ(moved.x, first.x);
  ASSERT_NEAR(std::fabs(moved.y - first.y), 16.5f, 0.5f);
  // A line in the band's colour runs from the moved point to a dot at its own frequency.
  EXPECT_TRUE(h.paints(ImRect(first.x - 3.0f, first.y - 3.0f, first.x + 3.0f, first.y + 3.0f), tie));
  EXPECT_TRUE(h.paints(ImRect(moved.x - 3.0f, moved.y - 3.0f, moved.x + 3.0f, moved.y + 3.0f), tie));
}

TEST_F(Editor, TheAxesNameTheirUnitsAtTheirFirstLabels) {
  Harness h = harness();
  h.frame();
  // Both within the widget's margins, not cut off at its edge.
  const ImRect widget = h.item("eq_curve", "plot").rect;
  EXPECT_TRUE(widget.Contains(h.item("10" NB_SP "Hz", "axis").rect));
  EXPECT_TRUE(widget.Contains(h.item("0" NB_SP "dB", "axis").rect));
  // The others stay bare numbers.
  EXPECT_TRUE(h.find("1k", "axis"));
  EXPECT_TRUE(h.find("+6", "axis"));
}

TEST_F(Editor, AnEmptyListOfModelsDrawsAFlatCurveAndChangesNothing) {
  models.clear();
  Harness h = harness();
  h.frames(2);
  EXPECT_FALSE(changed);
  EXPECT_NE(h.find("eq_curve", "plot"), nullptr);
}

TEST_F(Editor, TypingIntoAFieldAppliesOnEnterAndEscapeRestores) {
  fields = true;
  Harness h = harness();
  h.frames(3);  // the table fits its columns to their content over its first frames
  // Band 2's gain field: the second "0.0 dB" of the table.
  auto gain_fields = [&] {
    std::vector<const view_test::Item*> out;
    for (const auto& i : h.items())
      if (i.kind == "field" && i.label.ends_with(NB_SP "dB")) out.push_back(&i);
    return out;
  };
  ASSERT_EQ(gain_fields().size(), 9u);
  h.click_at(gain_fields()[1]->rect.GetCenter());
  EXPECT_EQ(editor.selected, 1u);  // a press on a row's control selects its band
  h.frame();
  h.type("2.5");
  EXPECT_EQ(models[0].bands[1].gain_db, 0);  // nothing applies before Enter
  h.press(ImGuiKey_Enter);
  h.frame();
  EXPECT_EQ(models[0].bands[1].gain_db, 2.5);
  EXPECT_TRUE(changed);
  EXPECT_NE(h.find("+2.5" NB_SP "dB", "field"), nullptr);

  // In French the decimal comma is read and shown.
  i18n::set_current(i18n::Lang::Fr);
  h.frame();
  h.click_at(gain_fields()[2]->rect.GetCenter());
  h.frame();
  h.type("1,5");
  h.press(ImGuiKey_Enter);
  h.frame();
  EXPECT_EQ(models[0].bands[2].gain_db, 1.5);
  EXPECT_NE(h.find("+1,5" NB_SP "dB", "field"), nullptr);
  i18n::set_current(i18n::Lang::En);
  h.frame();

  // A text that is no number leaves the value.
  h.click_at(gain_fields()[1]->rect.GetCenter());
  h.frame();
  h.type("abc");
  h.press(ImGuiKey_Enter);
  h.frame();
  EXPECT_EQ(models[0].bands[1].gain_db, 2.5);

  // Escape puts the value back.
  h.click_at(gain_fields()[1]->rect.GetCenter());
  h.frame();
  h.type("7");
  h.press(ImGuiKey_Escape);
  h.frame();
  EXPECT_EQ(models[0].bands[1].gain_db, 2.5);

  // A typed frequency beyond the group's span is pulled back into it.
  groups = Groups{};
  groups->spans = {{20, 2000}};
  h.frame();
  std::vector<const view_test::Item*> freq;
  for (const auto& i : h.items())
    if (i.kind == "field" && i.label.ends_with(NB_SP "Hz")) freq.push_back(&i);
  ASSERT_FALSE(freq.empty());
  h.click_at(freq[4]->rect.GetCenter());
  h.frame();
  h.type("5000");
  h.press(ImGuiKey_Enter);
  h.frame();
  EXPECT_EQ(models[0].bands[4].freq_hz, 2000);
}

// A gain typed beyond a limit is held at it, as a dragged one is, and the line under the fields
// says so: beyond the boost limit as below the no-boost frequency. A band just above that frequency
// typed far up goes furthest beyond the boost limit, yet the no-boost rule holds it: that is named.
TEST_F(Editor, ATypedGainBeyondALimitIsHeldAtItAndSaidSo) {
  struct Case {
    const char* name;
    double freq_hz;
    const char* reason;
  };
  const Case cases[] = {
      {"boost limit", 1000, "Boost limited to +3 dB."},
      {"no boost below", 50, "No boost below 100 Hz."},
      {"held by the no-boost rule above its frequency", 150, "No boost below 100 Hz."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    editor = {};
    limits = {eqlimits::Limits{{}, 3, 100}};
    fields = true;
    models = {EqModel::hfd_default()};
    models[0].bands[4].freq_hz = c.freq_hz;
    models[0].bands[4].gain_db = 1.0;
    Harness h = harness();
    h.frames(3);
    const auto said = [&] {
      for (const auto& i : h.items())
        if (i.kind == "status" && i.label.starts_with("Band 5 held at ")) return i.label;
      return std::string();
    };
    EXPECT_EQ(said(), "");
    const auto* field = h.find("+1.0" NB_SP "dB", "field");
    ASSERT_NE(field, nullptr);
    h.click_at(field->rect.GetCenter());
    h.frame();
    h.type("10");
    h.press(ImGuiKey_Enter);
    h.frames(2);
    ASSERT_TRUE(editor.held_note);
    EXPECT_EQ(editor.held_note->band, 4u);
    const double held = models[0].bands[4].gain_db;
    EXPECT_LT(held, c.freq_hz < 100 ? 1.0 : c.freq_hz < 1000 ? 3.0 : 3.05);
    if (c.freq_hz >= 1000) {
      EXPECT_EQ(held, 3.0);
    }
    EXPECT_EQ(said(), "Band 5 held at " + gain_field(held) + NB_SP "dB. " + c.reason);
  }
}

// A gain typed below the deepest cut is held at it and said as a boost held at its limit is; the
// line replaces an earlier band's, and goes once its band is typed within the range again.
TEST_F(Editor, AGainTypedBelowTheDeepestCutIsHeldAndSaid) {
  limits = {eqlimits::Limits{{}, 3, 0}};
  fields = true;
  Harness h = harness();
  h.frames(3);
  const auto type = [&](std::size_t row, const char* text) {
    std::vector<const view_test::Item*> gains;
    for (const auto& i : h.items())
      if (i.kind == "field" && i.label.ends_with(NB_SP "dB")) gains.push_back(&i);
    ASSERT_EQ(gains.size(), 9u);
    h.click_at(gains[row]->rect.GetCenter());
    h.frame();
    h.type(text);
    h.press(ImGuiKey_Enter);
    h.frames(2);
  };
  const auto said = [&] {
    std::vector<std::string> out;
    for (const auto& i : h.items())
      if (i.kind == "status") out.push_back(i.label);
    return out;
  };
  type(3, "10");
  EXPECT_EQ(said(), std::vector<std::string>{"Band 4 held at +3.0" NB_SP "dB. Boost limited to +3 dB."});
  type(4, "\u221250");
  EXPECT_EQ(models[0].bands[4].gain_db, -30);
  EXPECT_EQ(said(), std::vector<std::string>{"Band 5 held at \u221230.0" NB_SP "dB. Cut limited to \u221230 dB."});
  type(4, "-12");
  EXPECT_EQ(said(), std::vector<std::string>{});
}

// Dragging a point on the curve until it is held brings its line into the table without
// scrolling the panel: the curve stays under the pointer. Typed, the same line is scrolled to.
TEST_F(Editor, NothingScrollsWhileADraggedBandIsHeld) {
  limits = {eqlimits::Limits{{}, 3, 0}};
  fields = true;
  view_test::Options small;
  small.display = ImVec2(1100, 460);  // band 9's row the last in view, its line below
  Harness h = harness(small);
  h.frames(3);
  const ImVec2 from = point(h, "Band 9");
  h.drag(from, ImVec2(0, -40), 8);
  h.drag(point(h, "Band 9"), ImVec2(0, 40), 8);  // free again: the line goes
  h.drag(point(h, "Band 9"), ImVec2(0, -60), 8);  // and comes back
  h.frames(3);
  ASSERT_TRUE(editor.held_note);
  EXPECT_EQ(models[0].bands[8].gain_db, 3.0);
  EXPECT_NE(h.find("Band 9 held at +3.0" NB_SP "dB. Boost limited to +3 dB.", "status"), nullptr);
  EXPECT_EQ(scrolled, 0.0f);
  EXPECT_EQ(point(h, "Band 9").x, from.x);

  // Typed, a new line cut off at the panel's bottom is brought into view.
  models = {EqModel::hfd_default()};
  editor = {};
  h.frames(2);
  std::vector<const view_test::Item*> gains;
  for (const auto& i : h.items())
    if (i.kind == "field" && i.label.ends_with(NB_SP "dB")) gains.push_back(&i);
  ASSERT_EQ(gains.size(), 9u);
  h.click_at(gains[8]->rect.GetCenter());
  h.frame();
  h.type("10");
  h.press(ImGuiKey_Enter);
  h.frames(3);
  const auto& line = h.item("Band 9 held at +3.0" NB_SP "dB. Boost limited to +3 dB.", "status");
  EXPECT_GT(scrolled, 0.0f);
  EXPECT_LE(line.rect.Max.y, 460.0f);
}

// A frequency typed far beyond the span moves the band to the span's end, and the moved band is
// held within the limits as any changed band is: at 20 kHz the amplifier realises a +3.0 dB peak as
// +3.1 dB, so its gain goes down to +2.9 dB, and the line under the fields says why.
TEST_F(Editor, AFrequencyTypedBeyondTheSpanMovesTheBandWithinTheLimits) {
  limits = {eqlimits::Limits{{}, 3, 0}};
  fields = true;
  models[0].bands[4].gain_db = 3.0;
  Harness h = harness();
  h.frames(3);
  std::vector<const view_test::Item*> freq;
  for (const auto& i : h.items())
    if (i.kind == "field" && i.label.ends_with(NB_SP "Hz")) freq.push_back(&i);
  ASSERT_EQ(freq.size(), 9u);
  h.click_at(freq[4]->rect.GetCenter());
  h.frame();
  h.type("999999");
  h.press(ImGuiKey_Enter);
  h.frames(2);
  EXPECT_EQ(models[0].bands[4].freq_hz, 20000);
  EXPECT_EQ(models[0].bands[4].gain_db, 2.9);
  auto kept = models[0];
  kept.bands[4].gain_db = 3.0;
  EXPECT_GT(kept.magnitude_db(20000), 3.05);  // the peak realised, had the gain stayed
  EXPECT_TRUE(h.find("Band 5 held at +2.9" NB_SP "dB. Boost limited to +3 dB.", "status"));
}

// A frequency typed beyond its group's span (a sub's bands end at its crossover) moves the band to
// the span's end and the line under the fields says why, until the band's frequency is typed
// within the span again; a frequency within it says nothing.
TEST_F(Editor, AFrequencyTypedBeyondItsGroupsSpanIsHeldAndSaid) {
  fields = true;
  groups = Groups{};
  groups->names = {"Sub"};
  groups->spans = {{20, 120.07}};
  models[0].bands[4].freq_hz = 80;
  Harness h = harness();
  h.frames(3);
  const auto said = [&] {
    for (const auto& i : h.items())
      if (i.kind == "status" && i.label.starts_with("Band 5")) return i.label;
    return std::string();
  };
  const auto type = [&](const char* text) {
    std::vector<const view_test::Item*> freq;
    for (const auto& i : h.items())
      if (i.kind == "field" && i.label.ends_with(NB_SP "Hz")) freq.push_back(&i);
    ASSERT_EQ(freq.size(), 9u);
    h.click_at(freq[4]->rect.GetCenter());
    h.frame();
    h.type(text);
    h.press(ImGuiKey_Enter);
    h.frames(2);
  };
  struct Case {
    const char* typed;
    double held;
    std::string line;
  };
  const Case cases[] = {
      {"999999", 120.07,
       "Band 5 · Sub held at 120.07" NB_SP "Hz. Its frequencies go from 20.0" NB_SP "Hz to 120.07" NB_SP "Hz."},
      {"60", 60, ""},
      {"5", 20, "Band 5 · Sub held at 20.0" NB_SP "Hz. Its frequencies go from 20.0" NB_SP "Hz to 120.07" NB_SP "Hz."},
  };
  EXPECT_EQ(said(), "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    type(c.typed);
    EXPECT_EQ(models[0].bands[4].freq_hz, c.held);
    EXPECT_EQ(said(), c.line);
  }
}

TEST_F(Editor, ABandStoredBeyondTheUsualLimitsIsShownAsItIs) {
  fields = true;
  models[0].bands[0] = Band{EqBandType::BoostCut, 25000, 0.03, 0, true};
  Harness h = harness();
  h.frame();
  EXPECT_NE(h.find("25,000" NB_SP "Hz", "field"), nullptr);
  EXPECT_NE(h.find("0.03", "field"), nullptr);
  EXPECT_FALSE(changed);
  EXPECT_EQ(models[0].bands[0].freq_hz, 25000);
}

TEST_F(Editor, TheTableWritesEveryCellOfAColumnAlike) {
  fields = true;
  const double hz[] = {50, 100, 200, 400, 1000, 2000, 4000, 8000, 10000};
  for (std::size_t i = 0; i < 9; ++i) models[0].bands[i] = Band{EqBandType::BoostCut, hz[i], i == 1 ? 0.707 : 0.7, 0, true};
  Harness h = harness();
  h.frames(2);
  for (const char* text : {"50" NB_SP "Hz", "100" NB_SP "Hz", "1,000" NB_SP "Hz", "10,000" NB_SP "Hz", "0.707", "0.700"})
    EXPECT_NE(h.find(text, "field"), nullptr) << text;
  // The selected band's own fields keep the texts of a single value.
  fields = false;
  editor.selected = 0;
  h.frames(2);
  EXPECT_NE(h.find("50.0" NB_SP "Hz", "field"), nullptr);
  EXPECT_NE(h.find("0.70", "field"), nullptr);
}

TEST_F(Editor, ThePickerSelectsABandAndItsPanelEditsIt) {
  Harness h = harness();
  h.frame();
  h.click("Choose a band…", "combo");
  h.frame();  // a popup takes its place on its second frame
  h.click("Band 7 — Peak 5000" NB_SP "Hz", "option");
  EXPECT_EQ(editor.selected, 6u);
  h.frame();
  EXPECT_NE(h.find("Band 7", "badge"), nullptr);
  h.click("Band 7 on", "toggle");
  EXPECT_FALSE(models[0].bands[6].enabled);
  EXPECT_TRUE(changed);
}

}  // namespace
