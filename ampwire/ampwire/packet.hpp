// The wire format of the ZEV3 protocol: the 64-byte request and report, the request
// table (expected reply, retry class and reply time-out of every code and sub-command), the
// builders of the requests this library makes itself, the reply decoders it owns, and the texts
// that name requests and reports in errors and logs. Every function here is pure: nothing blocks
// or touches a device. The client (2.105), every device operation and the emulator use it as is.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ampwire/error.hpp"

namespace ampwire::packet {

inline constexpr std::size_t REPORT_LEN = 64;
using Bytes = std::array<std::uint8_t, REPORT_LEN>;

// How often a request is sent again when its reply does not come in time.
enum class RetryClass : std::uint8_t {
  Idempotent = 0,   // up to the client's read_retries
  Once = 1,         // one retry
  OnceIfQuiet = 2,  // one, none if a 0x05, 0x08 or 0x64 report came while waiting
  Never = 3,        // none
};
std::string_view debug(RetryClass c);

// Which field of the client's timing record (`ampwire::client::Timing`) bounds the
// wait for a request's reply; the client maps it to the duration.
enum class ReplyTimeout : std::uint8_t {
  Reply,        // reply_timeout (0.5 s)
  LongReply,    // long_reply_timeout (1 s)
  Service,      // service_timeout (1 s)
  Erase,        // erase_timeout (2 s)
  ConfigWrite,  // config_write_timeout (1.5 s)
};
// The timing field's name: "reply_timeout", "long_reply_timeout", …
std::string_view debug(ReplyTimeout t);

// `to_hex` of the bytes up to and including the last non-zero one; all zeros give "".
std::string hex_trimmed(std::span<const std::uint8_t, REPORT_LEN> bytes);

// A request report: exactly 64 bytes, byte 0 the code, byte 1 the sub-command, bytes 2..63 the
// arguments (little-endian numbers; unused bytes 0). A plain copyable value.
struct Request {
  Bytes bytes{};

  // The given leading bytes, then zeros (at most 64 are taken).
  static constexpr Request of(std::initializer_list<std::uint8_t> prefix) {
    Request r;
    std::size_t i = 0;
    for (auto b : prefix) {
      if (i == REPORT_LEN) break;
      r.bytes[i++] = b;
    }
    return r;
  }
  static constexpr Request from_bytes(std::span<const std::uint8_t, REPORT_LEN> b) {
    Request r;
    for (std::size_t i = 0; i < REPORT_LEN; ++i) r.bytes[i] = b[i];
    return r;
  }

  constexpr std::uint8_t code() const { return bytes[0]; }
  constexpr std::uint8_t sub() const { return bytes[1]; }

  // The retry-class column of the request table, from bytes 0, 1 and 2 only.
  RetryClass retry_class() const;
  // The reply code waited for; nothing for 08 FF and code 0x40 (no reply is waited for).
  std::optional<std::uint8_t> expected_reply() const;
  // The reply time-out column of the request table.
  ReplyTimeout reply_timeout() const;
  // The first n bytes as upper-case hexadecimal pairs joined by spaces: n = 6 for codes 0x64
  // and 0x65, 4 for 06 FA, 3 for code 04, 2 otherwise ("05 01", "64 00 00 01 00 00"). It names
  // the request in error and log texts, and never carries the password of an 04 request.
  std::string summary() const;
  // `hex_trimmed` of the 64 bytes. Carries an 04 request's password: never log it; use
  // `log_hex` in log lines.
  std::string to_hex_trimmed() const;
  // `to_hex_trimmed` for log lines: on a code-04 request bytes 3..63 (the password field of
  // unlock) are left out and "…" stands in their place when any of them is set.
  std::string log_hex() const;

  friend constexpr bool operator==(const Request&, const Request&) = default;
};

// A report read from the module: exactly 64 bytes, byte 0 its code. A read of fewer bytes is not
// a report.
struct Report {
  Bytes bytes{};

  static constexpr Report of(std::initializer_list<std::uint8_t> prefix) {
    Report r;
    std::size_t i = 0;
    for (auto b : prefix) {
      if (i == REPORT_LEN) break;
      r.bytes[i++] = b;
    }
    return r;
  }
  // A report of exactly 64 bytes; nothing for any other length.
  static std::optional<Report> from_bytes(std::span<const std::uint8_t> b);

  constexpr std::uint8_t code() const { return bytes[0]; }
  std::string to_hex_trimmed() const;
  // "Report(0501…)".
  std::string debug() const;

  friend constexpr bool operator==(const Report&, const Report&) = default;
};

// ---- decoded replies ------------------------------------------------------------------------

// The reply to an 08 request (used for the statistics read).
struct ServiceReply {
  std::uint8_t status = 0;  // byte 1: 0x80 for statistics; 1 for a good 08 02 / 08 1E
  std::array<std::uint8_t, 8> data{};  // bytes 2..9
  std::uint16_t value_a = 0;  // bytes 10..11 LE
  std::uint16_t value_b = 0;  // bytes 16..17 LE
  std::uint8_t mark = 0;      // byte 15
  bool flag = false;          // byte 18 != 0

  // Code 08 required, else Protocol "report type 0x{:02X} (expected 0x08)".
  static error::Result<ServiceReply> parse(const Report& r);
  friend bool operator==(const ServiceReply&, const ServiceReply&) = default;
};

// The reply to a storage-session request (code 0x64); its meaning per request is the storage session's.
struct SessionReply {
  std::uint8_t status = 0;  // byte 1; 0 is success
  std::uint16_t echo = 0;   // bytes 2..3 LE

  // Code 0x64 required, else Protocol "report type 0x{:02X} (expected 0x64)".
  static error::Result<SessionReply> parse(const Report& r);
  friend bool operator==(const SessionReply&, const SessionReply&) = default;
};

// What the remote's key does (byte 2 of the 69 00 reply): 0 ToggleEq, 1 ToggleNoise,
// 2 NextPreset, any other byte Unknown(byte).
struct IrKeyAction {
  enum class Kind : std::uint8_t { ToggleEq = 0, ToggleNoise = 1, NextPreset = 2, Unknown = 3 };
  Kind kind = Kind::ToggleEq;
  std::uint8_t byte = 0;  // the byte decoded

  static constexpr IrKeyAction from_byte(std::uint8_t b) {
    return {b <= 2 ? static_cast<Kind>(b) : Kind::Unknown, b};
  }
  // "ToggleEq", "Unknown(7)".
  std::string debug() const;
  friend constexpr bool operator==(const IrKeyAction&, const IrKeyAction&) = default;
};

// ---- builders and decoders ------------------------------------------------------------------
// Each returns the request or an ampwire::error::Error; none throws or aborts on any input.

// 1, 2 or 3 unchanged; else OutOfRange "preset".
error::Result<std::uint8_t> check_preset(std::uint8_t preset);
// 08 02: reload the active preset.
Request reload_preset();
// 08 80 00: statistics read.
Request statistics_read();
// 08 14: the display module enters its bootloader.
Request ui_enter_bootloader();
// 08 1E, byte 2 = 1 to start / 0 to stop the noise generator.
Request noise(bool on);
// 6A 01 00 preset lo hi; preset outside 1..3 is OutOfRange "preset".
error::Result<Request> delays_set_global(std::uint8_t preset, std::uint16_t samples);
// 64 04 00 a8..15 a16..23 01. Refuses 0x40000 and above (OutOfRange "storage address") and an
// address not a multiple of 0x1000 (InvalidArgument "erase address 0x{:05X} is not 4 KiB aligned").
error::Result<Request> erase_sector(std::uint32_t address);
// 64 00 a0..7 a8..15 (a16..23 | 0) (1 | 0). Flash addresses below 0x40000, EEPROM below 0x10000,
// else OutOfRange "storage address".
error::Result<Request> storage_begin(bool flash, std::uint32_t address);
// 64 01 n data; 1..61 bytes, else OutOfRange "append length".
error::Result<Request> storage_append(std::span<const std::uint8_t> data);
// 65 n a0..7 a8..15 (a16..23 | 0) (1 | 0). The address as storage_begin (tested first), then the
// length 1..62 (OutOfRange "read length").
error::Result<Request> storage_read(bool flash, std::uint32_t address, std::size_t length);
// The data of a 65 reply: code 0x65, length 1..62, byte 1 == length; bytes 2..2+length.
error::Result<std::vector<std::uint8_t>> parse_storage_read(const Report& r, std::size_t length);
// 03 00 name…: at most 30 graphic characters (0x21..0x7E), zero-padded to 32 bytes.
error::Result<Request> project_name_write(std::string_view name);
// The name of an 03 reply: from byte 2, at most 32 bytes in 0x20..0x7E.
error::Result<std::string> parse_project_name(const Report& r);
// 04 00 02 password(16): printable ASCII, at most 16 characters. The password is never part of
// any text this library produces (`summary` stops at byte 2; `log_hex` leaves it out).
error::Result<Request> unlock(std::string_view password);
// 08 15 3A record: one Intel-HEX record for the display module (count, address hi, address lo,
// type, data, checksum), 5..21 bytes, count + 5 == length, byte sum 0 mod 256.
error::Result<Request> ui_hex_line(std::span<const std::uint8_t> record);

// Protocol "report type 0x{:02X} (expected 0x{:02X})" unless the report has the code.
error::Result<void> expect_code(const Report& r, std::uint8_t code);

}  // namespace ampwire::packet
