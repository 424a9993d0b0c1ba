// Why the subwoofer settings cannot be written to a unit: the equaliser-only policy of this
// edition first, then, with the policy off, the link's refusal, the entry, the recognition, an
// interrupted update and the serial, in that order.
#include <gtest/gtest.h>

#include "link/gate.hpp"
#include "link/guard.hpp"
#include "write_rig.hpp"
#include "app/device/devices_rig.hpp"

namespace {

using namespace write_test;

TEST(SubRefusal, TheChecksAfterTheEqualiserOnlyPolicyComeInOrder) {
  write_test::Rig rig;
  auto locked_out = unit("emulator:9", "Z9", "7qx");
  locked_out.identity.model = ampwire::model::Model::Zev3_224;  // a module the link never writes to
  rig.connect({unit("emulator:1", "S1", "7qx"), locked_out});
  rig.drain();
  auto& d = rig.devices;
  const auto& units = d.units();
  ASSERT_TRUE(units.contains("emulator:1"));

  // This edition: every unit gets the policy's refusal, whatever else is wrong with it.
  ASSERT_TRUE(d.eq_only());
  EXPECT_EQ(d.sub_refusal(*d.snapshot("emulator:9"), rig.base)->en,
            "this version sets the equaliser, and the subs' level through their volume offset: not the sub's own "
            "level or delay settings");

  app::device::DevicesRig{d}.eq_only() = false;
  const auto& writable = *d.snapshot("emulator:1");
  EXPECT_EQ(d.sub_refusal(writable, rig.base), std::nullopt);  // recognised, a serial, no base

  struct Case {
    const char* name;
    std::function<void(app::device::Unit&, amplink::DeviceSnapshot&)> set;
    std::optional<std::string> en;  // none: no refusal
  };
  const auto link_refusal = amplink::write_refusal_for(d.snapshot("emulator:9")->identity, d.snapshot("emulator:9")->declared);
  ASSERT_TRUE(link_refusal);
  const Case cases[] = {
      {"the link refuses the unit and it is not recognised either",
       [](auto& u, auto& s) {
         u.recognised = false;
         s.identity.model = ampwire::model::Model::Zev3_224;
       },
       link_refusal->en},
      {"not recognised", [](auto& u, auto&) { u.recognised = false; }, app::device::not_recognised().en},
      {"not recognised and interrupted",
       [](auto& u, auto&) {
         u.recognised = false;
         u.interrupted = true;
       },
       app::device::not_recognised().en},
      {"an interrupted update", [](auto& u, auto&) { u.interrupted = true; },
       "the update of this amplifier was interrupted: start it again"},
      {"an interrupted update and no serial",
       [](auto& u, auto& s) {
         u.interrupted = true;
         s.identity.serial = " ";
       },
       "the update of this amplifier was interrupted: start it again"},
      {"a blank serial", [](auto&, auto& s) { s.identity.serial = " \t "; }, guard::no_serial().en},
      {"no entry for the unit", [](auto&, auto& s) { s.descriptor.path = "emulator:404"; }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto entry = units.at("emulator:1");
    auto snap = writable;
    c.set(app::device::DevicesRig{d}.units().at("emulator:1"), snap);
    const auto refused = d.sub_refusal(snap, rig.base);
    app::device::DevicesRig{d}.units().at("emulator:1") = entry;
    if (!c.en) {
      EXPECT_EQ(refused, std::nullopt) << refused->en;
    } else {
      ASSERT_TRUE(refused);
      EXPECT_EQ(refused->en, *c.en);
    }
  }
}

}  // namespace
