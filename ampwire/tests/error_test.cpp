/*
 * Pins down the texts and numbers that the error and status types show to the outside. A table
 * pairs each error value with its expected index and its display and debug texts, and one loop
 * compares them all, including the output through fmt. A second test checks that errors built from
 * a string keep their own copy of it, and a third ties the numeric value and name of each listed
 * ProtectedItem to its place in an array.
 */
#include <gtest/gtest.h>

#include "ampwire/error.hpp"

using ampwire::error::Error;
using ampwire::model::Model;
using ampwire::status::ProtectedItem;
using namespace std::chrono_literals;

namespace {
// One row of the table. The index is the variant's expected position, so rows that differ just in
// their payload share it, and the two texts point at string literals, which outlive the table.
struct ErrorCase {
  Error error;
  std::size_t index;
  const char* display;
  const char* debug;
};
}  // namespace

TEST(Error, EveryVariantInOrderWithItsTexts) {
  const ErrorCase cases[] = {
      {Error::OutOfRange{"preset", 4.0}, 0, "preset out of range: 4", R"~(OutOfRange { what: "preset", value: 4.0 })~"},
      {Error::out_of_range("dB value", 400.5), 0, "dB value out of range: 400.5",
       R"~(OutOfRange { what: "dB value", value: 400.5 })~"},
      {Error::out_of_range("EQ Q", -9.2e18), 0, "EQ Q out of range: -9.2e+18",
       R"~(OutOfRange { what: "EQ Q", value: -9200000000000000000.0 })~"},
      {Error::invalid_argument("device path contains a NUL byte"), 1,
       "invalid argument: device path contains a NUL byte", R"~(InvalidArgument("device path contains a NUL byte"))~"},
      {Error::refused("05 00: preset 4 (only 1..=3)"), 2, "refused by the safety gate: 05 00: preset 4 (only 1..=3)",
       R"~(Refused("05 00: preset 4 (only 1..=3)"))~"},
      {Error::Timeout{"05 01", 0x05}, 3, "timeout: no 0x05 reply to 05 01",
       R"~(Timeout { request: "05 01", expected: 5 })~"},
      {Error::NotResponding{3}, 4, "device not responding (3 consecutive timeouts)", "NotResponding(3)"},
      {Error::LoadTimeout{10s}, 5, "preset load did not complete within 10s", "LoadTimeout(10s)"},
      {Error::LoadTimeout{1500ms}, 5, "preset load did not complete within 1.5s", "LoadTimeout(1.5s)"},
      {Error::LoadTimeout{500ms}, 5, "preset load did not complete within 500ms", "LoadTimeout(500ms)"},
      {Error::Disconnected{}, 6, "device disconnected", "Disconnected"},
      {Error::transport("short HID write (10 bytes)"), 7, "transport error: short HID write (10 bytes)",
       R"~(Transport("short HID write (10 bytes)"))~"},
      {Error::protocol("report type 0x06 is not a status report"), 8,
       "unexpected reply: report type 0x06 is not a status report",
       R"~(Protocol("report type 0x06 is not a status report"))~"},
      {Error::NotApplied{{3, 17}}, 9, "state write not applied (bytes [3, 17] differ)", "NotApplied { bytes: [3, 17] }"},
      {Error::VerifyFailed{0x30, "project filename read back different"}, 10,
       "verification failed at 0x00030: project filename read back different",
       R"~(VerifyFailed { addr: 48, detail: "project filename read back different" })~"},
      {Error::FlashWriteFailed{0x2200}, 11, "flash write failed at 0x02200", "FlashWriteFailed { addr: 8704 }"},
      {Error::BusFailure{0x0A}, 12, "storage bus failure (commit status 0x0A)", "BusFailure(10)"},
      {Error::Bootloader{}, 13,
       "device is in bootloader mode; flash a firmware image to recover it (tarnic firmware recover)", "Bootloader"},
      {Error::ModelMismatch{Model::Zev3_224, 16}, 14, "model mismatch: USB says Zev3_224, device type byte is 0x10",
       "ModelMismatch { usb: Zev3_224, device_type: 16 }"},
      {Error::unsupported("this device has no FIR"), 15, "unsupported: this device has no FIR",
       R"~(Unsupported("this device has no FIR"))~"},
      {Error::Locked{ProtectedItem::Equalizer}, 16, "device is locked: Equalizer is not allowed", "Locked(Equalizer)"},
      {Error::NotFound{"emu:7"}, 17, "device not found: emu:7", R"~(NotFound("emu:7"))~"},
      {Error::Io{std::make_error_code(std::errc::no_such_file_or_directory)}, 18,
       "I/O error: No such file or directory", R"~(Io(Os { code: 2, message: "No such file or directory" }))~"},
  };
  for (const auto& c : cases) {
    // The expected text is streamed so that a wrong index tells which row failed, as several rows
    // share one index.
    EXPECT_EQ(c.error.index(), c.index) << c.display;
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(c.error.debug(), c.debug);
    // The fmt formatter has to give the same text as display(), so log lines and direct calls
    // agree.
    EXPECT_EQ(fmt::format("{}", c.error), c.display);
  }
}

// Both errors start with another text and are then assigned to, so the copy must survive
// assignment as well as construction.
TEST(Error, RefusedAndProtocolCopyTheirText) {
  Error refused = Error::refused("x");
  Error protocol = Error::protocol("y");
  {
    std::string temporary = "a text that dies";
    refused = Error::refused(temporary);
    protocol = Error::protocol(temporary);
    // Overwriting the characters before the string goes out of scope makes a borrowed view show
    // '#' signs, instead of leaving the outcome to whatever the freed memory still holds.
    temporary.assign(temporary.size(), '#');
  }
  EXPECT_EQ(refused.display(), "refused by the safety gate: a text that dies");
  EXPECT_EQ(protocol.display(), "unexpected reply: a text that dies");
  // Must be an ASSERT: the next line dereferences what get_if returns, which makes sense just for
  // a Refused.
  ASSERT_TRUE(refused.is<Error::Refused>());
  EXPECT_EQ(refused.get_if<Error::Refused>()->text, "a text that dies");
}

// The array position is the expected enumerator value, so InputSource must be 0, Equalizer 11 and
// Routing 13. Moving or inserting an entry shifts the expectation for those after it, and an
// enumerator left out at the end goes unnoticed.
TEST(ProtectedItem, BitsAndNames) {
  const std::pair<ProtectedItem, const char*> items[] = {
      {ProtectedItem::InputSource, "InputSource"},     {ProtectedItem::VolumeMute, "VolumeMute"},
      {ProtectedItem::Preset, "Preset"},               {ProtectedItem::DeviceSettings, "DeviceSettings"},
      {ProtectedItem::SoftclipLim, "SoftclipLim"},     {ProtectedItem::Btl, "Btl"},
      {ProtectedItem::MasterSlave, "MasterSlave"},     {ProtectedItem::UploadFilters, "UploadFilters"},
      {ProtectedItem::UpdateFirmware, "UpdateFirmware"}, {ProtectedItem::DacFilter, "DacFilter"},
      {ProtectedItem::DigitalLeftRight, "DigitalLeftRight"}, {ProtectedItem::Equalizer, "Equalizer"},
      {ProtectedItem::MotionFeedback, "MotionFeedback"}, {ProtectedItem::Routing, "Routing"},
  };
  for (std::size_t bit = 0; bit < std::size(items); ++bit) {
    EXPECT_EQ(static_cast<std::size_t>(items[bit].first), bit);
    EXPECT_EQ(ampwire::status::debug(items[bit].first), items[bit].second);
  }
}
