// The workflow's shared vocabulary: step bar, side labels by naming mode, where units stand,
// the shared refusal texts and the folder time stamp.
#include <gtest/gtest.h>

#include "app/measure/steps.hpp"
#include "fake_amps.hpp"

namespace {

using namespace app::measurement;
using measure_test::FakeAmps;

// Sets the global naming mode for one scope. The destructor puts back Speakers rather than the
// earlier mode, so nested guards would not restore the outer one. It also runs when a failed
// assertion leaves the test early, which keeps the mode from leaking into later tests.
struct NamedAs {
  explicit NamedAs(Naming mode) { NAMING = mode; }
  ~NamedAs() { NAMING = Naming::Speakers; }
};

TEST(Steps, TheBarShowsOnlyTheStepsThatApply) {
  // The comparison fixes the order as well as the choice of steps. Identify, Target and Sub drop
  // out in the second call, while the other four stay in both.
  EXPECT_EQ(shown(true, true, false), (std::vector<Step>{Step::Identify, Step::Connection, Step::Raw, Step::Target,
                                                          Step::Sub, Step::Equaliser, Step::Final}));
  EXPECT_EQ(shown(false, false, true), (std::vector<Step>{Step::Connection, Step::Raw, Step::Equaliser, Step::Final}));
  EXPECT_EQ(short_label(Step::Final).en, "Final measurement");
  EXPECT_EQ(short_label(Step::Sub), i18n::Message::same("Sub"));
}

TEST(Steps, SidesAreNamedByTheNamingMode) {
  const std::vector<std::tuple<Naming, std::string, std::string, std::string>> cases = {
      {Naming::Speakers, "Left speaker", "Right speaker", "Enceinte gauche"},
      {Naming::SidedSubs, "Left subs", "Right subs", "Caissons gauches"},
      {Naming::OneSub, "Subwoofer", "Subwoofer", "Subwoofer"},
      {Naming::Subs, "Subwoofers", "Subwoofers", "Caissons de basses"},
      {static_cast<Naming>(7), "Left speaker", "Right speaker", "Enceinte gauche"},  // no such mode: speakers
  };
  for (const auto& [mode, left, right, left_fr] : cases) {
    // Built anew for each row, so the mode is back to Speakers before the next one starts.
    const NamedAs naming(mode);
    EXPECT_EQ(speaker(Side::Left).en, left);
    EXPECT_EQ(speaker(Side::Right).en, right);
    EXPECT_EQ(speaker(Side::Left).fr, left_fr);
  }
}

// The expected texts hold only while the naming mode is Speakers, since the side's label is part
// of the sentence.
TEST(Steps, TheMissingReferenceNamesTheSideInLowerCase) {
  const auto m = missing_reference(Side::Left);
  EXPECT_EQ(m.en, "Acoustic synchronisation: both amplifiers must be connected (the reference, left speaker, is missing).");
  EXPECT_EQ(m.fr,
            "Synchronisation acoustique\u00a0: les deux amplificateurs doivent être connectés (la référence, enceinte gauche, "
            "manque).");
  EXPECT_EQ(nothing_to_measure().en, "No speaker to measure: tick a connected speaker.");
}

TEST(Steps, UnitsArePresentOnTheSideOfTheirPlace) {
  FakeAmps amps;
  measure_test::stereo(amps, true);
  EXPECT_TRUE(present(amps, Side::Left));
  EXPECT_EQ(placed_side(amps, "S"), std::nullopt);  // a shared sub stands on no side of its own
  amps.units.erase("R");                             // connected but unknown: not present
  EXPECT_FALSE(present(amps, Side::Right));
  const std::vector<Side> left{Side::Left};
  // Only the sides passed in count: the right unit has just been erased, yet the left alone is
  // ready.
  EXPECT_TRUE(both_ready(left, amps));
  amps.units.at("L").read = false;
  EXPECT_FALSE(both_ready(left, amps));
  // An empty list is ready even now, with the left unit unread and the right one gone.
  EXPECT_TRUE(both_ready({}, amps));

  // With subwoofers only, a place on both sides counts as left.
  FakeAmps subs;
  // The only slot is a subwoofer placed on both sides. The shared sub above, in a system that also
  // has speakers, gave no side, while this one must give Left.
  subs.sys->slots.push_back(measure_test::slot("sub", measure_test::sub(), {{speaker_system::Way::Sub,
                                                                            speaker_system::Side::Both, ""}}));
  subs.add("S", "SER-S", 0);
  EXPECT_EQ(placed_side(subs, "S"), Side::Left);
}

TEST(Steps, StampsAreUtcAndNeverBefore1970) {
  using std::chrono::seconds;
  using std::chrono::system_clock;
  EXPECT_EQ(stamp(system_clock::time_point(seconds(0))), "1970-01-01_00-00-00");
  // 951782400 is 11016 whole days after the epoch and falls on the leap day of 2000, a century
  // year that does have one.
  EXPECT_EQ(stamp(system_clock::time_point(seconds(951782400))), "2000-02-29_00-00-00");
  // The remainder of the day is 25500 seconds, or 7 h 05 min, which shows that single digits are
  // padded with a zero.
  EXPECT_EQ(stamp(system_clock::time_point(seconds(1773039900))), "2026-03-09_07-05-00");
  // One day before the epoch is held at the epoch instead of giving a date in 1969.
  EXPECT_EQ(stamp(system_clock::time_point(seconds(-86400))), "1970-01-01_00-00-00");
}

}  // namespace
