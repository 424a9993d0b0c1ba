// The plan of a measurement: targets, outputs, channels and timing from the system and the
// connected units, what each target's units held, the refusals, the bass check of a final
// measurement, and the JSON form of what a target held.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/measure/plan.hpp"
#include "fake_amps.hpp"

namespace {

using namespace app::measurement;
using measure_test::FakeAmps;
using speaker_system::Way;
namespace sys = speaker_system;
namespace session = measure::session;

// The selection most tests here pass. A system with heads keeps it as plan.ways, while one with
// subwoofers only comes back with WHOLE alone.
const std::vector<std::uint8_t> RAW{SUB, HEAD, WHOLE};
const std::vector<Side> BOTH{Side::Left, Side::Right};
using Pairs = std::vector<std::pair<std::size_t, std::uint8_t>>;

// A refused plan is recorded as a failure, but the test runs on with an empty Planned. Assert the
// number of targets before indexing them, or the test reads past the end instead of reporting the
// refusal.
Planned planned(const FakeAmps& amps, const MeasureSettings& settings = {},
                const std::vector<std::uint8_t>& selection = RAW, const std::vector<Side>& sides = BOTH) {
  auto p = plan(amps, settings, selection, sides, std::nullopt);
  if (!p) ADD_FAILURE() << p.error().en;
  return p ? std::move(*p) : Planned{};
}

// An accepted plan gives an empty string, so comparing with the expected message also fails when
// nothing was refused. Only the English text is returned; a test of the French one has to call
// plan itself.
std::string refusal(const FakeAmps& amps, const MeasureSettings& settings = {},
                    const std::vector<std::uint8_t>& selection = RAW, const std::vector<Side>& sides = BOTH) {
  auto p = plan(amps, settings, selection, sides, std::nullopt);
  return p ? "" : p.error().en;
}

// Two calls with the same gain give equal models, and any non-zero gain is meant to differ from
// the default one. The tests of held equalisers compare on that basis.
eqmodel::EqModel boosted(double gain_db) {
  auto eq = eqmodel::EqModel::hfd_default();
  eq.bands[4].gain_db = gain_db;
  return eq;
}

TEST(Plan, AStereoSystemWithASharedSubMeasuresEachSideAndTakesTheSubOnce) {
  FakeAmps amps;
  measure_test::stereo(amps, true);
  const auto p = planned(amps);
  ASSERT_EQ(p.plan.targets.size(), 2u);
  const auto& left = p.plan.targets[0];
  const auto& right = p.plan.targets[1];
  // A pair is a unit's index in plan.units and a mask of its outputs, bit 0 being output 1. Here
  // {2, 1} is output 1 of S, and {0, 7} below is outputs 1 to 3 of L, since 7 = 1 + 2 + 4.
  EXPECT_EQ(left.sub_pairs, (Pairs{{2, 1}}));
  EXPECT_EQ(left.speaker_pairs, (Pairs{{0, 7}}));
  EXPECT_EQ(left.outputs, (std::vector<std::size_t>{0}));
  EXPECT_FALSE(left.takes_sub_of);
  EXPECT_EQ(right.sub_pairs, (Pairs{{2, 1}}));
  EXPECT_EQ(right.speaker_pairs, (Pairs{{1, 7}}));
  EXPECT_EQ(right.outputs, (std::vector<std::size_t>{1}));
  // The index of the target whose sub measurement is reused. The right side still lists the sub's
  // pair, although the sub is taken with target 0.
  EXPECT_EQ(right.takes_sub_of, 0u);
  EXPECT_FALSE(right.alignment);

  EXPECT_EQ(p.plan.units, (std::vector<std::string>{"L", "R", "S"}));
  EXPECT_EQ(std::get<session::ReferenceSource::Unit>(p.plan.reference.value).unit, 0u);
  EXPECT_EQ(p.plan.reference_outputs, (std::vector<std::size_t>{0}));
  // One mask per unit, in the order of plan.units: both heads have their three outputs, and S has
  // 0 because it has no speaker output. The list must stay as long as units.
  EXPECT_EQ(p.plan.reference_channels, (std::vector<std::uint8_t>{7, 7, 0}));
  EXPECT_EQ(p.plan.unswitched, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(p.plan.ways, RAW);
  EXPECT_EQ(p.plan.sweep_seconds, 5.0);
  EXPECT_EQ(p.plan.sweep_gap, 1.5);

  ASSERT_EQ(p.targets.size(), 2u);
  EXPECT_EQ(p.targets[0].side, Side::Left);
  EXPECT_EQ(p.targets[0].serial, "SER-L");
  EXPECT_EQ(p.targets[0].slot, 0u);  // the shared sub's slot is not the target's
  EXPECT_EQ(p.targets[1].serial, "SER-R");
  EXPECT_EQ(p.targets[1].slot, 1u);
}

// With no head to time against, the sides collapse into one target labelled Left, the reference
// becomes self-timed without outputs of its own, and the three selected ways shrink to WHOLE.
TEST(Plan, SubwoofersOnlyAreOneSelfTimedTargetOfTheWholeOnBothChannels) {
  FakeAmps amps;
  amps.sys->slots.push_back(measure_test::slot("a", measure_test::sub(), {{Way::Sub, sys::Side::Both, ""}}));
  amps.sys->slots.push_back(measure_test::slot("b", measure_test::sub(), {{Way::Sub, sys::Side::Both, ""}}));
  amps.add("A", " ", 0);  // a blank serial: the target is named by the connection path
  amps.add("B", "SER-B", 1);
  MeasureSettings settings;
  // Neither the default pair nor in ascending order, so the expected outputs {3, 1} show that the
  // settings are used and that left comes before right.
  settings.channels = {3, 1};
  const auto p = planned(amps, settings);
  ASSERT_EQ(p.plan.targets.size(), 1u);
  EXPECT_EQ(p.plan.targets[0].outputs, (std::vector<std::size_t>{3, 1}));
  EXPECT_EQ(p.plan.targets[0].sub_pairs, (Pairs{{0, 1}, {1, 1}}));
  EXPECT_TRUE(std::holds_alternative<session::ReferenceSource::SelfTimed>(p.plan.reference.value));
  EXPECT_TRUE(p.plan.reference_outputs.empty());
  EXPECT_EQ(p.plan.ways, (std::vector<std::uint8_t>{WHOLE}));
  EXPECT_EQ(p.targets[0].side, Side::Left);
  EXPECT_EQ(p.targets[0].serial, "A");
  // An empty selection is refused before anything else, even here.
  EXPECT_EQ(refusal(amps, settings, {}), "Choose at least one measurement.");
}

TEST(Plan, ASubDriverFedFromBothSidesPlaysFromBothUnitsOnBothChannels) {
  FakeAmps amps;
  // Both Sub entries carry the same name, bass, which makes them one driver fed by two amplifiers.
  // Each unit has the sub on output 1 and its woofer on output 2.
  amps.sys->slots.push_back(measure_test::slot(
      "left", measure_test::monitor(), {{Way::Sub, sys::Side::Left, "bass"}, {Way::Woofer, sys::Side::Left, ""}}));
  amps.sys->slots.push_back(measure_test::slot(
      "right", measure_test::monitor(), {{Way::Sub, sys::Side::Right, "bass"}, {Way::Woofer, sys::Side::Right, ""}}));
  amps.add("L", "SER-L", 0);
  amps.add("R", "SER-R", 1);
  const auto p = planned(amps);
  ASSERT_EQ(p.plan.targets.size(), 2u);
  EXPECT_EQ(p.plan.targets[0].sub_pairs, (Pairs{{0, 1}, {1, 1}}));
  EXPECT_EQ(p.plan.targets[0].outputs, (std::vector<std::size_t>{0, 1}));
  // Each side lists its own unit first and the other one second, and the audio outputs follow the
  // same order. The left target therefore has {0, 1} where the right one has {1, 0}.
  EXPECT_EQ(p.plan.targets[1].sub_pairs, (Pairs{{1, 1}, {0, 1}}));
  EXPECT_EQ(p.plan.targets[1].outputs, (std::vector<std::size_t>{1, 0}));
  // The woofer is output 2, so its mask is 1 << 1 = 2. The sub output of the same unit is left out
  // of the speaker pairs.
  EXPECT_EQ(p.plan.targets[0].speaker_pairs, (Pairs{{0, 2}}));
}

TEST(Plan, Refusals) {
  FakeAmps stereo;
  measure_test::stereo(stereo, false);
  EXPECT_EQ(refusal(stereo, {}, {}), "Choose at least one measurement.");
  EXPECT_EQ(refusal(stereo, {}, RAW, {}), "No speaker to measure: tick a connected speaker.");

  // One muted unit refuses the whole plan with its side's label.
  FakeAmps muted;
  measure_test::stereo(muted, false);
  muted.snapshot("R").status.mute.global = true;
  // Calls plan directly because both languages of the message are checked.
  const auto p = plan(muted, {}, RAW, BOTH, std::nullopt);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().en, "Right speaker: the amplifier is muted. Unmute it, then try again.");
  EXPECT_EQ(p.error().fr, "Enceinte droite\u00a0: l’amplificateur est en sourdine. Réactivez le son, puis réessayez.");

  // The acoustic reference must be connected.
  FakeAmps left_only;
  measure_test::stereo(left_only, false);
  // Without a sub, R is the last device. Its slot stays in the system, so the right side is still
  // known but has no amplifier connected.
  left_only.devices.pop_back();
  MeasureSettings right_reference;
  right_reference.reference = Side::Right;
  EXPECT_EQ(refusal(left_only, right_reference),
            "Acoustic synchronisation: both amplifiers must be connected (the reference, right speaker, is missing).");

  // An output whose bit would land on another output's is refused, not folded onto it.
  FakeAmps wide;
  // Masks are eight bits wide, and output 9 would need 1 << 8 = 256, which does not fit.
  std::vector<std::tuple<Way, sys::Side, std::string>> nine(9, {Way::Woofer, sys::Side::Left, ""});
  wide.sys->slots.push_back(measure_test::slot("left", measure_test::monitor(), nine));
  wide.add("L", "SER-L", 0);
  EXPECT_EQ(refusal(wide), "FA253 left, output 9: a measurement switches outputs 1 to 8 only.");
}

TEST(Plan, LoopbackTimingUsesTheSettingsChannels) {
  FakeAmps amps;
  measure_test::stereo(amps, false);
  MeasureSettings settings;
  settings.sync = Sync::Loopback;
  // Output first, then input. The two numbers differ so that a swap would show.
  settings.loopback = {5, 2};
  const auto p = planned(amps, settings);
  const auto& loop = std::get<session::ReferenceSource::Loopback>(p.plan.reference.value);
  EXPECT_EQ(loop.output, 5u);
  EXPECT_EQ(loop.input, 2u);
  EXPECT_TRUE(p.plan.reference_outputs.empty());
}

TEST(Plan, WhatTheUnitsHeldGoesWithEachTarget) {
  FakeAmps amps;
  measure_test::stereo(amps, true);
  amps.units.at("S").holds = model::Adjustments{-3.0, 12};
  amps.units.at("L").holds = model::Adjustments{0.0, -40};  // a negative sub delay sits in the head
  amps.units.at("L").holds_eq = boosted(2);
  amps.units.at("S").holds_eq = boosted(2);
  amps.units.at("R").holds_eq = boosted(2);
  amps.snapshot("R").status.presets[0].value = 0;  // the right head plays with its equaliser off
  const auto p = planned(amps);
  ASSERT_EQ(p.targets.size(), 2u);
  // The level comes from the sub and the delay from the head: L's -40 takes the place of S's 12
  // and is not added to it, which would give -28. The right head holds nothing, so that side gets
  // both of S's values.
  EXPECT_EQ(p.targets[0].held, (model::Adjustments{-3.0, -40}));
  EXPECT_EQ(p.targets[0].held_eq, boosted(2));  // every left unit makes the same one heard
  EXPECT_EQ(p.targets[1].held, (model::Adjustments{-3.0, 12}));
  EXPECT_EQ(p.targets[1].held_eq, std::nullopt);  // the sub's differs from the head's default
  EXPECT_TRUE(p.targets[1].held_eqs.empty());

  // With groups, each group of the side's units makes its own equaliser heard.
  amps.sys->eq_groups.resize(2);
  // Moves S, the third slot, to the second group. The right side then has R in group 0, playing
  // the default, and S in group 1, playing the boosted one. They no longer need to agree, and
  // held_eq is the head's.
  amps.sys->slots[2].eq_group = 1;
  const auto grouped = planned(amps);
  EXPECT_EQ(grouped.targets[1].held_eq, eqmodel::EqModel::hfd_default());
  EXPECT_EQ(grouped.targets[1].held_eqs,
            (std::vector<std::optional<eqmodel::EqModel>>{eqmodel::EqModel::hfd_default(), boosted(2)}));
}

TEST(Plan, AFinalMeasurementOfBothSidesChecksTheBassOfTheWholeSystem) {
  FakeAmps amps;
  measure_test::stereo(amps, true);
  auto p = planned(amps);
  // The check is appended to the plan only. From here plan.targets has one more entry than
  // p.targets, so index 2 has no target information and must not be looked up there.
  add_bass_check(p.plan, amps, {});
  ASSERT_EQ(p.plan.targets.size(), 3u);
  const auto& check = p.plan.targets[2];
  EXPECT_TRUE(check.alignment);
  EXPECT_EQ(check.sub_pairs, (Pairs{{2, 1}}));
  // Both heads play together, with the shared sub listed once.
  EXPECT_EQ(check.speaker_pairs, (Pairs{{0, 7}, {1, 7}}));
  EXPECT_EQ(check.outputs, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(p.targets.size(), 2u);

  auto one_side = planned(amps, {}, RAW, {Side::Left});
  add_bass_check(one_side.plan, amps, {});
  EXPECT_EQ(one_side.plan.targets.size(), 1u);
  // Both sides are measured here too, yet loopback timing alone keeps the check from being added.
  MeasureSettings loop;
  loop.sync = Sync::Loopback;
  auto looped = planned(amps, loop);
  add_bass_check(looped.plan, amps, loop);
  EXPECT_EQ(looped.plan.targets.size(), 2u);
}

session::Recorded with_whole(std::vector<response::C64> bins, std::uint32_t rate = 48000) {
  session::Recorded r;
  measure::analysis::Spectrum s;
  // A real transform of length N has N / 2 + 1 bins, so 4097 bins mean 8192 samples. The list must
  // not be empty, as size() - 1 would wrap around.
  s.fft_len = (bins.size() - 1) * 2;
  s.rate = rate;
  s.bins = std::move(bins);
  r.curves.emplace_back(session::Ways::Both, std::move(s));
  return r;
}

TEST(BassCheck, ComparesTheWholeSystemWithTheSumOfItsSides) {
  FakeAmps amps;
  measure_test::stereo(amps, true);
  const auto half = with_whole(std::vector<response::C64>(4097, response::C64{0.5, 0}));
  const auto twice = with_whole(std::vector<response::C64>(4097, response::C64{2.0, 0}));
  const std::vector<const session::Recorded*> sides{&half, &half};
  const auto check = BassCheck::of(sides, twice, amps.system());
  ASSERT_TRUE(check);
  // The sides add as complex amplitudes: 0.5 + 0.5 = 1.0 against a measured 2.0 gives 6.02 dB.
  // Adding them in power would give 0.5 against 4, or 9.03 dB.
  EXPECT_NEAR(check->delta_db, 20 * std::log10(2.0), 1e-9);
  EXPECT_EQ(check->band_hz, (std::pair{30.0, 100.0}));

  // One side without a curve for the whole gives no answer at all, rather than a comparison with
  // the sides that remain.
  session::Recorded no_whole;
  EXPECT_FALSE(BassCheck::of(std::vector<const session::Recorded*>{&half, &no_whole}, twice, amps.system()));
  // The same number of bins at another rate puts each bin at another frequency, about 5.4 Hz apart
  // instead of 5.9, so they cannot be summed bin by bin.
  const auto other_rate = with_whole(std::vector<response::C64>(4097, response::C64{0.5, 0}), 44100);
  EXPECT_FALSE(BassCheck::of(std::vector<const session::Recorded*>{&half, &other_rate}, twice, amps.system()));
  FakeAmps heads;
  measure_test::stereo(heads, false);  // no sub: no band to judge
  EXPECT_FALSE(BassCheck::of(sides, twice, heads.system()));
}

TEST(TargetInfo, JsonRoundTripAndRefusals) {
  TargetInfo info;
  info.side = Side::Right;
  info.slot = 1;
  info.serial = "SER-R";
  info.held = model::Adjustments{-2.5, 7};
  info.held_eq = boosted(1.5);
  info.held_eqs = {std::nullopt, boosted(1.5)};
  info.d_head = 12;
  const auto j = to_json(info);
  // The first 40 characters pin the order of the keys and end just before the serial's closing
  // quote.
  EXPECT_EQ(j.dump().substr(0, 40), R"({"side":"Right","slot":1,"serial":"SER-R)");
  EXPECT_EQ(target_info_from_json(j), info);

  // The values alone, in the order to_json wrote them, must read back the same. The order of the
  // fields is therefore part of the format, and moving one changes what an array means.
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const auto& [k, v] : j.items()) array.push_back(v);
  EXPECT_EQ(target_info_from_json(array), info);

  // An unknown key is ignored, and a missing slot or held reads as absent. A missing serial, in
  // contrast, is an error below.
  const auto minimal = nlohmann::ordered_json::parse(R"({"side":"Left","serial":"x","held_eqs":[],"extra":1})");
  const auto read = target_info_from_json(minimal);
  ASSERT_TRUE(read) << read.error();
  EXPECT_FALSE(read->slot);
  EXPECT_FALSE(read->held);

  const std::vector<std::pair<std::string, std::string>> bad = {
      {R"({"side":"Left","held_eqs":[]})", "missing field `serial`"},
      {R"({"side":"Left","serial":"a","serial":"b","held_eqs":[]})", "duplicate field `serial`"},
      {R"({"side":"Up","serial":"a","held_eqs":[]})", "unknown variant `Up`, expected `Left` or `Right`"},
  };
  for (const auto& [text, error] : bad) {
    // Parsing has to succeed even with serial given twice: the repeated key must survive this
    // step, because target_info_from_json is what reports it.
    const auto parsed = model::parse_json(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(target_info_from_json(*parsed).error(), error);
  }
}

}  // namespace
