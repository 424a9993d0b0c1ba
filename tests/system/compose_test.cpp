/*
 * Checks how placed products become a system, and how a list of amplifiers is matched to that
 * system's places. compose() takes units in mixed order and gives slots sorted by side, or a
 * refusal in four languages; the first three tests compare its slots, names, drivers and equaliser
 * groups. The assignment tests build a System by hand, pass assign() a list of candidates and
 * expect one result per candidate: a slot index or a refusal. Slots without names are matched by
 * model, as in stereo_with_sub(), named ones by name, as in named_chain(). The expected indices
 * therefore depend on the slot order in those two builders.
 */
#include <gtest/gtest.h>

#include "products/speaker_system/products.hpp"
#include "system/system.hpp"

namespace {

using namespace speaker_system;
using namespace system_test;

// Keeps the slot order, so comparing the result checks the sorting as well as the ids themselves.
std::vector<std::string> ids(const System& s) {
  std::vector<std::string> out;
  for (const Slot& slot : s.slots) out.push_back(slot.id);
  return out;
}

// Goes slot by slot, then output by output, so a position in the list stands for one output: two
// three-output monitors followed by two one-output subs give eight entries, the subs at 6 and 7.
std::vector<std::string> drivers(const System& s) {
  std::vector<std::string> out;
  for (const Slot& slot : s.slots)
    for (const Output& o : slot.outputs) out.push_back(o.driver);
  return out;
}

// Unit sets as the amplifier manager hands them over: the system they make, or the refusal.
TEST(SystemCompose, UnitSets) {
  struct Case {
    const char* what;
    // Mostly not in slot order. The expected slots put left before right before both, and on one
    // side the monitor before the sub, so {sub right, monitor right, sub left, monitor left} comes
    // out as monitor-left, sub-left, monitor-right, sub-right.
    std::vector<Placed> units;
    // A second unit of the same role and side gets the suffix -2, which keeps the ids distinct:
    // two shared subs are sub-both and sub-both-2.
    std::vector<std::string> slots;  // empty: refused
    // The system's name when slots has entries, the English refusal when it has none. The name
    // follows slot order and merges only neighbours of the same product: TOLVE, TOLVE, 7QX, 7QX
    // gives "TOLVE + 7QX", while TOLVE, 7QX, TOLVE, 7QX keeps all four parts.
    std::string name_or_refusal;
  };
  // Several refused sets break more than one rule, and the text they expect fixes which rule is
  // tested first. A monitor on both sides is reported before a mix of shared and sided subs, and
  // two monitors on the left before two subs on the right. Two subs on one side are accepted when
  // subs play alone, up to four in total, but refused beside a monitor.
  const std::vector<Case> cases = {
      {"stereo pair on FA253",
       {{tolve(), Side::Right}, {tolve(), Side::Left}},
       {"monitor-left", "monitor-right"},
       "Quellor Audio TOLVE"},
      {"2.1 with one FA123 sub",
       {{trio(), Side::Both}, {tolve(), Side::Left}, {tolve(), Side::Right}},
       {"monitor-left", "monitor-right", "sub-both"},
       "Quellor Audio TOLVE + Trio Sub"},
      {"2.2 with a sub on each side",
       {{sevenqx(), Side::Right}, {tolve(), Side::Right}, {sevenqx(), Side::Left}, {tolve(), Side::Left}},
       {"monitor-left", "sub-left", "monitor-right", "sub-right"},
       "Quellor Audio TOLVE + Quellor Audio 7QX + Quellor Audio TOLVE + Quellor Audio 7QX"},
      {"2.2 with both subs shared",
       {{tolve(), Side::Left}, {sevenqx(), Side::Both}, {tolve(), Side::Right}, {sevenqx(), Side::Both}},
       {"monitor-left", "monitor-right", "sub-both", "sub-both-2"},
       "Quellor Audio TOLVE + Quellor Audio 7QX"},
      {"four subs alone, two a side",
       {{sevenqx(), Side::Left}, {sevenqx(), Side::Right}, {sevenqx(), Side::Left}, {sevenqx(), Side::Right}},
       {"sub-left", "sub-left-2", "sub-right", "sub-right-2"},
       "Quellor Audio 7QX"},
      {"two different monitors", {{liossa(), Side::Left}, {tolve(), Side::Right}}, {"monitor-left", "monitor-right"},
       "Quellor Audio LIOSSA + Quellor Audio TOLVE"},
      {"nothing identified", {}, {}, "no amplifier identified"},
      {"a monitor on both sides, before the sub rules",
       {{sevenqx(), Side::Both}, {sevenqx(), Side::Left}, {tolve(), Side::Both}},
       {},
       "each speaker is on the left or on the right"},
      {"shared and sided subs mixed",
       {{sevenqx(), Side::Both}, {sevenqx(), Side::Left}},
       {},
       "the subs all take the same signal, or each one its side's"},
      {"three subs with a monitor",
       {{tolve(), Side::Left}, {sevenqx(), Side::Both}, {sevenqx(), Side::Both}, {sevenqx(), Side::Both}},
       {},
       "3 subs with speakers: 2 at most"},
      {"five subs alone",
       {{sevenqx(), Side::Both}, {sevenqx(), Side::Both}, {sevenqx(), Side::Both}, {sevenqx(), Side::Both},
        {sevenqx(), Side::Both}},
       {},
       "5 subs: 4 at most"},
      {"two monitors on the left, before the subs on the right",
       {{sevenqx(), Side::Right}, {sevenqx(), Side::Right}, {liossa(), Side::Left}, {tolve(), Side::Left}},
       {},
       "two Quellor Audio LIOSSA on the left side: only one per side"},
      {"two subs on one side with a monitor",
       {{tolve(), Side::Left}, {sevenqx(), Side::Right}, {sevenqx(), Side::Right}},
       {},
       "two Quellor Audio 7QX on the right side: only one per side"},
      {"a profile whose outputs do not fit its amplifier",
       {{lopsided(), Side::Both}},
       {},
       "Lopsided Sub: 1 outputs on the FA50x sub-both"},
  };
  for (const Case& c : cases) {
    // Adds the case's description to a failure message, since every case fails on the same lines.
    SCOPED_TRACE(c.what);
    auto composed = compose(c.units);
    if (c.slots.empty()) {
      // An ASSERT leaves the whole test, so error() is not read from a result that holds a system.
      // The cases after a failing one are then not run.
      ASSERT_FALSE(composed.has_value());
      EXPECT_EQ(composed.error().en, c.name_or_refusal);
      continue;
    }
    // The streamed error() is evaluated only when the assertion fails, which is when there is an
    // error to read. The lines below may dereference composed because of this check.
    ASSERT_TRUE(composed.has_value()) << composed.error().en;
    EXPECT_EQ(ids(*composed), c.slots);
    EXPECT_EQ(composed->name, c.name_or_refusal);
    // nullopt means that check() found nothing to object to. A system that fails it is not
    // returned: the lopsided case above gets the failure text as its refusal.
    EXPECT_EQ(composed->check(), std::nullopt);
  }
}

// Compares whole messages, so all four languages must match, where the table above looks at the
// English text alone.
TEST(SystemCompose, RefusalsInEveryLanguage) {
  const std::vector<Placed> mixed = {{sevenqx(), Side::Both}, {sevenqx(), Side::Right}};
  EXPECT_EQ(compose(mixed).error(),
            i18n::Message("les subs sont tous sur le même signal, ou chacun d'un côté",
                          "the subs all take the same signal, or each one its side's",
                          "die Subs erhalten alle dasselbe Signal oder jeder das seiner Seite",
                          "alle subwooferne får samme signal, eller hver av dem får signalet fra sin side"));
  const std::vector<Placed> two_left = {{tolve(), Side::Left}, {tolve(), Side::Left}};
  EXPECT_EQ(compose(two_left).error(),
            i18n::Message("deux Quellor Audio TOLVE du côté gauche\u00A0: un seul par côté",
                          "two Quellor Audio TOLVE on the left side: only one per side",
                          "zwei Quellor Audio TOLVE auf der Seite links: nur einer pro Seite",
                          "to Quellor Audio TOLVE på venstre side: bare én per side"));
  // All five are on the left, yet the refusal is about the total: with no monitor present there is
  // no limit of one sub per side, only the limit of four.
  const std::vector<Placed> many(5, Placed{sevenqx(), Side::Left});
  EXPECT_EQ(compose(many).error(),
            i18n::Message("5 subs\u00A0: 4 au plus", "5 subs: 4 at most", "5 Subs: höchstens 4", "5 subwoofere: høyst 4"));
  // Breaks two rules at once, three subs with a monitor and two subs on the right. The count is
  // reported, so it must be tested before the places on each side.
  const std::vector<Placed> three = {{tolve(), Side::Left}, {sevenqx(), Side::Left}, {sevenqx(), Side::Right},
                                     {sevenqx(), Side::Right}};
  EXPECT_EQ(compose(three).error(),
            i18n::Message("3 subs avec des enceintes\u00A0: 2 au plus", "3 subs with speakers: 2 at most",
                          "3 Subs mit Lautsprechern: höchstens 2", "3 subwoofere med høyttalere: høyst 2"));
  // A failed check is shown as its English text in every language.
  const std::vector<Placed> lopsided_alone = {{lopsided(), Side::Left}};
  EXPECT_EQ(compose(lopsided_alone).error(), i18n::Message::same("Lopsided Sub: 1 outputs on the FA50x sub-left"));
}

TEST(SystemCompose, PlacesDriversAndGroups) {
  const std::vector<Placed> units = {{tolve(), Side::Right}, {sevenqx(), Side::Both}, {tolve(), Side::Left},
                                     {sevenqx(), Side::Both}};
  auto s = compose(units);
  ASSERT_TRUE(s.has_value()) << s.error().en;
  // Outputs are numbered from 1 within each slot. The second shared sub has both-2 in its driver
  // names, without which both subs would claim the driver "7qx both 1".
  EXPECT_EQ(drivers(*s), (std::vector<std::string>{"tolve left 1", "tolve left 2", "tolve left 3", "tolve right 1",
                                                   "tolve right 2", "tolve right 3", "7qx both 1", "7qx both-2 1"}));
  // Index 3 is the last slot after sorting: left monitor, right monitor, first shared sub, second
  // shared sub.
  const Slot& sub2 = s->slots[3];
  EXPECT_EQ(sub2.model, DspModel::Fa501);
  EXPECT_EQ(sub2.product, sevenqx());
  EXPECT_TRUE(sub2.base.empty());
  EXPECT_EQ(sub2.preset, 1);
  EXPECT_EQ(sub2.presets, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_FALSE(sub2.source || sub2.name || sub2.master);
  EXPECT_EQ(s->slots[2].outputs[0], (Output{Side::Both, Way::Sub, "7qx both 1"}));
  EXPECT_EQ(s->slots[0].outputs[2].way, Way::Tweeter);
  // The eight driver names all differ, so no driver is fed by two outputs and nothing has to be
  // coupled.
  EXPECT_TRUE(s->couplings().empty());

  // Heads and subs: two groups through the sub's crossover, high-pass and low-pass.
  std::vector<std::optional<std::size_t>> groups;
  for (const Slot& slot : s->slots) groups.push_back(slot.eq_group);
  // Each value is an index into eq_groups: both monitors share group 0 and both subs group 1.
  EXPECT_EQ(groups, (std::vector<std::optional<std::size_t>>{0, 0, 1, 1}));
  ASSERT_EQ(s->eq_groups.size(), 2u);
  EXPECT_EQ(s->eq_groups[0].key, "monitor");
  EXPECT_EQ(s->eq_groups[1].key, "sub");
  // Both groups get the same 80 and 24; only the last field differs, true for the monitors'
  // high-pass and false for the subs' low-pass.
  EXPECT_EQ(s->eq_groups[0].crossover, (GroupCrossover{80, 24, true}));
  EXPECT_EQ(s->eq_groups[1].crossover, (GroupCrossover{80, 24, false}));
  EXPECT_EQ(s->eq_groups[1].band_limit_db, -10);
  EXPECT_FALSE(s->eq_groups[1].response || s->eq_groups[1].plateau_below_hz || s->eq_groups[1].plateau_above_hz);
  EXPECT_EQ(s->no_boost_below_hz, 35.0);
  EXPECT_FALSE(s->anechoic);

  // A sub without crossover leaves it to the monitor's; neither having one leaves the groups without.
  const std::vector<Placed> trio_set = {{trio(), Side::Both}, {tolve(), Side::Left}};
  // The same monitor with a 7QX gave 80 above, and here it gives 100: the sub's crossover wins
  // when it has one, and the monitor's is used otherwise.
  EXPECT_EQ(compose(trio_set)->eq_groups[1].crossover, (GroupCrossover{100, 24, false}));
  const std::vector<Placed> plain = {{trio(), Side::Both}, {liossa(), Side::Left}};
  auto bare = compose(plain);
  // Both groups still exist here, and only their crossovers are empty, so the presence of a group
  // does not imply a crossover.
  EXPECT_FALSE(bare->eq_groups[0].crossover || bare->eq_groups[1].crossover);
  EXPECT_EQ(bare->no_boost_below_hz, 35.0);

  // Monitors only, or subs only: no groups.
  const std::vector<Placed> pair = {{tolve(), Side::Left}, {liossa(), Side::Right}};
  auto monitors = compose(pair);
  EXPECT_TRUE(monitors->eq_groups.empty());
  // Has to be empty and not 0, because 0 would point into a list of groups that has no entries.
  EXPECT_FALSE(monitors->slots[0].eq_group);
  const std::vector<Placed> lone_trio = {{trio(), Side::Both}};
  // The same sub beside a monitor has the limit of 35 Hz, even without a crossover; alone it has
  // none.
  EXPECT_EQ(compose(lone_trio)->no_boost_below_hz, std::nullopt);
}

// ---- assignment ---------------------------------------------------------------------------

using Kind = ampwire::model::ProductVariant::Kind;

// The defaults describe a master without names, which is enough to match by kind. A unit may carry
// several names, and the by-name test relies on a match with the second of two.
Candidate unit(Kind kind, bool slave = false, std::vector<std::string> names = {}) {
  return Candidate{std::move(names), kind, slave};
}

// The slots stand in the order compose() gives them: index 0 is the left monitor, 1 the right one,
// 2 the shared sub. The results of assign() below are these indices.
System stereo_with_sub() {
  System s;
  s.name = "Quellor Audio TOLVE + Quellor Audio 7QX";
  s.slots = {slot("monitor-left", DspModel::Fa253, Side::Left, 3, tolve()),
             slot("monitor-right", DspModel::Fa253, Side::Right, 3, tolve()),
             slot("sub-both", DspModel::Fa501, Side::Both, 1, sevenqx(), Way::Sub)};
  return s;
}

TEST(SystemAssign, ByKind) {
  const System s = stereo_with_sub();
  // The slave listed first waits for every unit that is not a slave, and the last of those takes
  // the left place before it.
  const std::vector<Candidate> candidates = {unit(Kind::Fa253, true), unit(Kind::Fa501), unit(Kind::Fa253),
                                             unit(Kind::Fa253), unit(Kind::Fa123), unit(Kind::Fa252)};
  const auto r = assign(s, candidates);
  // Results keep the order of the candidates, even though the slave at index 0 is placed after the
  // others.
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[1], 2u);
  // The first FA253 that is not a slave goes to the right. The second finds the right taken and
  // gets the left, so nothing remains for the slave.
  EXPECT_EQ(r[2], 1u);
  EXPECT_EQ(r[3], 0u);
  ASSERT_FALSE(r[0].has_value());
  EXPECT_EQ(r[0].error(),
            i18n::Message("toutes les places FA253 de la Quellor Audio TOLVE + Quellor Audio 7QX sont déjà prises (FA253 "
                          "gauche, FA253 droite, FA501 les deux côtés)\u00A0: cet ampli est en trop",
                          "every FA253 place of the Quellor Audio TOLVE + Quellor Audio 7QX is already taken (FA253 left, "
                          "FA253 right, FA501 both sides): this amplifier is one too many",
                          "alle FA253-Plätze der Quellor Audio TOLVE + Quellor Audio 7QX sind bereits belegt (FA253 links, "
                          "FA253 rechts, FA501 beide Seiten): Dieser Verstärker ist überzählig",
                          "alle FA253-plassene i Quellor Audio TOLVE + Quellor Audio 7QX er allerede tatt (FA253 venstre, "
                          "FA253 høyre, FA501 begge sider): denne forsterkeren er én for mye"));
  ASSERT_FALSE(r[4].has_value());
  // The system has no FA123 place at all, so the text says that the model does not match, where
  // the surplus FA253 above is told that its places are taken. Both list every place of the
  // system.
  EXPECT_EQ(r[4].error().en,
            "this amplifier (FA123) matches no amplifier of the Quellor Audio TOLVE + Quellor Audio 7QX, which is made of: "
            "FA253 left, FA253 right, FA501 both sides");
  EXPECT_EQ(r[4].error().fr,
            "cet ampli (FA123) ne correspond à aucun ampli de la Quellor Audio TOLVE + Quellor Audio 7QX, qui se compose "
            "de\u00A0: FA253 gauche, FA253 droite, FA501 les deux côtés");
  ASSERT_FALSE(r[5].has_value());
  // An FA252 does not count as an FA253: kinds must match exactly. The rest of the text is the
  // list already compared for the FA123.
  EXPECT_TRUE(r[5].error().en.starts_with("this amplifier (FA252) matches no amplifier")) << r[5].error().en;

  // Without a place on its preferred side a unit takes the first free one of its model.
  const std::vector<Candidate> slaves = {unit(Kind::Fa253, true), unit(Kind::Fa253, true)};
  const auto both = assign(s, slaves);
  EXPECT_EQ(both[0], 0u);
  EXPECT_EQ(both[1], 1u);
}

// Three places with names, the first reserved for the master. The names use a hyphen, a dot and an
// underscore because assign() ignores separators and case: "LEFT MAIN", "left main" and "leftmain"
// all mean Left-Main.
System named_chain() {
  System s;
  s.name = "Brevalorne";
  s.slots = {slot("left", DspModel::Fa253, Side::Left, 3), slot("right", DspModel::Fa253, Side::Right, 3),
             slot("sub", DspModel::Fa501, Side::Both, 1)};
  s.slots[0].name = "Left-Main";
  s.slots[0].master = true;
  s.slots[1].name = "Right.Main";
  s.slots[2].name = "Sub_1";
  return s;
}

TEST(SystemAssign, ByName) {
  const System s = named_chain();
  const std::vector<Candidate> candidates = {
      unit(Kind::Fa253, false, {"nothing", "LEFT MAIN"}),  // the master in the master place
      unit(Kind::Fa253, true, {"right-main"}),             // a slave elsewhere
      unit(Kind::Fa501, false, {"sub 1"}),                 // a master outside the master place
      unit(Kind::Fa253, true, {}),                         // no names at all
  };
  const auto r = assign(s, candidates);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0], 0u);
  EXPECT_EQ(r[1], 1u);
  // Name and model both fit Sub_1, but that is not the master place, so the role alone leads to
  // the refusal.
  ASSERT_FALSE(r[2].has_value());
  EXPECT_EQ(r[2].error(), i18n::Message("cet ampli est un maître, mais le maître de la chaîne doit être Left-Main",
                                        "this amplifier is a master, but the master of the chain must be Left-Main",
                                        "dieser Verstärker ist ein Master, der Master der Kette muss aber Left-Main sein",
                                        "denne forsterkeren er master, men master i kjeden må være Left-Main"));
  // With named slots a unit without a name is not placed by its kind; the refusal lists the names
  // it could be given.
  ASSERT_FALSE(r[3].has_value());
  EXPECT_EQ(r[3].error(),
            i18n::Message("son nom ne donne pas sa place dans la Brevalorne\u00A0: un administrateur doit le nommer "
                          "(Left-Main, Right.Main, Sub_1)",
                          "its name does not give its place in the Brevalorne: an administrator must name it (Left-Main, "
                          "Right.Main, Sub_1)",
                          "sein Name gibt nicht seinen Platz in der Brevalorne an: Ein Administrator muss ihn benennen "
                          "(Left-Main, Right.Main, Sub_1)",
                          "navnet viser ikke hvilken plass den har i Brevalorne: en administrator må navngi den "
                          "(Left-Main, Right.Main, Sub_1)"));

  // A module of another model is refused by kind; the unit of the right model that carries the
  // same name is refused too, since two units carry it.
  const std::vector<Candidate> wrong = {unit(Kind::Fa123, true, {"Sub-1"}), unit(Kind::Fa501, true, {"sub1"})};
  const auto w = assign(s, wrong);
  // The FA123 also shares its name with the other unit, but the wrong model is what gets reported.
  EXPECT_EQ(w[0].error().en, "it carries the name Sub_1, the place of an FA501, but it is an FA123");
  EXPECT_EQ(w[0].error().de, "er trägt den Namen Sub_1, den Platz eines FA501, ist aber ein FA123");
  EXPECT_EQ(w[1].error().en, "another amplifier carries the name Sub_1 too");

  // A slave in the master place; two units with one name are both refused.
  const std::vector<Candidate> clash = {unit(Kind::Fa253, true, {"left main"}), unit(Kind::Fa501, true, {"SUB-1"}),
                                        unit(Kind::Fa501, true, {"sub.1"})};
  const auto c = assign(s, clash);
  EXPECT_EQ(c[0].error().en, "Left-Main must be the master of the chain, this amplifier is a slave");
  EXPECT_EQ(c[0].error().nb, "Left-Main må være master i kjeden, men denne forsterkeren er slave");
  EXPECT_EQ(c[1].error(), i18n::Message("un autre ampli porte aussi le nom Sub_1", "another amplifier carries the name Sub_1 too",
                                        "ein anderer Verstärker trägt ebenfalls den Namen Sub_1",
                                        "en annen forsterker har også navnet Sub_1"));
  // The texts are equal because they quote the slot's spelling, Sub_1, and not the units' own
  // "SUB-1" and "sub.1".
  EXPECT_EQ(c[2].error(), c[1].error());

  // Without a master place any unit takes its named place.
  System no_master = named_chain();
  no_master.slots[0].master = false;
  const std::vector<Candidate> masters = {unit(Kind::Fa501, false, {"sub1"}), unit(Kind::Fa253, true, {"leftmain"})};
  const auto m = assign(no_master, masters);
  // A master on the sub, refused in the chain above, is accepted here, and the slave may take
  // Left-Main: roles count only when some slot is marked as master.
  EXPECT_EQ(m[0], 2u);
  EXPECT_EQ(m[1], 0u);
}

}  // namespace
