// The safety gate: the last check between the amplifier client and the amplifier.
// It looks at the 64 request bytes alone, with what the client knows of the amplifier
// (platform, firmware, first generation or not, the storage session under way, the last
// configuration read), and refuses bootloader commands, writes into the EEPROM regions that the
// bootloader, configuration and identity own and into the password lock's bytes (clear code,
// password, project name), commands reserved to dedicated operations, writes
// the firmware is too old for, and on a first-generation amplifier everything outside a small
// known set. The client (`ampwire::client::Zev3`) holds one Gate per amplifier,
// calls `check` on every request before sending it and sends nothing when it refuses, then
// reports what it sent (`after_sent`) and every reply (`on_reply`).
//
// The type belongs to the module ampwire::client; it lives in its own header so that the gate
// is built and tested apart from the client.
#pragma once

#include <cstdint>
#include <optional>

#include "ampwire/error.hpp"
#include "ampwire/model.hpp"
#include "ampwire/packet.hpp"

namespace ampwire::client {

class Gate {
 public:
  // The open storage session, as the gate has seen the requests go out.
  enum class Session : std::uint8_t { None, Eeprom, Flash };

  // The four allowances. Only the link raises `DisplayModule` (around a logo upload); nothing in
  // this system raises the other three, so identity-region EEPROM writes, 08 FF and the
  // bootloader command 0x40 are always refused.
  enum class Allowance : std::uint8_t { IdentityWrites, Reboot, DisplayModule, BootloaderCommand };

  // A new client's gate: no session, firmware absent, every flag false.
  explicit Gate(model::Model platform) : platform_(platform) {}

  // Nothing when the request may be sent; else Error::Refused "{summary}: {reason}" (on a
  // first-generation amplifier "{summary}: gen-1 FusionAmp: {reason}"). Changes nothing.
  error::Result<void> check(const packet::Request& request) const;
  // The storage-session rules of `check` (code 0x64 on a ZEV3 platform); same result.
  error::Result<void> check_storage(const packet::Request& request) const;

  // Bookkeeping after a request was sent: 03 00, 04 with byte 2 in {0, 4, 5} and every 65
  // end a session; 64 00 opens one; 64 01 counts its bytes while one is open; 64 02 closes it.
  void after_sent(const packet::Request& request);
  // Every reply: a 0x66 reply is the fresh configuration the 66 01 rule compares against.
  void on_reply(const packet::Report& report);

  // Facts from identification.
  void set_firmware(std::optional<model::FirmwareVersion> firmware) { firmware_ = firmware; }
  void set_global_delay(bool supported) { global_delay_ = supported; }
  void set_first_generation(bool first_generation) { first_generation_ = first_generation; }
  void set_allowance(Allowance a, bool raised);

  model::Model platform() const { return platform_; }
  const std::optional<model::FirmwareVersion>& firmware() const { return firmware_; }
  bool global_delay() const { return global_delay_; }
  bool first_generation() const { return first_generation_; }
  bool allowed(Allowance a) const;
  Session session() const { return session_; }
  std::uint32_t session_start() const { return session_start_; }
  std::uint64_t appended() const { return appended_; }
  bool fresh_config() const { return fresh_config_; }
  const packet::Bytes& last_config() const { return last_config_; }

 private:
  error::Result<void> check_gen1(const packet::Request& request) const;
  error::Result<void> check_zev3(const packet::Request& request) const;
  error::Result<void> check_commit(const packet::Request& request) const;

  std::uint64_t appended_ = 0;
  std::uint32_t session_start_ = 0;
  Session session_ = Session::None;
  std::optional<model::FirmwareVersion> firmware_;
  model::Model platform_;
  bool global_delay_ = false;
  bool fresh_config_ = false;
  packet::Bytes last_config_{};
  bool allow_identity_ = false;
  bool allow_reboot_ = false;
  bool allow_display_ = false;
  bool allow_bootloader_ = false;
  bool first_generation_ = false;
};

}  // namespace ampwire::client
