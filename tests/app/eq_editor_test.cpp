// The equaliser editor's arithmetic: numbering, geometry and scale, point placement, drags, the
// limits, the responses drawn, colours and texts.
#include "app/eq_editor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "text/i18n.hpp"

namespace {

using namespace app::eq_editor;
using ampwire::eq::EqBandType;
using eqmodel::Band;
using eqmodel::EqModel;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
#define NB_SP "\u00a0"
#define MINUS "\u2212"

class EqEditorMaths : public ::testing::Test {
 protected:
  void SetUp() override { i18n::set_current(i18n::Lang::En); }
  void TearDown() override { i18n::CURRENT = 0; }
};

EqModel flat() { return EqModel::hfd_default(); }
EqModel with(std::size_t band, Band b) {
  EqModel m = flat();
  m.bands[band] = b;
  return m;
}
// A widget of 1000 × 260: plot from (48, 10) to (986, 234), 938 × 224, centre 122.
const Rect WIDGET{0, 0, 1000, 260};

TEST_F(EqEditorMaths, NumberingSkipsKeptOutBands) {
  Groups g;
  g.kept_out = {8, 9, 17};
  g.names = {"Head"};
  EXPECT_EQ(shown_number(7, &g), 8u);
  EXPECT_EQ(shown_number(10, &g), 9u);  // index 10 is the 9th band shown
  EXPECT_EQ(shown_number(12, nullptr), 13u);
  EXPECT_EQ(band_title(0, &g), "Band 1 · Head");
  EXPECT_EQ(band_title(10, &g), "Band 9");  // the second model has no name
  EXPECT_EQ(offered(&g, 2),
            (std::vector<BandIndex>{0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16}));
  EXPECT_EQ(offered(nullptr, 0), std::vector<BandIndex>{});
  EXPECT_EQ(on_top(3, {1, 3, 5}), (std::vector<BandIndex>{1, 5, 3}));
  EXPECT_EQ(on_top(4, {1, 3, 5}), (std::vector<BandIndex>{1, 3, 5}));
  EXPECT_EQ(on_top(std::nullopt, {1, 3}), (std::vector<BandIndex>{1, 3}));
  const Band d = default_band(12);
  EXPECT_EQ(d, (Band{EqBandType::BoostCut, 500, 0.7, 0, true}));
}

TEST_F(EqEditorMaths, AxesClampWhatTheyCannotShow) {
  const Plot p = Plot::within(WIDGET, 36);
  EXPECT_EQ(p.rect, (Rect{48, 10, 986, 234}));
  EXPECT_FLOAT_EQ(p.x(10), 48);
  EXPECT_FLOAT_EQ(p.x(20000), 986);
  EXPECT_FLOAT_EQ(p.x(5), 48);
  EXPECT_FLOAT_EQ(p.x(NaN), 48);
  EXPECT_FLOAT_EQ(p.y(40), 10);  // above +R: on the top edge
  EXPECT_FLOAT_EQ(p.y(NaN), 122);
  EXPECT_FLOAT_EQ(p.y(-36), 234);
  // A widget too small for its margins keeps an empty plot, never a reversed one.
  const Plot tiny = Plot::within({0, 0, 30, 20}, 15);
  EXPECT_EQ(tiny.rect.width(), 0);
  EXPECT_EQ(tiny.rect.height(), 0);
}

TEST_F(EqEditorMaths, TheRangeShowsEveryGainWithRoomToSpare) {
  struct Case {
    double gain;
    double range;
  };
  for (auto c :
       {Case{0, 15}, Case{-14, 15}, Case{15, 18}, Case{17.5, 21}, Case{40, 36}, Case{NaN, 15}}) {
    const std::vector<EqModel> m{with(4, Band{EqBandType::BoostCut, 1000, 8, c.gain, false})};
    EXPECT_EQ(display_range(m, nullptr), c.range) << c.gain;
  }
  // The total counts too: two bands of +9 dB on one frequency sum to +18.
  std::vector<EqModel> m{flat()};
  m[0].bands[3] = Band{EqBandType::BoostCut, 1000, 1, 9, true};
  m[0].bands[4] = Band{EqBandType::BoostCut, 1000, 1, 9, true};
  EXPECT_EQ(display_range(m, nullptr), 21);
  EXPECT_EQ(display_range({}, nullptr), 15);
}

TEST_F(EqEditorMaths, FrequencyAndGainDrags) {
  const Plot p = Plot::within(WIDGET, 15);
  const Band start{EqBandType::BoostCut, 1000, 1, 0, true};
  const std::pair<double, double> all{10, 20000};
  // 938 px per 3.301 decades: 28.4 px per tenth of a decade.
  Band b = drag_freq_gain(start, p, false, all, 28.4166f, 0);
  EXPECT_EQ(b.freq_hz, 1260);  // 3 significant digits
  EXPECT_EQ(b.gain_db, 0);
  b = drag_freq_gain(start, p, true, all, 28.4166f, 0);
  EXPECT_EQ(b.freq_hz, 1259);  // fine: 4
  // Up 22.4 px of 112 per 15 dB: +3 dB.
  b = drag_freq_gain(start, p, false, all, 0.2f, -22.4f);
  EXPECT_EQ(b.freq_hz, 1000);  // under half a pixel: untouched
  EXPECT_DOUBLE_EQ(b.gain_db, 3.0);
  b = drag_freq_gain(start, p, true, all, 0, -1.0f);
  EXPECT_DOUBLE_EQ(b.gain_db, 0.13);
  // A tiny downward drag on a narrow scale rounds to −0, stored as +0.
  b = drag_freq_gain(start, Plot::within(WIDGET, 1), false, all, 0, 0.5f);
  EXPECT_EQ(b.gain_db, 0);
  EXPECT_FALSE(std::signbit(b.gain_db));
  // The span stops the frequency; the gain stops at ±30 dB whatever the range.
  b = drag_freq_gain(start, Plot::within(WIDGET, 36), false, {200, 2500}, 600, -500);
  EXPECT_EQ(b.freq_hz, 2500);
  EXPECT_EQ(b.gain_db, 30);
  b = drag_freq_gain(start, p, false, {200, 2500}, -600, 0);
  EXPECT_EQ(b.freq_hz, 200);
  // Out-of-range starts are read as the axis shows them.
  b = drag_freq_gain(Band{EqBandType::BoostCut, 5, 1, 40, true}, p, false, all, 1, 1);
  EXPECT_EQ(b.freq_hz, 10.1);         // from 10 Hz, one pixel right
  EXPECT_DOUBLE_EQ(b.gain_db, 14.9);  // from +R, one pixel down
  b = drag_freq_gain(Band{EqBandType::BoostCut, NaN, 1, NaN, true}, p, false, all, 1, 1);
  EXPECT_EQ(b.freq_hz, 10.1);
  EXPECT_DOUBLE_EQ(b.gain_db, -0.1);
}

TEST_F(EqEditorMaths, QDrags) {
  const Band start{EqBandType::BoostCut, 1000, 1.3, 0, true};
  EXPECT_EQ(drag_q(start, false, -60).q, 2.6);
  EXPECT_EQ(drag_q(start, false, 60).q, 0.65);
  EXPECT_EQ(drag_q(start, false, -20).q, 1.6);  // 1.638 to 2 digits
  EXPECT_EQ(drag_q(start, true, -20).q, 1.64);
  EXPECT_EQ(drag_q(start, false, 0.4f), start);  // under half a pixel
  EXPECT_EQ(drag_q(start, false, -2000).q, 65);
  EXPECT_EQ(drag_q(start, false, 2000).q, 0.05);
  EXPECT_EQ(drag_q(Band{EqBandType::BoostCut, 1000, 0.03, 0, true}, false, -1).q,
            0.051);  // from 0.05
}

// A point that would cover another keeps its frequency and takes the next row, above first;
// the dragged one stays under its values.
TEST_F(EqEditorMaths, OverlappingPointsMoveToAnotherRowButTheDraggedOneStaysPut) {
  const Plot p = Plot::within(WIDGET, 15);
  std::vector<EqModel> m{flat()};
  m[0].bands[2] = m[0].bands[3] = Band{EqBandType::BoostCut, 1000, 1, 3, true};
  const auto all = offered(nullptr, 1);
  auto at = placed(std::nullopt, m, p, all);
  EXPECT_EQ(at[2], (Point{p.x(1000), p.y(3)}));
  EXPECT_EQ(at[3], (Point{p.x(1000), p.y(3) - 16.5f}));
  at = placed(3, m, p, all);
  EXPECT_EQ(at[3], (Point{p.x(1000), p.y(3)}));
  EXPECT_EQ(at[2], (Point{p.x(1000), p.y(3) - 16.5f}));
  // At the top edge the row below is taken; at the right edge the point stays at 20 kHz.
  m[0].bands[2] = m[0].bands[3] = Band{EqBandType::BoostCut, 20000, 1, 15, true};
  at = placed(std::nullopt, m, p, all);
  EXPECT_EQ(at[3], (Point{p.rect.right, p.rect.top + 16.5f}));
}

// The selected point wears a ring 13.25 px out and is drawn on top: it stays under its values and
// its neighbours keep clear of the ring, not only of the point.
TEST_F(EqEditorMaths, TheSelectedPointsRingCoversNoNeighbour) {
  const Plot p = Plot::within(WIDGET, 15);
  std::vector<EqModel> m{flat()};
  m[0].bands[2] = m[0].bands[3] = m[0].bands[4] = Band{EqBandType::BoostCut, 1000, 1, 3, true};
  const auto all = offered(nullptr, 1);
  const auto at = placed(std::nullopt, m, p, all, 3);
  EXPECT_EQ(at[3], (Point{p.x(1000), p.y(3)}));
  for (const BandIndex other : {2u, 4u}) {
    const float apart = std::hypot(at[other].x - at[3].x, at[other].y - at[3].y);
    EXPECT_GE(apart, 13.25f + 8.0f) << other;
  }
  // The two others are as close as unringed points may be.
  EXPECT_GE(std::hypot(at[2].x - at[4].x, at[2].y - at[4].y), 16.5f);
  // While a drag runs, the dragged point is still the one that stays put.
  const auto dragging = placed(4, m, p, all, 3);
  EXPECT_EQ(dragging[4], (Point{p.x(1000), p.y(3)}));
  EXPECT_GE(std::hypot(dragging[3].x - dragging[4].x, dragging[3].y - dragging[4].y), 21.25f);
}

// Eighteen points on one spot in a plot too narrow for a row of them: every one stays at its
// frequency and every number stays clear of the others.
TEST_F(EqEditorMaths, CrowdedPointsKeepTheirFrequencyAndStayClear) {
  const Plot narrow{Rect{0, 0, 120, 400}, 15};
  std::vector<EqModel> m{flat(), flat()};
  for (auto& model : m) {
    for (auto& band : model.bands) band = Band{EqBandType::BoostCut, 40, 1, 1, true};
  }
  const auto all = offered(nullptr, 2);
  const auto at = placed(std::nullopt, m, narrow, all);
  for (const BandIndex i : all) {
    EXPECT_EQ(at[i].x, narrow.x(40)) << i;
    for (const BandIndex j : all) {
      if (i < j) {
        EXPECT_GE(std::hypot(at[i].x - at[j].x, at[i].y - at[j].y), 16.5f) << i << " " << j;
      }
    }
  }
}

TEST_F(EqEditorMaths, HoldKeepsTheLastLimitAndForgetsItWhenTheBandIsFree) {
  const std::vector<eqlimits::Limits> limits{{{}, 3, 0}, {{}, 3, 0}};
  const std::vector<EqModel> before{flat(), flat()};
  std::vector<EqModel> now = before;
  now[0].bands[1] = Band{EqBandType::BoostCut, 1000, 1, 8, true};
  now[1].bands[4] = Band{EqBandType::BoostCut, 3000, 1, 9, true};
  EqEditor ed;
  hold(ed, now, before, limits);
  ASSERT_TRUE(ed.held_note);
  EXPECT_EQ(ed.held_note->band, 13u);  // the higher index of the two
  EXPECT_EQ(ed.held_note->reason, eqlimits::Reason::boost_limited(3));
  EXPECT_EQ(now[0].bands[1].gain_db, 3.0);
  EXPECT_EQ(now[1].bands[4].gain_db, 3.0);
  // The same band lowered below the limit: the note goes.
  auto again = now;
  again[1].bands[4].gain_db = 1;
  hold(ed, again, now, limits);
  EXPECT_FALSE(ed.held_note);
  // A note of another band is left alone by a free change.
  ed.held_note = HeldNote{1, eqlimits::Reason::boost_limited(3), again[0].bands[1], false};
  auto third = again;
  third[1].bands[0].gain_db = -2;
  hold(ed, third, again, limits);
  EXPECT_TRUE(ed.held_note);
  // Without limits, or for a model beyond them, nothing is clamped.
  std::vector<EqModel> loud = before;
  loud[1].bands[0].gain_db = 12;
  hold(ed, loud, before, std::span<const eqlimits::Limits>(limits).first(1));
  EXPECT_EQ(loud[1].bands[0].gain_db, 12);
}

// A gain typed beyond the fields' range of −30 … +30 dB takes the range's end, and is said as a
// gain the boost limits hold is: the newest note replaces an earlier band's, and a band typed
// within the range again loses its own.
TEST_F(EqEditorMaths, AGainTypedBeyondTheRangeIsHeldAndSaidBothWays) {
  const std::vector<eqlimits::Limits> limited{{{}, 3, 0}};
  const std::vector<eqlimits::Limits> none;
  // What a gain field does with a typed number: the range holds the stored value too.
  const auto type = [](EqEditor& ed, std::vector<EqModel>& bands, BandIndex i, double typed,
                       std::span<const eqlimits::Limits> limits) {
    const std::vector<EqModel> before = bands;
    double& gain = bands[0].bands[i].gain_db;
    const std::pair range{std::fmin(gain, -30.0), std::fmax(gain, 30.0)};
    gain = std::clamp(typed, range.first, range.second);
    if (bands != before) hold(ed, bands, before, limits);
    if (typed < range.first || typed > range.second) hold_typed_gain(ed, bands, TypedGain{i, typed, range});
  };
  struct Case {
    const char* what;
    double stored;
    double typed;
    bool limits;
    double gain;
    std::optional<eqlimits::Reason> note;  // band 5's; none: band 2's earlier note stays
  };
  using eqlimits::Reason;
  const Case cases[] = {
      {"below the range", -2, -50, true, -30, Reason::cut_limited(30)},
      {"below the range, already there", -30, -50, true, -30, Reason::cut_limited(30)},
      {"a stored gain beyond the range is its end", -40, -50, true, -40, Reason::cut_limited(40)},
      // Band 2 at +3 dB already takes some of the summed boost near 1 kHz.
      {"above the range, held lower by the boost limit", 1, 50, true, 1.9, Reason::boost_limited(3)},
      {"above the range without limits", 1, 50, false, 30, Reason::boost_limited(30)},
      {"the range's end typed", -2, -30, true, -30, std::nullopt},
      {"within the range", -2, -12.5, true, -12.5, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<EqModel> bands{flat()};
    bands[0].bands[4].gain_db = c.stored;
    EqEditor ed;
    type(ed, bands, 1, 9, limited);  // band 2 held first
    ASSERT_TRUE(ed.held_note);
    ASSERT_EQ(ed.held_note->band, 1u);
    type(ed, bands, 4, c.typed, c.limits ? std::span(limited) : std::span(none));
    EXPECT_EQ(bands[0].bands[4].gain_db, c.gain);
    ASSERT_TRUE(ed.held_note);
    if (!c.note) {
      EXPECT_EQ(ed.held_note->band, 1u);
      continue;
    }
    EXPECT_EQ(ed.held_note->band, 4u);
    EXPECT_EQ(ed.held_note->reason, *c.note);
    EXPECT_EQ(ed.held_note->held, bands[0].bands[4]);
    // Typed within the range again, the band holds something else and its line goes.
    type(ed, bands, 4, -6, limited);
    EXPECT_FALSE(ed.held_note);
  }
  // A band that changed since it was held has its line taken away at the next frame.
  std::vector<EqModel> bands{flat()};
  EqEditor ed;
  type(ed, bands, 4, -50, none);
  ASSERT_TRUE(ed.held_note);
  follow_held(ed, bands);
  EXPECT_TRUE(ed.held_note->standing);
  bands[0].bands[4].gain_db = -29.5;
  follow_held(ed, bands);
  EXPECT_FALSE(ed.held_note->standing);
}

// The held note is said while its band holds what the limit left in it: bands replaced from
// outside the editor (a new proposal, an undo, a reset) take it away, other bands changing leave
// it, and the held edit brought back (a redo) brings it back, to be brought into view again.
TEST_F(EqEditorMaths, AHeldNoteIsSaidWhileItsBandHoldsWhatTheLimitLeft) {
  const std::vector<eqlimits::Limits> limits{{{}, 3, 0}, {{}, 3, 0}};
  const std::vector<EqModel> before{flat(), flat()};
  std::vector<EqModel> now = before;
  now[1].bands[4] = Band{EqBandType::BoostCut, 3000, 1, 9, true};
  EqEditor ed;
  hold(ed, now, before, limits);
  ASSERT_TRUE(ed.held_note);
  ed.held_note->brought_into_view = true;
  follow_held(ed, now);
  EXPECT_TRUE(ed.held_note->standing) << "the band as the limit left it";
  now[0].bands[2].gain_db = -4;
  follow_held(ed, now);
  EXPECT_TRUE(ed.held_note->standing) << "another band changed";
  EXPECT_TRUE(ed.held_note->brought_into_view);
  struct Case {
    const char* what;
    std::vector<EqModel> bands;
  };
  auto recomputed = now;
  recomputed[1].bands[4] = Band{EqBandType::BoostCut, 2900, 1.2, 2.5, true};
  auto switched_off = now;
  switched_off[1].bands[4].enabled = false;
  for (const Case& c : {Case{"a new proposal", recomputed}, Case{"the band switched off", switched_off},
                        Case{"fewer models", {now[0]}}, Case{"undone", before}}) {
    SCOPED_TRACE(c.what);
    EqEditor replaced = ed;
    follow_held(replaced, c.bands);
    ASSERT_TRUE(replaced.held_note);
    EXPECT_FALSE(replaced.held_note->standing);
    EXPECT_FALSE(replaced.held_note->brought_into_view);
    follow_held(replaced, now);
    EXPECT_TRUE(replaced.held_note->standing) << "brought back";
  }
  // A frequency held at its span is said while the band stands there, as the gain's note.
  EqEditor moved;
  moved.held_frequency = HeldFrequency{4, {20.0, 120.0}, 120.0};
  auto at_end = before;
  at_end[0].bands[4].freq_hz = 120.0;
  follow_held(moved, at_end);
  EXPECT_TRUE(moved.held_frequency->standing);
  follow_held(moved, before);
  EXPECT_FALSE(moved.held_frequency->standing);
  follow_held(moved, at_end);
  EXPECT_TRUE(moved.held_frequency->standing);
}

TEST_F(EqEditorMaths, ResponsesAreTheQuantisedSectionsAndSharesWeighThem) {
  std::vector<EqModel> m{flat()};
  m[0].bands[2] = Band{EqBandType::BoostCut, 200, 2, 6, true};
  m[0].bands[5] = Band{EqBandType::BoostCut, 2000, 1, -4, true};
  m[0].bands[6] = Band{EqBandType::BoostCut, 5000, 1, 0.0004, true};  // snaps to 0: no curve
  m[0].bands[7] = Band{EqBandType::BoostCut, 10000, 1, 5, false};     // off: no curve
  auto r = responses(m, nullptr);
  ASSERT_EQ(r.bands.size(), 9u);
  EXPECT_FALSE(r.bands[6]);
  EXPECT_FALSE(r.bands[7]);
  ASSERT_TRUE(r.bands[2] && r.bands[5]);
  const auto grid = display_grid();
  for (std::size_t i = 0; i < grid.size(); i += 37) {
    EXPECT_NEAR(r.total[i], (*r.bands[2])[i] + (*r.bands[5])[i], 1e-9);
    EXPECT_DOUBLE_EQ((*r.bands[2])[i], m[0].bands[2].section().magnitude_db(grid[i]));
  }
  // Kept-out bands are drawn switched off.
  Groups g;
  g.kept_out = {2};
  EXPECT_FALSE(responses(m, &g).bands[2]);

  // Two groups, each carrying half the speaker: a band's effect on the whole is smaller than
  // its own curve, and the total is not the sum.
  std::vector<EqModel> two{m[0], flat()};
  two[0].bands[5].freq_hz = 250;  // overlapping band 3, so that products and sums part
  Groups shared;
  shared.shares =
      std::vector<std::vector<response::C64>>(2, std::vector<response::C64>(grid.size(), {0.5, 0}));
  r = responses(two, &shared);
  const std::size_t at200 = 94;  // 200 Hz
  EXPECT_LT((*r.bands[2])[at200], m[0].bands[2].section().magnitude_db(grid[at200]) - 1.0);
  double differs = 0;
  for (std::size_t i = 0; i < grid.size(); ++i)
    differs = std::max(differs, std::fabs(r.total[i] - ((*r.bands[2])[i] + (*r.bands[5])[i])));
  EXPECT_GT(differs, 0.1);
  // Share lists of the wrong length count as none.
  shared.shares->at(1).pop_back();
  r = responses(two, &shared);
  EXPECT_NEAR(r.total[at200], (*r.bands[2])[at200] + (*r.bands[5])[at200], 1e-9);
}

TEST_F(EqEditorMaths, FieldAndBubbleTexts) {
  struct Case {
    double gain;
    const char* text;
  };
  for (auto c : {Case{2.25, "+2.25"}, Case{2.125, "+2.125"}, Case{2, "+2.0"}, Case{0, "0.0"},
                 Case{-1.5, MINUS "1.5"}})
    EXPECT_EQ(gain_field(c.gain), c.text) << c.gain;
  EXPECT_EQ(q_field(0.03), "0.03");
  EXPECT_EQ(q_field(0.707), "0.707");
  EXPECT_EQ(freq_field(25000), "25,000");
  const Band b{EqBandType::ShelfLo, 1000, 0.7, 3, false};
  EXPECT_EQ(bubble_title(4, b, nullptr), "Band 5 off · Low shelf");
  EXPECT_EQ(bubble_values(b), "1000" NB_SP "Hz · Q" NB_SP "0.70 · +3.0" NB_SP "dB");
  i18n::set_current(i18n::Lang::Fr);
  EXPECT_EQ(gain_field(1.5), "+1,5");
  EXPECT_EQ(bubble_title(4, b, nullptr), "Bande 5 désactivée · Plateau grave");
}

TEST_F(EqEditorMaths, EveryCellOfATableColumnIsWrittenAlike) {
  const auto band = [](double hz, double q, double gain) { return Band{EqBandType::BoostCut, hz, q, gain, true}; };
  struct Case {
    std::vector<Band> rows;
    std::vector<std::string> freq, q, gain;  // the texts of the rows' cells
  };
  const Case cases[] = {
      // Whole hertz, Q and gains on their usual steps: the texts of a single field.
      {{band(50, 0.7, 2), band(100, 1.4, -1.5), band(1000, 2, 0)},
       {"50", "100", "1000"}, {"0.70", "1.40", "2.00"}, {"+2.0", MINUS "1.5", "0.0"}},
      // One value needing more makes its whole column show as much.
      {{band(31.5, 0.707, 2.25), band(100, 0.7, 2), band(1000, 4.3, -3)},
       {"31.5", "100.0", "1000.0"}, {"0.707", "0.700", "4.300"}, {"+2.25", "+2.00", MINUS "3.00"}},
      // Once a frequency has five digits, every one from 1000 Hz on is grouped.
      {{band(63, 1, 0), band(1000, 1, 0), band(12500, 1, 0)}, {"63", "1,000", "12,500"}, {}, {}},
  };
  for (const auto& c : cases) {
    const ColumnTexts t = column_texts(c.rows);
    for (std::size_t i = 0; i < c.freq.size(); ++i) EXPECT_EQ(t.freq(c.rows[i].freq_hz), c.freq[i]);
    for (std::size_t i = 0; i < c.q.size(); ++i) EXPECT_EQ(t.q(c.rows[i].q), c.q[i]);
    for (std::size_t i = 0; i < c.gain.size(); ++i) EXPECT_EQ(t.gain(c.rows[i].gain_db), c.gain[i]);
  }
  // In French, with the language's separators.
  i18n::set_current(i18n::Lang::Fr);
  const ColumnTexts t = column_texts(std::vector<Band>{band(31.5, 0.7, 0), band(16000, 0.7, 0)});
  EXPECT_EQ(t.freq(31.5), "31,5");
  EXPECT_EQ(t.freq(1000), "1" NB_SP "000,0");
}

TEST_F(EqEditorMaths, TheBubbleStaysInsideAndClearOfItsPoint) {
  const Point size{100, 40};
  // A point in the top-left corner: above does not fit and is moved inside, where it would
  // cover the point; below is taken.
  Rect r = bubble_place({5, 5}, size, false, WIDGET, {});
  EXPECT_EQ(r, (Rect{0, 23, 100, 63}));
  // Dragging Q prefers the side.
  r = bubble_place({500, 130}, size, true, WIDGET, {});
  EXPECT_EQ(r.left, 518);
  // Every candidate covers another point: the first that leaves its own point clear.
  const std::vector<Point> crowd{{500, 90}, {500, 170}, {580, 130}, {420, 130}};
  r = bubble_place({500, 130}, size, false, WIDGET, crowd);
  EXPECT_EQ(r, (Rect{450, 72, 550, 112}));
}

}  // namespace
