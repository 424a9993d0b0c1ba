// The connection card's choices: rates as written, the microphone's default label, the channels
// of a hidden one-side loopback, what the synchronisation section offers for each interface, and
// that a measurement at the highest rate offered is one that a system's import takes.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/kept/kept.hpp"
#include "app/measure/fake_amps.hpp"
#include "app/measure/plan.hpp"
#include "measure/rig.hpp"
#include "measure/session.hpp"
#include "test_support/language.hpp"
#include "window/cards/setup_card.hpp"

namespace {

using namespace app::measure_view;
using app::measurement::MeasureSettings;
using app::measurement::Side;
using app::measurement::Sync;
using Caps = measure::audio::Caps;

TEST(SetupCard, RatesAreWrittenInKilohertz) {
  {
    test_support::Language en;
    EXPECT_EQ(rate_text(44'100), "44.1\u00a0kHz");
    EXPECT_EQ(rate_text(48'000), "48\u00a0kHz");
    EXPECT_EQ(rate_text(192'000), "192\u00a0kHz");
  }
  test_support::Language fr(i18n::Lang::Fr);
  EXPECT_EQ(rate_text(88'200), "88,2\u00a0kHz");
}

TEST(SetupCard, TheMicrophoneIsAutomaticOnlyWhenOneInputLooksLikeAMeasurementMicrophone) {
  test_support::Language en;
  const std::vector<std::string> one{"Built-in Microphone", "UMIK-1"};
  const std::vector<std::string> two{"UMIK-1", "UMIK-2"};
  EXPECT_EQ(microphone_default(one), "Automatic (UMIK-1)");
  EXPECT_EQ(microphone_default(two), "Default");
  EXPECT_EQ(microphone_default({}), "Default");
}

TEST(SetupCard, AHiddenOneSideLoopbackShowsAsAcousticAndGivesWayOnAChannelChange) {
  MeasureSettings s;
  s.sync = Sync::LoopbackOneSide;
  s.channels = {0, 0};
  s.loopback = {1, 1};
  const auto shown = effective(s, false);
  EXPECT_EQ(shown.sync, Sync::Acoustic);
  EXPECT_EQ(shown.channels, (std::array<std::uint64_t, 2>{0, 1}));
  EXPECT_EQ(effective(s, true), s);  // the expert sees what is stored
  EXPECT_EQ(s.channels, (std::array<std::uint64_t, 2>{0, 0}));  // showing changes nothing

  set_channel(s, Side::Left, 3, false);
  EXPECT_EQ(s.sync, Sync::Acoustic);
  EXPECT_EQ(s.channels, (std::array<std::uint64_t, 2>{3, 1}));  // the right side keeps what was shown
}

TEST(SetupCard, SynchronisationOffers) {
  test_support::Language en;
  EXPECT_EQ(sync_offer(std::monostate{}).kind, SyncOffer::Kind::Checking);
  const auto failed = sync_offer(std::string("device gone"));
  EXPECT_EQ(failed.kind, SyncOffer::Kind::Failed);
  EXPECT_EQ(failed.text, "device gone");

  const auto two = sync_offer(Caps{2, 2, true});
  ASSERT_EQ(two.kind, SyncOffer::Kind::Choices);
  EXPECT_EQ(two.text,
            "Loopback: output\u00a02 cabled to input\u00a02, the microphone on input\u00a01. One speaker at a time on "
            "output\u00a01, re-cabled between the left and the right.");
  ASSERT_EQ(two.choices.size(), 2u);
  EXPECT_EQ(two.choices[0].first, Sync::LoopbackOneSide);
  EXPECT_EQ(two.choices[1].first, Sync::Acoustic);
  EXPECT_EQ(two.loopback, (std::array<std::uint64_t, 2>{1, 1}));

  const auto three = sync_offer(Caps{4, 2, true});
  ASSERT_EQ(three.choices.size(), 3u);
  EXPECT_EQ(three.text, "Loopback: output\u00a03 cabled to input\u00a02, the microphone on input\u00a01.");
  {
    // A channel's number never wraps away from its name.
    test_support::Language de(i18n::Lang::De);
    EXPECT_EQ(sync_offer(Caps{4, 2, true}).text,
              "Schleife: Ausgang\u00a03 mit Eingang\u00a02 verbunden, das Mikrofon an Eingang\u00a01.");
  }
  EXPECT_EQ(three.loopback, (std::array<std::uint64_t, 2>{2, 1}));

  EXPECT_EQ(sync_offer(Caps{8, 8, false}).text, "Audio output and microphone on two devices: acoustic synchronisation only.");
  EXPECT_EQ(sync_offer(Caps{2, 1, true}).text, "A single input or output on the interface: acoustic synchronisation only.");
}

TEST(SetupCard, ChoosingASynchronisationSetsTheCable) {
  MeasureSettings s;
  s.channels = {1, 1};
  choose_sync(s, Sync::Loopback, {2, 1});
  EXPECT_EQ(s.channels, (std::array<std::uint64_t, 2>{0, 1}));  // two sides on one channel cannot be told apart
  EXPECT_EQ(s.loopback, (std::array<std::uint64_t, 2>{2, 1}));
  choose_sync(s, Sync::LoopbackOneSide, {1, 1});
  EXPECT_EQ(s.channels, (std::array<std::uint64_t, 2>{0, 0}));
  EXPECT_EQ(s.loopback, (std::array<std::uint64_t, 2>{1, 1}));
  choose_sync(s, Sync::Acoustic, {9, 9});
  EXPECT_EQ(s.sync, Sync::Acoustic);
  EXPECT_EQ(s.loopback, (std::array<std::uint64_t, 2>{1, 1}));  // the cable stays as it was for the way back
}

}  // namespace

namespace {

// Left and right monitors with a subwoofer each, units "L", "R", "SL" and "SR".
void with_a_sub_each(measure_test::FakeAmps& amps) {
  using speaker_system::Way;
  measure_test::stereo(amps, false);
  amps.sys->slots.push_back(measure_test::slot("sub-left", measure_test::sub(), {{Way::Sub, speaker_system::Side::Left, ""}}));
  amps.sys->slots.push_back(measure_test::slot("sub-right", measure_test::sub(), {{Way::Sub, speaker_system::Side::Right, ""}}));
  amps.add("SL", "SER-SL", 2);
  amps.add("SR", "SER-SR", 3);
  amps.sub_count = 2;
}

}  // namespace

// The longest takes the workflow makes, at the highest rate the card offers: every kind on both
// sides with subwoofers, the final measurement's bass check, each switch as late as a take allows.
// An import bounds the takes of kept measurements by what this edition makes: none of these may be
// over it, whatever the engine's timing becomes.
TEST(SetupCard, AMeasurementAtTheHighestRateOfferedIsOneAnImportTakes) {
  namespace session = measure::session;
  const auto rate = *std::max_element(std::begin(RATES), std::end(RATES));
  const std::vector<std::uint8_t> every_kind{app::measurement::SUB, app::measurement::HEAD, app::measurement::WHOLE};
  const std::vector<Side> both{Side::Left, Side::Right};
  for (const bool shared_sub : {true, false}) {
    for (const auto sync : {Sync::Acoustic, Sync::Loopback}) {
      SCOPED_TRACE(testing::Message() << (shared_sub ? "a shared sub" : "a sub each") << ", sync "
                                      << static_cast<int>(sync));
      measure_test::FakeAmps amps;
      if (shared_sub) {
        measure_test::stereo(amps, true);
      } else {
        with_a_sub_each(amps);
      }
      MeasureSettings settings;
      settings.sync = sync;
      settings.rate = rate;
      auto planned = app::measurement::plan(amps, settings, every_kind, both, std::nullopt);
      ASSERT_TRUE(planned) << planned.error().en;
      app::measurement::add_bass_check(planned->plan, amps, settings);
      for (std::size_t t = 0; t < planned->plan.targets.size(); ++t) {
        app::kept::KeptRecord record;
        record.program = session::measurement_program(planned->plan, t, rate, -20.0);
        record.take.out_rate = record.take.in_rate = rate;
        const auto delay = static_cast<std::uint64_t>(measure::runner::MOST_SWITCH_DELAY_S * rate);
        std::uint64_t at = 0;
        std::optional<measure::program::Routing> previous;
        for (const auto& segment : record.program.segments) {
          if (previous != segment.routing) at += delay;
          previous = segment.routing;
          record.take.starts.push_back(at);
          at += segment.len;
        }
        const double seconds = app::kept::take_seconds(record) - app::kept::TAKE_TAIL_S - app::kept::TAKE_MARGIN_S;
        EXPECT_LE(seconds, app::kept::EDITION_TAKE_S) << "target " << t;
      }
    }
  }
}
