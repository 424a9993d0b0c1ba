/*
 * Checks how a wanted offset between sub and heads becomes one delay per output, from 0 up to a
 * maximum. Delays cannot be negative, so a sub with no delay to give up is advanced by delaying
 * the heads instead. The tests follow this through one speaker, a sub without heads and several
 * speakers sharing a sub, and compare the notes and errors the user reads. Delays are in samples
 * at 93750 Hz, so 3000 are 32 ms.
 */
#include "align/alignment.hpp"

#include <gtest/gtest.h>

#include "design/notes.hpp"

namespace {

using align::Aligned;
using align::Delays;
using align::Layout;
using align::Limit;
using design_test::english;

TEST(AlignLayout, OffsetsWithinTheRangeAndBeyondIt) {
  const auto layout = Layout::sub_and_head(0, 3000);
  const Delays base{0, 0, 40};
  // The later head already has 40 samples, so the heads can take only 3000 - 40 = 2960 more; that
  // bounds the advance. The sub starts at 0 and can be pushed back the full 3000.
  EXPECT_EQ(align::layout_range(layout, base), (std::pair<std::int64_t, std::int64_t>{-2960, 3000}));

  struct Case {
    std::int64_t wanted;
    Aligned expected;
    std::vector<std::string> notes;
  };
  // The offset applied is the sub's shift less the heads' shift. For -100 the sub stays at 0 and
  // both heads gain 100, which keeps them 40 apart.
  const Case cases[] = {
      {-100, {-100, -100, 100, {0, 100, 140}, Limit::None},
       {"I Head delayed by 100 samples (1.067 ms) to allow the sub advance"}},
      {-5000, {-5000, -2960, 2960, {0, 2960, 3000}, Limit::Advance},
       {"W Maximum advance reached: the head is at the maximum delay (32.00 ms); offset applied -2960 samples instead "
        "of -5000",
        "I Head delayed by 2960 samples (31.573 ms) to allow the sub advance"}},
      {3500, {3500, 3000, 0, {3000, 0, 40}, Limit::PushBack},
       {"W Maximum push-back reached: the sub is at the maximum delay (32.00 ms); offset applied 3000 samples instead "
        "of 3500"}},
      {250, {250, 250, 0, {250, 0, 40}, Limit::None}, {}},
  };
  for (const auto& c : cases) {
    auto a = align::align_layout(layout, base, c.wanted);
    ASSERT_TRUE(a.has_value()) << c.wanted;
    EXPECT_EQ(*a, c.expected) << c.wanted;
    EXPECT_EQ(english(align::alignment_notes(layout, *a)), c.notes) << c.wanted;
  }

  // The other languages get a decimal comma.
  auto a = align::align_layout(layout, base, -100);
  const auto notes = align::alignment_notes(layout, *a);
  EXPECT_EQ(notes[0].message.fr, "Tête retardée de 100\u00a0éch. (1,067\u00a0ms) pour permettre l'avance du sub");
  EXPECT_EQ(notes[0].message.de, "Topteil um 100 Samples (1,067 ms) verzögert, damit der Sub vorgezogen werden kann");

  // A sub whose own base delay leaves room for a push-back: the heads are advanced.
  const auto late = Layout::sub_and_head(2900, 3000);
  auto back = align::align_layout(late, {2900, 300, 340}, 250);
  ASSERT_TRUE(back.has_value());
  // The sub can go only from 2900 to 3000, which gives 100 of the 250; the heads give the other
  // 150 by coming down from 300 and 340 to 150 and 190.
  EXPECT_EQ(back->head_shift, -150);
  EXPECT_EQ(back->delays, (Delays{3000, 150, 190}));
  EXPECT_EQ(english(align::alignment_notes(late, *back)),
            std::vector<std::string>{"I Head advanced by 150 samples (1.600 ms) to allow the sub push-back"});
}

TEST(AlignLayout, BaseDelayBeyondTheMaximumIsRefused) {
  // A base delay past the maximum is an error even with no offset wanted, whereas an offset out of
  // reach is cut to the limit. The message counts outputs from 1.
  auto a = align::align(Delays{0, 3001, 0}, 0, 3000);
  ASSERT_FALSE(a.has_value());
  EXPECT_EQ(a.error().en, "Output 2: base delay of 3001 samples exceeds the maximum of 3000 samples (32.00 ms)");
  EXPECT_EQ(a.error().fr, "Sortie 2\u00a0: délai de base de 3001\u00a0éch., au-delà du maximum de 3000\u00a0éch. (32,00\u00a0ms)");
}

// A sub without heads on its amplifier moves only as far as its own delay allows; what it
// reports is what it realised, so that reading it back gives the same offset.
TEST(AlignLayout, SubWithoutHeadsReportsWhatItRealised) {
  Layout layout{{0, 1}, {}, 100, 4500};
  const Delays base{100, 100, 0};
  // The upper end of this range is not how far the sub can go: the push-back below stops at 4500 -
  // 100 = 4400.
  EXPECT_EQ(align::layout_range(layout, base).second, (std::int64_t{1} << 61) - 1);

  auto early = align::align_layout(layout, base, -200);
  ASSERT_TRUE(early.has_value());
  EXPECT_EQ(*early, (Aligned{-200, -100, 0, {0, 0, 0}, Limit::Advance}));
  EXPECT_EQ(english(align::alignment_notes(layout, *early)),
            std::vector<std::string>{
                "W Maximum advance reached: the sub has no delay left; offset applied -100 samples instead of -200"});

  auto late = align::align_layout(layout, base, 5000);
  ASSERT_TRUE(late.has_value());
  EXPECT_EQ(*late, (Aligned{5000, 4400, 0, {4500, 4500, 0}, Limit::PushBack}));

  auto inside = align::align_layout(layout, base, -60);
  ASSERT_TRUE(inside.has_value());
  EXPECT_EQ(*inside, (Aligned{-60, -60, 0, {40, 40, 0}, Limit::None}));
  EXPECT_TRUE(align::alignment_notes(layout, *inside).empty());
}

TEST(AlignLayout, CheckFindsBrokenInvariants) {
  const auto layout = Layout::sub_and_head(0, 3000);
  const Delays base{0, 0, 40};
  auto a = *align::align_layout(layout, base, -100);
  EXPECT_TRUE(align::check_aligned(layout, base, a).has_value());

  struct Case {
    Delays delays;
    const char* text;
  };
  // The good delays are 0, 100 and 140, and each case breaks a rule. The first also changes the
  // head difference, so the limit must be reported before it. The second makes that difference 41
  // instead of 40. The third keeps it but gives an offset of 1 - 100 = -99, not -100.
  const Case cases[] = {{{0, 3001, 140}, "delay outside the limit"},
                        {{0, 100, 141}, "the head delay differences changed"},
                        {{1, 100, 140}, "the sub offset is not the one applied"}};
  for (const auto& c : cases) {
    auto broken = a;
    broken.delays = c.delays;
    auto r = align::check_aligned(layout, base, broken);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().en, fmt::format("Internal alignment error ({})", c.text));
  }
}

TEST(AlignCoupled, CommonSubDelay) {
  // Two identical speakers: the sub delay each reaches alone, and each its own head shift.
  const align::CoupledSpeaker one{{0, 0, 40}, -100};
  const std::vector<align::CoupledSpeaker> twins{one, one};
  auto c = align::coupled_delays(twins, 3000);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(*c, (align::Coupled{0, {100, 100}}));

  // Two speakers that want different offsets: the sub waits for the later one, whose heads move
  // less; the delay between each sub and its heads is the one its own alignment gave.
  const std::vector<align::CoupledSpeaker> pair{{{0, 0, 40}, 200}, {{0, 10, 10}, 50}};
  auto p = align::coupled_delays(pair, 3000);
  ASSERT_TRUE(p.has_value());
  // Each head shift is the common sub delay less the speaker's own offset: 200 - 200 = 0 and 200 -
  // 50 = 150.
  EXPECT_EQ(p->sub_delay, 200u);
  EXPECT_EQ(p->head_shifts, (std::vector<std::int64_t>{0, 150}));

  // Wanted offsets the heads cannot absorb.
  const std::vector<align::CoupledSpeaker> apart{{{0, 0, 2900}, 3000}, {{0, 0, 0}, -2000}};
  // The first speaker has a head at 0 that cannot come earlier, so the sub needs at least 3000;
  // the second's heads would then need 3000 + 2000, past the maximum.
  auto r = align::coupled_delays(apart, 3000);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().en,
            "The sub delays wanted for each speaker are too far apart: the common sub and the heads would leave 0 to "
            "3000 samples");

  // A speaker's own refusal comes first.
  const std::vector<align::CoupledSpeaker> bad{{{0, 0, 3500}, 0}};
  EXPECT_EQ(align::coupled_delays(bad, 3000).error().en,
            "Output 3: base delay of 3500 samples exceeds the maximum of 3000 samples (32.00 ms)");
}

TEST(AlignHelpers, RecordRange) {
  EXPECT_EQ(*align::record_range(0), (std::pair<std::size_t, std::size_t>{0, 304}));
  // The second number is the end, not the length: 1328 - 1024 is 304, as for channel 0.
  EXPECT_EQ(*align::record_range(2), (std::pair<std::size_t, std::size_t>{1024, 1328}));
  ASSERT_FALSE(align::record_range(3).has_value());
  EXPECT_EQ(align::record_range(3).error().en, "Internal alignment error (channel index)");
  // Only the sentence is translated; the detail in brackets stays the same in each language.
  EXPECT_EQ(align::record_range(3).error().nb, "Intern feil i tidsjusteringen (channel index)");
}

}  // namespace
