/*
 * Checks what a System can tell about its slots without changing them: names in four languages,
 * speakers and shared subs, what EQ groups take from their products, the level band of a sub, and
 * drivers shared by several outputs. Most tests build slots with the helpers of products.hpp,
 * alter a few fields and compare whole results, so the order of the lists is part of what is
 * checked. The last test leaves systems aside and holds GroupCrossover to the known properties of
 * Linkwitz-Riley filters.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "products.hpp"

namespace {

using namespace speaker_system;
using namespace system_test;

// A name depends on the other slots as well, so slot_names takes an index into the system and not
// a slot.
std::vector<std::string> english_names(const System& s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.slots.size(); ++i) out.push_back(s.slot_names(i).en);
  return out;
}

TEST(SystemQueries, SlotNamesTellSharedSidesApart) {
  System s;
  // Slots a and b share side and model, so they are numbered; c is on the same side but the only
  // FA50x there, so its model is enough; d is alone on the right and needs only the side. Slot e
  // has no outputs, so its Side::Both is stored nowhere, and it still reads as both sides.
  s.slots = {slot("a", DspModel::Fa253, Side::Left, 3), slot("b", DspModel::Fa253, Side::Left, 3),
             slot("c", DspModel::Fa50x, Side::Left, 2), slot("d", DspModel::Fa253, Side::Right, 3),
             slot("e", DspModel::Fa253, Side::Both, 0), slot("f", DspModel::Fa50x, Side::Both, 2)};
  // Outputs on different sides make a slot play both sides.
  s.slots[5].outputs[1].side = Side::Left;
  s.slots[5].outputs[0].side = Side::Right;
  EXPECT_EQ(english_names(s), (std::vector<std::string>{"left (FA253 1)", "left (FA253 2)", "left (FA50x)", "right",
                                                        "both sides (FA253)", "both sides (FA50x)"}));
  // Message takes its texts in the order French, English, German, Norwegian.
  EXPECT_EQ(s.slot_names(1), i18n::Message("gauche (FA253 2)", "left (FA253 2)", "links (FA253 2)", "venstre (FA253 2)"));
  EXPECT_EQ(s.slot_names(3), i18n::Message("droite", "right", "rechts", "høyre"));
  EXPECT_EQ(s.slot_names(5).nb, "begge sider (FA50x)");
  // The slot is an index from 0, while the output is a number from 1 that appears unchanged in the
  // text.
  EXPECT_EQ(s.output_name(3, 2),
            i18n::Message("FA253 droite, sortie 2", "FA253 right, output 2", "FA253 rechts, Ausgang 2", "FA253 høyre, utgang 2"));
}

TEST(SystemQueries, ListAndModels) {
  System s;
  s.slots = {slot("l", DspModel::Fa253, Side::Left, 3), slot("r", DspModel::Fa253, Side::Right, 3),
             slot("s", DspModel::Fa50x, Side::Both, 2)};
  EXPECT_EQ(s.list(), i18n::Message("FA253 gauche, FA253 droite, FA50x les deux côtés", "FA253 left, FA253 right, FA50x both sides",
                                    "FA253 links, FA253 rechts, FA50x beide Seiten", "FA253 venstre, FA253 høyre, FA50x begge sider"));
  // Each model appears once, and the order does not follow the slots: below, an FA501 placed first
  // is still listed after the FA253.
  EXPECT_EQ(s.models(), (std::vector<DspModel>{DspModel::Fa253, DspModel::Fa50x}));

  System t;
  t.slots = {slot("a", DspModel::Fa501, Side::Left, 1), slot("b", DspModel::Fa253, Side::Left, 3),
             slot("c", DspModel::Fa253, Side::Right, 3)};
  EXPECT_EQ(t.models(), (std::vector<DspModel>{DspModel::Fa253, DspModel::Fa501}));
  t.slots = {slot("a", DspModel::Fa50x, Side::Left, 2), slot("b", DspModel::Fa123, Side::Left, 3)};
  EXPECT_EQ(t.models(), (std::vector<DspModel>{DspModel::Fa123, DspModel::Fa50x}));

  const std::vector<i18n::Message> parts = {i18n::Message("a", "b", "c", "d"), i18n::Message("e", "f", "g", "")};
  // Each language is joined on its own, and an empty text keeps its separator, hence "d / ".
  EXPECT_EQ(join(parts, " / "), i18n::Message("a / e", "b / f", "c / g", "d / "));
}

TEST(SystemQueries, SpeakersAndSharedSubs) {
  System subs_only;
  subs_only.slots = {slot("s1", DspModel::Fa501, Side::Both, 1, sevenqx(), Way::Sub),
                     slot("s2", DspModel::Fa501, Side::Both, 1, sevenqx(), Way::Sub)};
  // With no other slot to join, the subs together form one speaker.
  EXPECT_EQ(subs_only.speakers(), (std::vector<std::vector<std::size_t>>{{0, 1}}));

  System stereo;
  stereo.slots = {slot("l", DspModel::Fa253, Side::Left, 3, tolve()), slot("r", DspModel::Fa253, Side::Right, 3, tolve()),
                  slot("s", DspModel::Fa501, Side::Both, 1, sevenqx(), Way::Sub)};
  EXPECT_EQ(stereo.shared_subs(), std::vector<std::size_t>{2});
  EXPECT_EQ(stereo.speakers(), (std::vector<std::vector<std::size_t>>{{0, 2}, {1, 2}}));
  // The shared sub belongs to both speakers; speaker_of answers with the first that holds it.
  EXPECT_EQ(stereo.speaker_of(2), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(stereo.speaker_of(1), (std::vector<std::size_t>{1, 2}));

  // A sub playing left and right is shared; one on the left is not; a monitor never is. Slots on
  // both sides that are not shared subs stand alone; a left slot joins the left speaker.
  System mixed;
  mixed.slots = {slot("m", DspModel::Fa253, Side::Left, 3, tolve()),
                 slot("split", DspModel::Fa50x, Side::Left, 2, trio(), Way::Sub),
                 slot("left-sub", DspModel::Fa501, Side::Left, 1, sevenqx(), Way::Sub),
                 slot("model", DspModel::Fa253, Side::Both, 3)};
  mixed.slots[1].outputs[1].side = Side::Right;
  EXPECT_EQ(mixed.shared_subs(), std::vector<std::size_t>{1});
  // The left speaker takes slots 0 and 2, and the shared sub, slot 1, comes after them although
  // its index is lower. The model on both sides is a speaker of its own and gets the same sub.
  EXPECT_EQ(mixed.speakers(), (std::vector<std::vector<std::size_t>>{{0, 2, 1}, {3, 1}}));
  // An index beyond the slots comes back alone and is no error.
  EXPECT_EQ(System{}.speaker_of(4), std::vector<std::size_t>{4});
}

TEST(SystemQueries, WhatGroupsTakeFromTheirProducts) {
  // Without groups: one entry over every slot, from the first product.
  System one;
  one.slots = {slot("model", DspModel::Fa253, Side::Left, 3), slot("l", DspModel::Fa253, Side::Left, 3, tolve()),
               slot("r", DspModel::Fa253, Side::Right, 3, liossa())};
  // The first product, tolve, reserves bands 8 and 9, but its bass shelf sits on 8, so only 9 is
  // kept. The allotment below still lists both as reserved.
  EXPECT_EQ(one.kept_bands(), (std::vector<std::vector<std::uint8_t>>{{9}}));
  ASSERT_EQ(one.bass_shelves().size(), 1u);
  EXPECT_EQ(one.bass_shelves()[0]->band, 8);
  auto allotment = one.allotment_for(false);
  ASSERT_TRUE(allotment);
  EXPECT_EQ(allotment->rules.max_hz, 400);
  EXPECT_EQ(allotment->reserved_bands, (std::vector<std::vector<std::uint8_t>>{{8, 9}}));
  // Unlike the bands, this does not come from the first product: tolve has 100, and the result is
  // the 35 of liossa.
  EXPECT_EQ(allotment->no_boost_below_hz, (std::vector<std::optional<double>>{35.0}));
  EXPECT_EQ(allotment->subwoofer_band, std::nullopt);

  // With groups: a group whose first slot has no product takes the next; a group of no product
  // keeps nothing.
  System grouped = one;
  grouped.eq_groups.resize(3);
  grouped.slots[0].eq_group = 1;
  grouped.slots[1].eq_group = 0;
  grouped.slots[2].eq_group = 1;
  grouped.slots.push_back(slot("s", DspModel::Fa501, Side::Both, 1, sevenqx(), Way::Sub));
  grouped.slots[3].eq_group = 0;
  // Group 0 holds tolve and the sub and goes by tolve; group 1 passes over the model slot and
  // takes liossa; group 2 has no slot, yet keeps an empty entry so that the lists stay aligned
  // with the groups.
  EXPECT_EQ(grouped.kept_bands(), (std::vector<std::vector<std::uint8_t>>{{9}, {9}, {}}));
  const auto shelves = grouped.bass_shelves();
  ASSERT_EQ(shelves.size(), 3u);
  EXPECT_EQ(shelves[0]->band, 8);
  EXPECT_FALSE(shelves[1].has_value());
  EXPECT_FALSE(shelves[2].has_value());
  allotment = grouped.allotment_for(true);
  ASSERT_TRUE(allotment);
  EXPECT_EQ(allotment->rules.max_hz, 400);  // the first product with rules has no dry ones
  EXPECT_EQ(allotment->reserved_bands, (std::vector<std::vector<std::uint8_t>>{{8, 9}, {9}, {}}));
  EXPECT_EQ(allotment->no_boost_below_hz, (std::vector<std::optional<double>>{35.0, 35.0, std::nullopt}));
  // From the sub's no-boost frequency to its crossover. The system without a sub had no such band.
  EXPECT_EQ(allotment->subwoofer_band, std::pair(35.0, 80.0));

  // Dry rules are taken where the first product with rules has them.
  System sub_first;
  sub_first.slots = {slot("s", DspModel::Fa501, Side::Both, 1, sevenqx(), Way::Sub)};
  EXPECT_EQ(sub_first.allotment_for(true)->rules.max_hz, 150);
  EXPECT_EQ(sub_first.allotment_for(false)->rules.max_hz, 500);
  System no_rules;
  no_rules.slots = {slot("r", DspModel::Fa253, Side::Right, 3, liossa()), slot("m", DspModel::Fa253, Side::Left, 3)};
  // Neither slot brings rules, so there is no allotment at all, even though liossa reserves a
  // band.
  EXPECT_FALSE(no_rules.allotment_for(false));
  EXPECT_FALSE(no_rules.allotment_for(true));
}

TEST(SystemQueries, SubLevelBand) {
  struct Case {
    std::optional<product::Crossover> crossover;
    std::optional<double> no_boost;
    std::pair<double, double> band;
  };
  // The top is the sub's crossover, or 100 without one. The bottom is its no-boost frequency if
  // set; otherwise the figures agree with the lower of 30 and half the top: 80 gives 30, 50 gives
  // 25.
  for (const auto& c : {Case{product::Crossover{80, 24}, std::nullopt, {30, 80}},
                        Case{product::Crossover{50, 24}, std::nullopt, {25, 50}},
                        Case{std::nullopt, std::nullopt, {30, 100}}, Case{product::Crossover{80, 24}, 20.0, {20, 80}}}) {
    // A new product for each row, since the ones from tolve() and its like are static and shared
    // between tests.
    auto sub = base_product("s", "S", DspModel::Fa501, product::Role::Sub, {Way::Sub});
    sub->crossover = c.crossover;
    sub->no_boost_below_hz = c.no_boost;
    System s;
    s.slots = {slot("m", DspModel::Fa253, Side::Left, 3, tolve()), slot("s", DspModel::Fa501, Side::Both, 1, sub, Way::Sub)};
    EXPECT_EQ(s.sub_level_band(), c.band);
  }
  System monitors;
  monitors.slots = {slot("m", DspModel::Fa253, Side::Left, 3, tolve())};
  EXPECT_EQ(monitors.sub_level_band(), std::nullopt);
}

TEST(SystemQueries, RolesCarryTheWays) {
  Slot s = slot("x", DspModel::Fa253, Side::Left, 3);
  s.outputs[0].way = Way::Sub;
  s.outputs[1].way = Way::Tweeter;
  s.outputs[2].way = Way::Mid;
  EXPECT_EQ(s.roles(), (std::vector<model::Role>{model::Role::Sub, model::Role::Tweeter, model::Role::Mid}));
}

TEST(SystemCouplings, OutputsNamingOneDriver) {
  System s;
  s.slots = {slot("a", DspModel::Fa253, Side::Left, 3), slot("b", DspModel::Fa50x, Side::Left, 2),
             slot("c", DspModel::Fa501, Side::Left, 1)};
  s.slots[0].outputs[0].driver = "woofer";
  s.slots[0].outputs[2].driver = "woofer";  // two outputs of one slot
  s.slots[1].outputs[1].driver = "woofer";
  s.slots[1].outputs[1].way = Way::Mid;  // the coupling keeps its first output's way
  s.slots[1].outputs[0].driver = "mid";
  s.slots[2].outputs[0].driver = "mid";
  s.slots[0].outputs[1].driver = "Woofer";  // texts are compared byte for byte
  const auto c = s.couplings();
  ASSERT_EQ(c.size(), 2u);
  // Members are pairs of slot index from 0 and output number from 1, so outputs[2] of slot 0 is
  // {0, 3}. Couplings come in the order of their first output, and "Woofer", named by one output
  // only, makes none.
  EXPECT_EQ(c[0], (Coupling{{{0, 1}, {0, 3}, {1, 2}}, "woofer", Way::Woofer}));
  EXPECT_EQ(c[1], (Coupling{{{1, 1}, {2, 1}}, "mid", Way::Woofer}));
}

TEST(SystemQueries, CrossoversAreLinkwitzRiley) {
  const GroupCrossover low{100, 24, false};
  const GroupCrossover high{100, 24, true};
  // Fourth order is a second-order Butterworth applied twice. At its own frequency that filter
  // gives -i/√2 as a low-pass and i/√2 as a high-pass, and both squares are -0.5.
  EXPECT_NEAR(low.response(100).re, -0.5, 1e-15);
  EXPECT_NEAR(low.response(100).im, 0.0, 1e-15);
  EXPECT_NEAR(high.response(100).re, -0.5, 1e-15);
  // A slope of 36 gives no filter: the response is exactly 1.
  EXPECT_EQ((GroupCrossover{100, 36, false}.response(100)), (response::C64{1, 0}));
  // The slope is matched with a tolerance, so a rounding error in it does not switch the filter
  // off.
  EXPECT_NEAR((GroupCrossover{100, 24.0000000001, false}.response(100).re), -0.5, 1e-9);
  for (double slope : {12.0, 24.0, 48.0}) {
    // Every order is 6 dB down at the crossover frequency.
    EXPECT_NEAR((GroupCrossover{80, slope, false}.response(80).norm()), 0.5, 1e-12) << slope;
    EXPECT_NEAR((GroupCrossover{80, slope, true}.response(80).norm()), 0.5, 1e-12) << slope;
  }
  // The low-pass falls by 24 dB per octave far above its frequency.
  const double decade_db = 20 * std::log10(low.response(10000).norm() / low.response(20000).norm());
  // From 10000 to 20000 Hz is one octave. Far above 100 Hz the level falls with the fourth power
  // of frequency, so the ratio is 16, and 20·log10(16) = 24.08.
  EXPECT_NEAR(decade_db, 24.08, 0.01);
  // Orders 4 and 8 sum flat.
  for (double slope : {24.0, 48.0})
    for (double f : {20.0, 70.0, 100.0, 141.0, 1000.0}) {
      // A slope of 12 is left out because its low-pass and high-pass are in opposite phase and
      // cancel at the crossover frequency.
      const auto sum = GroupCrossover{100, slope, false}.response(f) + GroupCrossover{100, slope, true}.response(f);
      EXPECT_NEAR(sum.norm(), 1.0, 1e-12) << slope << " " << f;
    }
}

}  // namespace
