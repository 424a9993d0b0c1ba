/*
 * Checks how base presets become the images sent to the amplifier, and which presets or requests
 * are refused. Construction validates the preset, encodes every output and sets the delay limits
 * from the number of outputs and the firmware. After that, compose, program_at and probe encode
 * the sub at the wanted level, align the delays and write the image. The encoded sub stays in the
 * encoder, so channels() reflects the last program built while base_sub() keeps the one from
 * construction. The probe tests compare a measurement program with the normal one, word by word
 * and then by response.
 */
#include "align/encoder.hpp"

#include <gtest/gtest.h>

#include "align/analysis.hpp"
#include "design.hpp"
#include "design/notes.hpp"
#include "encoders.hpp"

namespace {

using align::Encoder;
using align::SubKind;
using align_test::Biquad;
using align_test::encoder;
using align_test::speaker;
using design_test::english;

TEST(AlignSubGain, LimitsAndRounds) {
  struct Case {
    double level;
    double expected;
    bool note;
  };
  const Case cases[] = {{5.96, 6.0, false}, {6.04, 6.0, true},    {-0.04, 0.0, false},
                        {-20, -15.0, true}, {-3.25, -3.3, false}, {-15.0, -15.0, false}};
  for (const auto& c : cases) {
    auto g = align::sub_gain(c.level);
    ASSERT_TRUE(g.has_value()) << c.level;
    EXPECT_EQ(g->level_db, c.expected) << c.level;
    EXPECT_EQ(g->notes.size(), c.note ? 1u : 0u) << c.level;
  }
  // Negative zero compares equal to 0.0, so the table above cannot tell them apart. A kept sign
  // would let the level appear as minus zero.
  EXPECT_FALSE(std::signbit(align::sub_gain(-0.04)->level_db));
  const auto limited = align::sub_gain(-20)->notes.at(0);
  EXPECT_TRUE(limited.warning);
  EXPECT_EQ(limited.message.en, "Sub level limited to \u221215.0 dB (\u221220.0 dB requested, range \u221215…+6 dB)");
  EXPECT_EQ(limited.message.fr, "Niveau du sub limité à \u221215,0\u00a0dB (demandé \u221220,0\u00a0dB, plage \u221215…+6\u00a0dB)");
  // Infinities are refused like NaN; they are not limited to the ends of the range.
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    auto g = align::sub_gain(bad);
    ASSERT_FALSE(g.has_value());
    EXPECT_EQ(g.error().en, "Invalid sub level");
    EXPECT_EQ(g.error().de, "Ungültiger Sub-Pegel");
  }
}

TEST(AlignEncoder, ConstructionRefusals) {
  // Coils that differ only in polarity.
  auto base = align_test::sub_only(0);
  // Both outputs drive one sub, so a single set of words must serve both coils. Opposite polarity
  // is refused even though filters, gain and delay agree.
  base.channels[1].invert = true;
  auto e = Encoder::with_firmware(base, false);
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error().en,
            "Outputs 1 and 2: the sub's voice coils do not have the same filters, gain, polarity and delay");

  auto swapped = speaker();
  // Position i in the channel list stands for output i + 1 throughout, so a list in another order
  // is refused instead of being sorted.
  std::swap(swapped.channels[1], swapped.channels[2]);
  EXPECT_EQ(Encoder::with_firmware(swapped, false).error().en, "Internal alignment error (channels not in output order)");

  // Newer firmware allows 1000 samples per output.
  EXPECT_EQ(Encoder::with_firmware(speaker(align_test::sub_filters(), 0, 0, 1200), true).error().en,
            "Output 3: base delay of 1200 samples exceeds the maximum of 1000 samples (10.67 ms)");

  auto unstable = speaker();
  // With a1 = 0 and a2 = 1 the denominator is 1 - z^-2, whose poles at +1 and -1 lie on the unit
  // circle. The mid has only four active sections, so index 5 also shows that the padding sections
  // are checked.
  unstable.channels[2].sections[5] = Biquad{1, 0, 0, 0, 1};
  EXPECT_TRUE(Encoder::with_firmware(unstable, false).error().en.starts_with("Output 3: cannot encode the filters ("));
}

TEST(AlignEncoder, ConstructionEncodesEveryOutputAndSetsTheLimits) {
  const auto e = encoder(speaker());
  // The limit per output depends on how many outputs share the delay: 3000 samples each for three,
  // 4500 each for two. Newer firmware allows 1000 per output, whatever the older figure was for
  // this preset.
  EXPECT_EQ(e.limits(), (ampwire::iir::DelayLimits{3000, 3000, false}));
  EXPECT_EQ(encoder(align_test::head_only()).limits(), (ampwire::iir::DelayLimits{4500, 4500, false}));
  EXPECT_EQ(encoder(speaker(), true).limits(), (ampwire::iir::DelayLimits{1000, 14000, true}));
  // Subs and heads are listed by position from zero, not by output number. The last value is the
  // per-output limit found above.
  EXPECT_EQ(e.layout(), (align::Layout{{0}, {1, 2}, 0, 3000}));
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(e.channels()[i].output, i + 1);
    EXPECT_EQ(e.channels()[i].gain_db, e.base().channels[i].gain_db);
  }
  ASSERT_TRUE(e.base_sub().has_value());
  // Holds only until a program at another level is built, because compose replaces the sub in
  // channels().
  EXPECT_EQ(*e.base_sub(), e.channels()[0]);
  ASSERT_TRUE(e.hfd_sub().has_value());
  EXPECT_EQ(e.hfd_sub()->words, *align::hfd_words(e.base().channels[0], 0.0));
  EXPECT_FALSE(encoder(align_test::head_only()).base_sub().has_value());
}

TEST(AlignEncoder, FreeBiquadNoteOnlyForABusySub) {
  auto busy = align_test::channel(1, model::Role::Sub, align_test::busy_sub_filters());
  auto one_free = busy;
  // The busy sub uses all 15 sections; making the last one a pass-through frees one biquad to
  // carry the level.
  one_free.sections[14] = Biquad::pass_through();
  auto head = busy;
  // The same full set of filters on a head gives no note, since the level setting acts on the sub
  // alone.
  head.role = model::Role::Woofer;
  const std::string note =
      "W Sub: all 15 biquads are used, none is free for the level; level steps are only accurate to about ±0.1 dB";
  // Looks for this one note instead of comparing the whole list, so other notes from the encoding
  // do not affect the result.
  auto has_note = [&](const model::BaseChannel& c) {
    auto enc = align::encode_channel(c, -2.0);
    EXPECT_TRUE(enc.has_value());
    const auto notes = english(enc->notes);
    return std::find(notes.begin(), notes.end(), note) != notes.end();
  };
  EXPECT_TRUE(has_note(busy));
  EXPECT_FALSE(has_note(one_free));
  EXPECT_FALSE(has_note(head));
}

TEST(AlignEncoder, ImageHoldsTheCachedWordsAndAlignedDelays) {
  auto e = encoder(speaker());
  auto p = e.compose(-100, SubKind::Normal, -3.0);
  ASSERT_TRUE(p.has_value()) << p.error().en;
  ASSERT_EQ(p->image.size(), 1536u);
  // The sub already sits at 0 and cannot play earlier, so the heads are delayed by 100 instead: 0
  // + 100 for the tweeter and 40 + 100 for the mid.
  EXPECT_EQ(p->aligned.delays, (align::Delays{0, 100, 140}));
  EXPECT_EQ(p->sub_offset, -100);
  EXPECT_EQ(p->level_db, -3.0);
  EXPECT_EQ(p->sub_channel_gain_db, -3.0);
  EXPECT_EQ(p->outputs, (std::array<bool, 3>{true, true, true}));
  EXPECT_EQ(english(p->notes),
            std::vector<std::string>{"I Head delayed by 100 samples (1.067 ms) to allow the sub advance"});
  auto sector = ampwire::iir::PresetSector::parse(ampwire::model::Model::Zev3_213, p->image);
  ASSERT_TRUE(sector.has_value());
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(sector->channels[i].has_value());
    // The image, the encoder's cache and the returned preset must agree. The analysis relies on
    // this when it recognises a sub by its cached words.
    EXPECT_EQ(sector->channels[i]->words, e.channels()[i].words);
    EXPECT_EQ(sector->channels[i]->delay_samples, p->aligned.delays[i]);
    EXPECT_EQ(p->preset.channels[i].delay_samples, p->aligned.delays[i]);
  }
  // The level has gone into the cache, on top of a base gain of 0 dB. The next compose has to
  // bring the base sub back.
  EXPECT_EQ(e.channels()[0].gain_db, -3.0);

  // Back at the base level the sub is the one encoded at construction.
  auto base = e.compose(0, SubKind::Normal, 0.0);
  ASSERT_TRUE(base.has_value());
  EXPECT_EQ(e.channels()[0], *e.base_sub());
  EXPECT_TRUE(base->notes.empty());

  // A spare slot is not played.
  auto two = encoder(align_test::head_only());
  EXPECT_EQ(two.compose(0, SubKind::Normal, 0.0)->outputs, (std::array<bool, 3>{true, true, false}));
}

TEST(AlignEncoder, ProgramAtFixedDelays) {
  auto e = encoder(speaker());
  auto p = e.program_at(300, 120, -1.0);
  ASSERT_TRUE(p.has_value()) << p.error().en;
  // The head shift of 120 is added to each head's base delay (0 and 40), while the sub's 300 is
  // taken as it is. The offset is then 300 - 120 = 180.
  EXPECT_EQ(p->aligned, (align::Aligned{180, 180, 120, {300, 120, 160}, align::Limit::None}));
  EXPECT_TRUE(p->notes.empty());

  // The first offending output, subs first, then heads.
  auto low = e.program_at(0, -5, 0.0);
  ASSERT_FALSE(low.has_value());
  EXPECT_EQ(low.error().en, "Output 2: delay of -5 samples outside 0 to 3000 samples");
  EXPECT_EQ(low.error().fr, "Sortie 2\u00a0: délai de -5\u00a0éch. hors de 0 à 3000\u00a0éch.");
  EXPECT_EQ(e.program_at(3001, -5, 0.0).error().en, "Output 1: delay of 3001 samples outside 0 to 3000 samples");
  // The largest 64-bit shift leaves no room to add the mid's 40 samples. The tweeter, with a base
  // delay of 0, is reported first and shows the figure unchanged.
  EXPECT_EQ(e.program_at(0, std::numeric_limits<std::int64_t>::max(), 0.0).error().en,
            fmt::format("Output 2: delay of {} samples outside 0 to 3000 samples", std::numeric_limits<std::int64_t>::max()));
  EXPECT_EQ(e.program_at(0, 0, std::nan("")).error().en, "Invalid sub level");
}

// The measurement program: the sub's low-pass sections go, and nothing else changes: not the
// heads, not the delays, and neither the level nor the polarity, even when they were folded into
// the low-pass sections because the sub has no free biquad.
TEST(AlignEncoder, ProbeKeepsLevelAndPolarityOfTheNormalProgram) {
  // Both ways of carrying the level are covered: in a free section, and folded into the filters
  // when none is free.
  for (bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "all biquads used" : "free biquads");
    const auto filters = busy ? align_test::busy_sub_filters() : align_test::sub_filters();
    auto e = encoder(speaker(filters, 10, 0, 40, -2.0, true));
    // The gain comes first and the delay second. With the base gain of -2 dB the sub plays at -6.5
    // dB, and it is inverted because the base is.
    const model::Adjustments adj{-4.5, -30};
    auto normal = e.compose(adj.sub_delay_samples, SubKind::Normal, adj.sub_gain_db);
    auto probe = e.probe(adj);
    ASSERT_TRUE(normal.has_value() && probe.has_value());
    EXPECT_TRUE(probe->probe());
    EXPECT_EQ(probe->aligned, normal->aligned);
    EXPECT_EQ(probe->notes, normal->notes);

    const auto slots = align::low_pass_slots(e.base().channels[0].sections);
    EXPECT_EQ(slots, (std::vector<std::size_t>{0, 1}));
    // Reads 304 bytes from the start of an output's 512: the delay word and the 75 coefficient
    // words.
    auto words = [](const align::Program& p, std::size_t out) {
      return ampwire::iir::ChannelRecord::parse(std::span(p.image).subspan(512 * out, 304))->words;
    };
    for (std::size_t out : {1u, 2u}) EXPECT_EQ(words(*probe, out), words(*normal, out));
    const auto n = words(*normal, 0);
    const auto q = words(*probe, 0);
    for (std::size_t k = 0; k < 15; ++k) {
      const bool replaced = std::find(slots.begin(), slots.end(), k) != slots.end();
      // Exactly the low-pass sections may differ. Any other changed section would mean that the
      // probe had been encoded afresh and not derived from the normal program.
      const bool same = std::equal(n.begin() + 5 * k, n.begin() + 5 * k + 5, q.begin() + 5 * k);
      EXPECT_EQ(same, !replaced) << "section " << k;
      if (replaced) {
        EXPECT_EQ(q[5 * k], 0) << "section " << k;  // no b2: nothing but a level
      }
    }

    // What the sub should play: its filters without the low-pass, at the normal gain, inverted.
    auto reference = e.base().channels[0].sections;
    for (auto k : slots) reference[k] = Biquad::pass_through();
    // The base sections hold neither gain nor polarity, so both are applied here: 10^(-6.5 / 20)
    // is about 0.473, negative for the inversion. Scaling one remaining section is enough, because
    // the sections multiply.
    const double g = -std::pow(10.0, (-2.0 - 4.5) / 20.0);
    reference[2].b0 *= g;
    reference[2].b1 *= g;
    reference[2].b2 *= g;
    const auto grid = ampwire::iir::analysis_grid();
    const auto played = align::decode_words(q);
    const auto c = align::compare(played, reference, grid, -3.0);
    // Without compared points the polarity check below would hold for any filter.
    EXPECT_GT(c.count, 0u);
    EXPECT_TRUE(c.in_phase);
    EXPECT_LT(std::fabs(c.mean_db), 0.05);
    EXPECT_LT(c.max_abs_db, 0.15);

    if (busy) {
      // Emptying the low-pass sections alone would lose the polarity folded into them.
      auto naive = n;
      for (auto k : slots) {
        std::fill(naive.begin() + 5 * k, naive.begin() + 5 * k + 5, 0);
        // The third word of a section is b0, so this makes a plain pass-through.
        naive[5 * k + 2] = ampwire::iir::UNITY_WORD;
      }
      EXPECT_FALSE(align::compare(align::decode_words(naive), reference, grid, -3.0).in_phase);
    }
  }
}

TEST(AlignEncoder, ProbeNeedsASubWithALowPass) {
  const std::string refusal = "Sub: none of its biquads is a low-pass; the measurement program cannot be built";
  // Two high-pass sections only. Both routes to a probe must refuse, the direct call and compose
  // with SubKind::Probe.
  auto no_lp = encoder(speaker({align_test::hp(20), align_test::hp(20)}));
  EXPECT_EQ(no_lp.probe({}).error().en, refusal);
  EXPECT_EQ(no_lp.compose(0, SubKind::Probe, 0.0).error().en, refusal);
  // A preset without any sub gets the same refusal as a sub without low-pass.
  auto heads = encoder(align_test::head_only());
  EXPECT_EQ(heads.probe({}).error().en, refusal);
  EXPECT_EQ(heads.probe({}).error().nb, "Sub: ingen av biquad-filtrene er et lavpassfilter; måleprogrammet kan ikke lages");
}

TEST(AlignEncoder, LowPassSlots) {
  const std::vector<Biquad> sections = {align_test::hp(20), align_test::lp(90), Biquad::pass_through(),
                                        align_test::peak(60, 2, 3), Biquad{0, 0, 0, 0, 0}, align_test::lp(2000)};
  // Low-pass sections are found by their shape, whatever their corner: 90 Hz and 2000 Hz both
  // count. The section of all zeros, which lets nothing through, is not taken for one, and neither
  // is the pass-through or the peak.
  EXPECT_EQ(align::low_pass_slots(sections), (std::vector<std::size_t>{1, 5}));
}

}  // namespace
