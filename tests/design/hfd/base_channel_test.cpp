/*
 * Tests the conversion of one output of an HFD file into the tool's own channel, and the tweeter
 * protection helpers. Conversion yields three things at once: the channel, reasons that rule the
 * preset out, and notes that only inform. The tests start from a valid channel, change a few
 * fields and compare the texts exactly, through convert. The channel is filled in even when there
 * are reasons, so both can be checked on one result. The last test calls the corner, attenuation
 * and check functions directly.
 */
#include <gtest/gtest.h>

#include "design.hpp"
#include "design/hfd/base.hpp"

namespace {

using hfd::base::base_channel;
using hfd_test::channel;
using hfd_test::hp;

struct Out {
  model::BaseChannel channel;
  std::vector<std::string> reasons;
  std::vector<std::string> notes;
};

Out convert(const hfd::HfdChannel& c, std::uint32_t global = 0, std::uint32_t longest = 3000) {
  std::vector<i18n::Message> reasons;
  std::vector<model::Diagnostic> notes;
  Out out{base_channel(c, global, longest, "FA253", reasons, notes), {}, {}};
  for (const auto& r : reasons) out.reasons.push_back(r.en);
  for (const auto& n : notes) out.notes.push_back((n.warning ? "W " : "I ") + n.message.en);
  return out;
}

hfd::HfdBiquad q(double b0, double b1, double b2, double a1, double a2, bool enabled = true, std::string type = "") {
  hfd::HfdBiquad b;
  b.b0 = b0, b.b1 = b1, b.b2 = b2, b.a1 = a1, b.a2 = a2, b.enabled = enabled, b.filter_type = std::move(type);
  return b;
}

TEST(HfdBaseChannel, Sections) {
  {
    // Twelve sections are filled up to 15. active_sections still counts the 12, and index 12 is
    // the first padded one.
    auto r = convert(channel(1, std::vector<hfd::HfdBiquad>(12, hp(80))));
    EXPECT_EQ(r.channel.sections.size(), 15u);
    EXPECT_EQ(r.channel.active_sections, 12u);
    EXPECT_TRUE(r.channel.sections[12].is_pass_through());
    EXPECT_TRUE(r.reasons.empty());
    EXPECT_EQ(r.notes, std::vector<std::string>{"W Output 1: only 12 sections: padded with pass-through sections"});
  }
  {
    // A sixteenth section cannot be dropped silently, as that would change the filter: the channel
    // keeps 15 and a reason is added.
    auto r = convert(channel(2, std::vector<hfd::HfdBiquad>(16, hp(80))));
    EXPECT_EQ(r.channel.sections.size(), 15u);
    EXPECT_EQ(r.reasons, std::vector<std::string>{"Output 2: 16 sections, the DSP has 15 per output"});
    EXPECT_TRUE(r.notes.empty());
  }
  {
    // With a1 = 0 and a2 = 1 the poles lie on the unit circle, which already counts as unstable;
    // the same values in the disabled section 2 do no harm. Section 4 shows that the type name is
    // matched without regard to case and that the coefficients win over it. Section 5 is a true
    // unity and draws no note.
    auto r = convert(channel(1, {q(1, 0, 0, 0, 1), q(1, 0, 0, 0, 1, false), q(0, 0, 0, 0.5, 0),
                                 q(2, 0, 0, 0, 0, true, "FTUNITY"), q(1, 0, 0, 0, 0, true, "ftUnity"),
                                 q(1, 0, 0, NAN, 0)}));
    EXPECT_EQ(r.reasons, (std::vector<std::string>{"Output 1: section 1 is unstable (a1 = 0, a2 = 1)",
                                                   "Output 1: section 3 has an all-zero numerator: it silences the output",
                                                   "Output 1: section 6 is unstable (a1 = NaN, a2 = 0)"}));
    EXPECT_EQ(r.notes,
              (std::vector<std::string>{"W Output 1: section 2 is disabled: its coefficients are ignored (pass-through)",
                                        "W Output 1: section 4 is ftUnity with non-unity coefficients: coefficients applied",
                                        "W Output 1: only 6 sections: padded with pass-through sections"}));
    EXPECT_EQ(r.channel.sections[0].a2, 1.0);  // kept as the file states it, also after a reason
    EXPECT_TRUE(r.channel.sections[1].is_pass_through());
    EXPECT_EQ(r.channel.sections[3].b0, 2.0);
    // Sections 1, 3, 4 and 6 count; the disabled section 2 and the unity section 5 do not.
    EXPECT_EQ(r.channel.active_sections, 4u);
  }
}

TEST(HfdBaseChannel, Delays) {
  struct Case {
    double us;
    bool enabled;
    std::uint32_t global;
    std::uint32_t longest;
    std::uint32_t samples;
    std::vector<std::string> reasons;
    std::vector<std::string> notes;
  };
  // At 93.75 kHz one microsecond is 0.09375 samples. Ties go up, not to even: 4.5 becomes 5. The
  // own delay is added to the global one, 6 + 9 = 15 for 64 µs, and the sum is held against the
  // limit. In the last case 6 + 4294967295 would wrap to 5 without saturation.
  const Case cases[] = {
      {16, true, 0, 3000, 2, {}, {"W Output 1: Delay of 16 µs = 1.5 samples, exactly half-way: rounded to 2; HFD might round to the other one (±1 sample)"}},
      {48, true, 0, 3000, 5, {}, {"W Output 1: Delay of 48 µs = 4.5 samples, exactly half-way: rounded to 5; HFD might round to the other one (±1 sample)"}},
      {10, true, 0, 3000, 1, {}, {}},
      {64, true, 9, 3000, 15, {}, {}},
      {100, false, 0, 3000, 0, {}, {"W Output 1: Delay disabled: 100 µs ignored"}},
      {-5, true, 0, 3000, 0, {"Output 1: negative Delay (-5 µs)"}, {}},
      {3001 / 0.09375, true, 0, 3000, 3001, {"Output 1: delay of 3001 samples, the FA253 accepts at most 3000 (32 ms)"}, {}},
      {3001 / 0.09375, true, 0, 4500, 3001, {}, {}},
      {4501 / 0.09375, true, 0, 4500, 4501, {"Output 1: delay of 4501 samples, the FA253 accepts at most 4500 (48 ms)"}, {}},
      // Beyond the range: the largest count, never a wrapped small one.
      {1e300, true, 0, 3000, 4294967295u, {"Output 1: delay of 4294967295 samples, the FA253 accepts at most 3000 (32 ms)"}, {}},
      {64, true, 4294967295u, 4500, 4294967295u, {"Output 1: delay of 4294967295 samples, the FA253 accepts at most 4500 (48 ms)"}, {}},
  };
  for (const auto& c : cases) {
    // A full set of 15 sections keeps the padding note out of the exact comparison of notes.
    auto ch = channel(1, std::vector<hfd::HfdBiquad>(15, hp(80)));
    ch.delay_us = c.us;
    ch.delay_enabled = c.enabled;
    auto r = convert(ch, c.global, c.longest);
    EXPECT_EQ(r.channel.delay_samples, c.samples) << c.us;
    EXPECT_EQ(r.reasons, c.reasons) << c.us;
    EXPECT_EQ(r.notes, c.notes) << c.us;
    // The microseconds stay as the file gives them, even when negative or too long; only a
    // disabled delay is stored as 0.
    EXPECT_EQ(r.channel.delay_us, c.enabled ? c.us : 0.0);
  }
  // The global block is checked but its samples come from the preset's common value.
  auto ch = channel(1, std::vector<hfd::HfdBiquad>(15, hp(80)));
  ch.global_delay = hfd::HfdGlobalDelay{-3, true};
  auto r = convert(ch, 0);
  EXPECT_EQ(r.reasons, std::vector<std::string>{"Output 1: negative GlobalDelay (-3 µs)"});
  EXPECT_EQ(r.channel.global_delay_us, -3.0);
}

TEST(HfdBaseChannel, GainMuteAndPolarity) {
  // One section means that a padding note is present too, so the gain tests look at the last note.
  auto base = channel(1, {hp(80)});
  {
    auto c = base;
    c.mute = true;
    EXPECT_EQ(convert(c).reasons, std::vector<std::string>{"Output 1: output muted in the file"});
  }
  {
    auto c = base;
    c.gain_enabled = false;
    c.gain_db = -6;
    c.invert = true;
    auto r = convert(c);
    EXPECT_EQ(r.channel.gain_db, 0.0);
    EXPECT_FALSE(r.channel.invert);
    EXPECT_EQ(r.notes.back(), "W Output 1: gain block disabled: 0 dB, no inversion");
  }
  {
    auto c = base;
    c.gain_db = -1;
    c.additional_gain_db = 2;
    c.invert = true;
    auto r = convert(c);
    EXPECT_EQ(r.channel.gain_db, 1.0);
    EXPECT_TRUE(r.channel.invert);
    EXPECT_EQ(r.notes.back(), "W Output 1: additional gain of 2 dB included (total 1 dB)");
    // A unity first section leaves the total at 1 dB but extends the note, since HFD would then
    // leave out the 2 dB.
    c.biquads.insert(c.biquads.begin(), q(1, 0, 0, 0, 0));
    EXPECT_EQ(convert(c).notes.back(),
              "W Output 1: additional gain of 2 dB included (total 1 dB); HFD ignores it when section 1 is "
              "pass-through, so the level may differ from a unit programmed by HFD");
  }
}

TEST(HfdBaseChannel, TweeterAndCorners) {
  const std::vector<ampwire::iir::Biquad> tweeter = {{hp(2200).b0, hp(2200).b1, hp(2200).b2, hp(2200).a1, hp(2200).a2},
                                                     {hp(2200).b0, hp(2200).b1, hp(2200).b2, hp(2200).a1, hp(2200).a2}};
  const auto corner = hfd::base::low_corner_hz(tweeter);
  ASSERT_TRUE(corner);
  EXPECT_NEAR(*corner, 2200.0, 2200.0 * 0.01);  // two Butterworth sections: −6 dB at their frequency
  const std::vector<ampwire::iir::Biquad> through(15);
  EXPECT_FALSE(hfd::base::low_corner_hz(through));  // the corner is the grid's first point
  EXPECT_FALSE(hfd::base::low_corner_hz(through, std::vector<double>{0.0, 0.0}));

  // Two second-order sections fall 24 dB per octave, so at 200 Hz, about 3.5 octaves below 2200,
  // the level is near -83 dB.
  const auto att = hfd::base::tweeter_attenuation_db({tweeter, {}});
  ASSERT_TRUE(att);
  EXPECT_LT(*att, -60.0);
  std::vector<i18n::Message> reasons;
  EXPECT_TRUE(hfd::base::tweeter_check(2, att, std::nullopt, reasons));
  // A response of zero above 2 kHz (a null at every point: taps that cancel) has no level.
  const std::vector<double> nothing = {0.0};
  EXPECT_FALSE(hfd::base::tweeter_attenuation_db({tweeter, nothing}));
  EXPECT_FALSE(hfd::base::tweeter_check(2, std::nullopt, std::nullopt, reasons));
  // -20 dB misses the limit of -30 dB. The detail gives the two head outputs with their corners,
  // for the bracket at the end of the message.
  EXPECT_FALSE(hfd::base::tweeter_check(2, -20.0, hfd::base::TweeterDetail{2, 2200.4, 3, 250.0}, reasons));
  // The passing check above added no reason; only the two failed ones did. The list is never
  // cleared, so the next failure lands at index 2.
  ASSERT_EQ(reasons.size(), 2u);
  EXPECT_EQ(reasons[0].en, "Output 2: tweeter without any level between 2 and 20 kHz");
  EXPECT_EQ(reasons[1].en,
            "Output 2: tweeter not protected: at and below 200 Hz its level is \u221220.0 dB relative to its 2\u201320 kHz "
            "maximum (\u221230 dB at most); missing or too gentle high-pass, or wrong file (the tweeter is the head "
            "output with the higher low cut: output 2 \u22126 dB near 2200 Hz, output 3 near 250 Hz)");
  EXPECT_TRUE(reasons[1].fr.starts_with("Sortie 2\u00a0: tweeter non protégé\u00a0: à 200\u00a0Hz"));
  // 3.25 is an exact tie in binary and prints as 3.2, with an explicit plus sign.
  EXPECT_FALSE(hfd::base::tweeter_check(1, 3.25, std::nullopt, reasons));
  EXPECT_NE(reasons[2].en.find("its level is +3.2 dB"), std::string::npos) << reasons[2].en;

  // 288 is the number of steps, so there are 289 points. Both ends must be exact, not merely close
  // after a trip through logarithms.
  const auto grid = hfd::base::log_grid(10, 40000, 288);
  ASSERT_EQ(grid.size(), 289u);
  EXPECT_EQ(grid.front(), 10.0);
  EXPECT_EQ(grid.back(), 40000.0);
}

}  // namespace
