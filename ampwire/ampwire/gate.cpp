/*
 * Decides from a request's bytes and the gate's remembered state whether the request may go out.
 * check picks one of two rule sets: the first-generation one refuses what it does not list, while
 * the ZEV3 one lets through what no rule catches. The ZEV3 storage rules depend on session_,
 * session_start_ and appended_, which after_sent updates, and the 66 01 rule depends on the reply
 * kept by on_reply. Both must therefore be called in the order of the traffic, or later checks
 * judge against a stale picture.
 */
#include "ampwire/gate.hpp"

#include <array>
#include <string_view>

namespace ampwire::client {

using error::Error;
using error::fail;
using error::Result;
using model::FirmwareVersion;
using model::Model;
using packet::Request;

namespace {

std::unexpected<Error> refuse(const Request& r, std::string_view reason) {
  return fail(Error::refused(fmt::format("{}: {}", r.summary(), reason)));
}

std::unexpected<Error> refuse_gen1(const Request& r, std::string_view reason) {
  return fail(Error::refused(fmt::format("{}: gen-1 FusionAmp: {}", r.summary(), reason)));
}

struct Region {
  // Both ends are inclusive, so a one-byte region has first equal to last, as the boot marker
  // does.
  std::uint32_t first;
  std::uint32_t last;
  std::string_view name;
};

// The lock's own bytes are here too: a storage session must not get around the amplifier's
// password. The password and clear code are set through 04 requests and the project name
// through 03 00; nothing writes them through a session.
constexpr std::array<Region, 6> kEepromRegions = {{
    {0x01B, 0x01D, "amplifier configuration / device type"},
    {0x01E, 0x01F, "protection clear code"},
    {0x020, 0x02F, "protection password"},
    {0x030, 0x04F, "project name: use the project-name request"},
    {0x0FF, 0x0FF, "boot marker"},
    {0x680, 0x69F, "bootloader-owned version data"},
}};
// Kept out of kEepromRegions because an allowance can lift this one, while the regions in the
// table are refused whatever the allowances say.
constexpr Region kIdentity = {0x100, 0x15F, "identity strings"};

// Two closed intervals overlap when each starts no later than the other ends. A write of
// 0x010..0x01B touches the region starting at 0x01B, and one ending at 0x01A does not.
bool touches(std::uint64_t start, std::uint64_t last, const Region& r) { return start <= r.last && last >= r.first; }

// Bytes 2, 3 and 4 hold the address, lowest byte first: 00 10 02 gives 0x021000. Byte 4 is thus
// the 64 KiB bank, which the flash rules test directly.
std::uint32_t address24(const Request& r) {
  return static_cast<std::uint32_t>(r.bytes[2]) | (static_cast<std::uint32_t>(r.bytes[3]) << 8) |
         (static_cast<std::uint32_t>(r.bytes[4]) << 16);
}

}  // namespace

void Gate::set_allowance(Allowance a, bool raised) {
  switch (a) {
    case Allowance::IdentityWrites: allow_identity_ = raised; break;
    case Allowance::Reboot: allow_reboot_ = raised; break;
    case Allowance::DisplayModule: allow_display_ = raised; break;
    case Allowance::BootloaderCommand: allow_bootloader_ = raised; break;
  }
}

bool Gate::allowed(Allowance a) const {
  switch (a) {
    case Allowance::IdentityWrites: return allow_identity_;
    case Allowance::Reboot: return allow_reboot_;
    case Allowance::DisplayModule: return allow_display_;
    case Allowance::BootloaderCommand: return allow_bootloader_;
  }
  // Reached only with a value outside the four enumerators; such an allowance counts as not
  // raised.
  return false;
}

Result<void> Gate::check(const Request& request) const {
  return first_generation_ ? check_gen1(request) : check_zev3(request);
}

// ---- first generation -----------------------------------------------------------------------

Result<void> Gate::check_gen1(const Request& r) const {
  // These rules use the request alone: firmware, allowances and the tracked session play no part
  // here.
  const std::uint8_t c = r.bytes[0], s = r.bytes[1];
  const auto& b = r.bytes;
  if (c == 0x03 && s == 0x01) return {};
  if (c == 0x05) {
    if (s != 0) return refuse_gen1(r, "its 05 is always a SET: no 05 read (06 02)");
    if (b[23] != 0) return refuse_gen1(r, "a SET with write flags (protection mask, USB serial)");
    if (b[2] < 1 || b[2] > 3) return refuse_gen1(r, fmt::format("preset {} (only 1..=3)", b[2]));
    // Bit 3 of the low nibble is set exactly for inputs 8 to 15. The high nibble is not examined,
    // so 0x17 passes as input 7 and 0x18 is refused.
    if ((b[12] & 0x08) || (b[13] & 0x08) || (b[14] & 0x08)) return refuse_gen1(r, "an input above 7");
    return {};
  }
  if (c == 0x06 && (s == 0x01 || s == 0x02 || s == 0x03)) return {};
  if (c == 0x64) {
    if (s == 0x00) {
      const std::uint32_t address = static_cast<std::uint32_t>(b[2]) | (static_cast<std::uint32_t>(b[3]) << 8);
      // The range and the 0x80 step leave six start addresses: 0x0B00, 0x0B80, 0x0C00, 0x0C80,
      // 0x0D00 and 0x0D80. Bytes 4 and 5 must be zero because a nonzero byte 5 would select flash.
      if (address >= 0x0B00 && address <= 0x0DFF && address % 0x80 == 0 && b[4] == 0 && b[5] == 0) return {};
      return refuse_gen1(r, fmt::format("EEPROM session at 0x{:04X}: EQ blocks only", address));
    }
    if (s == 0x01 && b[2] >= 1 && b[2] <= 32) return {};
    if (s == 0x02 && b[2] == 0 && b[3] == 0) return {};
    if (s == 0x03) return {};
  }
  if (c == 0x65) {
    // For 0x65 the second byte is the read length and not a sub-command, so s is b[1] here and
    // zero bytes is refused.
    if (b[1] >= 1 && b[1] <= 60 && b[4] == 0) return {};
    return refuse_gen1(r, fmt::format("read of {} bytes / bank {}", b[1], b[4]));
  }
  if ((c == 0x66 || c == 0x67) && s == 0x00) return {};
  // Unlisted codes end here, and so do 0x64 requests whose sub-command or arguments matched none
  // of the lines above.
  return refuse_gen1(r, "not sent to this amplifier");
}

// ---- ZEV3 -----------------------------------------------------------------------------------

Result<void> Gate::check_zev3(const Request& r) const {
  const std::uint8_t c = r.bytes[0], s = r.bytes[1];
  const auto& b = r.bytes;

  // 1, 2: bootloader commands.
  if (c == 0x40 && allow_bootloader_) return {};
  // Code 0x40 gets here only without its allowance; 0x41 to 0x43 have no allowance that lifts the
  // refusal.
  if (c >= 0x40 && c <= 0x43) return refuse(r, "bootloader command (SPEC Appendix A)");

  // 3: a read-only firmware lets reads through and nothing else.
  if (firmware_ && model::firmware_support(platform_, *firmware_) == model::FirmwareSupport::ReadOnly) {
    // Tested before the list of reads, which accepts code 0x06 whatever its other bytes are and
    // would let this one through.
    const bool fa65 = c == 0x06 && s == 0xFA && b[2] == 0x65;
    if (fa65) return refuse(r, "06 FA 65 (FW-35)");
    const bool read = (c == 0x03 && s == 0x01) || (c == 0x05 && s == 0x01) ||
                      (c == 0x04 && (b[2] == 2 || b[2] == 6)) || c == 0x06 || (c == 0x08 && s == 0x80 && b[2] == 0) ||
                      c == 0x65;
    if (read) return {};
    // These reads are not accepted on the spot. They fall through to the per-command rules, so
    // that 0x69 still meets its feature minimum and 0x6A its global-delay test.
    const bool config_read = c >= 0x66 && c <= 0x6A && s == 0;
    if (!config_read) {
      return refuse(r, fmt::format("firmware {} is older than {}, the oldest this driver writes to: read-only "
                                   "(update the firmware; SPEC §1.6.1)",
                                   firmware_->display(), model::write_minimum(platform_).display()));
    }
  }

  // 4: per command.
  auto feature = [&](model::Feature f) -> Result<void> {
    // Without a known firmware there is no version to compare, so the command passes; a known
    // version must be at least the minimum.
    if (!firmware_) return {};
    const FirmwareVersion needed = model::feature_minimum(platform_, f);
    if (*firmware_ >= needed) return {};
    return refuse(r, fmt::format("{} needs firmware {} (this one: {}; SPEC §1.6.1)", model::debug(f), needed.display(),
                                 firmware_->display()));
  };

  switch (c) {
    case 0x05:
      if (s != 0x00) return {};
      if (b[2] < 1 || b[2] > 3) return refuse(r, fmt::format("preset {} (only 1..=3)", b[2]));
      for (std::size_t p = 0; p < 3; ++p) {
        // Bytes 12, 13 and 14 carry the input of presets 1, 2 and 3 in their low nibble; the high
        // nibble is masked off before the comparison.
        const std::uint8_t input = b[12 + p] & 0x0F;
        if (input > 7) return refuse(r, fmt::format("input {} for preset {} (FW-26 / FW-22)", input, p + 1));
      }
      return {};
    case 0x06:
      if (s == 0xFA && b[2] == 0x65) return refuse(r, "06 FA 65 (FW-35)");
      return {};
    case 0x08:
      switch (s) {
        case 0x1E: return feature(model::Feature::Noise);
        case 0x32: return feature(model::Feature::AmpHardMute);
        case 0x14:
        case 0x15:
          if (allow_display_) return {};
          // Without the allowance 0x14 and 0x15 share the refusal of 0x16, which is refused even
          // while the allowance is raised.
          [[fallthrough]];
        case 0x16: return refuse(r, "display-module command (use upload_logo or update_display_firmware)");
        case 0x28:
        case 0x29:
        case 0x2B: return refuse(r, "MFB blob upload is out of scope");
        case 0xFF:
          if (allow_reboot_) return {};
          return refuse(r, "reboot only through Zev3::reboot()");
        default: return {};
      }
    case 0x69: return feature(model::Feature::IrKeyAction);
    case 0x6A:
      // This tests a flag and not feature(), so an amplifier whose global-delay support has not
      // been established is refused here, whereas feature() would let it pass. The sub-command is
      // not looked at, so reads are held to the same rule.
      if (!global_delay_) return refuse(r, "0x6A needs firmware ≥ 5.83 / 1.25 (SPEC §1.6)");
      if (b[3] < 1 || b[3] > 3) return refuse(r, fmt::format("preset {}", b[3]));
      return {};
    case 0x64: return check_storage(r);
    case 0x66: {
      if (s == 0x00) return {};
      // Until on_reply has stored a 0x66 reply, last_config_ is all zeros and the comparison below
      // would have nothing real to compare with.
      if (!fresh_config_) return refuse(r, "66 01 without a fresh 66 00 read");
      // The five configuration bytes sit at 10..14 on a ZEV3-213 and at 7..11 otherwise, at the
      // same index in request and reply. A caller therefore has to copy them unchanged from the
      // reply into its 66 01.
      const std::size_t p = platform_ == Model::Zev3_213 ? 10 : 7;
      for (std::size_t i = p; i < p + 5; ++i) {
        if (b[i] != last_config_[i]) {
          return refuse(r, fmt::format("66 01 would change the amplifier configuration (bytes {}..={})", p, p + 4));
        }
      }
      return {};
    }
    default: return {};
  }
}

// ---- storage sessions -----------------------------------------------------------------------

Result<void> Gate::check_storage(const Request& r) const {
  const std::uint8_t s = r.bytes[1];
  const auto& b = r.bytes;
  const bool flash = b[5] != 0;
  const std::uint32_t address = address24(r);
  switch (s) {
    case 0x00:
      // Byte 4 from 1 to 3 limits flash starts to 0x10000..0x3FFFF. An EEPROM start is not judged
      // here: its regions are tested at commit, when the length is known.
      if (flash && (b[4] < 1 || b[4] > 3)) return refuse(r, fmt::format("flash write at 0x{:05X}", address));
      return {};
    case 0x01: {
      if (session_ == Session::None) return refuse(r, "append outside a session");
      const std::uint8_t count = b[2];
      if (count < 1 || count > 61) return refuse(r, fmt::format("append of {} bytes (FW-7)", count));
      const std::uint64_t page = session_ == Session::Flash ? 256 : 32;
      // The start's offset in its page plus the bytes sent so far plus this append may fill the
      // page but not pass its end. An EEPROM session at 0x1F0 starts 16 bytes into its 32-byte
      // page, so 16 bytes fit and a 17th is refused.
      if (appended_ + count + session_start_ % page > page) {
        return refuse(r, fmt::format("session crosses a {}-byte page", page));
      }
      return {};
    }
    case 0x02: return check_commit(r);
    case 0x03: return {};
    case 0x04:
      if (b[5] != 1) return refuse(r, "erase with Q[5] != 1");
      if (b[4] < 1 || b[4] > 3) return refuse(r, fmt::format("flash erase at 0x{:05X}", address));
      // The low 16 bits are enough, since 0x10000 is itself a multiple of 0x1000. For 0x12800 they
      // are 0x2800, which leaves 0x800, so the erase is refused.
      if (((static_cast<std::uint32_t>(b[2]) | (static_cast<std::uint32_t>(b[3]) << 8)) % 0x1000) != 0) {
        return refuse(r, fmt::format("unaligned erase at 0x{:05X} (FW-17)", address));
      }
      return {};
    default: return refuse(r, "0x64 sub-command ≥ 5 (FW-6)");
  }
}

Result<void> Gate::check_commit(const Request& r) const {
  if (r.bytes[2] != 0) return refuse(r, fmt::format("commit post-action {} (FW-9)", r.bytes[2]));
  if (session_ == Session::None) return refuse(r, "commit outside a session (FW-4)");
  // An empty session writes nothing. It must leave before the next lines, because start + 0 - 1
  // would put the last address before the first.
  if (appended_ == 0) return {};
  const std::uint64_t start = session_start_;
  const std::uint64_t last = start + appended_ - 1;
  if (session_ == Session::Flash) {
    // The open request was judged by its start alone; here the last byte must also lie below
    // 0x40000.
    if (start < 0x10000 || last >= 0x40000) return refuse(r, fmt::format("flash write at 0x{:05X}", session_start_));
    return {};
  }
  // EEPROM: the owned regions, first on the addresses as they are, then modulo 0x1000.
  auto test = [&](std::uint64_t a, std::uint64_t z) -> Result<void> {
    for (const auto& region : kEepromRegions) {
      if (touches(a, z, region)) {
        return refuse(r, fmt::format("EEPROM 0x{:03X}..=0x{:03X} ({})", region.first, region.last, region.name));
      }
    }
    // The caller's allowance is read at commit time, so it has to be raised still when the 64 02
    // is checked and not just when the session is opened.
    if (!allow_identity_ && touches(a, z, kIdentity)) {
      return refuse(r, "EEPROM serial / names: use the dedicated identity API");
    }
    return {};
  };
  if (auto ok = test(start, last); !ok) return ok;
  // The second pass catches addresses that alias a protected one: 0x1020 becomes 0x020, inside the
  // password. The reduced span keeps its order because the append rule holds a session within one
  // 32-byte page, and 0x1000 is a multiple of 32.
  return test(start % 0x1000, last % 0x1000);
}

// ---- bookkeeping ----------------------------------------------------------------------------

void Gate::after_sent(const Request& r) {
  const std::uint8_t c = r.bytes[0], s = r.bytes[1];
  const auto& b = r.bytes;
  // Dropping the session here means that a later append or commit is refused until a new 64 00 has
  // gone out.
  if ((c == 0x03 && s == 0x00) || (c == 0x04 && (b[2] == 0 || b[2] == 4 || b[2] == 5)) || c == 0x65) {
    session_ = Session::None;
    appended_ = 0;
    return;
  }
  if (c != 0x64) return;
  switch (s) {
    case 0x00: {
      const bool flash = b[5] != 0;
      // Byte 4 counts only for flash, so an EEPROM start keeps 16 bits. Byte 5 selects between the
      // two, as it does in check_storage.
      session_start_ = static_cast<std::uint32_t>(b[2]) | (static_cast<std::uint32_t>(b[3]) << 8) |
                       (flash ? static_cast<std::uint32_t>(b[4]) << 16 : 0u);
      // Opening while a session is still open replaces it, so the count has to restart or the page
      // rule would add the old bytes.
      appended_ = 0;
      session_ = flash ? Session::Flash : Session::Eeprom;
      break;
    }
    case 0x01:
      if (session_ != Session::None) appended_ += b[2];
      break;
    case 0x02:
      session_ = Session::None;
      appended_ = 0;
      break;
    default: break;
  }
}

void Gate::on_reply(const packet::Report& report) {
  if (report.code() != 0x66) return;
  // The whole reply is kept, so the 66 01 rule can compare by the same byte index; a later 0x66
  // reply replaces it.
  fresh_config_ = true;
  last_config_ = report.bytes;
}

}  // namespace ampwire::client
