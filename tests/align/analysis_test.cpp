/*
 * Checks that a preset sector read from the amplifier can be turned back into the alignment it
 * holds. The usual path builds a base preset, lets an encoder compose a program, parses the
 * resulting image as a sector and hands it to the analysis. Some tests first overwrite single
 * records or delays in that image, to see which finding and which note each change brings. An
 * encoder remembers the last sub it encoded, so composing changes what it can recognise later;
 * several tests therefore use a second, fresh encoder. The closing tests cover the comparison of
 * responses, the search for a level step and the probe built from a held image alone.
 */
#include "align/analysis.hpp"

#include <gtest/gtest.h>

#include "base/bytes.hpp"
#include "design.hpp"
#include "design/notes.hpp"
#include "encoders.hpp"

namespace {

using align::Encoder;
using align::HeadFinding;
using align::SubFinding;
using align::SubKind;
using align_test::encoder;
using ampwire::iir::PresetSector;
using ampwire::model::Model;
using design_test::english;

// The check on the parse does not end the test and the value is taken right after it, so callers
// must pass an image of a size this model accepts. Unreadable records are no obstacle: 1536 bytes
// of 0xFF still parse as a sector.
PresetSector sector(std::span<const std::uint8_t> image) {
  auto s = PresetSector::parse(Model::Zev3_213, image);
  EXPECT_TRUE(s.has_value());
  return *s;
}

// The analysis reports the sub kind as a plain number, because the same field also takes
// SUB_UNREADABLE and SUB_FILTERS_DIFFER. An expected SubKind has to be converted before it can be
// compared.
std::uint8_t kind(SubKind k) { return static_cast<std::uint8_t>(k); }

// One record's delay and words replaced in an image.
void put_record(std::vector<std::uint8_t>& image, std::size_t out, std::uint32_t delay, const ampwire::iir::Words& w) {
  // Records start every 512 bytes and out counts from zero, so output 3 (out = 2) begins at byte
  // 1024. Only the bytes of the encoded record are replaced; the rest of its 512 bytes stays as it
  // was.
  const auto r = ampwire::iir::encode_channel_record(delay, w);
  std::copy(r.begin(), r.end(), image.begin() + static_cast<std::ptrdiff_t>(512 * out));
}

// What the encoder writes, the analysis reads back: by the encoder that wrote it (its cache
// holds the sub at that level) and by a fresh one (as after a restart, from the comparison).
TEST(AlignAnalysis, RoundTripOfEncodedPrograms) {
  // One program to encode and what must be read back from it. An empty held means that no
  // adjustments may be inferred, as for the inverted and probe programs, which are temporary.
  struct Case {
    const char* name;
    model::BasePreset base;
    bool global_delay;
    double level;
    std::int64_t offset;  // compose, unless the program is built at fixed delays
    std::optional<std::pair<std::uint32_t, std::int64_t>> at;  // (sub delay, head shift)
    SubKind sub_kind;
    std::optional<model::Adjustments> held;
    std::vector<std::string> notes;  // of the analysis by the fresh encoder
  };
  const auto plain = align_test::speaker();
  // The difficult sub: all 15 biquads in use, a base delay of 20 samples, a base gain of -2 dB and
  // inverted polarity. Levels and polarities in the cases are relative to this base, so
  // SubKind::Normal here still means an inverted channel.
  const auto busy = align_test::speaker(align_test::busy_sub_filters(), 20, 0, 40, -2.0, true);
  const std::string moved = "I Device head shifted by 100 samples from the file; the next upload shifts it by 0 samples";
  // Held values are what the device really plays, not what was asked. With fixed delays the sub is
  // at 300 and the heads are shifted by 100, so the offset is 300 - 100 = 200; a normal upload
  // would reach that without moving the heads, hence the note. The sub-only preset has a base
  // delay of 100 and no heads to push back, so an advance of 250 is realised only as -100.
  const Case cases[] = {
      {"base", plain, false, 0.0, 0, {}, SubKind::Normal, model::Adjustments{0.0, 0}, {}},
      {"level and push-back", plain, false, -3.0, 20, {}, SubKind::Normal, model::Adjustments{-3.0, 20}, {}},
      {"advance with heads delayed", plain, false, 4.2, -150, {}, SubKind::Normal, model::Adjustments{4.2, -150}, {}},
      {"busy sub", busy, false, -7.7, 35, {}, SubKind::Normal, model::Adjustments{-7.7, 35}, {}},
      {"busy sub, newer firmware", busy, true, 1.3, -400, {}, SubKind::Normal, model::Adjustments{1.3, -400}, {}},
      {"fixed delays", plain, false, -1.0, 0, std::pair<std::uint32_t, std::int64_t>{300, 100}, SubKind::Normal,
       model::Adjustments{-1.0, 200}, {moved}},
      {"sub only, advance partly realised", align_test::sub_only(100), false, -2.0, -250, {}, SubKind::Normal,
       model::Adjustments{-2.0, -100}, {}},
      {"sub only, push-back", align_test::sub_only(100), false, 0.0, 80, {}, SubKind::Normal,
       model::Adjustments{0.0, 80}, {}},
      {"heads only", align_test::head_only(), false, 0.0, -60, {}, SubKind::Normal, model::Adjustments{0.0, -60}, {}},
      {"inverted", plain, false, 0.0, 0, {}, SubKind::Inverted, std::nullopt,
       {"W Sub: the device holds a temporary program (sub with inverted polarity); its normal program must be restored"}},
      {"busy sub inverted", busy, false, -2.4, 10, {}, SubKind::Inverted, std::nullopt,
       {"W Sub: the device holds a temporary program (sub with inverted polarity); its normal program must be restored"}},
      {"probe", plain, false, -3.0, 20, {}, SubKind::Probe, std::nullopt,
       {"W Sub: the device holds the temporary measurement program (sub without low-pass); its normal program must be "
        "restored"}},
      {"busy sub probe", busy, false, 2.0, -20, {}, SubKind::Probe, std::nullopt,
       {"W Sub: the device holds the temporary measurement program (sub without low-pass); its normal program must be "
        "restored"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = encoder(c.base, c.global_delay);
    // Both ways of building a program leave the sub at this level in the encoder's cache, which is
    // why e and fresh can reach the same answer by different routes.
    auto p = c.at ? e.program_at(c.at->first, c.at->second, c.level) : e.compose(c.offset, c.sub_kind, c.level);
    ASSERT_TRUE(p.has_value()) << p.error().en;
    const auto s = sector(p->image);
    const bool has_sub = !e.layout().subs.empty();

    auto fresh = encoder(c.base, c.global_delay);
    for (const Encoder* by : {&e, &fresh}) {
      const auto a = align::analyse_sector(*by, s);
      EXPECT_EQ(a.sub_kind, kind(c.sub_kind));
      EXPECT_EQ(a.held, c.held);
      EXPECT_EQ(a.heads, HeadFinding::Same);
      EXPECT_TRUE(a.heads_consistent);
      EXPECT_EQ(a.delays, p->aligned.delays);
      // The probe lacks the low-pass, so no level is expected from it. For a preset without sub
      // the expected level is 0.0.
      if (c.sub_kind != SubKind::Probe) {
        EXPECT_EQ(a.sub_level, has_sub ? c.level : 0.0);
      }
      if (by == &fresh) {
        EXPECT_EQ(english(a.notes), c.notes);
      }
    }
    if (c.held) {
      // Ties the expectation to the encoder's own account: the offset read back must equal the one
      // realised, for example -100 and not the requested -250.
      EXPECT_EQ(c.held->sub_delay_samples, p->sub_offset);
    }
  }
}

TEST(AlignAnalysis, ErasedRecords) {
  const auto e = encoder(align_test::speaker());
  // Three records of 512 bytes, all in the erased state of flash memory. Each output gets its own
  // note, and no delay, level or adjustment may be derived from them.
  const std::vector<std::uint8_t> erased(1536, 0xFF);
  const auto a = align::analyse_sector(e, sector(erased));
  EXPECT_EQ(english(a.notes), (std::vector<std::string>{"W Output 1: the preset record is unreadable (erased?)",
                                                        "W Output 2: the preset record is unreadable (erased?)",
                                                        "W Output 3: the preset record is unreadable (erased?)"}));
  EXPECT_FALSE(a.delays.has_value());
  EXPECT_FALSE(a.heads_consistent);
  EXPECT_EQ(a.heads, HeadFinding::Unreadable);
  EXPECT_EQ(a.sub, SubFinding::Unreadable);
  EXPECT_EQ(a.sub_kind, align::SUB_UNREADABLE);
  EXPECT_FALSE(a.sub_level.has_value());
  EXPECT_FALSE(a.held.has_value());

  // A sector of the other platform is not this amplifier's.
  auto wide = PresetSector::parse(Model::Zev3_224, std::vector<std::uint8_t>(2560, 0));
  // The parse has to succeed here, so that the Unreadable finding below comes from the analysis
  // noticing the other platform and not from a failed parse.
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(align::analyse_sector(e, *wide).heads, HeadFinding::Unreadable);
}

// Changes one coefficient at a time, first in a head and then in the sub. The two findings are
// independent: a foreign head leaves the sub level readable.
TEST(AlignAnalysis, ForeignCoefficients) {
  auto e = encoder(align_test::speaker());
  auto p = e.compose(0, SubKind::Normal, -3.0);
  ASSERT_TRUE(p.has_value());

  // One coefficient of the mid's high-pass changed.
  auto head = p->image;
  auto words = e.channels()[2].words;
  // Each section takes five words, starting with b2, with b0 in third place and a1 last, so
  // section s has its a1 at 5 * s + 4.
  words[5 * 0 + 4] += 20000;  // a1 of its first section
  put_record(head, 2, p->aligned.delays[2], words);
  auto a = align::analyse_sector(e, sector(head));
  EXPECT_EQ(a.heads, HeadFinding::Different);
  EXPECT_EQ(english(a.notes), std::vector<std::string>{"W Head: the device filters differ from the base file"});
  EXPECT_EQ(a.sub, SubFinding::Level);

  // One coefficient of the sub's subsonic high-pass changed.
  auto sub = p->image;
  // Taken after compose, so these are the words at -3 dB and not those of the base level.
  auto sw = e.channels()[0].words;
  // Section 2 is the first high-pass, since the two low-pass sections come first; its a1 is word
  // 14. A smaller step than for the mid is enough, because the poles of a 20 Hz section lie very
  // close to the unit circle.
  sw[5 * 2 + 4] += 2000;
  put_record(sub, 0, p->aligned.delays[0], sw);
  auto b = align::analyse_sector(encoder(align_test::speaker()), sector(sub));
  EXPECT_EQ(b.sub, SubFinding::Other);
  EXPECT_EQ(b.sub_kind, align::SUB_FILTERS_DIFFER);
  EXPECT_FALSE(b.sub_level.has_value());
  EXPECT_EQ(english(b.notes),
            std::vector<std::string>{"W Sub: the device filters differ from the base file; its level is not inferred"});
  // The delays still tell the offset; the level is not known.
  EXPECT_EQ(b.held, (model::Adjustments{0.0, 0}));
}

TEST(AlignAnalysis, HeadsProgrammedByTheDesignTool) {
  auto e = encoder(align_test::speaker());
  auto p = e.compose(0, SubKind::Normal, 0.0);
  auto image = p->image;
  const auto& tweeter = e.base().channels[1];
  auto plain = align::hfd_words(tweeter, tweeter.gain_db);
  ASSERT_TRUE(plain.has_value());
  // Without a difference in the words the finding would be Same, and the comparison of responses
  // would not be exercised.
  ASSERT_NE(*plain, e.channels()[1].words);
  put_record(image, 1, p->aligned.delays[1], *plain);
  // And the sub as the tool stores it.
  put_record(image, 0, 0, e.hfd_sub()->words);
  const auto a = align::analyse_sector(e, sector(image));
  EXPECT_EQ(a.heads, HeadFinding::SameResponse);
  EXPECT_EQ(a.sub, SubFinding::Level);
  EXPECT_EQ(a.sub_level, 0.0);
  EXPECT_EQ(english(a.notes),
            std::vector<std::string>{"I Head: same response as the base file (within 0.1 dB), different coefficients "
                                     "(programmed by HFD?)"});
  EXPECT_EQ(a.held, (model::Adjustments{0.0, 0}));
}

TEST(AlignAnalysis, DelaysOfTheHeadWaysAndOutOfRange) {
  auto e = encoder(align_test::speaker());
  auto p = e.compose(0, SubKind::Normal, 0.0);
  auto image = p->image;
  // The delay is the first little-endian 32-bit word of a record, so bytes 512 and 1024 hold those
  // of outputs 2 and 3. Their difference becomes 52 - 10 = 42 where the file has 0 and 40. No
  // common shift of the heads explains that, so there is no offset to report.
  base::le::write<std::uint32_t>(image, 512, 10);
  base::le::write<std::uint32_t>(image, 1024, 40 + 12);
  auto a = align::analyse_sector(e, sector(image));
  EXPECT_FALSE(a.heads_consistent);
  EXPECT_FALSE(a.held.has_value());
  EXPECT_EQ(english(a.notes),
            std::vector<std::string>{
                "W Device delay difference between the head ways: 42 samples, file: 40 samples (difference 2 samples)"});

  // One sample above the limit of 3000. The delays are still reported as read, but the range note
  // now replaces the one about the head ways.
  base::le::write<std::uint32_t>(image, 0, 3001);
  auto b = align::analyse_sector(e, sector(image));
  EXPECT_EQ(b.delays, (align::Delays{3001, 10, 52}));
  EXPECT_FALSE(b.heads_consistent);
  EXPECT_EQ(english(b.notes), std::vector<std::string>{"W Device delays out of range: 3001, 10, 52 samples"});
}

TEST(AlignAnalysis, LevelFromTheComparisonIsRoundedWithANote) {
  // A sub level that is no 0.1 dB step: the sub encoded at −2.96 dB.
  auto e = encoder(align_test::speaker());
  auto p = e.compose(0, SubKind::Normal, 0.0);
  auto image = p->image;
  // The second argument is the channel's whole gain. The base gain of this sub is 0 dB, so it
  // equals the level relative to the file.
  auto w = align::encode_channel(e.base().channels[0], -2.96);
  put_record(image, 0, 0, w->words);
  const auto a = align::analyse_sector(e, sector(image));
  EXPECT_EQ(a.sub, SubFinding::Level);
  EXPECT_EQ(a.sub_level, -3.0);
  ASSERT_EQ(a.notes.size(), 1u);
  EXPECT_TRUE(a.notes[0].message.en.starts_with("Device sub level estimated at \u22122.96")) << a.notes[0].message.en;
  EXPECT_TRUE(a.notes[0].message.en.ends_with(" dB relative to the file, rounded to \u22123.0 dB"));
  EXPECT_TRUE(a.notes[0].message.fr.ends_with("\u00a0dB par rapport au fichier, arrondi à \u22123,0\u00a0dB"));
}

TEST(AlignAnalysis, CoilsThatDiffer) {
  auto e = encoder(align_test::sub_only(0));
  auto p = e.compose(0, SubKind::Normal, -1.0);
  auto image = p->image;
  // The second coil gets the base sub at 0 dB while the first plays at -1 dB. A difference in
  // level alone is enough for the coils to count as different, and then no level is inferred for
  // either.
  put_record(image, 1, 0, e.base_sub()->words);
  const auto a = align::analyse_sector(e, sector(image));
  EXPECT_EQ(a.sub, SubFinding::Other);
  EXPECT_EQ(a.sub_kind, align::SUB_FILTERS_DIFFER);
  EXPECT_EQ(english(a.notes),
            (std::vector<std::string>{"W Sub: its voice coils do not play the same filters in the device",
                                      "W Sub: the device filters differ from the base file; its level is not inferred"}));
}

TEST(AlignAnalysis, CompareAndGridLevel) {
  const auto sections = align_test::busy_sub_filters();
  const auto grid = ampwire::iir::analysis_grid();
  const auto same = align::compare(sections, sections, grid, -60);
  EXPECT_GT(same.count, 0u);
  EXPECT_EQ(same.max_abs_db, 0.0);
  EXPECT_EQ(same.mean_db, 0.0);
  EXPECT_EQ(same.spread_db, 0.0);
  EXPECT_TRUE(same.in_phase);
  EXPECT_FALSE(same.opposite);
  auto negated = sections;
  // Negating the numerator of one section turns the sign of the whole cascade and leaves its
  // magnitude alone, which gives a pure polarity flip.
  negated[3].b0 = -negated[3].b0;
  negated[3].b1 = -negated[3].b1;
  negated[3].b2 = -negated[3].b2;
  const auto opp = align::compare(negated, sections, grid, -60);
  EXPECT_TRUE(opp.opposite);
  EXPECT_FALSE(opp.in_phase);
  // A silent reference compares nothing.
  const std::vector<align_test::Biquad> silent = {{0, 0, 0, 0, 0}};
  const auto none = align::compare(sections, silent, grid, -3);
  EXPECT_EQ(none.count, 0u);
  // With no points compared, both polarity flags hold at once. A caller has to look at count
  // before relying on either of them.
  EXPECT_TRUE(none.in_phase && none.opposite);

  const auto base = align_test::speaker(align_test::busy_sub_filters(), 0, 0, 40, -2.0);
  // Base gain plus level: -2.0 - 4.3 = -6.3 dB in the channel, which the search must report as
  // -4.3 relative to the base.
  const auto at = align::encode_channel(base.channels[0], -2.0 - 4.3);
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(align::grid_level(at->words, base, false, -4.26), -4.3);
  // The estimate rounds to -4.4, yet the words are those of -4.3, so neighbouring steps are tried
  // as well. From -4.6 the right step is too far away and nothing matches.
  EXPECT_EQ(align::grid_level(at->words, base, false, -4.41), -4.3);
  EXPECT_EQ(align::grid_level(at->words, base, false, -4.6), std::nullopt);
  // The flag selects the polarity relative to the base, so the right level with the wrong polarity
  // finds nothing.
  EXPECT_EQ(align::grid_level(at->words, base, true, -4.3), std::nullopt);
  auto flipped = base.channels[0];
  flipped.invert = true;
  const auto inv = align::encode_channel(flipped, -2.0 + 6.0);
  EXPECT_EQ(align::grid_level(inv->words, base, true, 6.04), 6.0);
  EXPECT_EQ(align::grid_level(at->words, align_test::head_only(), false, -4.3), std::nullopt);
}

TEST(AlignAnalysis, UnityProbe) {
  // This sub has no low-pass, and the probe is still possible: unity_probe needs only an image and
  // the layout, and empties every section of the sub.
  auto e = encoder(align_test::speaker({align_test::hp(20), align_test::hp(20)}, 0, 0, 40, -4.0));
  auto p = e.compose(-50, SubKind::Normal, -2.0);
  auto u = align::unity_probe(p->image, e.layout());
  ASSERT_TRUE(u.has_value()) << u.error().en;
  ASSERT_EQ(u->image.size(), 1536u);
  // Covers output 2's whole 512 bytes and output 3's record of 304 bytes (1024 + 304 = 1328): a
  // 4-byte delay and 15 sections of five 4-byte words.
  EXPECT_TRUE(std::equal(u->image.begin() + 512, u->image.begin() + 1328, p->image.begin() + 512));
  const auto s = sector(u->image);
  EXPECT_EQ(s.channels[0]->delay_samples, p->aligned.delays[0]);
  // With every section passing through, the base gain of -4 dB and the level of -2 dB are gone
  // too, unlike in the probe that an encoder composes.
  for (const auto& b : s.channels[0]->biquads()) EXPECT_TRUE(b.is_pass_through());
  EXPECT_EQ(u->held.channels[1].delay_samples, p->aligned.delays[1]);

  EXPECT_EQ(align::unity_probe(p->image, encoder(align_test::head_only()).layout()).error().en,
            "Internal alignment error (no sub to probe)");
  // One byte short of three records. The next check has the right size but erased records; both
  // are refused with the same message.
  EXPECT_EQ(align::unity_probe(std::vector<std::uint8_t>(1535, 0), e.layout()).error().en,
            "Internal alignment error (the preset sector held cannot be read)");
  EXPECT_EQ(align::unity_probe(std::vector<std::uint8_t>(1536, 0xFF), e.layout()).error().en,
            "Internal alignment error (the preset sector held cannot be read)");
}

}  // namespace
