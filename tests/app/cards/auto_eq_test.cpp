// The automatic equaliser's words and choices: one equaliser or one per speaker, the side
// balance and the applied notice, and the band's bounds.
#include <gtest/gtest.h>

#include "language.hpp"

#include "../measure/fake_amps.hpp"
#include "app/cards/auto_eq.hpp"

namespace {

using namespace app::measure_view;
using speaker_system::Side;
using speaker_system::Way;

speaker_system::System stereo_system(bool shared_sub) {
  measure_test::FakeAmps amps;
  measure_test::stereo(amps, shared_sub);
  return *amps.sys;
}

TEST(AutoEqWords, OneEqualiserPerSpeakerOnlyWhenNothingTiesThemTogether) {
  const auto stereo = stereo_system(false);
  EXPECT_TRUE(per_side(stereo, true));
  EXPECT_FALSE(per_side(stereo, false));                   // a shared link
  EXPECT_FALSE(per_side(stereo_system(true), true));       // a sub shared by both sides

  speaker_system::System single;
  single.slots.push_back(measure_test::slot("one", measure_test::monitor(), {{Way::Woofer, Side::Left, ""}}));
  EXPECT_FALSE(per_side(single, true));

  speaker_system::System subs;
  for (const auto* id : {"a", "b"}) subs.slots.push_back(measure_test::slot(id, measure_test::sub(), {{Way::Sub, Side::Both, ""}}));
  EXPECT_FALSE(per_side(subs, true));

  // One driver fed from a left and a right place: the two speakers cannot be told apart.
  auto coupled = stereo;
  coupled.slots[0].outputs[0].driver = "shared";
  coupled.slots[1].outputs[0].driver = "shared";
  EXPECT_FALSE(per_side(coupled, true));
}

TEST(AutoEqWords, BalanceAndAppliedTexts) {
  cards_test::Language en;
  EXPECT_EQ(balance_text(std::pair{-1.5, 0.0}, std::nullopt, true), "Left speaker \u22121.5\u00a0dB");
  EXPECT_EQ(balance_text(std::pair{0.0, -1.0}, std::pair{0.0, -0.5}, false),
            "right speaker \u22121.0\u00a0dB, right sub \u22120.5\u00a0dB");
  EXPECT_FALSE(balance_text(std::pair{0.0, 0.0}, std::pair{0.0, 0.0}, true));
  EXPECT_FALSE(balance_text(std::nullopt, std::nullopt, true));

  EXPECT_EQ(applied_text(0, std::nullopt, std::nullopt), "Equaliser applied.");
  EXPECT_EQ(applied_text(-0.5, std::pair{-1.5, 0.0}, std::nullopt),
            "Equaliser applied, sub \u22120.5\u00a0dB, left speaker \u22121.5\u00a0dB.");

  EXPECT_EQ(band_bound(20), "20\u00a0Hz");
  EXPECT_EQ(band_bound(1000), "1\u00a0kHz");
  EXPECT_EQ(band_bound(2000), "2\u00a0kHz");
}

}  // namespace
