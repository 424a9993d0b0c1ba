/*
 * Drives the client's project name and password calls against a scripted unit and checks results,
 * error texts, log output and the requests sent. Each request goes through the fake transport to
 * NamedDevice, which handles name and password requests itself and passes the others to the
 * general fake device. Tests change the fields of that device to imitate truncation, a lost reply
 * or a lock, then count the recorded requests to see whether the client wrote again or read back.
 * The counts run on through a whole test, so the order of calls within it matters.
 */
#include <gtest/gtest.h>

#include "ampwire/client.hpp"
#include "fixture.hpp"

using namespace ampwire;
using namespace ampwire::client;
using ampwire::error::Error;
using ampwire::fake::CapturedLog;
using ampwire::fake::FakeDevice;
using ampwire::fake::FakeTransport;
using ampwire::model::Model;
using ampwire::packet::Report;
using ampwire::packet::Request;

namespace {

// A unit with a name field and a password. `keep` bytes of a written name are stored (a unit
// that truncates); `echo` off loses the reply of a write.
struct NamedDevice {
  FakeDevice dev;
  // Holds 32 bytes, two more than the longest name the client accepts, so a read can return more
  // than a write could store.
  std::array<std::uint8_t, 32> field{};
  // Must not exceed 32, because the copy in answer() is bounded by this value alone.
  std::size_t keep = 32;
  bool echo = true;
  std::string password;

  std::vector<Report> answer(const Request& r) {
    if (r.code() == 0x03) {
      if (r.sub() == 0x00) {
        // Clearing first means that a truncated write leaves zeros after the kept bytes, not the
        // tail of an earlier name.
        field.fill(0);
        std::copy(r.bytes.begin() + 2, r.bytes.begin() + 2 + static_cast<std::ptrdiff_t>(keep), field.begin());
        // The name is already stored at this point, so only the confirmation is lost and a later
        // read finds the new name.
        if (!echo) return {};
      }
      Report out = Report::of({0x03, 0x00});
      std::copy(field.begin(), field.end(), out.bytes.begin() + 2);
      return {out};
    }
    if (r.code() == 0x04 && r.bytes[2] == 0x02) {
      // The password field has no terminator when all 16 bytes are used, so the full width is
      // copied and then cut at the first zero, if there is one.
      std::string typed(reinterpret_cast<const char*>(r.bytes.data() + 3), 16);
      typed.resize(typed.find('\0') == std::string::npos ? 16 : typed.find('\0'));
      const bool ok = typed == password;
      // The verdict goes into the status as well as the reply: the client reads 0x06 as unlocked
      // and 0x02 as set but still locked. A wrong attempt therefore also locks an unlocked unit.
      dev.status.bytes[51] = static_cast<std::uint8_t>(ok ? 0x06 : 0x02);
      return {Report::of({0x04, static_cast<std::uint8_t>(ok ? 1 : 0)})};
    }
    return dev.answer(r);
  }
  // Password set; nothing but the equaliser may change without it.
  void lock() {
    // The same value a wrong password leaves behind. The password itself is not set here, so a
    // test must assign it separately.
    dev.status.bytes[51] = 0x02;
    dev.status.bytes[24] = 0x00;
    dev.status.bytes[25] = 0x08;
  }
};

class Name : public ampwire::fake::FakeTransportTest {
 protected:
  NamedDevice device;
  Zev3<FakeTransport> zev3{fake, Model::Zev3_213, Timing{}, clock};

  // Tests alter device after this call and expect the answers to follow, so the responder has to
  // work on this very object.
  void SetUp() override { answer_with(device); }
  std::size_t count(std::uint8_t code, std::uint8_t sub) const {
    std::size_t n = 0;
    for (const auto& w : fake.written()) n += w.request.code() == code && w.request.sub() == sub;
    return n;
  }
};

TEST_F(Name, InvalidNamesAreRefusedBeforeAnyExchange) {
  const std::string thirty(30, 'N');
  for (const auto& [name, error] : std::vector<std::pair<std::string, std::string>>{
           {std::string(31, 'N'), "invalid argument: string \"" + std::string(31, 'N') + "\" is longer than 30 characters"},
           {"two words", "invalid argument: string \"two words\" contains the unsupported byte 0x20"}}) {
    const auto set = zev3.set_project_name(name);
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error().display(), error);
    EXPECT_FALSE(zev3.iir_write_project_name(name));
  }
  // Must stay ahead of the valid name below, whose own write would raise the count.
  EXPECT_EQ(fake.writes(), 0u);
  const auto written = zev3.set_project_name(thirty);
  ASSERT_TRUE(written) << written.error().display();
  // Thirty characters is the longest accepted name, and it comes back whole.
  EXPECT_EQ(*written, thirty);
  EXPECT_EQ(zev3.read_project_name(), thirty);
}

TEST_F(Name, AnEchoConfirmsAtOnceAndALostEchoIsSettledByReadingBack) {
  ASSERT_TRUE(zev3.set_project_name("Tessaval-2.1"));
  EXPECT_EQ(count(0x03, 0x00), 1u);
  EXPECT_EQ(count(0x03, 0x01), 0u);

  device.echo = false;
  const auto lost = zev3.set_project_name("Tessaval-2.2");
  ASSERT_TRUE(lost) << lost.error().display();
  // Counts include the first name: one more write and one read. The client settled the lost reply
  // by reading, without sending the name again. Using a different name proves that the read did
  // not just find the old one.
  EXPECT_EQ(count(0x03, 0x00), 2u);
  EXPECT_EQ(count(0x03, 0x01), 1u);
}

TEST_F(Name, ATruncatingUnitIsTriedTwiceThenReported) {
  // Eight bytes keep exactly "Tessaval", so the reply arrives but shows a different name.
  device.keep = 8;
  CapturedLog log;
  const auto set = zev3.set_project_name("Tessaval-2.1-left");
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().display(), "verification failed at 0x00030: project filename read back different");
  EXPECT_EQ(count(0x03, 0x00), 2u);
  EXPECT_EQ(log.count("project filename not applied"), 2u);

  // The upload path reports the same mismatch with both texts, while the setter above gives only
  // the address and the reason.
  const auto upload = zev3.iir_write_project_name("Tessaval-2.1-left");
  ASSERT_FALSE(upload);
  EXPECT_EQ(upload.error().display(),
            "verification failed at 0x00030: project filename reads back \"Tessaval\", wrote \"Tessaval-2.1-left\"");
}

TEST_F(Name, ReadingDecodesThePrintableRun) {
  EXPECT_EQ(zev3.read_project_name(), "");
  device.field.fill('x');
  // With no zero in the field, reading ends at its 32-byte limit.
  EXPECT_EQ(zev3.read_project_name(), std::string(32, 'x'));
}

TEST_F(Name, ALockedUnitIsNamedOnlyAfterTheRightPassword) {
  device.lock();
  device.password = "open sesame";
  CapturedLog log;

  const auto refused = zev3.set_project_name("Tessaval-2.1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "device is locked: DeviceSettings is not allowed");
  // The refusal comes from the client, before a name request is sent.
  EXPECT_EQ(count(0x03, 0x00), 0u);

  // A wrong password is a successful exchange holding false, not an error. Only the last letter's
  // case differs from the right one.
  EXPECT_EQ(zev3.unlock("open sesamE"), false);
  EXPECT_TRUE(zev3.status()->password_set);
  EXPECT_FALSE(zev3.status()->unlocked);
  EXPECT_FALSE(zev3.set_project_name("Tessaval-2.1"));

  EXPECT_EQ(zev3.unlock("open sesame"), true);
  EXPECT_TRUE(zev3.status()->unlocked);
  EXPECT_TRUE(zev3.set_project_name("Tessaval-2.1"));

  // Both attempts contain this fragment, so one search covers the wrong and the right password.
  EXPECT_EQ(log.text().find("sesam"), std::string::npos) << log.text();
  EXPECT_EQ(log.text().find("736573616d"), std::string::npos);  // nor as hexadecimal
}

TEST_F(Name, APasswordNeverReachesAnErrorText) {
  CapturedLog log;
  const auto long_one = zev3.unlock("0123456789abcdefg");
  ASSERT_FALSE(long_one);
  // The packet builder's own error quotes the rejected string, so the client has to word this one
  // without it.
  EXPECT_EQ(long_one.error().display(), "invalid argument: password is longer than 16 characters");
  const auto tab = zev3.unlock("tab\tsecret");
  ASSERT_FALSE(tab);
  EXPECT_EQ(tab.error().display(), "invalid argument: password contains the unsupported byte 0x09");
  EXPECT_EQ(fake.writes(), 0u);

  // A unit that never answers: the time-out names the request by its summary alone.
  fake.set_responder([](const Request&) { return std::vector<Report>{}; });
  const auto lost = zev3.unlock("hunter2");
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error().display().find("hunter2"), std::string::npos);
  EXPECT_EQ(log.text().find("hunter2"), std::string::npos);
  // These are the hexadecimal digits of "hun", the start of the password.
  EXPECT_EQ(log.text().find("68756e"), std::string::npos);
}

}  // namespace
