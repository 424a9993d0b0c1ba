// Subwoofer writes over the scripted link with a base configuration read from a project file:
// nothing under the equaliser-only policy; with it lifted, programs per unit and preset, the
// skips, one common delay for units that feed one sub driver, and its refusal.
#include <gtest/gtest.h>

#include "app/device/wanted_rig.hpp"
#include "products/models/directories.hpp"
#include "write_rig.hpp"
#include "app/device/devices_rig.hpp"

namespace {

using namespace write_test;
using speaker_system::Side;

// A sub on output 1 and a two-way head on outputs 2 and 3, in presets 1 to 3.
std::string sub_and_head() {
  std::string body;
  for (int p = 1; p <= 3; ++p) {
    body += hfd_test::preset(
        p, models_test::chain_of(1, {hfd_test::lp(100), hfd_test::lp(100)}, 320) +
               models_test::chain_of(2, {hfd_test::hp(100), hfd_test::hp(100), hfd_test::lp(2200)}, 64) +
               models_test::chain_of(3, {hfd_test::hp(2200), hfd_test::hp(2200)}, 100));
  }
  return hfd_test::project_with(body, models_test::device(6));
}

struct Subs : write_test::Rig {
  std::unique_ptr<test_support::TempFolder> folder = std::make_unique<test_support::TempFolder>();

  // Units (key, serial, product, side, preset), read, the policy lifted, a base loaded.
  explicit Subs(const std::vector<std::tuple<std::string, std::string, std::string, Side, std::uint8_t>>& specs) {
    for (const auto& [key, serial, product, side, preset] : specs) {
      link->connect(unit(key, serial, product, preset));
      app::device::DevicesRig{devices}.sides()[serial] = side;
    }
    pump();
    devices.follow_placement(base, wanted, std::nullopt);
    drain();
    app::device::DevicesRig{devices}.eq_only() = false;
    test_support::write_file(*folder / "base.xml", sub_and_head());
    auto loaded = models::Base::from_file(*folder / "base.xml");
    EXPECT_TRUE(loaded) << loaded.error().en;
    base = std::move(*loaded);
  }
  std::vector<Pending> sub_write() {
    devices.send_sub_at(clock->now());
    pump();
    return take();
  }
  align::Program program(std::size_t slot, std::uint8_t preset, model::Adjustments a) {
    return *base->encoder(slot, preset)->get().compose(a.sub_delay_samples, align::SubKind::Normal, a.sub_gain_db);
  }
};

Subs pair() { return Subs({{"emulator:1", "M1", "tolve", Side::Left, 1}, {"emulator:2", "M2", "tolve", Side::Right, 1}}); }

TEST(SubWrites, NothingIsWrittenUnderTheEqualiserOnlyPolicy) {
  auto rig = pair();
  app::device::DevicesRig{rig.devices}.eq_only() = true;
  app::device::WantedRig{rig.wanted}.adjustments() = {-3.0, 20};
  rig.wanted.mark_sub_chosen();
  EXPECT_TRUE(rig.sub_write().empty());
  for (const auto& [key, unit] : rig.devices.units()) EXPECT_FALSE(unit.problem) << key;
}

TEST(SubWrites, WithoutABaseNothingIsBuiltButEachUnitIsStillChecked) {
  auto rig = pair();
  rig.base.reset();
  app::device::DevicesRig{rig.devices}.units().at("emulator:2").recognised = false;
  app::device::WantedRig{rig.wanted}.adjustments() = {-3.0, 20};
  EXPECT_TRUE(rig.sub_write().empty());
  EXPECT_FALSE(rig.devices.units().at("emulator:1").problem);
  EXPECT_EQ(rig.devices.units().at("emulator:2").problem->en, "amplifier not recognised: an administrator must name it");
}

TEST(SubWrites, EachUnitGetsItsProgramUnlessItHoldsItAlready) {
  auto rig = pair();
  const model::Adjustments wanted{-3.0, 20};
  app::device::WantedRig{rig.wanted}.adjustments() = wanted;
  auto jobs = rig.sub_write();
  ASSERT_EQ(jobs.size(), 2u);
  for (const auto& j : jobs) {
    EXPECT_EQ(j.job.kind, Kind::Sub);
    EXPECT_EQ(j.holds, wanted);
    const auto& op = std::get<Op::Upload>(j.op.value);
    EXPECT_EQ(op.preset, 1);
    EXPECT_EQ(op.activation, ampwire::iir::Activation::Reload);
    const auto slot = *rig.devices.slot_of(j.key);
    const auto bytes = j.image->bytes();
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), rig.program(slot, 1, wanted).image);
  }

  // The first holds these values; the second an image that plays the program, values unknown.
  auto& first = app::device::DevicesRig{rig.devices}.units().at("emulator:1");
  first.holds = wanted;
  auto& second = app::device::DevicesRig{rig.devices}.units().at("emulator:2");
  second.holds.reset();
  second.image = *journal::Image::make(rig.program(*rig.devices.slot_of("emulator:2"), 1, wanted).image);
  EXPECT_TRUE(rig.sub_write().empty());

  // One value for every preset: the other ready presets first, the one played last.
  rig.devices.set_all_presets(true);
  app::device::WantedRig{rig.wanted}.adjustments() = {-1.0, 0};
  jobs = rig.sub_write();
  std::vector<std::pair<Kind, std::uint8_t>> seen;
  for (const auto& j : jobs) {
    if (j.key == "emulator:1") seen.emplace_back(j.job.kind, std::get<Op::Upload>(j.op.value).preset);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<Kind, std::uint8_t>>{{Kind::SubOther, 2}, {Kind::SubOther, 3}, {Kind::Sub, 1}}));
  EXPECT_EQ(std::get<Op::Upload>(jobs[0].op.value).activation, ampwire::iir::Activation::Keep);
}

// Subwoofers whose first outputs feed one driver: two on the left, one on the right.
app::device::SystemRef one_driver(const product::ProductRef& sub) {
  auto system = std::make_shared<speaker_system::System>();
  system->name = "one driver";
  for (auto [id, side] : {std::pair{"l", Side::Left}, {"l2", Side::Left}, {"r", Side::Right}}) {
    speaker_system::Slot slot;
    slot.id = id;
    slot.product = sub;
    slot.outputs = {{side, speaker_system::Way::Sub, "shared"}};
    system->slots.push_back(slot);
  }
  return system;
}

Subs on_one_driver(std::uint8_t third_preset) {
  Subs rig({{"emulator:1", "S1", "7qx", Side::Left, 1},
            {"emulator:2", "S2", "7qx", Side::Right, 1},
            {"emulator:3", "S3", "7qx", Side::Left, third_preset}});
  app::device::DevicesRig{rig.devices}.system() = one_driver(rig.devices.units().at("emulator:1").product);
  rig.wanted.set_system(rig.devices.system());
  app::device::WantedRig{rig.wanted}.links()[app::device::SUB_DELAY] = app::device::Link::PerUnit;
  app::device::WantedRig{rig.wanted}.per_slot().resize(3);
  return rig;
}

TEST(SubWrites, UnitsOnOneDriverShareOneSubDelay) {
  auto rig = on_one_driver(1);
  // Each speaker wants its own alignment; the driver can play only one delay.
  app::device::WantedRig{rig.wanted}.per_slot()[0].adjustments.sub_delay_samples = 0;
  app::device::WantedRig{rig.wanted}.per_slot()[1].adjustments.sub_delay_samples = 6;
  app::device::WantedRig{rig.wanted}.per_slot()[2].adjustments.sub_delay_samples = 12;
  const auto jobs = rig.sub_write();
  ASSERT_EQ(jobs.size(), 3u) << (rig.devices.problem() ? rig.devices.problem()->en : "");
  std::vector<std::array<std::uint32_t, 3>> delays;
  for (const auto& j : jobs) delays.push_back(*app::device::delays_of(*j.image));
  EXPECT_EQ(delays[0][0], delays[1][0]);
  EXPECT_EQ(delays[1][0], delays[2][0]);
  // The heads move instead, each by its own amount.
  EXPECT_NE(delays[0][1], delays[1][1]);
}

TEST(SubWrites, AUnitOnAnotherPresetIsAGroupOfItsOwn) {
  // The third unit plays preset 2: it keeps its own delay, which the shared driver cannot play
  // beside the common one, so nothing is sent.
  auto rig = on_one_driver(2);
  app::device::WantedRig{rig.wanted}.per_slot()[1].adjustments.sub_delay_samples = 300;
  EXPECT_TRUE(rig.sub_write().empty());
  ASSERT_TRUE(rig.devices.problem());
  EXPECT_TRUE(rig.devices.problem()->en.starts_with("sending refused:")) << rig.devices.problem()->en;

  // Said only while it holds: the delay wanted back where the driver can play it, the refusal
  // goes with the check that passes.
  app::device::WantedRig{rig.wanted}.per_slot()[1].adjustments.sub_delay_samples = 0;
  rig.sub_write();
  EXPECT_FALSE(rig.devices.problem()) << rig.devices.problem()->en;
}

TEST(SubWrites, DelaysTooFarApartForOneDriverAreRefusedOnEveryUnit) {
  auto rig = on_one_driver(1);
  app::device::WantedRig{rig.wanted}.per_slot()[0].adjustments.sub_delay_samples = -2000;
  app::device::WantedRig{rig.wanted}.per_slot()[2].adjustments.sub_delay_samples = 2000;
  EXPECT_TRUE(rig.sub_write().empty());
  for (const auto* key : {"emulator:1", "emulator:2", "emulator:3"}) {
    const auto& problem = rig.devices.units().at(key).problem;
    ASSERT_TRUE(problem) << key;
    EXPECT_TRUE(problem->en.starts_with("The sub delays wanted for each speaker are too far apart")) << problem->en;
  }

  // Within reach again: every unit's refusal goes as its programs are made, and what they need
  // is sent.
  app::device::WantedRig{rig.wanted}.per_slot()[0].adjustments.sub_delay_samples = 0;
  app::device::WantedRig{rig.wanted}.per_slot()[2].adjustments.sub_delay_samples = 6;
  EXPECT_FALSE(rig.sub_write().empty());
  for (const auto* key : {"emulator:1", "emulator:2", "emulator:3"}) {
    EXPECT_FALSE(rig.devices.units().at(key).problem) << key << ": " << rig.devices.units().at(key).problem->en;
  }
}

TEST(SubWrites, SubwooferQuestions) {
  write_test::Rig rig;
  rig.connect({unit("emulator:1", "S1", "7qx", 2), unit("emulator:2", "S2", "7qx", 3), unit("emulator:3", "M1", "tolve")});
  EXPECT_EQ(rig.devices.subs_lowpass_hz(), 45.0);
  EXPECT_EQ(rig.devices.lone_sub(), std::nullopt);
  write_test::Rig heads;
  heads.connect({unit("emulator:1", "M1", "tolve")});
  EXPECT_EQ(heads.devices.subs_lowpass_hz(), std::nullopt);

  auto subs = pair();
  auto image = subs.program(0, 1, {}).image;
  const auto full = *journal::Image::make(image);
  EXPECT_EQ(app::device::delays_of(full), subs.base->encoder(0, 1)->get().base_delays());
  std::fill(image.begin() + 1024, image.end(), 0xFF);
  EXPECT_EQ(app::device::delays_of(*journal::Image::make(image)), std::nullopt);
}

}  // namespace
