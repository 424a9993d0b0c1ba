/*
 * Checks which requests a Gate allows, by comparing its refusal texts with expected ones. A helper
 * builds a gate in a wanted state, the request goes to check(), and an empty text means allowed.
 * The gate learns its state from setters for firmware, generation and allowances, from
 * after_sent() for storage sessions and from on_reply() for the configuration last read. Since
 * check() does not advance a session, tests replay the earlier requests through after_sent()
 * first. The last tests cover the password protection, which takes the lock state and the mask of
 * allowed items from a status report.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ampwire/gate.hpp"
#include "ampwire/protection.hpp"

using ampwire::client::Gate;
using ampwire::model::FirmwareVersion;
using ampwire::model::Model;
using ampwire::packet::Report;
using ampwire::packet::Request;
using ampwire::status::ProtectedItem;

namespace {

// The gate's verdict as a text: "" when allowed, else the refusal's display text without the
// "refused by the safety gate: " prefix (checked once below).
std::string verdict(const Gate& gate, const Request& r) {
  const auto result = gate.check(r);
  if (result) return "";
  // These are EXPECTs, so a wrong error kind is reported and the text still reaches the caller's
  // comparison.
  EXPECT_TRUE(result.error().is<ampwire::error::Error::Refused>()) << result.error().debug();
  const std::string prefix = "refused by the safety gate: ";
  auto text = result.error().display();
  // rfind with position 0 can match at the start only, which makes this a starts-with test.
  EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
  return text.substr(prefix.size());
}

// The defaults describe firmware 5.83 with global delay, so a refusal in the tables comes from the
// request or from the one setting a case changes. An empty optional stands for firmware that is
// not known; version floors then refuse nothing, as the tables below show. Global delay is set
// apart from the version, so a caller that lowers the version must pass false as well.
Gate zev3(Model m = Model::Zev3_213, std::optional<FirmwareVersion> fw = FirmwareVersion{5, 83}, bool global_delay = true) {
  Gate g(m);
  g.set_firmware(fw);
  g.set_global_delay(global_delay);
  return g;
}

// Firmware 1.5 is below the 5.5 write floor of this model, yet the SETs in the first-generation
// table pass. Marking the gate as first generation therefore replaces the read-only rule with a
// rule set of its own.
Gate gen1_gate() {
  Gate g(Model::Zev3_213);
  g.set_firmware(FirmwareVersion{1, 5});
  g.set_first_generation(true);
  return g;
}

// Builds a SET: byte 1 is 0, byte 2 is the preset to select, and bytes 12 to 14 belong to presets
// 1 to 3. The gate reads the input from the low four bits of each of these: 0x19 is refused as
// input 9, while 0xF7 passes as input 7 whatever its high bits hold.
Request set(std::uint8_t preset, std::uint8_t p1 = 0, std::uint8_t p2 = 0, std::uint8_t p3 = 0) {
  Request r = Request::of({0x05, 0x00, preset});
  r.bytes[12] = p1;
  r.bytes[13] = p2;
  r.bytes[14] = p3;
  return r;
}

// Fills in the length byte but no payload, since these tests are about how many bytes a session
// covers.
Request append(std::uint8_t n) { return Request::of({0x64, 0x01, n}); }

// The state is a function rather than a finished gate, so run() builds a new one for each row and
// no session or allowance carries over. The expected text begins with the request's summary, whose
// length depends on the command: two bytes for 05, three for 04, six for 64.
struct GateCase {
  std::function<Gate()> state;
  Request request;
  std::string expected;  // "" = allowed
};

void run(const std::vector<GateCase>& cases) {
  for (const auto& c : cases) {
    // The const gate makes sure that check() works on the state as built and cannot alter it.
    const Gate g = c.state();
    EXPECT_EQ(verdict(g, c.request), c.expected) << "request " << c.request.summary();
  }
}

}  // namespace

// A first-generation amplifier gets a narrow set of requests, and most refusals carry the general
// text "not sent to this amplifier". The same bytes can mean something else here: 05 01 is a read
// on newer units but a SET on these, so it has to be stopped.
TEST(Gate, FirstGeneration) {
  // Addresses are sent low byte first, so 80 0D is 0x0D80, which passes as the start of an EQ
  // block, while 0x0B40 and 0x0E00 do not. Byte 5 must be 0 in a begin. Appends may hold 1 to 32
  // bytes and reads up to 60 bytes from bank 0. Appends and the commit pass here although no
  // session was recorded, unlike under the newer rules.
  std::vector<GateCase> cases = {
      {gen1_gate, Request::of({0x03, 0x01}), ""},
      {gen1_gate, Request::of({0x03, 0x00}), "03 00: gen-1 FusionAmp: not sent to this amplifier"},
      {gen1_gate, Request::of({0x05, 0x01}), "05 01: gen-1 FusionAmp: its 05 is always a SET: no 05 read (06 02)"},
      {gen1_gate, [] { auto r = set(1); r.bytes[23] = 1; return r; }(),
       "05 00: gen-1 FusionAmp: a SET with write flags (protection mask, USB serial)"},
      {gen1_gate, set(4), "05 00: gen-1 FusionAmp: preset 4 (only 1..=3)"},
      {gen1_gate, set(0), "05 00: gen-1 FusionAmp: preset 0 (only 1..=3)"},
      {gen1_gate, set(1, 0, 0x08), "05 00: gen-1 FusionAmp: an input above 7"},
      {gen1_gate, set(3, 0x07, 0x17, 0xF7), ""},
      {gen1_gate, Request::of({0x06, 0x01}), ""},
      {gen1_gate, Request::of({0x06, 0x02}), ""},
      {gen1_gate, Request::of({0x06, 0x03}), ""},
      {gen1_gate, Request::of({0x06, 0xFA, 0x05}), "06 FA 05 00: gen-1 FusionAmp: not sent to this amplifier"},
      {gen1_gate, Request::of({0x64, 0x00, 0x00, 0x0B}), ""},
      {gen1_gate, Request::of({0x64, 0x00, 0x80, 0x0D}), ""},
      {gen1_gate, Request::of({0x64, 0x00, 0x40, 0x0B}),
       "64 00 40 0B 00 00: gen-1 FusionAmp: EEPROM session at 0x0B40: EQ blocks only"},
      {gen1_gate, Request::of({0x64, 0x00, 0x00, 0x0E}),
       "64 00 00 0E 00 00: gen-1 FusionAmp: EEPROM session at 0x0E00: EQ blocks only"},
      {gen1_gate, Request::of({0x64, 0x00, 0x00, 0x0B, 0x00, 0x01}),
       "64 00 00 0B 00 01: gen-1 FusionAmp: EEPROM session at 0x0B00: EQ blocks only"},
      {gen1_gate, append(32), ""},
      {gen1_gate, append(33), "64 01 21 00 00 00: gen-1 FusionAmp: not sent to this amplifier"},
      {gen1_gate, append(0), "64 01 00 00 00 00: gen-1 FusionAmp: not sent to this amplifier"},
      {gen1_gate, Request::of({0x64, 0x02}), ""},
      {gen1_gate, Request::of({0x64, 0x02, 0x01}), "64 02 01 00 00 00: gen-1 FusionAmp: not sent to this amplifier"},
      {gen1_gate, Request::of({0x64, 0x03}), ""},
      {gen1_gate, Request::of({0x64, 0x04, 0x00, 0x00, 0x01, 0x01}),
       "64 04 00 00 01 01: gen-1 FusionAmp: not sent to this amplifier"},
      {gen1_gate, Request::of({0x65, 60, 0x00, 0x0B}), ""},
      {gen1_gate, Request::of({0x65, 61, 0x00, 0x0B}), "65 3D 00 0B 00 00: gen-1 FusionAmp: read of 61 bytes / bank 0"},
      {gen1_gate, Request::of({0x65, 32, 0x00, 0x00, 0x01}), "65 20 00 00 01 00: gen-1 FusionAmp: read of 32 bytes / bank 1"},
      {gen1_gate, Request::of({0x66, 0x00}), ""},
      {gen1_gate, Request::of({0x67, 0x00}), ""},
      {gen1_gate, Request::of({0x66, 0x01}), "66 01: gen-1 FusionAmp: not sent to this amplifier"},
      {gen1_gate, Request::of({0x40, 0x00}), "40 00: gen-1 FusionAmp: not sent to this amplifier"},
      {gen1_gate, Request::of({0x6A, 0x01, 0x00, 0x01}), "6A 01: gen-1 FusionAmp: not sent to this amplifier"},
  };
  run(cases);
  // Both allowances are switched on to prove that they open nothing on this generation: each of
  // the 256 sub-commands of 08 must still be refused, reboot (FF) and display module (14, 15)
  // included.
  Gate g = gen1_gate();
  g.set_allowance(Gate::Allowance::Reboot, true);
  g.set_allowance(Gate::Allowance::DisplayModule, true);
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
  // end.
  for (int sub = 0; sub < 256; ++sub) {
    const auto r = Request::of({0x08, static_cast<std::uint8_t>(sub)});
    EXPECT_EQ(verdict(g, r), r.summary() + ": gen-1 FusionAmp: not sent to this amplifier");
  }
}

TEST(Gate, Zev3Commands) {
  // Returns a gate factory with one allowance switched on. The inner lambda copies the allowance,
  // because the parameter is gone by the time run() calls the factory.
  auto with = [](Gate::Allowance a) {
    return [a] {
      Gate g = zev3();
      g.set_allowance(a, true);
      return g;
    };
  };
  // Firmware 5.82 is just under the 5.83 that 0x6A needs, so this row tests the edge of that rule.
  auto no_delay = [] { return zev3(Model::Zev3_213, FirmwareVersion{5, 82}, false); };
  // An allowance opens named sub-commands, not a whole group: the bootloader one lets 40 through
  // but not 41, and the display one 14 and 15 but not 16. Neighbours differ too, as 08 2A passes
  // between the refused 29 and 2B. Inputs end at 7, and with two bad ones the lower preset is
  // reported, so 0x08 and 0x09 give "input 8 for preset 1". For 6A 01 the preset is in byte 3.
  std::vector<GateCase> cases = {
      {[] { return zev3(); }, Request::of({0x40, 0x00}), "40 00: bootloader command (SPEC Appendix A)"},
      {with(Gate::Allowance::BootloaderCommand), Request::of({0x40, 0x00}), ""},
      {with(Gate::Allowance::BootloaderCommand), Request::of({0x41, 0x00}), "41 00: bootloader command (SPEC Appendix A)"},
      {[] { return zev3(); }, Request::of({0x43, 0x01}), "43 01: bootloader command (SPEC Appendix A)"},
      {[] { return zev3(); }, Request::of({0x44, 0x01}), ""},
      {[] { return zev3(); }, set(0), "05 00: preset 0 (only 1..=3)"},
      {[] { return zev3(); }, set(4), "05 00: preset 4 (only 1..=3)"},
      {[] { return zev3(); }, set(1, 0x01, 0x19), "05 00: input 9 for preset 2 (FW-26 / FW-22)"},
      {[] { return zev3(); }, set(1, 0x08, 0x09), "05 00: input 8 for preset 1 (FW-26 / FW-22)"},
      {[] { return zev3(); }, set(2, 0x07, 0xF7, 0x10), ""},
      {[] { return zev3(); }, Request::of({0x05, 0x01}), ""},
      {[] { return zev3(); }, Request::of({0x05, 0x07, 0x09}), ""},
      {[] { return zev3(); }, Request::of({0x06, 0xFA, 0x65}), "06 FA 65 00: 06 FA 65 (FW-35)"},
      {[] { return zev3(); }, Request::of({0x06, 0xFA, 0x05}), ""},
      {[] { return zev3(); }, Request::of({0x06, 0x01}), ""},
      {[] { return zev3(); }, Request::of({0x08, 0x14}),
       "08 14: display-module command (use upload_logo or update_display_firmware)"},
      {[] { return zev3(); }, Request::of({0x08, 0x15, 0x3A}),
       "08 15: display-module command (use upload_logo or update_display_firmware)"},
      {with(Gate::Allowance::DisplayModule), Request::of({0x08, 0x14}), ""},
      {with(Gate::Allowance::DisplayModule), Request::of({0x08, 0x15, 0x3A}), ""},
      {with(Gate::Allowance::DisplayModule), Request::of({0x08, 0x16}),
       "08 16: display-module command (use upload_logo or update_display_firmware)"},
      {[] { return zev3(); }, Request::of({0x08, 0x28}), "08 28: MFB blob upload is out of scope"},
      {[] { return zev3(); }, Request::of({0x08, 0x29}), "08 29: MFB blob upload is out of scope"},
      {[] { return zev3(); }, Request::of({0x08, 0x2B}), "08 2B: MFB blob upload is out of scope"},
      {[] { return zev3(); }, Request::of({0x08, 0x2A}), ""},
      {[] { return zev3(); }, Request::of({0x08, 0xFF}), "08 FF: reboot only through Zev3::reboot()"},
      {with(Gate::Allowance::Reboot), Request::of({0x08, 0xFF}), ""},
      {[] { return zev3(); }, Request::of({0x08, 0x02}), ""},
      {[] { return zev3(); }, Request::of({0x08, 0x80, 0x00}), ""},
      {[] { return zev3(); }, Request::of({0x6A, 0x01, 0x00, 0x02, 0x10}), ""},
      {[] { return zev3(); }, Request::of({0x6A, 0x01, 0x00, 0x04}), "6A 01: preset 4"},
      {[] { return zev3(); }, Request::of({0x6A, 0x01, 0x00, 0x00}), "6A 01: preset 0"},
      {no_delay, Request::of({0x6A, 0x01, 0x00, 0x01}), "6A 01: 0x6A needs firmware ≥ 5.83 / 1.25 (SPEC §1.6)"},
      {[] { return zev3(); }, Request::of({0x66, 0x01}), "66 01: 66 01 without a fresh 66 00 read"},
      {[] { return zev3(); }, Request::of({0x66, 0x00}), ""},
      {[] { return zev3(); }, Request::of({0x03, 0x00, 'A'}), ""},
      {[] { return zev3(); }, Request::of({0x04, 0x00, 0x02}), ""},
      {[] { return zev3(); }, Request::of({0x65, 0x20}), ""},
      {[] { return zev3(); }, Request::of({0x67, 0x01}), ""},
      {[] { return zev3(); }, Request::of({0x68, 0x01}), ""},
      {[] { return zev3(); }, Request::of({0x70, 0x00}), ""},
  };
  run(cases);
}

// A configuration write is allowed when its five guarded bytes equal those of the last 66 00
// reply. A caller must therefore read first and send back what it read, changing bytes outside
// that range alone.
TEST(Gate, ConfigurationWriteComparesWithTheLastRead) {
  for (Model m : {Model::Zev3_213, Model::Zev3_224}) {
    // Start of the five guarded bytes, p to p + 4: bytes 10 to 14 on one model and 7 to 11 on the
    // other.
    const std::size_t p = m == Model::Zev3_213 ? 10 : 7;
    Gate g = zev3(m, m == Model::Zev3_213 ? FirmwareVersion{5, 83} : FirmwareVersion{1, 25});
    Report config = Report::of({0x66, 0x00});
    // Multiples of three give each byte its own value, such as 30 in byte 10 and 33 in byte 11, so
    // a comparison that is off by one position would show.
    for (std::size_t i = 2; i < 20; ++i) config.bytes[i] = static_cast<std::uint8_t>(i * 3);
    // A status reply must not count as a configuration read, or a write could be compared with the
    // wrong bytes.
    g.on_reply(Report::of({0x05}));
    EXPECT_FALSE(g.fresh_config());
    g.on_reply(config);
    EXPECT_TRUE(g.fresh_config());
    EXPECT_EQ(g.last_config(), config.bytes);

    // The write reuses the reply's bytes, as command and layout are the same. Byte 1 then turns
    // the read (0) into a write (1).
    Request write = Request::from_bytes(config.bytes);
    write.bytes[1] = 0x01;
    EXPECT_EQ(verdict(g, write), "");
    Request changed = write;
    // Flips a byte in the middle of the range, 12 or 9 depending on the model. XOR with 0xFF
    // changes the value whatever it was.
    changed.bytes[p + 2] ^= 0xFF;
    const std::string range = m == Model::Zev3_213 ? "10..=14" : "7..=11";
    EXPECT_EQ(verdict(g, changed), "66 01: 66 01 would change the amplifier configuration (bytes " + range + ")");
    Request outside = write;
    // The bytes right after and right before the range, 15 and 9 or 12 and 6, may change. This
    // pins both ends of the guarded range.
    outside.bytes[p + 5] ^= 0xFF;
    outside.bytes[p - 1] ^= 0xFF;
    EXPECT_EQ(verdict(g, outside), "");
  }
}

// Firmware below the model's write floor may be read but not written. The floor is 5.5 for one
// model and 1.21 for the other; a version equal to the floor may write, and so may one that is not
// known.
TEST(Gate, ReadOnlyFirmware) {
  auto old213 = [] { return zev3(Model::Zev3_213, FirmwareVersion{5, 4}, false); };
  const std::string ro = "firmware 5.4 is older than 5.5, the oldest this driver writes to: read-only (update the "
                         "firmware; SPEC §1.6.1)";
  // The rows also fix the order of the rules. Bootloader commands and 06 FA 65 keep their own
  // texts, so these rules come before the read-only one. Reads such as 6A 00 and 69 00 get past it
  // and then fail on the version their command needs. For 04 and 08 80 a later byte separates the
  // two kinds: 04 00 02 passes and 04 00 00 does not, 08 80 00 passes and 08 80 01 does not.
  std::vector<GateCase> cases = {
      {old213, Request::of({0x05, 0x01}), ""},
      {old213, Request::of({0x66, 0x00}), ""},
      {old213, Request::of({0x67, 0x00}), ""},
      {old213, Request::of({0x68, 0x00}), ""},
      {old213, Request::of({0x03, 0x01}), ""},
      {old213, Request::of({0x04, 0x00, 0x02}), ""},
      {old213, Request::of({0x04, 0x00, 0x06}), ""},
      {old213, Request::of({0x06, 0x03}), ""},
      {old213, Request::of({0x06, 0xFA, 0x05}), ""},
      {old213, Request::of({0x08, 0x80, 0x00}), ""},
      {old213, Request::of({0x65, 0x20, 0x00, 0x01}), ""},
      {old213, set(1), "05 00: " + ro},
      {old213, Request::of({0x03, 0x00}), "03 00: " + ro},
      {old213, Request::of({0x04, 0x00, 0x00}), "04 00 00: " + ro},
      {old213, Request::of({0x08, 0x80, 0x01}), "08 80: " + ro},
      {old213, Request::of({0x08, 0x02}), "08 02: " + ro},
      {old213, Request::of({0x64, 0x00, 0x00, 0x01}), "64 00 00 01 00 00: " + ro},
      {old213, Request::of({0x66, 0x01}), "66 01: " + ro},
      {old213, Request::of({0x06, 0xFA, 0x65}), "06 FA 65 00: 06 FA 65 (FW-35)"},
      {old213, Request::of({0x40, 0x00}), "40 00: bootloader command (SPEC Appendix A)"},
      // a configuration read goes on to the per-command rules
      {old213, Request::of({0x6A, 0x00}), "6A 00: 0x6A needs firmware ≥ 5.83 / 1.25 (SPEC §1.6)"},
      {old213, Request::of({0x69, 0x00}), "69 00: IrKeyAction needs firmware 5.82 (this one: 5.4; SPEC §1.6.1)"},
      {[] { return zev3(Model::Zev3_224, FirmwareVersion{1, 2}); }, set(1),
       "05 00: firmware 1.2 is older than 1.21, the oldest this driver writes to: read-only (update the firmware; "
       "SPEC §1.6.1)"},
      {[] { return zev3(Model::Zev3_224, FirmwareVersion{1, 21}); }, set(1), ""},
      {[] { return zev3(Model::Zev3_213, FirmwareVersion{5, 5}); }, set(1), ""},
      {[] { return zev3(Model::Zev3_213, std::nullopt); }, set(1), ""},
  };
  run(cases);
}

// Some commands need a newer firmware than the general write floor. An unknown version passes here
// too.
TEST(Gate, FirmwareFeatures) {
  // Captures by copy, since the model and version parameters end before run() calls the factory.
  auto fw = [](Model m, std::uint16_t major, std::uint16_t minor) {
    return [=] { return zev3(m, FirmwareVersion{major, minor}); };
  };
  // A one-digit minor counts as tenths: 5.8 is older than 5.81, as 5.80 would be, but 5.9 passes a
  // rule that asks for 5.82, as 5.90 would. A plain comparison of the minor numbers would put 9
  // below 82 and refuse it. A higher major wins whatever its minor, so 6.0 passes. The floors
  // belong to the model, as 1.21 passes 69 00 on the other one.
  std::vector<GateCase> cases = {
      {fw(Model::Zev3_213, 5, 81), Request::of({0x08, 0x1E, 0x01}), ""},
      {fw(Model::Zev3_213, 5, 81), Request::of({0x69, 0x00}),
       "69 00: IrKeyAction needs firmware 5.82 (this one: 5.81; SPEC §1.6.1)"},
      {fw(Model::Zev3_213, 5, 81), Request::of({0x08, 0x32, 0x02}),
       "08 32: AmpHardMute needs firmware 5.82 (this one: 5.81; SPEC §1.6.1)"},
      {fw(Model::Zev3_213, 5, 8), Request::of({0x08, 0x1E, 0x01}),
       "08 1E: Noise needs firmware 5.81 (this one: 5.8; SPEC §1.6.1)"},
      {fw(Model::Zev3_213, 6, 0), Request::of({0x08, 0x1E, 0x01}), ""},
      {fw(Model::Zev3_213, 6, 0), Request::of({0x69, 0x00}), ""},
      {fw(Model::Zev3_213, 6, 0), Request::of({0x08, 0x32, 0x01}), ""},
      {fw(Model::Zev3_213, 5, 9), Request::of({0x69, 0x01, 0x02}), ""},
      {fw(Model::Zev3_224, 1, 21), Request::of({0x69, 0x00}), ""},
      {fw(Model::Zev3_224, 1, 3), Request::of({0x08, 0x1E, 0x00}), ""},
      {[] { return zev3(Model::Zev3_213, std::nullopt); }, Request::of({0x69, 0x00}), ""},
  };
  run(cases);
}

// A storage write is a begin, some appends and a commit, and each step has its own rules. The
// begin fixes memory and address, appends are limited by size and page, and the commit checks the
// whole span written so far.
TEST(Gate, StorageSessions) {
  // Replays the given requests through after_sent without asking check(), so a row can also reach
  // states that the gate itself would have refused to enter. The list is captured by copy because
  // the factory runs later.
  auto session = [](std::vector<Request> sent) {
    return [sent] {
      Gate g = zev3();
      for (const auto& r : sent) g.after_sent(r);
      return g;
    };
  };
  // In a begin, bytes 2 and 3 are the address, low byte first, so F0 00 is 0x00F0. Byte 5 is 0 for
  // EEPROM.
  const Request eeprom_0f0 = Request::of({0x64, 0x00, 0xF0, 0x00});
  const Request eeprom_0f8 = Request::of({0x64, 0x00, 0xF8, 0x00});
  const Request eeprom_3c0 = Request::of({0x64, 0x00, 0xC0, 0x03});
  const Request eeprom_1680 = Request::of({0x64, 0x00, 0x80, 0x16});
  const Request eeprom_01a = Request::of({0x64, 0x00, 0x1A, 0x00});
  const Request eeprom_140 = Request::of({0x64, 0x00, 0x40, 0x01});
  // EEPROM addresses repeat after 0x1000 bytes, so 0x10F8 is the same place as 0x0F8 and must be
  // refused in the same way. The begin at 0x1680 likewise lands on 0x680.
  const Request eeprom_10f8 = Request::of({0x64, 0x00, 0xF8, 0x10});
  // With byte 5 set to 1 the session goes to flash and byte 4 gives the upper address bits: 00 41
  // 02 is 0x24100, the start of a 256-byte page.
  const Request flash_24100 = Request::of({0x64, 0x00, 0x00, 0x41, 0x02, 0x01});
  // The commit judges the bytes from the start address to the last one appended. From 0x0F8, eight
  // bytes reach the boot marker at 0x0FF and are refused, seven end at 0x0FE and pass, and a
  // session without appends covers nothing and passes. Two bytes from 0x01A touch 0x01B, which is
  // enough. In flash, 32 bytes from 0x3FFF0 run past 0x3FFFF and are refused, with the start
  // address in the text.
  const Request commit = Request::of({0x64, 0x02});
  // Appends add up within one page. EEPROM pages are 32 bytes and 0x0F0 lies 16 bytes into one, so
  // 16 more fit, in one append or as 8 and 8, but 8 and 9 do not. A flash page takes 200 + 56 =
  // 256 bytes, while 200 + 61 crosses it. One append holds at most 61 bytes and at least 1. An
  // erase needs byte 5 equal to 1 and a multiple of 0x1000, so 0x3F000 passes and 0x3F800 does
  // not.
  std::vector<GateCase> cases = {
      {session({}), Request::of({0x64, 0x00, 0x00, 0x00, 0x00, 0x01}), "64 00 00 00 00 01: flash write at 0x00000"},
      {session({}), Request::of({0x64, 0x00, 0x00, 0x00, 0x04, 0x01}), "64 00 00 00 04 01: flash write at 0x40000"},
      {session({}), flash_24100, ""},
      {session({}), Request::of({0x64, 0x00, 0x00, 0x01, 0x00, 0x00}), ""},
      {session({}), append(5), "64 01 05 00 00 00: append outside a session"},
      {session({eeprom_0f0}), append(17), "64 01 11 00 00 00: session crosses a 32-byte page"},
      {session({eeprom_0f0}), append(16), ""},
      {session({eeprom_0f0, append(8)}), append(9), "64 01 09 00 00 00: session crosses a 32-byte page"},
      {session({eeprom_0f0, append(8)}), append(8), ""},
      {session({eeprom_3c0}), append(0), "64 01 00 00 00 00: append of 0 bytes (FW-7)"},
      {session({flash_24100}), append(62), "64 01 3E 00 00 00: append of 62 bytes (FW-7)"},
      {session({flash_24100, append(50), append(50), append(50), append(50)}), append(56), ""},
      {session({flash_24100, append(50), append(50), append(50), append(50)}), append(61),
       "64 01 3D 00 00 00: session crosses a 256-byte page"},
      {session({flash_24100, append(50), append(50), append(50), append(50)}), commit, ""},
      {session({eeprom_3c0, append(16)}), Request::of({0x64, 0x02, 0x01}), "64 02 01 00 00 00: commit post-action 1 (FW-9)"},
      {session({}), commit, "64 02 00 00 00 00: commit outside a session (FW-4)"},
      {session({eeprom_0f8}), commit, ""},
      {session({eeprom_0f8, append(8)}), commit, "64 02 00 00 00 00: EEPROM 0x0FF..=0x0FF (boot marker)"},
      {session({eeprom_0f8, append(7)}), commit, ""},
      {session({eeprom_3c0, append(16)}), commit, ""},
      {session({eeprom_1680, append(16)}), commit,
       "64 02 00 00 00 00: EEPROM 0x680..=0x69F (bootloader-owned version data)"},
      {session({eeprom_01a, append(2)}), commit,
       "64 02 00 00 00 00: EEPROM 0x01B..=0x01D (amplifier configuration / device type)"},
      {session({eeprom_140, append(8)}), commit, "64 02 00 00 00 00: EEPROM serial / names: use the dedicated identity API"},
      {session({eeprom_10f8, append(8)}), commit, "64 02 00 00 00 00: EEPROM 0x0FF..=0x0FF (boot marker)"},
      {session({Request::of({0x64, 0x00, 0x40, 0x11}), append(8)}), commit,
       "64 02 00 00 00 00: EEPROM serial / names: use the dedicated identity API"},
      // a flash session recorded outside the host area (the gate refuses such a begin; the commit
      // rule stands on its own)
      {session({Request::of({0x64, 0x00, 0x00, 0xF0, 0x00, 0x01}), append(16)}), commit,
       "64 02 00 00 00 00: flash write at 0x0F000"},
      {session({Request::of({0x64, 0x00, 0xF0, 0xFF, 0x03, 0x01}), append(16), append(16)}), commit,
       "64 02 00 00 00 00: flash write at 0x3FFF0"},
      {session({}), Request::of({0x64, 0x03}), ""},
      {session({}), Request::of({0x64, 0x04, 0x00, 0xF0, 0x03, 0x01}), ""},
      {session({}), Request::of({0x64, 0x04, 0x00, 0xF0, 0x03, 0x00}), "64 04 00 F0 03 00: erase with Q[5] != 1"},
      {session({}), Request::of({0x64, 0x04, 0x00, 0xF0, 0x03, 0x02}), "64 04 00 F0 03 02: erase with Q[5] != 1"},
      {session({}), Request::of({0x64, 0x04, 0x00, 0xF0, 0x00, 0x01}), "64 04 00 F0 00 01: flash erase at 0x0F000"},
      {session({}), Request::of({0x64, 0x04, 0x00, 0xF0, 0x04, 0x01}), "64 04 00 F0 04 01: flash erase at 0x4F000"},
      {session({}), Request::of({0x64, 0x04, 0x00, 0xF8, 0x03, 0x01}),
       "64 04 00 F8 03 01: unaligned erase at 0x3F800 (FW-17)"},
      {session({}), Request::of({0x64, 0x05}), "64 05 00 00 00 00: 0x64 sub-command ≥ 5 (FW-6)"},
      {session({}), Request::of({0x64, 0xFF}), "64 FF 00 00 00 00: 0x64 sub-command ≥ 5 (FW-6)"},
  };
  run(cases);

  // Repeats the row with 8 bytes at 0x140 that was refused above. With the identity allowance on,
  // the same commit passes.
  Gate identity = zev3();
  identity.set_allowance(Gate::Allowance::IdentityWrites, true);
  identity.after_sent(eeprom_140);
  identity.after_sent(append(8));
  EXPECT_EQ(verdict(identity, commit), "");
}

// Follows the session through after_sent alone. Page and commit rules rest on this state, so a
// session that stayed open too long would let a later append be judged against the wrong address.
TEST(Gate, SessionBookkeeping) {
  Gate g = zev3();
  EXPECT_EQ(g.session(), Gate::Session::None);
  g.after_sent(Request::of({0x64, 0x00, 0x00, 0x41, 0x02, 0x01}));
  EXPECT_EQ(g.session(), Gate::Session::Flash);
  EXPECT_EQ(g.session_start(), 0x24100u);
  // Two appends are summed, 20 + 30 = 50, rather than the last one replacing the first.
  g.after_sent(append(20));
  g.after_sent(append(30));
  EXPECT_EQ(g.appended(), 50u);
  g.after_sent(Request::of({0x04, 0x00, 0x02}));  // an unlock does not end it
  EXPECT_EQ(g.session(), Gate::Session::Flash);
  g.after_sent(Request::of({0x65, 0x10}));  // every read does
  EXPECT_EQ(g.session(), Gate::Session::None);
  EXPECT_EQ(verdict(g, append(1)), "64 01 01 00 00 00: append outside a session");

  // Bytes 34 12 give 0x1234. Were byte 4 used as it is for flash, the 07 would make it 0x71234.
  g.after_sent(Request::of({0x64, 0x00, 0x34, 0x12, 0x07, 0x00}));  // EEPROM: byte 4 not used
  EXPECT_EQ(g.session(), Gate::Session::Eeprom);
  EXPECT_EQ(g.session_start(), 0x1234u);
  // A write that has nothing to do with storage ends the session as well.
  g.after_sent(Request::of({0x03, 0x00}));
  EXPECT_EQ(g.session(), Gate::Session::None);
  g.after_sent(append(5));  // no session: nothing counted
  EXPECT_EQ(g.appended(), 0u);

  // These forms of 04 00 end a session, unlike the 02 above. Each round begins a new session,
  // because the round before closed its own.
  for (std::uint8_t b2 : {0, 4, 5}) {
    g.after_sent(Request::of({0x64, 0x00, 0x00, 0x01}));
    g.after_sent(Request::of({0x04, 0x00, b2}));
    // The cast prints the value as a number; a std::uint8_t would come out as a character.
    EXPECT_EQ(g.session(), Gate::Session::None) << int(b2);
  }
  // A commit closes its session, so a second one would need a new begin.
  g.after_sent(Request::of({0x64, 0x00, 0x00, 0x01}));
  g.after_sent(Request::of({0x64, 0x02}));
  EXPECT_EQ(g.session(), Gate::Session::None);
}

// From 0x0F0 an append of 17 bytes is one too many for the page. The count stays at 0 and the
// session open, so the caller can go on with a smaller append. State moves when after_sent is
// called, which is why it belongs after a real send.
TEST(Gate, ARefusalChangesNothing) {
  Gate g = zev3();
  g.after_sent(Request::of({0x64, 0x00, 0xF0, 0x00}));
  EXPECT_FALSE(g.check(append(17)));
  EXPECT_EQ(g.appended(), 0u);
  EXPECT_EQ(g.session(), Gate::Session::Eeprom);
}

// ---- protection -----------------------------------------------------------------------------

namespace {
using ampwire::protection::Policy;
using ampwire::protection::ProtectionState;
using ampwire::status::ProtectionMask;

// The mask has 14 item bits, and a set bit means that the item may be changed while locked. The
// result clears one of them, so bit 0 would give 0x3FFE.
constexpr std::uint16_t all_but(ProtectedItem item) {
  return static_cast<std::uint16_t>(0x3FFF & ~(1u << static_cast<unsigned>(item)));
}

// Builds the parts of a status report that protection reads. The mask is stored low byte first in
// bytes 24 and 25, so 0x3FFF becomes FF 3F. In byte 51, 0x02 means that a password is set and 0x04
// that the device is unlocked; a locked device has the first without the second.
Report status_with(bool password, bool unlocked, std::uint16_t mask) {
  Report r = Report::of({0x05});
  r.bytes[24] = static_cast<std::uint8_t>(mask);
  r.bytes[25] = static_cast<std::uint8_t>(mask >> 8);
  r.bytes[51] = static_cast<std::uint8_t>((password ? 0x02 : 0) | (unlocked ? 0x04 : 0));
  return r;
}
}  // namespace

// The mask matters while a password is set and the device is not unlocked. In other states even an
// empty mask refuses nothing.
TEST(Protection, StateCheck) {
  const ProtectionState locked{true, false, ProtectionMask{all_but(ProtectedItem::Equalizer)}};
  const auto refused = locked.check({ProtectedItem::Equalizer});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "device is locked: Equalizer is not allowed");
  EXPECT_TRUE(locked.check({ProtectedItem::Preset}));
  // An empty list of items asks for nothing, so there is nothing to refuse even on a locked
  // device.
  EXPECT_TRUE(locked.check(std::span<const ProtectedItem>{}));
  EXPECT_TRUE((ProtectionState{true, true, ProtectionMask{0}}).check({ProtectedItem::Equalizer}));
  EXPECT_TRUE((ProtectionState{false, false, ProtectionMask{0}}).check({ProtectedItem::Equalizer}));
  // With just bit 0 set, InputSource passes while Preset and Equalizer both fail. The error names
  // the first failing item, not the last.
  const ProtectionState few{true, false, ProtectionMask{0x0001}};
  const auto first = few.check({ProtectedItem::InputSource, ProtectedItem::Preset, ProtectedItem::Equalizer});
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().debug(), "Locked(Preset)");
}

TEST(Protection, PolicyOnAStatusReply) {
  const ProtectedItem eq[] = {ProtectedItem::Equalizer};
  // The second argument switches the check off when true. This policy enforces it.
  const Policy policy(Model::Zev3_224, false);
  EXPECT_EQ(policy.check(status_with(true, false, all_but(ProtectedItem::Equalizer)), eq).error().display(),
            "device is locked: Equalizer is not allowed");
  EXPECT_TRUE(policy.check(status_with(true, true, 0), eq));
  EXPECT_TRUE(policy.check(status_with(true, false, 0x3FFF), eq));
  // A report of another type gives an error of its own, so its bytes are not read as lock state
  // and mask.
  EXPECT_EQ(policy.check(Report::of({0x06}), eq).error().display(),
            "unexpected reply: report type 0x06 is not a status report");
  // The same decision must come from a parsed status as from the raw report.
  const auto parsed = ampwire::status::StatusReport::parse(Model::Zev3_224, status_with(true, false, 0));
  EXPECT_FALSE(policy.check_status(*parsed, eq));
  // The status is locked with an empty mask, the strictest case, and passes because the check is
  // switched off.
  const Policy off(Model::Zev3_224, true);
  EXPECT_TRUE(off.check(status_with(true, false, 0), eq));
  EXPECT_TRUE(off.check_status(*parsed, eq));
}

// ensure_allowed decides from a status the caller already holds, and reads one from the device
// when given a null pointer. The read counter shows which way was taken.
TEST(Protection, EnsureAllowed) {
  using ampwire::protection::ensure_allowed;
  const auto locked = ampwire::status::StatusReport::parse(Model::Zev3_213, status_with(true, false, 0));
  const auto open = ampwire::status::StatusReport::parse(Model::Zev3_213, status_with(true, true, 0));
  int reads = 0;
  // Makes a reader that returns a fixed status. The status is copied into the inner lambda, while
  // the counter is shared by reference so that the test sees each call.
  auto reader = [&](const ampwire::status::StatusReport& s) {
    return [&reads, s]() -> ampwire::error::Result<ampwire::status::StatusReport> {
      ++reads;
      return s;
    };
  };
  // The held status is locked and the reader would report an open device, so a refusal proves
  // which of the two was used.
  EXPECT_EQ(ensure_allowed(false, &*locked, reader(*open), ProtectedItem::DeviceSettings).error().display(),
            "device is locked: DeviceSettings is not allowed");
  EXPECT_EQ(reads, 0);  // the held status decides
  EXPECT_TRUE(ensure_allowed(false, nullptr, reader(*open), ProtectedItem::DeviceSettings));
  EXPECT_EQ(reads, 1);
  EXPECT_FALSE(ensure_allowed(false, nullptr, reader(*locked), ProtectedItem::DeviceSettings));
  EXPECT_EQ(reads, 2);
  // True as the first argument skips the check: even a locked held status passes, and the count
  // stays at 2 because nothing is read.
  EXPECT_TRUE(ensure_allowed(true, &*locked, reader(*locked), ProtectedItem::DeviceSettings));
  EXPECT_EQ(reads, 2);
  const auto failing = []() -> ampwire::error::Result<ampwire::status::StatusReport> {
    return std::unexpected(ampwire::error::Error::Timeout{"05 01", 0x05});
  };
  // A failed read is passed on as the error it was. Without a status the change is not allowed.
  EXPECT_EQ(ensure_allowed(false, nullptr, failing, ProtectedItem::Preset).error().display(),
            "timeout: no 0x05 reply to 05 01");
}
