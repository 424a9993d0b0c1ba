// The automatic equaliser's words: the side balance and the applied notice, and the band's
// bounds.
#include <gtest/gtest.h>

#include "test_support/language.hpp"
#include "window/cards/auto_eq.hpp"

namespace {

using namespace app::measure_view;

// The numbers go in as pairs, left first, then right. A side at 0.0 is left out of the text, and
// the last argument of balance_text decides whether its first word takes a capital.
TEST(AutoEqWords, BalanceAndAppliedTexts) {
  test_support::Language en;
  EXPECT_EQ(balance_text(std::pair{-1.5, 0.0}, std::nullopt, true), "Left speaker \u22121.5\u00a0dB");
  EXPECT_EQ(balance_text(std::pair{0.0, -1.0}, std::pair{0.0, -0.5}, false),
            "right speaker \u22121.0\u00a0dB, right sub \u22120.5\u00a0dB");
  // With nothing to say, two zero pairs or no pairs at all, the result tests false, so a caller
  // can skip the line.
  EXPECT_FALSE(balance_text(std::pair{0.0, 0.0}, std::pair{0.0, 0.0}, true));
  EXPECT_FALSE(balance_text(std::nullopt, std::nullopt, true));

  EXPECT_EQ(applied_text(0, std::nullopt, std::nullopt), "Equaliser applied.");
  EXPECT_EQ(applied_text(-0.5, std::pair{-1.5, 0.0}, std::nullopt),
            "Equaliser applied, sub \u22120.5\u00a0dB, left speaker \u22121.5\u00a0dB.");

  EXPECT_EQ(band_bound(20), "20\u00a0Hz");
  // The unit changes at the latest at 1000: 20 stays in hertz, 1000 reads as 1 kHz without
  // decimals.
  EXPECT_EQ(band_bound(1000), "1\u00a0kHz");
  EXPECT_EQ(band_bound(2000), "2\u00a0kHz");
}

TEST(AutoEqWords, HoverTitleAndDeviation) {
  test_support::Language en;
  EXPECT_EQ(start_hover(false, 4),
            "One equaliser for both speakers (their average), towards the target of step 4. A proposal: nothing is "
            "sent before \"Accept\".");
  EXPECT_EQ(start_hover(true, std::nullopt),
            "One equaliser per speaker, towards the target. A proposal: nothing is sent before \"Accept\".");

  DraftShown d;
  d.side = "Left speaker";
  EXPECT_EQ(draft_title(d), "Automatic equalisation proposal");  // a single proposal names no side
  d.several = true;
  EXPECT_EQ(draft_title(d), "Automatic equalisation proposal · Left speaker");
  // Levels are rounded to one decimal, 3.04 to 3.0 and 1.26 to 1.3, and the band ends read as
  // band_bound writes them.
  d.band_hz = {20, 2000};
  d.rms_before_db = 3.04;
  d.rms_after_db = 1.26;
  // Only the start is compared, so the wording after "Nothing is sent" can change without failing
  // here.
  const auto text = deviation_text(d);
  EXPECT_TRUE(text.starts_with("Deviation from the target from 20\u00a0Hz to 2\u00a0kHz (RMS): 3.0\u00a0dB without "
                               "equaliser, 1.3\u00a0dB with this proposal. Lower is better.\n\nNothing is sent"))
      << text;
}

}  // namespace
