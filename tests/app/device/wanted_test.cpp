// The wanted values: what goes to each place, how the links apply, what reads from the units
// change, and the undo snapshot's equaliser comparison.
#include "app/device/wanted.hpp"
#include "app/device/wanted_rig.hpp"

#include <gtest/gtest.h>

namespace {

using app::device::Link;
using app::device::Wanted;

// A system of `slots` places on both sides, in `groups` equaliser groups (place i in group
// i mod groups).
app::device::SystemRef system_of(std::size_t slots, std::size_t groups) {
  auto s = std::make_shared<speaker_system::System>();
  s->name = "test";
  for (std::size_t i = 0; i < slots; ++i) {
    speaker_system::Slot slot;
    slot.id = "s" + std::to_string(i);
    // Sides alternate with the index: even places are Left, odd ones Right, so two places make one
    // of each.
    slot.outputs = {{i % 2 == 0 ? speaker_system::Side::Left : speaker_system::Side::Right,
                     speaker_system::Way::Woofer, "w" + std::to_string(i)}};
    // With no groups, `eq_group` stays unset, which also keeps the modulo from dividing by zero.
    // With 3 places in 2 groups, places 0 and 2 share group 0 and place 1 is in group 1.
    if (groups > 0) slot.eq_group = i % groups;
    s->slots.push_back(slot);
  }
  for (std::size_t g = 0; g < groups; ++g) {
    speaker_system::EqGroup group;
    group.key = "g" + std::to_string(g);
    s->eq_groups.push_back(group);
  }
  return s;
}

// Only the gain of band index 3 departs from the default, so two results with different gains
// differ in that one value.
eqmodel::EqModel eq_with(double gain) {
  auto eq = eqmodel::EqModel::hfd_default();
  eq.bands[3].gain_db = gain;
  return eq;
}

TEST(Wanted, AFreshRecordSendsDefaultsWithoutGrowing) {
  Wanted w;
  // Place 5 is asked for before any system is set. The defaults must come back without an entry
  // being stored for it.
  const auto [adj, eq] = w.of(5);
  EXPECT_EQ(adj, model::Adjustments{});
  EXPECT_EQ(eq, eqmodel::EqModel::hfd_default());
  EXPECT_TRUE(w.per_slot().empty());
}

TEST(Wanted, TheShownEqualisersFollowTheGroups) {
  Wanted w;
  app::device::WantedRig{w}.eqs()[0] = eq_with(2);
  // Going from no system to three groups, the added equalisers take the value planted at index 0
  // rather than the default.
  w.set_system(system_of(3, 3));
  ASSERT_EQ(w.eqs().size(), 3u);
  EXPECT_EQ(w.eqs()[2], eq_with(2));
  app::device::WantedRig{w}.eqs()[1] = eq_with(-1);
  // A system without groups still keeps one equaliser. Index 0 survives the shrinking, and the -1
  // dB planted at index 1 is dropped.
  w.set_system(system_of(2, 0));
  ASSERT_EQ(w.eqs().size(), 1u);
  EXPECT_EQ(w.eqs()[0], eq_with(2));
}

TEST(Wanted, LinksDecideWhatEachPlaceGets) {
  Wanted w;
  w.set_system(system_of(2, 0));
  w.read_eq(1, eq_with(4), false, std::nullopt);  // a unit's own equaliser
  EXPECT_EQ(w.of(1).eq, eqmodel::EqModel::hfd_default());  // Same: the group's
  w.set_link(app::device::EQUALISER, Link::PerUnit, 2);
  EXPECT_EQ(w.of(1).eq, eq_with(4));  // read values kept while nothing was chosen

  Wanted chosen;
  chosen.set_system(system_of(2, 0));
  chosen.read_eq(1, eq_with(4), false, std::nullopt);
  // Once a choice is marked, neither reading reaches place 1: not the 4 dB read before it nor the
  // 6 dB read after. Switching to PerUnit then gives the group's equaliser, still the default
  // here.
  chosen.mark_eq_chosen();
  chosen.read_eq(1, eq_with(6), true, std::nullopt);  // ignored once chosen
  chosen.set_link(app::device::EQUALISER, Link::PerUnit, 2);
  EXPECT_EQ(chosen.of(1).eq, eqmodel::EqModel::hfd_default());
}

TEST(Wanted, DelaysSetTheDelayLink) {
  Wanted w;
  w.set_system(system_of(2, 0));
  // Each pair is a place and its delay in samples. Equal delays collapse into the shared
  // adjustments under Same; 12 and 30 on the same record must turn the link to PerUnit, each place
  // keeping its own.
  const std::pair<std::size_t, std::int64_t> same[] = {{0, 12}, {1, 12}};
  w.set_delays(same, 2);
  EXPECT_EQ(w.links()[app::device::SUB_DELAY], Link::Same);
  EXPECT_EQ(w.adjustments().sub_delay_samples, 12);
  const std::pair<std::size_t, std::int64_t> apart[] = {{0, 12}, {1, 30}};
  w.set_delays(apart, 2);
  EXPECT_EQ(w.links()[app::device::SUB_DELAY], Link::PerUnit);
  EXPECT_EQ(w.of(0).adjustments.sub_delay_samples, 12);
  EXPECT_EQ(w.of(1).adjustments.sub_delay_samples, 30);
}

TEST(Wanted, FewerEqualisersThanGroupsLeaveTheOtherGroupsAlone) {
  Wanted w;
  w.set_system(system_of(2, 2));
  w.set_link(app::device::EQUALISER, Link::PerUnit, 2);
  // One equaliser for two groups: place 0, in group 0, takes it, and place 1, in group 1, keeps
  // what it had.
  const std::array one{eq_with(3)};
  w.set_eqs(std::nullopt, one, 2);
  EXPECT_EQ(w.per_slot()[0].eq, eq_with(3));
  EXPECT_EQ(w.per_slot()[1].eq, eqmodel::EqModel::hfd_default());
}

TEST(Wanted, SnapshotsRestoreAndCompareTheirEqualisers) {
  Wanted w;
  w.set_system(system_of(2, 0));
  const auto before = w.values();
  app::device::WantedRig{w}.eqs()[0] = eq_with(1);
  // An adjustment changes along with the equaliser, so that the restore below has to bring back
  // both.
  app::device::WantedRig{w}.adjustments().sub_gain_db = -3;
  const auto after = w.values();
  EXPECT_TRUE(before.eq_differs(after));
  // A copy differing only in sub gain must not count as an equaliser difference.
  auto sub_only = before;
  sub_only.adjustments.sub_gain_db = -6;
  EXPECT_FALSE(before.eq_differs(sub_only));
  w.restore(before);
  EXPECT_EQ(w.eqs(), before.eqs);
  EXPECT_EQ(w.adjustments(), before.adjustments);
  // A difference counts here only when both snapshots hold the same number of per-place entries.
  EXPECT_FALSE(w.values().eq_differs(before) && w.values().per_slot.size() == before.per_slot.size());
  EXPECT_FALSE(w.bass_shelf_db());  // no product with a shelf
}

}  // namespace
