// Two subwoofers that feed one driver together, at the manager: a queued or given equaliser
// counts in the comparison, the writes of the other kinds do not, and strictly compared, what
// would play differently is warned about.
#include <gtest/gtest.h>

#include <algorithm>

#include "align/align.hpp"
#include "align/design.hpp"
#include "write_rig.hpp"
#include "app/device/devices_rig.hpp"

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

journal::Image played_image(double sub_gain_db = 0.0) {
  auto encoder = align::Encoder::with_firmware(align_test::speaker(), false);
  EXPECT_TRUE(encoder.has_value());
  auto composed = encoder->compose(0, align::SubKind::Normal, sub_gain_db);
  EXPECT_TRUE(composed.has_value());
  return *journal::Image::make(composed->image);
}

// The same image with two differing sections of the first output swapped: a cascade in another
// order plays the same, but the stored record is no longer the same program.
journal::Image reordered(const journal::Image& image) {
  constexpr std::size_t SECTION = 20, FIRST = 4;  // after the delay word, five words a section
  const auto source = image.bytes();
  std::vector<std::uint8_t> bytes(source.begin(), source.end());
  const auto at = [&](std::size_t k) {
    return bytes.begin() + static_cast<std::ptrdiff_t>(FIRST + SECTION * k);
  };
  for (std::size_t k = 1; k < ampwire::iir::SECTIONS; ++k) {
    if (!std::equal(at(0), at(0) + SECTION, at(k))) {
      std::swap_ranges(at(0), at(0) + SECTION, at(k));
      return *journal::Image::make(bytes);
    }
  }
  ADD_FAILURE() << "every section of the first output is the same";
  return image;
}

ampwire::eq::EqBlock boosted_bass() {
  auto model = eqmodel::EqModel::hfd_default();
  model.bands[0] = {EqBandType::BoostCut, 50.0, 1.0, 8.0, true};
  return block_of(model);
}

Pending job(std::string key, Kind kind) { return Pending{std::move(key), Job{kind, 0}, Op::Refresh{}, {}, {}, {}, {}}; }

// Two read units in the coupled places, both holding the same image and the default equaliser.
struct CoupledRig : write_test::Rig {
  CoupledRig() {
    connect({unit("emulator:1", "S1", "7qx"), unit("emulator:2", "S2", "7qx")});
    drain();
    devices.set_subs_shared(true, base, wanted);
    drain();
    app::device::DevicesRig{devices}.system() = coupled_subs(devices.units().at("emulator:1").product);
    EXPECT_TRUE(devices.slot_of("emulator:1") && devices.slot_of("emulator:2"));
    EXPECT_FALSE(devices.system()->couplings().empty());
    for (const auto* key : {"emulator:1", "emulator:2"}) {
      app::device::DevicesRig{devices}.units().at(key).image = played_image();
      app::device::DevicesRig{devices}.units().at(key).eq_block = block_of(ampwire::eq::InputEq::hfd_default());
    }
    take();
  }
};

TEST(Couplings, AQueuedOrGivenEqualiserCountsAndTheOtherKindsDoNot) {
  CoupledRig rig;
  auto& d = rig.devices;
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

  app::device::DevicesRig{d}.queue().push(eq);  // queued: as if already written
  EXPECT_EQ(d.compare_couplings({}, rig.base, true), mismatch);
  EXPECT_EQ(d.compare_couplings(std::vector<Pending>{touch}, rig.base, false), refusal);
  app::device::DevicesRig{d}.queue().clear();
}

TEST(Couplings, AnImageToAdoptCountsOnlyInASubJob) {
  CoupledRig rig;
  auto& d = rig.devices;
  auto sub = job("emulator:2", Kind::Sub);
  sub.image = played_image(-6.0);
  auto sub_other = job("emulator:2", Kind::SubOther);
  sub_other.image = sub.image;

  ASSERT_TRUE(d.compare_couplings(std::vector<Pending>{sub}, rig.base, false));
  EXPECT_FALSE(d.compare_couplings(std::vector<Pending>{sub_other}, rig.base, false));
  app::device::DevicesRig{d}.queue().push(sub_other);
  EXPECT_FALSE(d.compare_couplings({}, rig.base, true));
  app::device::DevicesRig{d}.queue().push(sub);
  EXPECT_TRUE(d.compare_couplings({}, rig.base, true));
  app::device::DevicesRig{d}.queue().clear();
}

// Alike on the grid but stored differently: only the strict check of what the units hold warns,
// naming the first member and the one that differs.
TEST(Couplings, StrictlyTheSameSoundFromDifferentRecordsIsWarnedAbout) {
  CoupledRig rig;
  auto& d = rig.devices;
  app::device::DevicesRig{d}.units().at("emulator:2").image = reordered(played_image());
  ASSERT_NE(d.units().at("emulator:2").image, d.units().at("emulator:1").image);

  EXPECT_FALSE(
      d.compare_couplings(std::vector<Pending>{job("emulator:1", Kind::Eq)}, rig.base, false));
  const auto warning = d.compare_couplings({}, rig.base, true);
  ASSERT_TRUE(warning);
  const auto& system = *d.system();
  const auto first = system.output_name(*d.slot_of("emulator:1"), 1);
  const auto second = system.output_name(*d.slot_of("emulator:2"), 1);
  EXPECT_EQ(*warning, speaker_system::records_differ(speaker_system::Way::Sub, first, second));
}

}  // namespace
