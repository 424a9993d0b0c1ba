// The measurement settings' checks: the copy a run takes without expert mode, the channel
// choice, the synchronisation refusals against the devices' capabilities, and the target bass.
#include <gtest/gtest.h>

#include <limits>

#include "app/measure/measure.hpp"

namespace {

using app::measurement::CapsVerdict;
using app::measurement::MeasureSettings;
using app::measurement::Side;
using app::measurement::Sync;
using measure::audio::Caps;

// Both fields start away from the expected result, so the reduction is visible: Loopback must come
// back as Acoustic, and the 96000 rate must come back empty.
TEST(MeasureSettings, WithoutExpertModeARunIsAcousticAtNoFixedRate) {
  MeasureSettings s;
  s.sync = Sync::Loopback;
  s.rate = 96000;
  const auto reduced = s.reduced(false);
  EXPECT_EQ(reduced.sync, Sync::Acoustic);
  EXPECT_FALSE(reduced.rate);
  // With the argument true the copy equals the whole record, so this also covers the fields the
  // test never sets.
  EXPECT_EQ(s.reduced(true), s);
  EXPECT_EQ(s.sync, Sync::Loopback);  // the stored record keeps its values
}

TEST(MeasureSettings, ChoosingAChannelWithoutExpertModeDropsTheOneSideLoopbackOnly) {
  // Each row gives the stored mode, the expert flag and the mode expected afterwards. Only the
  // one-side loopback without expert mode changes. A plain Loopback survives the channel choice
  // here, although a reduced copy would turn it into Acoustic.
  for (const auto& [stored, expert, kept] :
       {std::tuple{Sync::LoopbackOneSide, false, Sync::Acoustic}, std::tuple{Sync::Loopback, false, Sync::Loopback},
        std::tuple{Sync::LoopbackOneSide, true, Sync::LoopbackOneSide}}) {
    MeasureSettings s;
    s.sync = stored;
    s.set_channel(1, 4, expert);
    EXPECT_EQ(s.channels[1], 4u);
    EXPECT_EQ(s.sync, kept);
  }
}

TEST(MeasureSettings, SynchronisationRefusalsInEachLanguage) {
  // Eight outputs, two inputs, both on the same interface: output index 7 and input index 1 are
  // the last that exist.
  const Caps one{8, 2, true};
  const std::vector<Side> both{Side::Left, Side::Right}, left{Side::Left};
  struct SyncCase {
    Sync sync;
    std::array<std::uint64_t, 2> loopback;
    std::array<std::uint64_t, 2> channels;
    // The verdict has three forms: monostate while the check is still going, a string with the
    // reason when it failed, and Caps once the devices have answered.
    CapsVerdict caps;
    std::vector<Side> sides;
    std::string en, fr;
  };
  // Channels are stored from zero and shown from one, so loopback {2, 0} reads "output 3, input
  // 1". That input exists but is refused because the microphone holds it, while {8, 1} fails
  // because index 8 is past the eight outputs. Speaker channels {0, 2} collide with loopback
  // output 2 only when the right side is measured: the same settings pass for the left side alone.
  const std::vector<SyncCase> cases = {
      {Sync::Acoustic, {2, 1}, {0, 1}, std::monostate{}, both, "", ""},
      {Sync::Loopback, {2, 1}, {0, 1}, std::monostate{}, both, "Checking the audio devices…",
       "Vérification des périphériques audio…"},
      {Sync::Loopback, {2, 1}, {0, 1}, std::string("no input device \"Mic\""), both,
       "The audio devices could not be checked: no input device \"Mic\"",
       "Les périphériques audio n’ont pas pu être vérifiés\u00a0: no input device \"Mic\""},
      {Sync::Loopback, {2, 1}, {0, 1}, Caps{8, 2, false}, both,
       "The loopback needs the same interface for the output and the input: choose the acoustic synchronisation "
       "(step 1).",
       "La boucle demande la même interface en sortie et en entrée\u00a0: choisissez la synchronisation acoustique "
       "(étape 1)."},
      {Sync::Loopback, {2, 0}, {0, 1}, one, both,
       "Loopback output 3 ➡ input 1: the interface lacks these channels (input 1 is the microphone's).",
       "Boucle sortie 3 ➡ entrée 1\u00a0: l’interface n’a pas ces canaux (l’entrée 1 est celle du micro)."},
      {Sync::Loopback, {8, 1}, {0, 1}, one, both,
       "Loopback output 9 ➡ input 2: the interface lacks these channels (input 1 is the microphone's).",
       "Boucle sortie 9 ➡ entrée 2\u00a0: l’interface n’a pas ces canaux (l’entrée 1 est celle du micro)."},
      {Sync::Loopback, {2, 1}, {0, 2}, one, both,
       "Output 3 carries the loopback: connect the speakers to other outputs (step 1).",
       "La sortie 3 porte la boucle\u00a0: branchez les enceintes sur d’autres sorties (étape 1)."},
      {Sync::Loopback, {2, 1}, {0, 2}, one, left, "", ""},
      {Sync::LoopbackOneSide, {2, 1}, {0, 1}, one, both,
       "One speaker at a time: choose the left or the right one, then re-cable for the other.",
       "Une enceinte à la fois\u00a0: choisissez la gauche ou la droite, puis recâblez pour l’autre."},
      {Sync::LoopbackOneSide, {2, 1}, {0, 1}, one, left, "", ""},
  };
  for (const auto& c : cases) {
    MeasureSettings s;
    s.sync = c.sync;
    s.loopback = c.loopback;
    s.channels = c.channels;
    const auto refusal = s.sync_refusal(c.caps, c.sides);
    SCOPED_TRACE(c.en);
    // An empty English text marks a row where no refusal is expected. The refusal is dereferenced
    // for the failure message only when there is one.
    if (c.en.empty()) {
      EXPECT_FALSE(refusal) << refusal->en;
      continue;
    }
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->en, c.en);
    EXPECT_EQ(refusal->fr, c.fr);
  }
}

TEST(MeasureSettings, TheUsersTargetBassIsRoundedToTheHalfDecibelWithinTheRange) {
  autoeq::Rules product;
  product.bass_db = 4.0;
  const double inf = std::numeric_limits<double>::infinity();
  // Doubling, rounding and halving shows the step: 5.26 gives 10.52, then 11, so 5.5, while 5.24
  // gives 10.48, then 10, so 5.0. Finite values outside the range land on its ends, 0 and 12. An
  // infinite or absent wish leaves the product's own 4.0.
  for (const auto& [wanted, bass] : {std::pair{std::optional(5.26), 5.5}, std::pair{std::optional(5.24), 5.0},
                                    std::pair{std::optional(-3.0), 0.0}, std::pair{std::optional(14.9), 12.0},
                                    std::pair{std::optional(inf), 4.0}, std::pair{std::optional<double>(), 4.0}}) {
    MeasureSettings s;
    s.target_bass_db = wanted;
    auto rules = s.rules(product);
    EXPECT_EQ(rules.bass_db, bass);
    // Putting the product's bass back lets one comparison of the whole record cover the other
    // rules.
    rules.bass_db = product.bass_db;
    EXPECT_EQ(rules, product);  // nothing else changes
  }
}

}  // namespace
