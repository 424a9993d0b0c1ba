/*
 * Builds 64-byte requests, tells a sender how to handle them, and decodes replies. A builder
 * checks its arguments before it lays out the bytes, so a refused argument gives an error and no
 * request. The reply code, time-out and retry class are worked out afterwards from the leading
 * bytes alone, so a changed byte layout must be matched in those three lookups. The decoders check
 * the report code through expect_code before they read a field. Nothing is remembered between
 * calls: a storage read needs the same length given to its builder and its decoder.
 */
#include "ampwire/packet.hpp"

#include <algorithm>

#include "ampwire/codec.hpp"
#include "base/bytes.hpp"
#include "base/hex.hpp"

namespace ampwire::packet {

using error::Error;
using error::fail;
using error::Result;

// The switch covers every enumerator without a default; the type name at the end is reached only
// by a value outside the enum.
std::string_view debug(RetryClass c) {
  switch (c) {
    case RetryClass::Idempotent: return "Idempotent";
    case RetryClass::Once: return "Once";
    case RetryClass::OnceIfQuiet: return "OnceIfQuiet";
    case RetryClass::Never: return "Never";
  }
  return "RetryClass";
}

std::string_view debug(ReplyTimeout t) {
  switch (t) {
    case ReplyTimeout::Reply: return "reply_timeout";
    case ReplyTimeout::LongReply: return "long_reply_timeout";
    case ReplyTimeout::Service: return "service_timeout";
    case ReplyTimeout::Erase: return "erase_timeout";
    case ReplyTimeout::ConfigWrite: return "config_write_timeout";
  }
  return "ReplyTimeout";
}

std::string hex_trimmed(std::span<const std::uint8_t, REPORT_LEN> bytes) {
  // Trailing zeros are cut even when they are arguments: statistics_read (08 80 00) gives "0880".
  std::size_t end = REPORT_LEN;
  while (end > 0 && bytes[end - 1] == 0) --end;
  return base::to_hex(bytes.first(end));
}

// ---- Request --------------------------------------------------------------------------------

RetryClass Request::retry_class() const {
  // The order of the tests matters: 0x64 and 0x66..0x6A must be settled before the c >= 0x41 test,
  // which would make them all Idempotent.
  const std::uint8_t c = bytes[0], s = bytes[1], b2 = bytes[2];
  if (c == 0x40) return RetryClass::Never;
  if (c == 0x64) {
    switch (s) {
      case 0x00: return RetryClass::Once;
      // storage_append (01) is not sent again: its bytes hold no address or sequence number that
      // would tell a repeat from new data.
      case 0x01:
      case 0x02: return RetryClass::Never;
      case 0x03: return RetryClass::OnceIfQuiet;
      case 0x04: return RetryClass::Once;
      default: return RetryClass::Never;
    }
  }
  if (c >= 0x66 && c <= 0x6A) return s == 0 ? RetryClass::Idempotent : RetryClass::Never;
  // What is left for this line is 0x41..0x63, 0x65 (storage_read) and 0x6B upwards.
  if (c >= 0x41) return RetryClass::Idempotent;
  if (c == 0x03 || c == 0x05) return s == 0 ? RetryClass::Never : RetryClass::Idempotent;
  // For code 0x04 the choice hangs on byte 2, not on the sub-command; unlock puts 2 there and so
  // gets one retry.
  if (c == 0x04) {
    if (b2 == 0x06) return RetryClass::Idempotent;
    if (b2 == 0x02) return RetryClass::Once;
    return RetryClass::Never;
  }
  if (c == 0x08) {
    if (s == 0x00 || s == 0x01) return RetryClass::Once;
    if (s == 0x02) return RetryClass::OnceIfQuiet;
    // ui_enter_bootloader (0x14) and ui_hex_line (0x15) fall in this range, so neither is
    // repeated.
    if (s >= 0x03 && s <= 0x1D) return RetryClass::Never;
    if (s == 0x1E) return RetryClass::Once;
    if (s == 0x32) return b2 == 2 ? RetryClass::Idempotent : RetryClass::Once;
    if (s == 0x80) return b2 == 0 ? RetryClass::Idempotent : RetryClass::Never;
    return RetryClass::Never;
  }
  return RetryClass::Idempotent;
}

std::optional<std::uint8_t> Request::expected_reply() const {
  const std::uint8_t c = bytes[0], s = bytes[1];
  if (c == 0x40) return std::nullopt;
  if (c == 0x08) {
    if (s == 0xFF) return std::nullopt;
    return 0x08;
  }
  if (c == 0x03 || c == 0x04 || c == 0x05 || (c >= 0x64 && c <= 0x6A)) return c;
  if (c == 0x06) {
    switch (s) {
      case 0x01: return 0x06;
      case 0x02: return 0x05;
      case 0x03: return 0x66;
      // 06 FA carries the code of the reply it wants in its own byte 2.
      case 0xFA: return bytes[2];
      default: return 0x00;
    }
  }
  // 0x00 is a real reply code to wait for; only the empty optional means that no reply is
  // expected.
  return 0x00;
}

ReplyTimeout Request::reply_timeout() const {
  const std::uint8_t c = bytes[0], s = bytes[1], b2 = bytes[2];
  if (c == 0x64) {
    if (s == 0x02) return ReplyTimeout::LongReply;
    if (s == 0x03) return ReplyTimeout::Service;
    if (s == 0x04) return ReplyTimeout::Erase;
    return ReplyTimeout::Reply;
  }
  // Only 0x66 and 0x67 get the longer write time; a 6A 01 from delays_set_global falls through to
  // Reply.
  if ((c == 0x66 || c == 0x67) && s != 0) return ReplyTimeout::ConfigWrite;
  if (c == 0x03 && s == 0x00) return ReplyTimeout::LongReply;
  if (c == 0x04 && (b2 == 0x00 || b2 == 0x04 || b2 == 0x05)) return ReplyTimeout::LongReply;
  if (c == 0x08) return ReplyTimeout::Service;
  return ReplyTimeout::Reply;
}

std::string Request::summary() const {
  const std::uint8_t c = bytes[0];
  // Six bytes take in the whole address and the flash flag of a storage request:
  // erase_sector(0x12000) reads "64 04 00 20 01 01". Code 0x04 stops at three because the password
  // starts at byte 3.
  std::size_t n = 2;
  if (c == 0x64 || c == 0x65) {
    n = 6;
  } else if (c == 0x06 && bytes[1] == 0xFA) {
    n = 4;
  } else if (c == 0x04) {
    n = 3;
  }
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    if (i) out += ' ';
    out += fmt::format("{:02X}", bytes[i]);
  }
  return out;
}

std::string Request::to_hex_trimmed() const { return hex_trimmed(bytes); }

std::string Request::log_hex() const {
  // The three leading bytes are printed untrimmed, so an unlock request logs as "040002 (password
  // hidden)", whatever the password's length or content.
  if (bytes[0] != 0x04) return hex_trimmed(bytes);
  const bool hidden = std::any_of(bytes.begin() + 3, bytes.end(), [](std::uint8_t b) { return b != 0; });
  return base::to_hex(std::span(bytes).first(3)) + (hidden ? " (password hidden)" : "");
}

// ---- Report ---------------------------------------------------------------------------------

std::optional<Report> Report::from_bytes(std::span<const std::uint8_t> b) {
  // The size test must come first, since the copy below writes b.size() bytes into a fixed 64-byte
  // array.
  if (b.size() != REPORT_LEN) return std::nullopt;
  Report r;
  std::copy(b.begin(), b.end(), r.bytes.begin());
  return r;
}

std::string Report::to_hex_trimmed() const { return hex_trimmed(bytes); }
std::string Report::debug() const { return "Report(" + to_hex_trimmed() + ")"; }

std::string IrKeyAction::debug() const {
  switch (kind) {
    case Kind::ToggleEq: return "ToggleEq";
    case Kind::ToggleNoise: return "ToggleNoise";
    case Kind::NextPreset: return "NextPreset";
    case Kind::Unknown: return fmt::format("Unknown({})", byte);
  }
  return "IrKeyAction";
}

// ---- decoders -------------------------------------------------------------------------------

Result<void> expect_code(const Report& r, std::uint8_t code) {
  if (r.code() != code) {
    return fail(Error::protocol(fmt::format("report type 0x{:02X} (expected 0x{:02X})", r.code(), code)));
  }
  return {};
}

Result<ServiceReply> ServiceReply::parse(const Report& r) {
  if (auto ok = expect_code(r, 0x08); !ok) return fail(std::move(ok.error()));
  const std::span<const std::uint8_t> b(r.bytes);
  ServiceReply out;
  // The status is stored, not judged: a reply that reports a failure still parses.
  // SessionReply::parse does the same, so callers must test status themselves.
  out.status = b[1];
  std::copy(b.begin() + 2, b.begin() + 10, out.data.begin());
  // The reads are dereferenced unchecked because a report is always 64 bytes, so offsets 10 and 16
  // are in range. Bytes 34 12 give 0x1234.
  out.value_a = *base::le::read<std::uint16_t>(b, 10);
  out.mark = b[15];
  out.value_b = *base::le::read<std::uint16_t>(b, 16);
  out.flag = b[18] != 0;
  return out;
}

Result<SessionReply> SessionReply::parse(const Report& r) {
  if (auto ok = expect_code(r, 0x64); !ok) return fail(std::move(ok.error()));
  return SessionReply{r.bytes[1], *base::le::read<std::uint16_t>(std::span<const std::uint8_t>(r.bytes), 2)};
}

Result<std::vector<std::uint8_t>> parse_storage_read(const Report& r, std::size_t length) {
  if (auto ok = expect_code(r, 0x65); !ok) return fail(std::move(ok.error()));
  // 62 is what remains of 64 bytes after the code and the length byte; the limit also keeps the
  // copy below inside the array.
  if (length < 1 || length > 62) return fail(Error::out_of_range("read length", static_cast<double>(length)));
  // A good reply repeats the requested length in byte 1, so any other value there is reported as a
  // status.
  if (r.bytes[1] != length) {
    return fail(Error::protocol(
        fmt::format("storage read status 0x{:02X} (expected 0x{:02X})", r.bytes[1], length)));
  }
  return std::vector<std::uint8_t>(r.bytes.begin() + 2, r.bytes.begin() + 2 + static_cast<std::ptrdiff_t>(length));
}

Result<std::string> parse_project_name(const Report& r) {
  if (auto ok = expect_code(r, 0x03); !ok) return fail(std::move(ok.error()));
  return codec::decode_ascii(std::span(r.bytes).subspan(2, 32));
}

// ---- builders -------------------------------------------------------------------------------

namespace {

// Code, sub-command, byte 2, then the payload from byte 3; a payload over 61 bytes is refused.
Result<Request> with_payload(std::uint8_t code, std::uint8_t sub, std::uint8_t b2,
                             std::span<const std::uint8_t> payload) {
  if (payload.size() > REPORT_LEN - 3) return fail(Error::invalid_argument("request payload exceeds 64 bytes"));
  Request r = Request::of({code, sub, b2});
  std::copy(payload.begin(), payload.end(), r.bytes.begin() + 3);
  return r;
}

Result<void> check_storage_address(bool flash, std::uint32_t address) {
  // Outside flash the limit keeps addresses to 16 bits, which is why the builders can send 0 for
  // the third address byte there.
  if (address >= (flash ? 0x40000u : 0x10000u)) {
    return fail(Error::out_of_range("storage address", static_cast<double>(address)));
  }
  return {};
}

// Picks one byte of a number for little-endian fields: byte_of(0x12345, 8) is 0x23.
std::uint8_t byte_of(std::uint32_t v, unsigned shift) { return static_cast<std::uint8_t>((v >> shift) & 0xFF); }

}  // namespace

Result<std::uint8_t> check_preset(std::uint8_t preset) {
  if (preset < 1 || preset > 3) return fail(Error::out_of_range("preset", preset));
  return preset;
}

Request reload_preset() { return Request::of({0x08, 0x02}); }
Request statistics_read() { return Request::of({0x08, 0x80, 0x00}); }
Request ui_enter_bootloader() { return Request::of({0x08, 0x14}); }
Request noise(bool on) { return Request::of({0x08, 0x1E, static_cast<std::uint8_t>(on ? 1 : 0)}); }

Result<Request> delays_set_global(std::uint8_t preset, std::uint16_t samples) {
  if (auto p = check_preset(preset); !p) return fail(std::move(p.error()));
  // Preset 2 with 0x0123 samples gives 6A 01 00 02 23 01.
  return Request::of({0x6A, 0x01, 0x00, preset, byte_of(samples, 0), byte_of(samples, 8)});
}

Result<Request> erase_sector(std::uint32_t address) {
  if (address >= 0x40000) return fail(Error::out_of_range("storage address", address));
  if (address % 0x1000 != 0) {
    return fail(Error::invalid_argument(fmt::format("erase address 0x{:05X} is not 4 KiB aligned", address)));
  }
  // The low address byte is not sent, and the alignment test above guarantees it is zero. The last
  // sector, 0x3F000, gives 64 04 00 F0 03 01.
  return Request::of({0x64, 0x04, 0x00, byte_of(address, 8), byte_of(address, 16), 0x01});
}

Result<Request> storage_begin(bool flash, std::uint32_t address) {
  if (auto ok = check_storage_address(flash, address); !ok) return fail(std::move(ok.error()));
  // Flash address 0x12345 gives 64 00 45 23 01 01; address 0x1234 outside flash gives 64 00 34 12
  // 00 00.
  return Request::of({0x64, 0x00, byte_of(address, 0), byte_of(address, 8),
                      static_cast<std::uint8_t>(flash ? byte_of(address, 16) : 0),
                      static_cast<std::uint8_t>(flash ? 1 : 0)});
}

Result<Request> storage_append(std::span<const std::uint8_t> data) {
  // The limit is 64 bytes less the three before the data. It is one lower than for storage_read,
  // whose reply has only two bytes in front.
  if (data.empty() || data.size() > 61) {
    return fail(Error::out_of_range("append length", static_cast<double>(data.size())));
  }
  Request r = Request::of({0x64, 0x01, static_cast<std::uint8_t>(data.size())});
  std::copy(data.begin(), data.end(), r.bytes.begin() + 3);
  return r;
}

Result<Request> storage_read(bool flash, std::uint32_t address, std::size_t length) {
  if (auto ok = check_storage_address(flash, address); !ok) return fail(std::move(ok.error()));
  if (length < 1 || length > 62) return fail(Error::out_of_range("read length", static_cast<double>(length)));
  return Request::of({0x65, static_cast<std::uint8_t>(length), byte_of(address, 0), byte_of(address, 8),
                      static_cast<std::uint8_t>(flash ? byte_of(address, 16) : 0),
                      static_cast<std::uint8_t>(flash ? 1 : 0)});
}

Result<Request> project_name_write(std::string_view name) {
  // The field is 32 bytes wide but the name may fill only 30. It starts at byte 2, not 3, so
  // with_payload cannot be used here.
  auto field = codec::encode_ascii(name, 32, 30, codec::is_graphic_ascii);
  if (!field) return fail(std::move(field.error()));
  Request r = Request::of({0x03, 0x00});
  std::copy(field->begin(), field->end(), r.bytes.begin() + 2);
  return r;
}

Result<Request> unlock(std::string_view password) {
  auto field = codec::encode_ascii(password, 16, 16, codec::is_printable_ascii);
  if (!field) return fail(std::move(field.error()));
  // The request must be built before the fill, because with_payload copies out of field. The
  // returned request still holds the password from byte 3 on.
  auto r = with_payload(0x04, 0x00, 0x02, *field);
  std::fill(field->begin(), field->end(), std::uint8_t{0});  // the password does not linger here
  return r;
}

Result<Request> ui_hex_line(std::span<const std::uint8_t> record) {
  // The shortest record is the five framing bytes without data, the longest adds 16 data bytes.
  // Testing this first also makes record[0] valid to read.
  if (record.size() < 5 || record.size() > 21) {
    return fail(Error::out_of_range("UI hex record length", static_cast<double>(record.size())));
  }
  if (static_cast<std::size_t>(record[0]) + 5 != record.size()) {
    return fail(Error::invalid_argument("UI hex record: byte count does not match its length"));
  }
  unsigned sum = 0;
  for (auto b : record) sum += b;
  // The end-of-file record 00 00 00 01 FF sums to 0x100 and passes. The 0x3A sent in front is the
  // ':' start mark, which is not part of the sum.
  if (sum % 256 != 0) return fail(Error::invalid_argument("UI hex record: bad Intel-HEX checksum"));
  Request r = Request::of({0x08, 0x15, 0x3A});
  std::copy(record.begin(), record.end(), r.bytes.begin() + 3);
  return r;
}

}  // namespace ampwire::packet
