// The connection card's choices: rates as written, the microphone's default label, the channels
// of a hidden one-side loopback, and what the synchronisation section offers for each interface.
#include <gtest/gtest.h>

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
