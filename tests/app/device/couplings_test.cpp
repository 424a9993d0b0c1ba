// Two subwoofers that feed one driver together, at the manager: a queued or given equaliser
// counts in the comparison, the writes of the other kinds do not, and strictly compared, what
// would play differently is warned about.
#include <gtest/gtest.h>

#include "../../align/design.hpp"
#include "align.hpp"
#include "write_rig.hpp"

namespace {

using namespace write_test;
using speaker_system::Side;
using ampwire::eq::EqBandType;

// Two shared subwoofers in two places that feed one driver.
app::device::SystemRef coupled_subs(const product::ProductRef& sub) {
  auto system = std::make_shared<speaker_system::System>();
  system->name = "coupled";
  for (const char* id : {"a", "b"}) {
    speaker_system::Slot slot;
    slot.id = id;
    slot.product = sub;
    slot.outputs = {{Side::Both, speaker_system::Way::Sub, "shared"}};
    system->slots.push_back(slot);
  }
  return system;
}

journal::Image played_image() {
  auto encoder = align::Encoder::with_firmware(align_test::speaker(), false);
  EXPECT_TRUE(encoder.has_value());
  auto composed = encoder->compose(0, align::SubKind::Normal, 0.0);
  EXPECT_TRUE(composed.has_value());
  return *journal::Image::make(composed->image);
}

ampwire::eq::EqBlock boosted_bass() {
  auto model = eqmodel::EqModel::hfd_default();
  model.bands[0] = {EqBandType::BoostCut, 50.0, 1.0, 8.0, true};
  return block_of(model);
}

Pending job(std::string key, Kind kind) { return Pending{std::move(key), Job{kind, 0}, Op::Refresh{}, {}, {}, {}, {}}; }

TEST(Couplings, AQueuedOrGivenEqualiserCountsAndTheOtherKindsDoNot) {
  Rig rig;
  rig.connect({unit("emulator:1", "S1", "7qx"), unit("emulator:2", "S2", "7qx")});
  rig.drain();
  auto& d = rig.devices;
  d.set_subs_shared(true, rig.base, rig.wanted);
  rig.drain();
  d.system = coupled_subs(d.units.at("emulator:1").product);
  ASSERT_TRUE(d.slot_of("emulator:1"));
  ASSERT_TRUE(d.slot_of("emulator:2"));
  ASSERT_FALSE(d.system->couplings().empty());
  const auto image = played_image();
  for (const auto* key : {"emulator:1", "emulator:2"}) {
    d.units.at(key).image = image;
    d.units.at(key).eq_block = block_of(ampwire::eq::InputEq::hfd_default());
  }
  rig.take();
  EXPECT_FALSE(d.compare_couplings({}, rig.base, true));  // alike

  auto eq = job("emulator:2", Kind::Eq);
  eq.eq_block = boosted_bass();
  auto eq_other = job("emulator:2", Kind::EqOther);
  eq_other.eq_block = boosted_bass();
  const auto touch = job("emulator:1", Kind::EqOther);

  const std::vector<Pending> given{eq};
  const auto refusal = d.compare_couplings(given, rig.base, false);
  const auto mismatch = d.compare_couplings(given, rig.base, true);
  ASSERT_TRUE(refusal);
  ASSERT_TRUE(mismatch);
  EXPECT_NE(refusal->en, mismatch->en);
  EXPECT_FALSE(d.compare_couplings(std::vector<Pending>{eq_other}, rig.base, false));
  EXPECT_FALSE(d.compare_couplings(std::vector<Pending>{eq_other}, rig.base, true));

  d.pending.push_back(eq);  // queued: as if already written
  EXPECT_EQ(d.compare_couplings({}, rig.base, true), mismatch);
  EXPECT_EQ(d.compare_couplings(std::vector<Pending>{touch}, rig.base, false), refusal);
  d.pending.clear();
}

}  // namespace
