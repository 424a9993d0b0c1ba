// The automatic-equaliser proposal's start: its refusals in every language, the work it hands the
// job with and without shared sections, and the smoothing and cross powers it is made of.
#include <gtest/gtest.h>

#include <cmath>

#include "app/measure/auto_eq.hpp"
#include "autoeq/design.hpp"
#include "fake_amps.hpp"
#include "recordings.hpp"

namespace {

using namespace app::measurement;
using namespace measure_test;
using app::measurement::Side;

std::expected<ProposalWork, i18n::Message> work_of(const Results& raw, bool per_side,
                                                   const shared_eq::Sections* sections = nullptr) {
  Balance balance;
  return proposal_work(raw, {}, per_side, autoeq::Flat{}, sections, std::nullopt, std::nullopt, nullptr, balance);
}

// Two sections on the design grid, the first of subwoofers, each passing everything.
shared_eq::Sections two_sections() {
  shared_eq::Sections s;
  s.freqs = autoeq::design_grid();
  for (int i = 0; i < 2; ++i) {
    s.sections.push_back({s.freqs, std::vector<response::C64>(s.freqs.size(), {1.0, 0.0}), i == 0 ? 20.0 : 80.0,
                          i == 0 ? 120.0 : 20000.0});
  }
  s.subs = {true, false};
  return s;
}

speaker_system::System stereo_system(bool shared_sub) {
  measure_test::FakeAmps amps;
  measure_test::stereo(amps, shared_sub);
  return *amps.sys;
}

TEST(AutoEqChoice, OneEqualiserPerSpeakerOnlyWhenNothingTiesThemTogether) {
  const auto stereo = stereo_system(false);
  EXPECT_TRUE(per_side(stereo, true));
  EXPECT_FALSE(per_side(stereo, false));                   // a shared link
  EXPECT_FALSE(per_side(stereo_system(true), true));       // a sub shared by both sides

  speaker_system::System single;
  single.slots.push_back(measure_test::slot("one", measure_test::monitor(), {{speaker_system::Way::Woofer, speaker_system::Side::Left, ""}}));
  EXPECT_FALSE(per_side(single, true));

  speaker_system::System subs;
  for (const auto* id : {"a", "b"}) subs.slots.push_back(measure_test::slot(id, measure_test::sub(), {{speaker_system::Way::Sub, speaker_system::Side::Both, ""}}));
  EXPECT_FALSE(per_side(subs, true));

  // One driver fed from a left and a right place: the two speakers cannot be told apart.
  auto coupled = stereo;
  coupled.slots[0].outputs[0].driver = "shared";
  coupled.slots[1].outputs[0].driver = "shared";
  EXPECT_FALSE(per_side(coupled, true));
}

TEST(AutoEq, RefusalsInEveryLanguage) {
  struct Case {
    i18n::Message message;
    const char* en;
  } cases[] = {
      {unknown_eq_refusal(), "The speaker's equaliser was unknown during the measurement: switch it off, then measure again."},
      {no_whole_refusal(), "No whole-speaker measurement: measure again (step 2)."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.message.en, c.en);
    for (const auto* text : {&c.message.fr, &c.message.de, &c.message.nb}) {
      EXPECT_FALSE(text->empty());
      EXPECT_NE(*text, c.message.en);
    }
  }
  EXPECT_EQ(unknown_eq_refusal().fr,
            "L’égaliseur de l’enceinte était inconnu pendant la mesure\u00a0: désactivez-le, puis mesurez à nouveau.");
  EXPECT_EQ(no_whole_refusal().de, "Keine Messung des ganzen Lautsprechers: Messen Sie erneut (Schritt 2).");

  // No usable recording, and a usable one whose target's equaliser was unknown.
  auto none = results_of({Side::Left}, {recording(0, {std::nullopt, 0, std::nullopt})});
  EXPECT_EQ(work_of(none, true).error(), no_whole_refusal());
  auto unknown = results_of({Side::Left, Side::Right}, {recording(0, {0, 0, 0}), recording(1, {0, 0, 0})});
  unknown.targets[1].held_eq.reset();
  EXPECT_EQ(work_of(unknown, true).error(), unknown_eq_refusal());

  // A refused start keeps no job and says why.
  AutoEq a;
  a.start(unknown, {}, true, autoeq::Flat{}, nullptr, std::nullopt, std::nullopt, nullptr);
  EXPECT_FALSE(a.computing());
  EXPECT_EQ(a.error(), unknown_eq_refusal());
}

TEST(AutoEq, WithoutSectionsOneFlatGroupAndCurvesWeighedPerSide) {
  const auto raw = results_of({Side::Left, Side::Right},
                              {recording(0, {0, 0, 0}), recording(0, {0, 0, 0}), recording(1, {std::nullopt, 0, 3})});
  const auto per_side = work_of(raw, true);
  ASSERT_TRUE(per_side);
  ASSERT_EQ(per_side->requests.size(), 2u);
  EXPECT_EQ(per_side->sides, (std::vector<std::optional<Side>>{Side::Left, Side::Right}));
  EXPECT_EQ(per_side->settings, [] {
    autoeq::Settings s;
    s.target = autoeq::Flat{};
    return s;
  }());
  const auto& left = per_side->requests[0];
  ASSERT_EQ(left.groups.size(), 1u);
  EXPECT_EQ(left.groups[0].roles, autoeq::default_roles());
  EXPECT_EQ(left.groups[0].relative_response, std::vector<response::C64>(autoeq::GRID_POINTS, {1.0, 0.0}));
  ASSERT_EQ(left.curves.size(), 2u);
  EXPECT_DOUBLE_EQ(left.curves[0].weight, 0.5);
  EXPECT_NEAR(left.curves[0].levels_db[300], 20 * std::log10(2.0), 0.01);  // sub and head summed
  // The head alone measured on the right: its whole response stands in.
  ASSERT_EQ(per_side->requests[1].curves.size(), 1u);
  EXPECT_DOUBLE_EQ(per_side->requests[1].curves[0].weight, 1.0);
  EXPECT_NEAR(per_side->requests[1].curves[0].levels_db[300], 3.0, 0.01);

  // One proposal for the whole system still weighs each recording by its own side's count.
  const auto whole = work_of(raw, false);
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->requests.size(), 1u);
  EXPECT_EQ(whole->sides, (std::vector<std::optional<Side>>{std::nullopt}));
  ASSERT_EQ(whole->requests[0].curves.size(), 3u);
  EXPECT_DOUBLE_EQ(whole->requests[0].curves[2].weight, 1.0);
}

TEST(AutoEq, TheHeldEqualiserIsTakenOut) {
  auto raw = results_of({Side::Left}, {recording(0, {std::nullopt, std::nullopt, 0})});
  raw.targets[0].held_eq->bands[4] = {ampwire::eq::EqBandType::BoostCut, 1000.0, 0.7, 6.0, true};
  const auto work = work_of(raw, true);
  ASSERT_TRUE(work);
  const auto grid = autoeq::design_grid();
  const auto at_1k = std::lower_bound(grid.begin(), grid.end(), 1000.0) - grid.begin();
  EXPECT_NEAR(work->requests[0].curves[0].levels_db[at_1k], -raw.targets[0].held_eq->magnitude_db(grid[at_1k]), 0.01);
}

TEST(AutoEq, CrossPowersAreHermitianWithARealDiagonal) {
  const auto grid = autoeq::design_grid();
  std::vector<response::C64> a(2049), b(2049);
  for (std::size_t k = 0; k < a.size(); ++k) {
    a[k] = {std::cos(0.01 * k), std::sin(0.01 * k)};
    b[k] = {0.5, -0.25};
  }
  const auto m = cross_powers(a, b, 48000.0 / 4096, grid);
  ASSERT_EQ(m.size(), grid.size());
  for (const std::size_t i : {100u, 300u, 500u}) {
    EXPECT_EQ(m[i][0][0].im, 0.0);
    EXPECT_EQ(m[i][1][1].im, 0.0);
    EXPECT_NEAR(m[i][0][0].re, 1.0, 1e-9);
    EXPECT_NEAR(m[i][1][1].re, 0.3125, 1e-9);
    EXPECT_EQ(m[i][1][0], m[i][0][1].conj());
  }
}

TEST(AutoEq, SectionsGiveAGroupEachWithCrossTermsFromTheTwoParts) {
  const auto sections = two_sections();
  auto raw = results_of({Side::Left}, {recording(0, {0, 0, 0})});
  raw.targets[0].held_eqs = {eqmodel::EqModel::hfd_default(), eqmodel::EqModel::hfd_default()};
  const auto work = work_of(raw, true, &sections);
  ASSERT_TRUE(work);
  const auto& groups = work->requests[0].groups;
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].roles, autoeq::within(autoeq::sub_roles(), 20.0, 120.0));
  EXPECT_EQ(groups[1].roles, autoeq::within(autoeq::satellite_roles(), 80.0, 20000.0));
  // Sub and head of equal level: each carries half the sum's power at every point.
  ASSERT_EQ(groups[0].cross_terms.size(), autoeq::GRID_POINTS);
  const auto& x = groups[0].cross_terms[300];
  EXPECT_NEAR(x[0].re + x[1].re + groups[1].cross_terms[300][0].re + groups[1].cross_terms[300][1].re, 1.0, 1e-9);
  EXPECT_NEAR(groups[0].relative_response[300].re, 0.5, 1e-6);

  // The whole path: without both held equalisers known, the start is refused.
  raw.targets[0].held_eqs[0].reset();
  EXPECT_EQ(work_of(raw, true, &sections).error(), unknown_eq_refusal());
  // Known, but only the whole measured: no cross terms.
  raw.targets[0].held_eqs[0] = eqmodel::EqModel::hfd_default();
  raw.recordings = {recording(0, {std::nullopt, std::nullopt, 0})};
  raw.average();
  const auto whole = work_of(raw, true, &sections);
  ASSERT_TRUE(whole);
  EXPECT_TRUE(whole->requests[0].groups[0].cross_terms.empty());
}

}  // namespace
