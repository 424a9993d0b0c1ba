/*
 * Tests the path from raw HID listings to an open transport, mostly without hardware. Hand-built
 * HidDeviceInfo lists go through the filters that pick amplifiers, classify their mode, remove
 * duplicates and sort them; the inventory applies looser rules to the same input. FakeHidDevice
 * then stands in for the device under HidTransport, with scripted byte counts that exercise whole,
 * short, empty and failed transfers. The last tests call the real open and listing functions, and
 * there only outcomes that hold on a machine with no amplifier are checked.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <deque>
#include <sstream>

#include "ampwire/log.hpp"
#include "ampwire/transport/hid.hpp"
#include "fake_transport.hpp"

using namespace ampwire::transport;
using namespace ampwire::transport::hid;
using ampwire::fake::CapturedLog;
using ampwire::model::Model;
using namespace std::chrono_literals;

namespace {

// Defaults describe an entry that enumerate_from accepts, so a test changes just the property it
// wants to see rejected. Product id 1000 maps to the Zev3_213 and 3200 to the Zev3_224.
HidDeviceInfo zev3(std::string path, std::string serial, std::uint16_t pid = 1000, std::uint16_t usage_page = 0xFF00) {
  HidDeviceInfo d;
  d.path = std::move(path);
  d.vendor_id = HYPEX_VENDOR_ID;
  d.product_id = pid;
  d.serial = std::move(serial);
  d.product = pid == 1000 ? "ZEV3-213" : "ZEV3-224";
  d.manufacturer = "Hypex";
  d.release = 0x0100;
  d.usage_page = usage_page;
  d.usage = 1;
  d.interface_number = 0;
  return d;
}

// Leaves release, usage and interface number at their defaults, which is why the inventory line
// for this device shows 0000, 0000 and -1.
HidDeviceInfo gen1_device(std::string path, std::string serial) {
  HidDeviceInfo d;
  d.path = std::move(path);
  d.vendor_id = GEN1_VENDOR_ID;
  d.product_id = GEN1_PRODUCT_ID;
  d.serial = std::move(serial);
  d.product = "FusionAmp";
  d.manufacturer = "Hypex";
  d.usage_page = 0xFF00;
  return d;
}

// Takes any list whose elements have a path, so it serves both the DeviceDescriptor and the
// Gen1Descriptor results.
std::vector<std::string> paths(const auto& list) {
  std::vector<std::string> out;
  for (const auto& d : list) out.push_back(d.path);
  return out;
}

}  // namespace

TEST(ClassifyMode, Table) {
  struct Case {
    const char* serial;
    const char* product;
    DeviceMode mode;
  };
  // The fifth character of the serial must be a capital A for application mode; anything else, or
  // a shorter serial, means bootloader. A product name containing "bootloader" in any case
  // overrides that. In the last row the fifth byte is A but the fifth character is 3, so counting
  // bytes would give the wrong mode. The literals are split after \xA9 because the digits that
  // follow would otherwise be read as part of the hex escape.
  const Case cases[] = {
      {"0123A456", "ZEV3-213", DeviceMode::Application},
      {"0123A456", "", DeviceMode::Application},
      {"0123B456", "ZEV3-213", DeviceMode::Bootloader},
      {"0123A456", "ZEV3 Bootloader", DeviceMode::Bootloader},
      {"0123A456", "BOOTLOADER", DeviceMode::Bootloader},
      {"0123A456", "bootloadeR mode", DeviceMode::Bootloader},
      {"0123A456", "boot loader", DeviceMode::Application},
      {"0123", "ZEV3-213", DeviceMode::Bootloader},
      {"", "ZEV3-213", DeviceMode::Bootloader},
      {"0123a456", "ZEV3-213", DeviceMode::Bootloader},
      {"0123A", "ZEV3-213", DeviceMode::Application},
      // characters, not bytes: "é" is two bytes but one character
      {"\xC3\xA9" "123A", "ZEV3-213", DeviceMode::Application},
      {"\xC3\xA9" "12A3", "ZEV3-213", DeviceMode::Bootloader},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeviceDescriptor::classify_mode(c.serial, c.product), c.mode) << c.serial << " / " << c.product;
  }
}

TEST(Enumerate, FiltersDedupesAndSorts) {
  std::vector<HidDeviceInfo> list = {
      zev3("/dev/hidraw5", "2222A0001"),
      zev3("/dev/hidraw1", "1111A0001", 3200),
      zev3("/dev/hidraw1", "1111A0001", 3200),    // second interface, same path
      zev3("/dev/hidraw9", "0000A0001", 2000),    // unknown product id
      zev3("/dev/hidraw8", "0000A0002", 1000, 0x0001),  // wrong usage page
      zev3("/dev/hidraw7", "2222A0001", 1000, 0),  // usage page 0 is fine; equal serial
      zev3("/dev/hidraw3", "1111B0001"),          // bootloader serial
  };
  HidDeviceInfo other = zev3("/dev/hidraw2", "3333A");
  other.vendor_id = 0x1234;
  list.push_back(other);
  // Missing strings come out as empty ones. The empty serial sorts first and, having no fifth
  // character, classifies as bootloader; such devices stay in the list with that mode.
  HidDeviceInfo absent_strings = zev3("/dev/hidraw0", "");
  absent_strings.serial.reset();
  absent_strings.product.reset();
  absent_strings.manufacturer.reset();
  list.push_back(absent_strings);

  const auto found = enumerate_from(list);
  // Order is by serial, then by path: hidraw5 and hidraw7 share a serial and are separated by path
  // alone. The repeated hidraw1 entry appears once.
  EXPECT_EQ(paths(found), (std::vector<std::string>{"/dev/hidraw0", "/dev/hidraw1", "/dev/hidraw3", "/dev/hidraw5",
                                                    "/dev/hidraw7"}));
  EXPECT_EQ(found[0], (DeviceDescriptor{"/dev/hidraw0", Model::Zev3_213, "", "", "", DeviceMode::Bootloader}));
  EXPECT_EQ(found[1], (DeviceDescriptor{"/dev/hidraw1", Model::Zev3_224, "1111A0001", "ZEV3-224", "Hypex",
                                        DeviceMode::Application}));
  EXPECT_EQ(found[2].mode, DeviceMode::Bootloader);
  EXPECT_EQ(found[3].mode, DeviceMode::Application);
  EXPECT_EQ(found[3].model, Model::Zev3_213);
  EXPECT_TRUE(enumerate_from({}).empty());
}

TEST(Enumerate, SortIsBytewiseWithPrefixesFirst) {
  const std::vector<HidDeviceInfo> list = {zev3("p3", "AAAAA1"), zev3("p2", "AAAAA"), zev3("p1", "aAAAA"),
                                           zev3("p4", "BAAAA")};
  // Capitals precede lower case in byte order, so AAAAA, AAAAA1 and BAAAA come before aAAAA.
  EXPECT_EQ(paths(enumerate_from(list)), (std::vector<std::string>{"p2", "p3", "p4", "p1"}));
}

TEST(EnumerateGen1, Rules) {
  std::vector<HidDeviceInfo> list = {gen1_device("g3", "5555A1"), gen1_device("g1", "5555A1"), gen1_device("g1", "5555A1"),
                                     gen1_device("g2", "4444B1")};
  // The product name must match exactly, including case, so this entry is dropped even though its
  // serial is acceptable.
  HidDeviceInfo lower = gen1_device("g4", "1111A1");
  lower.product = "fusionamp";
  list.push_back(lower);
  HidDeviceInfo page = gen1_device("g5", "1111A1");
  page.usage_page = 0x0C;
  list.push_back(page);
  // Usage page 0 passes here too, while 0x0C above does not.
  HidDeviceInfo zero_page = gen1_device("g6", "1111A1");
  zero_page.usage_page = 0;
  zero_page.manufacturer.reset();
  list.push_back(zero_page);
  list.push_back(zev3("z1", "0000A1"));
  const auto found = enumerate_gen1_from(list);
  // Unlike enumerate_from, this listing leaves out devices in bootloader mode: g2 differs from g1
  // only in its path and in the B of its serial.
  EXPECT_EQ(paths(found), (std::vector<std::string>{"g6", "g1", "g3"}));
  EXPECT_EQ(found[0], (Gen1Descriptor{"g6", "1111A1", "FusionAmp", ""}));
  // A Gen1Descriptor holds neither model nor mode, so the conversion fills in Zev3_213 and
  // Application.
  EXPECT_EQ(found[1].to_descriptor(),
            (DeviceDescriptor{"g1", Model::Zev3_213, "5555A1", "FusionAmp", "Hypex", DeviceMode::Application}));
}

TEST(UsbInventory, FilterSortDedupeAndLines) {
  HidDeviceInfo other = zev3("x", "9");
  other.vendor_id = 0x046D;
  HidDeviceInfo second_interface = zev3("/dev/hidraw4", "2222A0001");
  second_interface.interface_number = 1;
  second_interface.usage_page = 0x0001;
  // Six entries become four: the foreign vendor and the exact repeat go. Unknown product ids and
  // other usage pages stay, and the second interface counts as an entry of its own.
  const std::vector<HidDeviceInfo> list = {
      zev3("/dev/hidraw4", "2222A0001"), other, zev3("/dev/hidraw5", "1111A0001", 2000, 0x0C),
      zev3("/dev/hidraw4", "2222A0001"),  // the same device seen twice
      second_interface, gen1_device("/dev/hidraw6", "7777A\"1"),
  };
  const auto seen = usb_inventory_from(list);
  ASSERT_EQ(seen.size(), 4u);
  // Vendor id sorts first, then product id, ahead of the serial: product 2000 comes last although
  // its serial 1111A0001 is the lower one.
  EXPECT_EQ(seen[0].vendor_id, GEN1_VENDOR_ID);
  EXPECT_EQ(seen[1].product_id, 1000);
  EXPECT_EQ(seen[1].interface_number, 0);
  EXPECT_EQ(seen[2].interface_number, 1);
  EXPECT_EQ(seen[3].product_id, 2000);  // absent from enumerate, present here
  EXPECT_TRUE(enumerate_from(std::vector<HidDeviceInfo>{list[2]}).empty());
  // Ids are printed in hex, so product 1000 reads 03E8. A quote inside a string is escaped with a
  // backslash, as the next line shows.
  EXPECT_EQ(seen[1].display(),
            "345E:03E8 product \"ZEV3-213\" manufacturer \"Hypex\" serial \"2222A0001\" release 0100 usage FF00/0001 "
            "interface 0");
  EXPECT_EQ(seen[0].display(),
            "04D8:FF89 product \"FusionAmp\" manufacturer \"Hypex\" serial \"7777A\\\"1\" release 0000 usage "
            "FF00/0000 interface -1");
}

TEST(UsbInventory, IdenticalEntriesGiveOneLine) {
  // Duplicates are judged by what the line shows. Two devices that differ only in path therefore
  // collapse here, whereas enumerate_from keeps both.
  const std::vector<HidDeviceInfo> list = {zev3("a", "1"), zev3("b", "1")};  // paths are not in the line
  EXPECT_EQ(usb_inventory_from(list).size(), 1u);
}

TEST(TimeoutMs, RoundsUpWholeMicroseconds) {
  // The duration is first cut to whole microseconds and then rounded up to milliseconds, so 999ns
  // gives 0 but 1us gives 1. A short wait thus doesn't turn into a poll unless it is below a
  // microsecond.
  EXPECT_EQ(timeout_ms(0ns), 0);
  EXPECT_EQ(timeout_ms(999ns), 0);  // below a microsecond is dropped
  EXPECT_EQ(timeout_ms(1us), 1);
  EXPECT_EQ(timeout_ms(1500us), 2);
  EXPECT_EQ(timeout_ms(2ms), 2);
  EXPECT_EQ(timeout_ms(500ms), 500);
  // A year is 31536000000 ms, too large for an int, so the result is capped at the largest one.
  EXPECT_EQ(timeout_ms(std::chrono::hours(24 * 365)), 2147483647);
  // Negative durations become 0; passed on as they are, they could reach hidapi as -1, which means
  // wait forever.
  EXPECT_EQ(timeout_ms(-5ms), 0);
}

namespace {

// A scripted HID device: each read returns the next scripted count (filling that many bytes),
// each write records what it got and returns the scripted count.
class FakeHidDevice final : public HidDevice {
 public:
  std::deque<ampwire::error::Result<std::size_t>> reads;
  std::deque<ampwire::error::Result<std::size_t>> writes;
  // Records the millisecond value of each read, so a test can check the conversion that the
  // transport applied.
  std::vector<int> timeouts;
  std::vector<std::vector<std::uint8_t>> written;

  ampwire::error::Result<std::size_t> read(std::span<std::uint8_t> buffer, int timeout) override {
    timeouts.push_back(timeout);
    EXPECT_EQ(buffer.size(), 64u);
    // With the script used up, a read reports 0 bytes, the same as a timeout with nothing
    // received.
    if (reads.empty()) return std::size_t{0};
    auto r = reads.front();
    reads.pop_front();
    if (r) {
      // The second bound keeps a scripted count above 64 from writing past the buffer. Bytes count
      // up from 0x05, so position and content can be checked together.
      for (std::size_t i = 0; i < *r && i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(0x05 + i);
    }
    return r;
  }
  ampwire::error::Result<std::size_t> write(std::span<const std::uint8_t> buffer) override {
    written.emplace_back(buffer.begin(), buffer.end());
    // Without a script the write counts as complete.
    if (writes.empty()) return buffer.size();
    auto r = writes.front();
    writes.pop_front();
    return r;
  }
};

}  // namespace

TEST(HidTransport, ReadsWholeReportsAndDropsShortOnes) {
  auto device = std::make_unique<FakeHidDevice>();
  // Taken before the move, because the transport owns the device afterwards. The pointer is valid
  // only as long as the transport lives.
  auto* fake = device.get();
  fake->reads = {std::size_t{64}, std::size_t{10}, std::size_t{0},
                 ampwire::error::Result<std::size_t>(std::unexpected(ampwire::error::Error::transport("gone")))};
  HidTransport t(DeviceDescriptor{"p", Model::Zev3_213, "1234A", "", "", DeviceMode::Application}, std::move(device));
  static_assert(Transport<HidTransport>);

  // Must exist before the short read below, so that the warning lands in the captured text.
  CapturedLog log;
  const auto full = t.read(1500us);
  ASSERT_TRUE(full);
  ASSERT_TRUE(full->has_value());
  EXPECT_EQ((*full)->code(), 0x05);
  EXPECT_EQ((*full)->bytes[63], 0x05 + 63);

  const auto short_one = t.read(0ns);
  // A 10-byte report is logged and dropped: the caller gets a successful but empty result, just as
  // for a timeout, and not an error.
  ASSERT_TRUE(short_one);
  EXPECT_FALSE(short_one->has_value());
  EXPECT_NE(log.text().find("ignoring a short HID report n=10"), std::string::npos) << log.text();

  const auto nothing = t.read(500ms);
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(nothing->has_value());

  const auto failed = t.read(500ms);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(), "transport error: gone");
  // The durations passed to read, in order: 1500us has been rounded up to 2, and 0ns stays a plain
  // poll.
  EXPECT_EQ(fake->timeouts, (std::vector<int>{2, 0, 500, 500}));
}

TEST(HidTransport, WritesSixtyFiveBytes) {
  auto device = std::make_unique<FakeHidDevice>();
  auto* fake = device.get();
  // Both 65 and 64 pass as full writes, so a count that leaves out the leading report id byte is
  // accepted. 10 is an error, and the device's own error comes through unchanged.
  fake->writes = {std::size_t{65}, std::size_t{64}, std::size_t{10},
                  ampwire::error::Result<std::size_t>(std::unexpected(ampwire::error::Error::transport("broken pipe")))};
  HidTransport t(DeviceDescriptor{}, std::move(device));
  const auto request = ampwire::packet::Request::of({0x05, 0x01});
  EXPECT_TRUE(t.write(request));
  ASSERT_EQ(fake->written.size(), 1u);
  ASSERT_EQ(fake->written[0].size(), 65u);
  // Byte 0 is the report id, 0 here, and the 64-byte request follows from index 1.
  EXPECT_EQ(fake->written[0][0], 0x00);
  EXPECT_EQ(fake->written[0][1], 0x05);
  EXPECT_EQ(fake->written[0][2], 0x01);
  EXPECT_TRUE(t.write(request));
  EXPECT_EQ(t.write(request).error().display(), "transport error: short HID write (10 bytes)");
  EXPECT_EQ(t.write(request).error().display(), "transport error: broken pipe");
}

TEST(Open, RefusesBootloaderAndNulPaths) {
  // The path doesn't exist, yet the error is Bootloader: the mode is checked before the device is
  // opened.
  const auto boot = open(DeviceDescriptor{"/nonexistent", Model::Zev3_213, "1234B", "", "", DeviceMode::Bootloader});
  ASSERT_FALSE(boot);
  EXPECT_TRUE(boot.error().is<ampwire::error::Error::Bootloader>());

  // The explicit length of 13 keeps the NUL and the text after it. Handed on as a C string, the
  // path would end at /dev/hid and name something else.
  const auto nul = open(DeviceDescriptor{std::string("/dev/hid\0raw0", 13), Model::Zev3_213, "1234A", "", "",
                                         DeviceMode::Application});
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().display(), "invalid argument: device path contains a NUL byte");

  const auto missing = open(DeviceDescriptor{"/nonexistent/hidraw", Model::Zev3_213, "1234A", "", "",
                                             DeviceMode::Application});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is<ampwire::error::Error::Transport>()) << missing.error().debug();
}

TEST(HidapiListing, RunsWithoutHardware) {
  // On a machine without amplifiers the lists are simply empty (or hold whatever is plugged in).
  const auto inventory = usb_inventory();
  // Success is all that is asserted, since the contents depend on the machine; an empty list is a
  // valid answer and not an error.
  ASSERT_TRUE(inventory) << inventory.error().display();
  const auto found = enumerate();
  ASSERT_TRUE(found) << found.error().display();
  EXPECT_TRUE(enumerate_gen1());
}
