#include "link/backend.hpp"

#include <gtest/gtest.h>

namespace {

TEST(UsbInventory, OneLinePerDeviceOrTheOneLineOfTheFailure) {
  ampwire::transport::hid::UsbSeen seen;
  seen.vendor_id = 0x345E;
  seen.product_id = 1000;
  seen.product = "FA253";
  seen.manufacturer = "Hypex";
  seen.serial = "0A1B2C";
  seen.release = 0x0102;
  seen.usage_page = 0xFF00;
  seen.usage = 1;
  const std::vector<ampwire::transport::hid::UsbSeen> list{seen, seen};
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

}  // namespace
