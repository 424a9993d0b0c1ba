/*
 * Checks how attached amplifiers are found and listed, over USB HID and among emulated units. The
 * HID half feeds fixed device records through the enumeration functions, so no real bus is read,
 * and checks the merged order and the passing on of an error. The emulator half registers units
 * with a backend that numbers them in the order they are added; a listing yields descriptors, and
 * a descriptor's path is what opens the unit again. The backend, its copy and the test share the
 * same emulators, so a change made through one handle shows through the others.
 */
#include "link/backend.hpp"

#include <gtest/gtest.h>

namespace {

namespace hid = ampwire::transport::hid;
using ampwire::emulator::Emulator;
using ampwire::emulator::config::EmulatorConfig;
using ampwire::model::Model;
using amplink::backend::EmulatorBackend;

TEST(UsbInventory, OneLinePerDeviceOrTheOneLineOfTheFailure) {
  hid::UsbSeen seen;
  seen.vendor_id = 0x345E;
  // Decimal 1000 is 0x03E8, hence the expected 345E:03E8. The interface is not set here and prints
  // as 0.
  seen.product_id = 1000;
  seen.product = "FA253";
  seen.manufacturer = "Hypex";
  seen.serial = "0A1B2C";
  seen.release = 0x0102;
  seen.usage_page = 0xFF00;
  seen.usage = 1;
  const std::vector<hid::UsbSeen> list{seen, seen};
  auto lines = amplink::backend::inventory_lines(list);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "345E:03E8 product \"FA253\" manufacturer \"Hypex\" serial \"0A1B2C\" release 0102 usage "
            "FF00/0001 interface 0");
  auto failed = amplink::backend::inventory_lines(
      std::unexpected(ampwire::error::Error::transport("hid_init failed")));
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_TRUE(failed[0].starts_with("(the USB devices could not be listed: ")) << failed[0];
  EXPECT_NE(failed[0].find("hid_init failed"), std::string::npos) << failed[0];
  EXPECT_TRUE(failed[0].ends_with(")"));
}

hid::HidDeviceInfo zev3_at(std::string path, std::string serial) {
  hid::HidDeviceInfo d;
  d.path = std::move(path);
  d.vendor_id = hid::HYPEX_VENDOR_ID;
  d.product_id = 1000;
  d.serial = std::move(serial);
  d.product = "FA253";
  d.manufacturer = "Hypex";
  d.usage_page = 0xFF00;
  return d;
}

hid::HidDeviceInfo gen1_at(std::string path, std::string serial) {
  hid::HidDeviceInfo d;
  d.path = std::move(path);
  d.vendor_id = hid::GEN1_VENDOR_ID;
  d.product_id = hid::GEN1_PRODUCT_ID;
  d.serial = std::move(serial);
  d.product = "FusionAmp";
  d.manufacturer = "Hypex";
  d.usage_page = 0xFF00;
  return d;
}

TEST(HidSource, FirstGenerationUnitsFollowEveryZev3UnitAndErrorsPassUnchanged) {
  // The first-generation unit's path sorts first; it is listed last all the same.
  const std::vector<hid::HidDeviceInfo> bus{gen1_at("/dev/hidraw0", "0303A:G1"), zev3_at("/dev/hidraw7", "0303A:H2"),
                                            zev3_at("/dev/hidraw3", "0303A:H1")};
  // Both enumerations read the same bus and pick out their own generation; the second result is
  // then appended to the first. H2 stands before H1 on the bus and the listing turns them round;
  // path order and serial order agree here.
  const auto listed = amplink::backend::hid_listing(hid::enumerate_from(bus), hid::enumerate_gen1_from(bus));
  ASSERT_TRUE(listed) << listed.error().display();
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ((*listed)[0].serial, "0303A:H1");
  EXPECT_EQ((*listed)[1].serial, "0303A:H2");
  EXPECT_EQ((*listed)[2].path, "/dev/hidraw0");
  EXPECT_EQ((*listed)[2].model, Model::Zev3_213);
  EXPECT_EQ((*listed)[2].mode, ampwire::transport::DeviceMode::Application);

  const auto none = amplink::backend::hid_listing(hid::enumerate_from({}), hid::enumerate_gen1_from({}));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  // One failed scan fails the whole listing, although the other scan found two units.
  const auto broken = amplink::backend::hid_listing(hid::enumerate_from(bus),
                                                    std::unexpected(ampwire::error::Error::transport("no hidraw")));
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().display(), "transport error: no hidraw");
}

TEST(EmulatorSource, ListsAttachedUnitsByNumberAndOpensOnlyThose) {
  auto clock = std::make_shared<base::VirtualClock>();
  EmulatorBackend source;
  std::vector<ampwire::emulator::SharedEmulator> units;
  for (const char* serial : {"S-ONE", "S-TWO", "S-THREE"}) {
    auto config = EmulatorConfig::realtime_for(Model::Zev3_213);
    config.identity.serial = serial;
    units.push_back(source.add(Emulator::with_config(config, clock)));
  }
  // A detached unit is left out but keeps its number, so the third unit stays emulator:3 instead
  // of moving up to 2.
  units[1].lock()->attached = false;

  const auto listed = source.enumerate();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].path, "emulator:1");
  EXPECT_EQ((*listed)[0].serial, "0303A:S-ONE");  // the USB serial of the unit
  EXPECT_EQ((*listed)[1].path, "emulator:3");
  EXPECT_EQ((*listed)[1].serial, "0303A:S-THREE");

  // The opened transport is the unit itself, shared with the source and the caller.
  auto opened = source.open((*listed)[1]);
  ASSERT_TRUE(opened) << opened.error().display();
  EXPECT_EQ(opened->lock()->serial(), "S-THREE");

  // In turn: a unit that is known but detached, a number beyond the three added, and a path of
  // another kind. The descriptor is otherwise that of a listed unit, so the refusal rests on the
  // path alone.
  for (const char* path : {"emulator:2", "emulator:4", "/dev/hidraw0"}) {
    auto descriptor = (*listed)[0];
    descriptor.path = path;
    const auto refused = source.open(descriptor);
    ASSERT_FALSE(refused) << path;
    const auto* not_found = refused.error().get_if<ampwire::error::Error::NotFound>();
    ASSERT_NE(not_found, nullptr) << refused.error().debug();
    EXPECT_EQ(not_found->text, path);
  }

  // A copy of the source lists the same units; a replugged unit comes back under its number.
  EmulatorBackend copy = source;
  // The copy was taken while this unit was detached. It still sees the reconnection, because
  // copying a source does not copy its units.
  units[1].lock()->reconnect();
  const auto again = copy.enumerate();
  ASSERT_TRUE(again);
  ASSERT_EQ(again->size(), 3u);
  EXPECT_EQ((*again)[1].path, "emulator:2");
}

}  // namespace
