// The write guard: its reference built from a unit's encoder and held sector, and its checks of
// the images, IIR presets, FIR switches and FIR states a write would leave in the unit.
#include "link/guard.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "align/design.hpp"
#include "base/bytes.hpp"

namespace {

using align::SubKind;
using ampwire::iir::Biquad;
using ampwire::iir::PresetSector;
using ampwire::model::Model;
using guard::GuardRef;

// Googletest's ASSERT macros only compile in functions returning void, so the helpers that return
// a value report a failure with EXPECT and print the error's English text. The encoder is moved
// out of the result that carried it.
align::Encoder encoder(model::BasePreset base) {
  auto e = align::Encoder::with_firmware(std::move(base), false);
  EXPECT_TRUE(e.has_value()) << (e ? "" : e.error().en);
  return std::move(*e);
}

// The parse result is dereferenced without a check, so the image has to be one the ZEV3-213 parser
// accepts. Images meant to be malformed go to check_image as raw bytes instead and do not pass
// through here.
PresetSector sector(std::span<const std::uint8_t> image) { return *PresetSector::parse(Model::Zev3_213, image); }

// The offset is in samples and the level in dB, both relative to the base configuration. With the
// defaults this is the encoder's plain program, which most tests use as what the unit held.
std::vector<std::uint8_t> normal_image(align::Encoder& e, std::int64_t offset = 0, double level = 0.0) {
  auto p = e.compose(offset, SubKind::Normal, level);
  EXPECT_TRUE(p.has_value()) << (p ? "" : p.error().en);
  return p->image;
}

// The blanks around the serial are deliberate: the reference test checks that create() trims them.
// Guards made here are for preset 1, and their `held` image has to parse as a ZEV3-213 sector.
GuardRef guard_for(align::Encoder& e, std::span<const std::uint8_t> held) {
  auto g = GuardRef::create(" DEMO-TOLVE-1 ", 1, e, sector(held));
  EXPECT_TRUE(g.has_value()) << (g ? "" : g.error().en);
  return std::move(*g);
}

// Output `output` (from 0) of an image with another delay, or words, or erased.
void set_delay(std::vector<std::uint8_t>& image, std::size_t output, std::uint32_t delay) {
  // A record takes 512 bytes and starts with its delay as a little-endian 32-bit word, so output 2
  // (the third) has its delay at byte 1024. Only these four bytes change; the filter words stay as
  // they were.
  base::le::write<std::uint32_t>(std::span(image), 512 * output, delay);
}
std::uint32_t delay_of(const std::vector<std::uint8_t>& image, std::size_t output) {
  return *base::le::read<std::uint32_t>(std::span<const std::uint8_t>(image), 512 * output);
}
// The record is encoded afresh, so the delay already in the image is read first and passed along.
// A case that changes filters therefore cannot fail because of a changed delay.
void set_words(std::vector<std::uint8_t>& image, std::size_t output, const ampwire::iir::Words& words) {
  const auto record = ampwire::iir::encode_channel_record(delay_of(image, output), words);
  std::ranges::copy(record, image.begin() + static_cast<std::ptrdiff_t>(512 * output));
}
// 0xFF in each byte is what erased flash reads as. After this words_of must not be called for the
// output, because its record no longer decodes.
void erase_record(std::vector<std::uint8_t>& image, std::size_t output) {
  std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(512 * output), 512, std::uint8_t{0xFF});
}
ampwire::iir::Words words_of(const std::vector<std::uint8_t>& image, std::size_t output) {
  return guard::sector_records(image)[output]->words;
}

// The words the filter-design tool stores for a channel (plain rounding), the first section's
// numerator scaled by `scale`.
ampwire::iir::Words plain_words(std::vector<Biquad> sections, double scale) {
  // Sections beyond those given become pass-through, so the cascade has the full count without a
  // change in its response. The resize would also cut a longer list down to SECTIONS.
  sections.resize(ampwire::iir::SECTIONS, Biquad::pass_through());
  // Scaling the three numerator coefficients of one section multiplies the gain of the whole
  // cascade and leaves poles and zeros alone. A scale of 0.5 gives about −6.02 dB; a negative
  // scale inverts the polarity.
  sections[0].b0 *= scale;
  sections[0].b1 *= scale;
  sections[0].b2 *= scale;
  ampwire::iir::Words w{};
  for (std::size_t s = 0; s < ampwire::iir::SECTIONS; ++s) {
    const auto& q = sections[s];
    // Stored order is b2, b1, b0, a2, a1, so word 5 * s + 2 is the b0 of section s. The tests that
    // change single words by index rely on this. Each coefficient has to fit the word format,
    // since the result of to_word is dereferenced unchecked.
    const double c[] = {q.b2, q.b1, q.b0, q.a2, q.a1};
    for (std::size_t k = 0; k < 5; ++k) w[5 * s + k] = *ampwire::iir::to_word(c[k]);
  }
  return w;
}

// Folds a verdict into one string, so that an unexpected acceptance shows up as "accepted" in a
// failed comparison. Whether an accepted image was classified is lost here; tests that care look
// at the verdict itself.
std::string refusal(const guard::ImageVerdict& v) { return v ? std::string("accepted") : v.error().en; }

TEST(GuardReference, RefusesABlankSerialAndAPresetOutsideOneToThree) {
  auto e = encoder(align_test::speaker());
  const auto held = sector(normal_image(e));
  const auto blank = GuardRef::create("   ", 1, e, held);
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error(), guard::no_serial());
  EXPECT_EQ(blank.error().fr, "l'ampli n'a pas de numéro de série\u00A0: ses envois ne peuvent pas être contrôlés");
  // The two values just outside the valid range, one on each side.
  for (std::uint8_t preset : {0, 4}) {
    const auto refused = GuardRef::create("S1", preset, e, held);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), i18n::Message(fmt::format("Preset {} hors de 1…3", preset),
                                             fmt::format("Preset {} outside 1…3", preset),
                                             fmt::format("Preset {} außerhalb von 1…3", preset),
                                             fmt::format("Preset {} utenfor 1…3", preset)));
  }
  const auto g = guard_for(e, held.image);
  EXPECT_EQ(g.serial, "DEMO-TOLVE-1");
}

TEST(GuardReference, WhatTheUnitHeldWidensWhatMayBeWritten) {
  // Sub on output 1, tweeter on 2 and mid on 3, 10 samples apart.
  auto e = encoder(align_test::speaker(align_test::sub_filters(), 0, 0, 10));
  auto held = normal_image(e);
  {
    const auto g = guard_for(e, held);
    // The held sector came from the same encoder, so its head equals the encoder's own and is not
    // listed a second time.
    EXPECT_EQ(g.heads.size(), 1u);
    // Delays are kept relative to the first head output: output 2 gives 0 and output 3, 10 samples
    // later, gives 10. A common shift of the whole head therefore changes nothing here.
    EXPECT_EQ(g.heads[0].delays, (std::vector<std::int64_t>{0, 10}));
    EXPECT_TRUE(g.held_records);
    EXPECT_EQ(g.unused_records.size(), 1u);
    EXPECT_EQ(g.sub_sections.size(), 2u);  // the encoder's sub, then the project's
    EXPECT_TRUE(g.probe);
    EXPECT_FALSE(g.sub_in_fir);
  }
  // Output 3 moves from 10 to 12 samples after output 2. The filter words are unchanged, yet the
  // held head now counts as a second permitted one, because a head is its filters together with
  // its delay differences.
  set_delay(held, 2, delay_of(held, 2) + 2);
  {
    const auto g = guard_for(e, held);
    ASSERT_EQ(g.heads.size(), 2u) << "only the delays differ";
    EXPECT_EQ(g.heads[1].delays, (std::vector<std::int64_t>{0, 12}));
  }
  // Output 2 is part of the head. With its record erased the held sector adds no head, and no held
  // records are kept, so only the encoder's head remains.
  erase_record(held, 1);
  {
    const auto g = guard_for(e, held);
    EXPECT_EQ(g.heads.size(), 1u);
    EXPECT_FALSE(g.held_records);
  }
  {
    // A ZEV3-224 sector holding the same records behind its header: nothing the guard can use.
    auto held_224 = sector(normal_image(e));
    held_224.model = Model::Zev3_224;
    // The 512-byte header pushes the three records back, which makes 2048 bytes, and the image is
    // then filled with 0xFF up to 2560. The delay written next lands at byte 1024, inside these
    // shifted records, so a guard that read them would have a differing head to pick up.
    held_224.image.insert(held_224.image.begin(), 512, std::uint8_t{0});
    held_224.image.resize(2560, 0xFF);
    set_delay(held_224.image, 2, 7);
    const auto g = GuardRef::create("S1", 1, e, held_224);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->heads.size(), 1u);
    EXPECT_FALSE(g->held_records);
  }

  // Output 3 of a two-way monitor is unused: the pass-through record, or what it held there.
  auto m = encoder(align_test::head_only());
  auto monitor = normal_image(m);
  EXPECT_EQ(guard_for(m, monitor).unused_records.size(), 1u);
  // Puts the filters of output 1 on the output that is not played. The pass-through record stays
  // permitted as the first entry, and what the unit held becomes the second.
  set_words(monitor, 2, words_of(monitor, 0));
  const auto g = guard_for(m, monitor);
  ASSERT_EQ(g.unused_records.size(), 2u);
  EXPECT_EQ(g.unused_records[1], words_of(monitor, 0));
}

TEST(GuardImage, TheEncodersOwnProgramsPassWithTheirLevel) {
  auto e = encoder(align_test::speaker(align_test::sub_filters(), 30, 0, 40, -2.0));
  // The held program uses offset 3 and level −1 dB, which none of the cases below repeat. Each of
  // them is thus new to the guard and has to be classified, not accepted because the unit already
  // held it.
  const auto g = guard_for(e, normal_image(e, 3, -1.0));
  struct Case {
    std::int64_t offset;
    double level;
  };
  // The levels 6.0 and −15.0 are the two ends of the permitted range and have to pass; the offsets
  // move the sub in both directions.
  for (const auto c : {Case{0, 0.0}, Case{-20, -3.3}, Case{35, 6.0}, Case{12, -15.0}, Case{-30, 2.5}}) {
    SCOPED_TRACE(fmt::format("offset {} level {}", c.offset, c.level));
    const auto verdict = g.check_image(normal_image(e, c.offset, c.level));
    // The verdict has two layers: the outer one says whether the image may be written, the
    // optional inside says what its sub was recognised as. An accepted image without a class is
    // one the unit already held.
    ASSERT_TRUE(verdict) << verdict.error().en;
    ASSERT_TRUE(verdict->has_value()) << "a new image is classified";
    EXPECT_EQ((*verdict)->kind, SubKind::Normal);
    EXPECT_NEAR((*verdict)->level_db, c.level, 0.05);
  }
  // Its own IIR preset, encoded again with the unit's limits, passes the same way.
  auto program = e.compose(10, SubKind::Normal, -4.0);
  // check_iir adds one more layer outside the verdict: a failure to encode the preset at all is a
  // library error, while a refusal by the guard is a message inside a successful result.
  const auto iir = g.check_iir(program->preset, e.limits());
  ASSERT_TRUE(iir) << iir.error().display();
  ASSERT_TRUE(*iir) << iir->error().en;
  EXPECT_NEAR((*iir)->value().level_db, -4.0, 0.05);
  auto two = program->preset;
  // With two channels for three outputs the preset cannot be encoded, so the failure is in the
  // outer layer and the guard gives no verdict on it.
  two.channels.pop_back();
  const auto refused = g.check_iir(two, e.limits());
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().display().find("needs exactly 3 IIR channels"), std::string::npos) << refused.error().display();
}

TEST(GuardImage, WhatTheUnitHeldPassesUnclassifiedEvenATemporaryProgram) {
  auto e = encoder(align_test::speaker());
  auto probe = e.probe({-2.0, 5});
  ASSERT_TRUE(probe) << probe.error().en;
  const auto g = guard_for(e, probe->image);
  const auto verdict = g.check_image(probe->image);
  ASSERT_TRUE(verdict) << verdict.error().en;
  // An empty class is the sign that the image passed as what the unit held. The sub was not
  // judged, so a measurement program left in the unit can be written back even without a session.
  EXPECT_FALSE(verdict->has_value());
  // The same program to a unit that plays its normal one is refused, but by a session's guard.
  auto normal = guard_for(e, normal_image(e));
  EXPECT_EQ(refusal(normal.check_image(probe->image)),
            "measurement program (sub without low-pass) outside a measurement session");
  // The flag alone turns the refusal into an acceptance, and the program now comes back with its
  // class instead of unclassified.
  normal.measuring = true;
  const auto measuring = normal.check_image(probe->image);
  ASSERT_TRUE(measuring) << measuring.error().en;
  ASSERT_TRUE(measuring->has_value());
  EXPECT_EQ((*measuring)->kind, SubKind::Probe);
}

TEST(GuardImage, RefusalsWithTheirReasons) {
  // The sub's high-pass first: its first section passes most of the signal, so a level folded
  // into it survives the rounding to 8.24 almost exactly.
  using align_test::hp;
  using align_test::lp;
  auto e = encoder(align_test::speaker({hp(20), hp(20), lp(90), lp(90)}, 0, 0, 10, -2.0));
  const auto held = normal_image(e);
  const auto g = guard_for(e, held);
  // These sections do not include the base's −2 dB. A sub stored with scale s therefore has the
  // level 20·log10(s) + 2 dB relative to the base: 0.5 gives about −4.02 dB. For a wanted level L
  // the cases use the scale 10^((L − 2) / 20), so 6.6 dB needs about 1.698.
  const auto sub = e.base().channels[0].sections;

  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> change;
    std::string expected;
  };
  const Case cases[] = {
      {"a ZEV3-224 image", [](auto& i) { i.resize(2560, 0); }, "preset image of 2560 bytes instead of 1536"},
      {"an erased head record", [](auto& i) { erase_record(i, 2); }, "the record of output 3 is unreadable (erased?)"},
      {"a foreign coefficient in the head",
       [](auto& i) {
         auto w = words_of(i, 1);
         // Word 12 is 5 * 2 + 2, the b0 of the third section, and 1 is the smallest step of the
         // 8.24 format, 2^-24. The head filters are compared word for word, so even this is
         // refused.
         w[12] += 1;
         set_words(i, 1, w);
       },
       "the head filters (outputs 2 and 3) are neither those of the base configuration nor those the amplifier held"},
      {"a changed head delay difference", [](auto& i) { set_delay(i, 2, delay_of(i, 2) + 2); },
       "the delay difference between outputs 2 and 3 would change (12 samples instead of 10)"},
      {"a foreign filter in the sub",
       [&](auto& i) {
         auto foreign = sub;
         // Section 6 lies after the four filters the base was built with, so this adds a filter to
         // an otherwise correct sub.
         foreign[6] = align_test::peak(45, 3.0, 4.0);
         set_words(i, 0, plain_words(foreign, 1.0));
       },
       "the sub does not have the filters of the base configuration (a filter missing, moved or changed)"},
      {"a sub filter missing",
       [&](auto& i) {
         auto fewer = sub;
         // Drops the second low-pass and keeps the other sections in place, so the sub has one
         // filter too few.
         fewer[3] = Biquad::pass_through();
         set_words(i, 0, plain_words(fewer, 1.0));
       },
       "the sub does not have the filters of the base configuration (a filter missing, moved or changed)"},
      {"the sub inverted", [&](auto& i) { set_words(i, 0, plain_words(sub, -0.5)); },
       "sub with inverted polarity outside a measurement session"},
      {"the sub 6.6 dB up", [&](auto& i) { set_words(i, 0, plain_words(sub, std::pow(10.0, (6.6 - 2.0) / 20))); },
       "sub level 6.6 dB from the base configuration, outside the −15…+6 dB range"},
      {"the sub 16 dB down", [&](auto& i) { set_words(i, 0, plain_words(sub, std::pow(10.0, (-16.0 - 2.0) / 20))); },
       "sub level \u221216.0 dB from the base configuration, outside the −15…+6 dB range"},
      {"the inverted program", [&](auto& i) { i = e.compose(0, SubKind::Inverted, 0.0)->image; },
       "sub with inverted polarity outside a measurement session"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh copy of an accepted image and makes one change, so the
    // expected reason can only come from that change.
    auto image = held;
    c.change(image);
    EXPECT_EQ(refusal(g.check_image(image)), c.expected);
  }

  // The sub's first section scaled: a level the filter-design tool would store, with the base's
  // own level offset (−2 dB) taken off.
  auto scaled = held;
  set_words(scaled, 0, plain_words(sub, 0.5));
  const auto half = g.check_image(scaled);
  ASSERT_TRUE(half) << half.error().en;
  EXPECT_EQ((*half)->kind, SubKind::Normal);
  EXPECT_NEAR((*half)->level_db, 20 * std::log10(0.5) + 2.0, 1e-4);
  // 6.4 dB is accepted and the 6.6 dB of the case above is refused, so the real limit lies
  // somewhat above the +6 dB that the message names.
  set_words(scaled, 0, plain_words(sub, std::pow(10.0, (6.4 - 2.0) / 20)));
  const auto high = g.check_image(scaled);
  ASSERT_TRUE(high) << high.error().en;
  EXPECT_NEAR((*high)->level_db, 6.4, 1e-4);

  // The level text of the other languages has a decimal comma.
  set_words(scaled, 0, plain_words(sub, std::pow(10.0, (6.6 - 2.0) / 20)));
  EXPECT_EQ(g.check_image(scaled).error().fr,
            "niveau du sub à 6,6\u00a0dB de la configuration de base, hors de la plage −15…+6\u00a0dB");
}

TEST(GuardImage, OwnEncodingsAreFoundAmongTheLevelsAndNothingElseIs) {
  // A sub so steep and low that rounding to 8.24 bends its response by more than a level
  // estimate's margin: its programs are recognised only by encoding the base at the levels
  // around the estimate, and each word of the image has to come out exactly.
  using align_test::hp;
  using align_test::lp;
  using align_test::peak;
  auto e = encoder(align_test::speaker({lp(25), lp(25), lp(25), lp(25), lp(25), lp(25), hp(6), hp(6), hp(6), hp(6),
                                        peak(9, 10.0, 10.0), peak(11, 10.0, -12.0), peak(14, 8.0, 9.0),
                                        peak(18, 8.0, -9.0), peak(22, 6.0, 6.0)},
                                       20, 0, 40, -2.0));
  const auto g = guard_for(e, normal_image(e));
  const auto sub_words = [&](SubKind kind, double level) { return words_of(e.compose(0, kind, level)->image, 0); };
  // Calls the sub classification directly on decoded words, which leaves out the checks of the
  // head, the delays and the unused outputs.
  const auto classify = [&](const ampwire::iir::Words& words) { return g.classify_sub(align::decode_words(words)); };

  // Inverted programs are recognised here although no session is running: classify_sub only says
  // what the sub is, and the refusal of an inverted one is left to check_image.
  for (const auto kind : {SubKind::Normal, SubKind::Inverted}) {
    for (const double level : {-15.0, -10.5, -6.0}) {
      SCOPED_TRACE(fmt::format("kind {} level {}", static_cast<int>(kind), level));
      const auto found = classify(sub_words(kind, level));
      ASSERT_TRUE(found) << found.error().en;
      // The level is compared exactly, not within a tolerance, because the class has to carry the
      // very level whose encoding matched the words.
      EXPECT_EQ(*found, (guard::SubClass{kind, level}));
    }
  }

  // One unit off in a pole, a zero or the gain of an own encoding; another sub's encoding.
  const auto own = sub_words(SubKind::Normal, -10.5);
  auto busy = encoder(align_test::speaker(align_test::busy_sub_filters(), 20, 0, 40, -2.0));
  // By the stored order word 14 is the a1 of the third section, word 31 the b1 of the seventh and
  // word 2 the b0 of the first. Each entry alters its own copy of the encoding by a single 8.24
  // step; the last is a valid encoding at the same level, but of another base.
  const std::pair<const char*, ampwire::iir::Words> refused[] = {
      {"a pole", [&] { auto w = own; w[14] += 1; return w; }()},
      {"a zero", [&] { auto w = own; w[31] -= 1; return w; }()},
      {"the gain", [&] { auto w = own; w[2] += 1; return w; }()},
      {"another design", words_of(busy.compose(0, SubKind::Normal, -10.5)->image, 0)},
  };
  for (const auto& [what, words] : refused) {
    SCOPED_TRACE(what);
    const auto verdict = classify(words);
    ASSERT_FALSE(verdict) << "classified as level " << verdict->level_db;
    EXPECT_EQ(verdict.error().en, "the sub does not have the filters of the base configuration (a filter missing, moved or changed)");
  }
}

TEST(GuardImage, UnusedOutputsAndVoiceCoils) {
  auto m = encoder(align_test::head_only());
  auto erased = normal_image(m);
  erase_record(erased, 2);
  // An erased record on the unused output is no unreadable record of a used one: the unit that
  // held exactly that may have it again, any other unit may not.
  EXPECT_EQ(refusal(guard_for(m, erased).check_image(erased)), "accepted");
  const auto g = guard_for(m, normal_image(m));
  EXPECT_EQ(refusal(g.check_image(erased)), "output 3, which the amplifier does not play, would get filters");
  auto filtered = normal_image(m);
  // Gives the unplayed output the filters of output 2. The record is readable, unlike the erased
  // one, and is refused with the same reason.
  set_words(filtered, 2, words_of(filtered, 1));
  EXPECT_EQ(g.check_image(filtered).error().de, "Ausgang 3, den der Verstärker nicht spielt, bekäme Filter");

  auto s = encoder(align_test::sub_only(20));
  const auto coils = guard_for(s, normal_image(s));
  auto shifted = normal_image(s);
  // One sample between the two coils is enough for a refusal. The program below, with another
  // offset and level, passes because the encoder changes both coils alike.
  set_delay(shifted, 1, delay_of(shifted, 1) + 1);
  EXPECT_EQ(refusal(coils.check_image(shifted)), "the sub's voice coils would not get the same filters and delay");
  EXPECT_EQ(refusal(coils.check_image(normal_image(s, 5, -1.0))), "accepted");
}

TEST(GuardHead, OutputListsAndDelayTextsInEachLanguage) {
  // Three head outputs: woofer, mid, tweeter.
  model::BasePreset three;
  three.outputs = 3;
  three.channels = {align_test::channel(1, model::Role::Woofer, {align_test::lp(300)}, 20),
                    align_test::channel(2, model::Role::Mid, {align_test::hp(300), align_test::lp(2500)}, 10),
                    align_test::channel(3, model::Role::Tweeter, {align_test::hp(2500)}, 0)};
  auto e = encoder(three);
  const auto g = guard_for(e, normal_image(e));
  auto image = normal_image(e);
  // The base delays are 20, 10 and 0 samples. Relative to output 1 the differences are −10 and
  // −20; with 3 on output 3 the second becomes 3 − 20 = −17, the number expected in the message.
  set_delay(image, 2, 3);
  const auto delays = g.check_image(image).error();
  EXPECT_EQ(delays, i18n::Message(
                        "les écarts de délai entre les sorties 1, 2 et 3 changeraient (-10, -17\u00a0éch. au lieu de -10, -20)",
                        "the delay differences between outputs 1, 2 and 3 would change (-10, -17 samples instead of -10, -20)",
                        "Die Verzögerungsdifferenzen zwischen den Ausgängen 1, 2 und 3 würden sich ändern (-10, -17 Samples "
                        "statt -10, -20)",
                        "forsinkelsesforskjellene mellom utgang 1, 2 og 3 ville endret seg (-10, -17\u00a0samples i stedet for "
                        "-10, -20)"));
  auto other = normal_image(e);
  auto w = words_of(other, 0);
  // Flips the lowest bit of one word of the woofer. The delays stay correct, so the refusal has to
  // name the filters, here with all three outputs in the Norwegian list.
  w[0] ^= 1;
  set_words(other, 0, w);
  EXPECT_EQ(g.check_image(other).error().nb,
            "høyttalerens filtre (utgang 1, 2 og 3) er verken de i grunnkonfigurasjonen eller de forsterkeren hadde");
}

TEST(GuardFir, SwitchingAndState) {
  auto e = encoder(align_test::speaker());
  const auto g = guard_for(e, normal_image(e));
  // Outputs count from 1 in these calls, unlike in the image helpers above. Switching on is
  // accepted even for the number 0, while switching off is refused for it below. An empty optional
  // means there is no objection.
  for (std::uint8_t output : {0, 1, 2, 3}) EXPECT_EQ(g.check_fir_switch(output, true), std::nullopt);
  EXPECT_EQ(g.check_fir_switch(3, false)->en, "the FIR of output 3 cannot be switched off (only the sub's, for the probe)");
  EXPECT_EQ(g.check_fir_switch(0, false)->en, "the FIR of output 0 cannot be switched off (only the sub's, for the probe)");
  EXPECT_EQ(g.check_fir_switch(1, false)->en, "the sub of the base configuration does not have its filter in a FIR");
  auto session = g;
  // A session does not lift these refusals: this sub has no filter in a FIR, and the FIR of
  // another output may not be switched off in any case.
  session.measuring = true;
  EXPECT_EQ(session.check_fir_switch(1, false)->en, "the sub of the base configuration does not have its filter in a FIR");
  EXPECT_EQ(session.check_fir_switch(2, false)->en,
            "the FIR of output 2 cannot be switched off (only the sub's, for the probe)");

  // A sub whose low-pass lives in its FIR: no probe of biquads, and switching that FIR off is
  // for a measurement session only.
  auto base = align_test::speaker({align_test::hp(20), align_test::hp(20)});
  // The biquads keep only the high-pass, and the FIR on the first channel belongs to the sub. This
  // base makes switching off that FIR the way to a measurement program.
  base.fir = ampwire::fir::FirConfig::channels({ampwire::fir::FirFilter{{0.5, 0.25}, "sub.txt", true}});
  auto f = encoder(base);
  const auto fir = guard_for(f, normal_image(f));
  EXPECT_FALSE(fir.probe);
  EXPECT_TRUE(fir.sub_in_fir);
  EXPECT_EQ(fir.check_fir_switch(1, false)->en, "sub FIR switched off outside a measurement session");
  auto fir_session = fir;
  fir_session.measuring = true;
  EXPECT_EQ(fir_session.check_fir_switch(1, false), std::nullopt);
  // The sub's measurement program there is a pure gain, whatever its level.
  std::vector<Biquad> gain(15, Biquad::pass_through());
  // One section with b0 = 0.25 and the rest pass-through is a plain gain of 20·log10(0.25) =
  // −12.04 dB. It sits in the fourth section, which shows that the gain need not be in the first.
  // The guard used has no session running, since classification does not depend on one.
  gain[3].b0 = 0.25;
  const auto probe = fir.classify_sub(gain);
  ASSERT_TRUE(probe) << probe.error().en;
  EXPECT_EQ(probe->kind, SubKind::Probe);
  EXPECT_NEAR(probe->level_db, -12.04, 0.01);

  // A default report shows no loaded FIR. That satisfies the base without FIR and fails the one
  // whose sub depends on it.
  ampwire::status::StatusReport status;
  EXPECT_EQ(g.check_fir(status), std::nullopt) << "a base without FIR needs none";
  EXPECT_EQ(fir.check_fir(status)->en, "the amplifier lacks the FIR filters of the base configuration (loaded and on)");
  EXPECT_EQ(g.check_eq(std::vector<std::int32_t>(45, 0)), std::nullopt);
}

TEST(GuardMissing, NamesThePresetAndTheUnit) {
  // A blank serial leads to the same message as in GuardRef::create, whatever the preset.
  // Otherwise the serial is trimmed before it goes into the text.
  EXPECT_EQ(guard::missing("   ", 2), guard::no_serial());
  EXPECT_EQ(guard::missing(" S1 ", 2),
            i18n::Message("rien ne permet de le contrôler (preset 2 de l'ampli S1 non relu, ou pas de configuration de base "
                          "pour lui)",
                          "nothing to check it against (preset 2 of amplifier S1 not read, or no base configuration for it)",
                          "keine Prüfgrundlage (Preset 2 des Verstärkers S1 nicht gelesen, oder keine Grundkonfiguration "
                          "dafür)",
                          "ikke noe å kontrollere mot (preset 2 på forsterker S1 er ikke lest, eller det finnes ingen "
                          "grunnkonfigurasjon for det)"));
}

}  // namespace
