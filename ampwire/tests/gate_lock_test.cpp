// The safety gate keeps storage sessions off the bytes of the amplifier's password lock.
#include <gtest/gtest.h>

#include "ampwire/client.hpp"
#include "ampwire/gate.hpp"
#include "fake_transport.hpp"

using namespace ampwire;
using ampwire::client::Gate;
using ampwire::model::Model;
using ampwire::packet::Request;

namespace {

// The commit's verdict after an EEPROM session of `length` bytes at `address`.
std::string commit_verdict(std::uint16_t address, std::uint8_t length) {
  // Begin and append go into the gate through after_sent without a check first, so the returned
  // text comes from the commit rule alone.
  Gate g(Model::Zev3_213);
  g.after_sent(*packet::storage_begin(false, address));
  g.after_sent(Request::of({0x64, 0x01, length}));
  const auto ok = g.check(Request::of({0x64, 0x02}));
  return ok ? "" : ok.error().display();
}

TEST(GateLock, SessionsCannotWriteTheLocksBytes) {
  const std::string commit = "refused by the safety gate: 64 02 00 00 00 00: ";
  struct Case {
    std::uint16_t address;
    std::uint8_t length;
    std::string verdict;
  };
  // One shared byte is enough for a refusal. Eleven bytes from 0x010 end at 0x01A and pass, while
  // one byte at 0x02F is still the password's last byte. Address 0x050 passes because the name
  // range ends at 0x04F.
  const Case cases[] = {
      {0x01E, 2, commit + "EEPROM 0x01E..=0x01F (protection clear code)"},
      {0x020, 16, commit + "EEPROM 0x020..=0x02F (protection password)"},
      {0x02F, 1, commit + "EEPROM 0x020..=0x02F (protection password)"},
      {0x030, 16, commit + "EEPROM 0x030..=0x04F (project name: use the project-name request)"},
      {0x04F, 1, commit + "EEPROM 0x030..=0x04F (project name: use the project-name request)"},
      {0x1020, 16, commit + "EEPROM 0x020..=0x02F (protection password)"},  // the same bytes modulo 0x1000
      {0x050, 16, ""},
      {0x010, 11, ""},  // the settings just below the configuration bytes
  };
  for (const auto& c : cases) {
    // The hex address is printed on a mismatch to tell which row failed.
    EXPECT_EQ(commit_verdict(c.address, c.length), c.verdict) << std::hex << c.address;
  }
}

// Here the whole write goes through the client to a device that would answer. The error must be
// the gate's own refusal, and the unchanged commit count and memory byte show that nothing reached
// storage.
TEST(GateLock, TheClientWritesNothingThereAndStillNamesTheUnit) {
  base::VirtualClock clock;
  fake::FakeTransport fake{clock};
  fake::FakeDevice device;
  fake.set_responder([&](const Request& r) { return device.answer(r); });
  client::Zev3<fake::FakeTransport> zev3{fake, Model::Zev3_213, client::Timing{}, clock};

  // Five bytes at 0x20 cover 0x020..=0x024, inside the password range.
  const std::uint8_t password[] = {'o', 'p', 'e', 'n', 0};
  const auto w = zev3.eeprom_write(0x20, password);
  ASSERT_FALSE(w);
  EXPECT_TRUE(w.error().is<error::Error::Refused>()) << w.error().display();
  EXPECT_EQ(device.commits, 0u);
  EXPECT_EQ(device.eeprom[0x20], 0xFF);
  for (const auto& p : fake.problems()) ADD_FAILURE() << p;
}

}  // namespace
