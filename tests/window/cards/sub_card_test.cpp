// What the subwoofer card shows and allows: which reason locks it first, the refusals each once,
// the delay the control settles on, and the systems that have the card at all.
#include <gtest/gtest.h>

#include <limits>

#include "sub_delays.hpp"
#include "test_support/language.hpp"
#include "window/cards/sub_card.hpp"

namespace {

using namespace app::measure_view;

// Written as a fragment, lower case and without a stop: the expected texts below show `sub_shown`
// turning it into a sentence with a capital and a full stop.
const i18n::Message EQ_ONLY("cette version ne règle que l'égaliseur", "this version sets the equaliser only", "", "");
const i18n::Message FIR("l'ampli n'a pas les filtres FIR", "the amplifier lacks the FIR filters", "", "");
using cards_test::RANGE;

// Each case goes through `sub_shown` once, then the card-wide lock and the three controls' own
// locks are read from that one result. A card-wide lock is repeated by all three.
TEST(SubCard, TheFirstReasonThatAppliesLocksTheControls) {
  test_support::Language en;
  // Already a full sentence, so the locks are compared with its text unchanged.
  const auto preset = i18n::Message::same("Preset 2 is not in the base configuration.");
  struct Case {
    const char* name;
    // The number of units, then one message for each unit that refuses. The card locks when as
    // many refuse as there are units: {2, {FIR}} leaves one unit willing. With {0, {}} the counts
    // match too, but the reason is the missing amplifier.
    SubRefusals refusals;
    // Three states: no value without a base configuration, an error carrying the reason the range
    // is refused, or the lowest and highest delay in samples.
    SubDelayRange range;
    bool measured;
    // No value means unlocked. A missing measurement locks aligning and levelling but leaves the
    // delay to be set by hand; a refused range locks aligning and the delay but leaves the level.
    std::optional<std::string> lock, align, level, delay;
  };
  const std::string no_unit = "No amplifier connected: the sub settings cannot be sent.";
  const std::string no_base = "No base configuration: the sub's delay and level cannot be set.";
  const std::string unmeasured = "Measure first: the delay and the level are worked out from the raw measurement.";
  const Case cases[] = {
      {"nothing connected", {0, {}}, RANGE, true, no_unit, no_unit, no_unit, no_unit},
      {"every unit refuses", {2, {EQ_ONLY, EQ_ONLY}}, RANGE, true, "This version sets the equaliser only.",
       "This version sets the equaliser only.", "This version sets the equaliser only.",
       "This version sets the equaliser only."},
      // One unit takes the settings: the card stays usable and says what the other refuses.
      {"one unit refuses", {2, {FIR}}, RANGE, true, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"no base configuration", {2, {}}, std::nullopt, true, no_base, no_base, no_base, no_base},
      {"not measured", {2, {}}, RANGE, false, std::nullopt, unmeasured, unmeasured, std::nullopt},
      {"the range refused", {2, {}}, SubDelayRange{std::unexpected(preset)}, true, std::nullopt, preset.en,
       std::nullopt, preset.en},
      {"usable", {2, {}}, RANGE, true, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto shown = sub_shown(c.refusals, c.range, 0, c.measured, std::nullopt);
    EXPECT_EQ(shown.lock, c.lock);
    EXPECT_EQ(align_lock(shown), c.align);
    EXPECT_EQ(level_lock(shown), c.level);
    EXPECT_EQ(delay_lock(shown), c.delay);
  }
}

TEST(SubCard, RefusalsAreSaidOnceEachAsSentencesInTheUsersLanguage) {
  test_support::Language fr(i18n::Lang::Fr);
  // A refusal that already ends a sentence keeps its own stop.
  const i18n::Message ended("Le préréglage 2 manque.", "Preset 2 is missing.", "", "");
  // Four units and four refusals, of which three differ. The lock must weigh the refusals before
  // repeats are dropped, since three against four would leave the card usable.
  const auto shown = sub_shown({4, {EQ_ONLY, FIR, EQ_ONLY, ended}}, RANGE, 12, true,
                               std::pair{true, i18n::Message("Délai du sub aligné", "Sub delay aligned", "", "")});
  EXPECT_EQ(shown.refusals, (std::vector<std::string>{"Cette version ne règle que l'égaliseur.",
                                                      "L'ampli n'a pas les filtres FIR.", "Le préréglage 2 manque."}));
  EXPECT_EQ(shown.lock, "Cette version ne règle que l'égaliseur.");
  EXPECT_EQ(shown.delay, 12);
  EXPECT_EQ(shown.range, (std::pair<std::int64_t, std::int64_t>{-900, 1000}));
  ASSERT_TRUE(shown.note);
  EXPECT_TRUE(shown.note->success);
  EXPECT_EQ(shown.note->text, "Délai du sub aligné");
}

// The value is rounded to a whole sample and held within the range. Limits must apply before any
// conversion to an integer: -5e30 does not fit in 64 bits, and converting it would be undefined
// behaviour.
TEST(SubCard, TheDelaySettlesOnAWholeSampleWithinTheRange) {
  const std::pair<std::int64_t, std::int64_t> range{-900, 1000};
  struct Case {
    double samples;
    // No value for NaN, which has no nearest sample; infinity still settles on the upper limit.
    std::optional<std::int64_t> settled;
  };
  const Case cases[] = {
      {10.4, 10},   {10.5, 11},  {-10.5, -11},  // halves away from zero
      {1000.4, 1000}, {2500.0, 1000}, {-5e30, -900},
      {std::numeric_limits<double>::infinity(), 1000},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(settled_delay(c.samples, range), c.settled) << c.samples;
  // A typed 1 ms is 93.75 samples of the DSP clock.
  EXPECT_EQ(settled_delay(delay_samples(1.0), range), 94);
  // The conversion itself does not round: 93.75 samples give exactly 1 ms, and only settling moves
  // them to 94.
  EXPECT_DOUBLE_EQ(delay_ms(93.75), 1.0);
}

TEST(SubCard, OnlyASystemWithASubOutputHasTheCard) {
  using speaker_system::Output;
  using speaker_system::Way;
  speaker_system::System heads;
  heads.slots.resize(2);
  heads.slots[0].outputs = {Output{speaker_system::Side::Left, Way::Woofer, "w"}, Output{speaker_system::Side::Left, Way::Tweeter, "t"}};
  EXPECT_FALSE(has_subs(heads));
  EXPECT_FALSE(has_subs(speaker_system::System{}));
  // The sub sits in the second slot, behind a head without one, so looking at the first slot alone
  // would miss it.
  heads.slots[1].outputs = {Output{speaker_system::Side::Both, Way::Sub, "s"}};
  EXPECT_TRUE(has_subs(heads));
}

}  // namespace
