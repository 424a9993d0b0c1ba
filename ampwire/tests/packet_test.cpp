/*
 * Pins the wire format of the 64-byte reports: how requests are built, how replies are decoded,
 * and which reply, retry class and timeout belong to each request. Builders and parsers return
 * either a value or an error, and error_text turns the error into text for comparison. Requests
 * are mostly compared whole with Request::of, which leaves unnamed bytes zero, so stray bytes in
 * the tail fail too. Expected bytes are written out by hand rather than produced by the code under
 * test. The codec tests at the end cover the checksum and text helpers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ampwire/codec.hpp"
#include "ampwire/packet.hpp"
#include "results.hpp"

using namespace ampwire::packet;
using ampwire::error::Error;
using ampwire::fake::error_text;

namespace {

// n must not exceed the report length, since the iterator range is not checked.
std::vector<std::uint8_t> head(const Request& r, std::size_t n) {
  return std::vector<std::uint8_t>(r.bytes.begin(), r.bytes.begin() + static_cast<std::ptrdiff_t>(n));
}
// Complements head(): one checks the meaningful bytes, the other that nothing follows them.
bool zero_from(const Request& r, std::size_t n) {
  for (std::size_t i = n; i < REPORT_LEN; ++i)
    if (r.bytes[i] != 0) return false;
  return true;
}
struct Row {
  std::vector<std::uint8_t> prefix;
  // Empty means that no reply is expected at all, which differs from expecting a reply with code
  // 0x00.
  std::optional<std::uint8_t> expected;
  RetryClass retry;
  ReplyTimeout timeout;
};

}  // namespace

// Every row of the request table, and the codes around its edges.
TEST(RequestTable, ExpectedReplyRetryClassAndTimeout) {
  using R = RetryClass;
  using T = ReplyTimeout;
  // The deciding byte depends on the code. For 0x04 it is byte 2, and byte 1 has no effect: 04 00
  // 02 and 04 09 02 are both Once. For 0x06 the second byte picks the reply code, except that 06
  // FA takes it from byte 2, so 06 FA 65 expects 0x65. 0x40 and 08 FF expect no reply. Codes
  // without rules of their own fall back to reply 0x00, Idempotent and the ordinary timeout.
  // Repeating a Never request could apply it twice, so a new code needs a row here.
  const Row rows[] = {
      {{0x03, 0x00}, 0x03, R::Never, T::LongReply},
      {{0x03, 0x01}, 0x03, R::Idempotent, T::Reply},
      {{0x03, 0x07}, 0x03, R::Idempotent, T::Reply},
      {{0x04, 0x00, 0x02}, 0x04, R::Once, T::Reply},
      {{0x04, 0x09, 0x02}, 0x04, R::Once, T::Reply},
      {{0x04, 0x00, 0x06}, 0x04, R::Idempotent, T::Reply},
      {{0x04, 0x00, 0x00}, 0x04, R::Never, T::LongReply},
      {{0x04, 0x00, 0x04}, 0x04, R::Never, T::LongReply},
      {{0x04, 0x01, 0x05}, 0x04, R::Never, T::LongReply},
      {{0x04, 0x00, 0x01}, 0x04, R::Never, T::Reply},
      {{0x04, 0x00, 0x03}, 0x04, R::Never, T::Reply},
      {{0x04, 0x00, 0x07}, 0x04, R::Never, T::Reply},
      {{0x04, 0x00, 0xFF}, 0x04, R::Never, T::Reply},
      {{0x05, 0x00}, 0x05, R::Never, T::Reply},
      {{0x05, 0x01}, 0x05, R::Idempotent, T::Reply},
      {{0x05, 0x09}, 0x05, R::Idempotent, T::Reply},
      {{0x06, 0x01}, 0x06, R::Idempotent, T::Reply},
      {{0x06, 0x02}, 0x05, R::Idempotent, T::Reply},
      {{0x06, 0x03}, 0x66, R::Idempotent, T::Reply},
      {{0x06, 0xFA, 0x05}, 0x05, R::Idempotent, T::Reply},
      {{0x06, 0xFA, 0x65}, 0x65, R::Idempotent, T::Reply},
      {{0x06, 0x00}, 0x00, R::Idempotent, T::Reply},
      {{0x06, 0x07}, 0x00, R::Idempotent, T::Reply},
      {{0x08, 0x00}, 0x08, R::Once, T::Service},
      {{0x08, 0x01}, 0x08, R::Once, T::Service},
      {{0x08, 0x02}, 0x08, R::OnceIfQuiet, T::Service},
      {{0x08, 0x03}, 0x08, R::Never, T::Service},
      {{0x08, 0x14}, 0x08, R::Never, T::Service},
      {{0x08, 0x15, 0x3A}, 0x08, R::Never, T::Service},
      {{0x08, 0x1D}, 0x08, R::Never, T::Service},
      {{0x08, 0x1E, 0x01}, 0x08, R::Once, T::Service},
      {{0x08, 0x1E, 0x00}, 0x08, R::Once, T::Service},
      {{0x08, 0x32, 0x02}, 0x08, R::Idempotent, T::Service},
      {{0x08, 0x32, 0x01}, 0x08, R::Once, T::Service},
      {{0x08, 0x32, 0x00}, 0x08, R::Once, T::Service},
      {{0x08, 0x80, 0x00}, 0x08, R::Idempotent, T::Service},
      {{0x08, 0x80, 0x01}, 0x08, R::Never, T::Service},
      {{0x08, 0xFF}, std::nullopt, R::Never, T::Service},
      {{0x08, 0x1F}, 0x08, R::Never, T::Service},
      {{0x08, 0x50}, 0x08, R::Never, T::Service},
      {{0x40, 0x00}, std::nullopt, R::Never, T::Reply},
      {{0x40, 0x07}, std::nullopt, R::Never, T::Reply},
      {{0x41, 0x00}, 0x00, R::Idempotent, T::Reply},
      {{0x42, 0x05}, 0x00, R::Idempotent, T::Reply},
      {{0x43, 0x00}, 0x00, R::Idempotent, T::Reply},
      {{0x64, 0x00, 0x00, 0x01}, 0x64, R::Once, T::Reply},
      {{0x64, 0x01, 0x10}, 0x64, R::Never, T::Reply},
      {{0x64, 0x02}, 0x64, R::Never, T::LongReply},
      {{0x64, 0x03}, 0x64, R::OnceIfQuiet, T::Service},
      {{0x64, 0x04, 0x00, 0xF0, 0x03, 0x01}, 0x64, R::Once, T::Erase},
      {{0x64, 0x05}, 0x64, R::Never, T::Reply},
      {{0x64, 0xFF}, 0x64, R::Never, T::Reply},
      {{0x65, 0x20}, 0x65, R::Idempotent, T::Reply},
      {{0x66, 0x00}, 0x66, R::Idempotent, T::Reply},
      {{0x66, 0x01}, 0x66, R::Never, T::ConfigWrite},
      {{0x67, 0x00}, 0x67, R::Idempotent, T::Reply},
      {{0x67, 0x02}, 0x67, R::Never, T::ConfigWrite},
      {{0x68, 0x00}, 0x68, R::Idempotent, T::Reply},
      {{0x68, 0x01}, 0x68, R::Never, T::Reply},
      {{0x69, 0x00}, 0x69, R::Idempotent, T::Reply},
      {{0x69, 0x01}, 0x69, R::Never, T::Reply},
      {{0x6A, 0x00}, 0x6A, R::Idempotent, T::Reply},
      {{0x6A, 0x01, 0x00, 0x02}, 0x6A, R::Never, T::Reply},
      {{0x6A, 0x02}, 0x6A, R::Never, T::Reply},
      // any other code
      {{0x00, 0x00}, 0x00, R::Idempotent, T::Reply},
      {{0x01, 0x05}, 0x00, R::Idempotent, T::Reply},
      {{0x07, 0x00}, 0x00, R::Idempotent, T::Reply},
      {{0x09, 0x00}, 0x00, R::Idempotent, T::Reply},
      {{0x3F, 0x00}, 0x00, R::Idempotent, T::Reply},
      {{0x44, 0x00}, 0x00, R::Idempotent, T::Reply},
      {{0x63, 0x01}, 0x00, R::Idempotent, T::Reply},
      {{0x6B, 0x01}, 0x00, R::Idempotent, T::Reply},
      {{0xFF, 0xFF}, 0x00, R::Idempotent, T::Reply},
  };
  for (const auto& row : rows) {
    // Starts zeroed, so bytes beyond the row's prefix count as 0 in the lookups.
    Request r;
    std::copy(row.prefix.begin(), row.prefix.end(), r.bytes.begin());
    // The summary identifies the failing row, as the loop itself prints no index.
    const auto name = r.summary();
    EXPECT_EQ(r.expected_reply(), row.expected) << name;
    EXPECT_EQ(r.retry_class(), row.retry) << name << " gave " << debug(r.retry_class());
    EXPECT_EQ(r.reply_timeout(), row.timeout) << name << " gave " << debug(r.reply_timeout());
  }
}

TEST(RequestTable, RetryClassLooksAtBytesZeroToTwoOnly) {
  // Chosen because byte 2 matters for this request: 08 32 02 is Idempotent while 08 32 01 is Once.
  // Filling the rest with 0xFF must change neither answer.
  Request a = Request::of({0x08, 0x32, 0x02});
  Request b = a;
  for (std::size_t i = 3; i < REPORT_LEN; ++i) b.bytes[i] = 0xFF;
  EXPECT_EQ(a.retry_class(), b.retry_class());
  EXPECT_EQ(a.expected_reply(), b.expected_reply());
}

TEST(Request, Summaries) {
  EXPECT_EQ(Request::of({0x05, 0x01}).summary(), "05 01");
  // Storage requests show six bytes, so the address and the memory selector appear in messages.
  // 0x0100 is sent low byte first and reads 00 01 00.
  EXPECT_EQ(storage_begin(false, 0x0100)->summary(), "64 00 00 01 00 00");
  EXPECT_EQ(Request::of({0x65, 0x20, 0x00, 0x40, 0x02, 0x01}).summary(), "65 20 00 40 02 01");
  // The FA form shows four bytes because byte 2 carries the reply code; the plain 06 01 form below
  // stops after two.
  EXPECT_EQ(Request::of({0x06, 0xFA, 0x05}).summary(), "06 FA 05 00");
  EXPECT_EQ(Request::of({0x06, 0x01, 0x05}).summary(), "06 01");
  EXPECT_EQ(Request::of({0x04, 0x00, 0x02}).summary(), "04 00 02");
  // Password bytes start at offset 3, so a three-byte summary cannot contain any of them.
  EXPECT_EQ(unlock("secret")->summary(), "04 00 02");
}

TEST(Request, HexTexts) {
  EXPECT_EQ(Request::of({0x05, 0x01}).to_hex_trimmed(), "0501");
  // Trailing zeros are dropped, so an all-zero request gives an empty text.
  EXPECT_EQ(Request{}.to_hex_trimmed(), "");
  Report full;
  // A single non-zero byte at the very end keeps all 64 bytes, which makes 128 digits.
  full.bytes[63] = 0x01;
  EXPECT_EQ(full.to_hex_trimmed().size(), 128u);
  // Zeros between non-zero bytes stay: only the run at the end is cut.
  EXPECT_EQ(Report::of({0x05, 0x01, 0x00, 0x02}).debug(), "Report(05010002)");
  EXPECT_EQ(hex_trimmed(Report::of({0xAB}).bytes), "ab");
}

TEST(Request, LogHexNeverCarriesThePassword) {
  const auto r = unlock("hunter2");
  ASSERT_TRUE(r);
  // The plain hex form does contain the password, so log output has to use log_hex() instead.
  EXPECT_EQ(r->to_hex_trimmed(), "04000268756e74657232");
  EXPECT_EQ(r->log_hex(), "040002 (password hidden)");
  EXPECT_EQ(r->log_hex().find("6875"), std::string::npos);
  // Hiding applies to the password request only; another 0x04 request is shown in full.
  EXPECT_EQ(Request::of({0x04, 0x00, 0x06}).log_hex(), "040006");
  EXPECT_EQ(Request::of({0x05, 0x01}).log_hex(), "0501");
}

TEST(Report, FromBytesTakesExactly64) {
  std::vector<std::uint8_t> b(64, 0);
  b[0] = 0x05;
  EXPECT_EQ(Report::from_bytes(b)->code(), 0x05);
  // The same buffer goes from 64 to 63 and then to 65 bytes, testing both sides of the exact
  // length.
  b.pop_back();
  EXPECT_FALSE(Report::from_bytes(b));
  b.resize(65);
  EXPECT_FALSE(Report::from_bytes(b));
}

TEST(Builders, Presets) {
  EXPECT_EQ(error_text(check_preset(0)), "preset out of range: 0");
  EXPECT_EQ(error_text(check_preset(4)), "preset out of range: 4");
  // Presets count from 1, and a valid number is handed back unchanged.
  for (std::uint8_t p : {1, 2, 3}) EXPECT_EQ(check_preset(p), p);
  EXPECT_TRUE(check_preset(4).error().is<Error::OutOfRange>());
}

TEST(Builders, FixedRequests) {
  EXPECT_EQ(reload_preset(), Request::of({0x08, 0x02}));
  EXPECT_EQ(statistics_read(), Request::of({0x08, 0x80, 0x00}));
  EXPECT_EQ(ui_enter_bootloader(), Request::of({0x08, 0x14}));
  EXPECT_EQ(noise(true), Request::of({0x08, 0x1E, 0x01}));
  EXPECT_EQ(noise(false), Request::of({0x08, 0x1E, 0x00}));
}

TEST(Builders, GlobalDelay) {
  // The preset goes in byte 3 and the delay follows low byte first, so 0x1234 becomes 34 12.
  EXPECT_EQ(*delays_set_global(2, 0x1234), Request::of({0x6A, 0x01, 0x00, 0x02, 0x34, 0x12}));
  EXPECT_EQ(error_text(delays_set_global(0, 1)), "preset out of range: 0");
  EXPECT_EQ(error_text(delays_set_global(4, 1)), "preset out of range: 4");
}

TEST(Builders, EraseSector) {
  // The last sector: 0x3F000 plus 4 KiB ends exactly at 0x40000, the first address out of range.
  // The address is sent as 00 F0 03, low byte first.
  EXPECT_EQ(*erase_sector(0x3F000), Request::of({0x64, 0x04, 0x00, 0xF0, 0x03, 0x01}));
  EXPECT_EQ(*erase_sector(0x10000), Request::of({0x64, 0x04, 0x00, 0x00, 0x01, 0x01}));
  EXPECT_EQ(error_text(erase_sector(0x3F800)), "invalid argument: erase address 0x3F800 is not 4 KiB aligned");
  EXPECT_EQ(error_text(erase_sector(0x00800)), "invalid argument: erase address 0x00800 is not 4 KiB aligned");
  EXPECT_EQ(error_text(erase_sector(0x40000)), "storage address out of range: 262144");
  // 0x40800 is both out of range and unaligned. The range error wins, which fixes the order of the
  // two checks.
  EXPECT_EQ(error_text(erase_sector(0x40800)), "storage address out of range: 264192");
}

TEST(Builders, StorageBegin) {
  // The limit depends on the memory: 0xFFFF is the last EEPROM address and 0x3FFFF the last flash
  // address. Byte 5 tells them apart, 0 for EEPROM and 1 for flash.
  const auto eeprom = storage_begin(false, 0xFFFF);
  ASSERT_TRUE(eeprom);
  EXPECT_EQ(head(*eeprom, 6), (std::vector<std::uint8_t>{0x64, 0x00, 0xFF, 0xFF, 0x00, 0x00}));
  EXPECT_TRUE(zero_from(*eeprom, 6));
  EXPECT_EQ(error_text(storage_begin(false, 0x10000)), "storage address out of range: 65536");
  const auto flash = storage_begin(true, 0x3FFFF);
  ASSERT_TRUE(flash);
  EXPECT_EQ(head(*flash, 6), (std::vector<std::uint8_t>{0x64, 0x00, 0xFF, 0xFF, 0x03, 0x01}));
  EXPECT_EQ(error_text(storage_begin(true, 0x40000)), "storage address out of range: 262144");
  // 0x24100 splits into 00, 41 and 02, with the flash marker after it.
  EXPECT_EQ(head(*storage_begin(true, 0x24100), 6), (std::vector<std::uint8_t>{0x64, 0x00, 0x00, 0x41, 0x02, 0x01}));
}

TEST(Builders, StorageAppend) {
  // Three header bytes plus 61 data bytes fill the 64-byte report exactly, so 62 must be refused.
  std::vector<std::uint8_t> data(61);
  // Values run from 1 to 61, so the first and last payload bytes show that the data was neither
  // shifted nor cut.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i + 1);
  const auto r = storage_append(data);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->bytes[0], 0x64);
  EXPECT_EQ(r->bytes[1], 0x01);
  EXPECT_EQ(r->bytes[2], 61);
  EXPECT_EQ(r->bytes[3], 1);
  EXPECT_EQ(r->bytes[63], 61);
  data.push_back(62);
  EXPECT_EQ(error_text(storage_append(data)), "append length out of range: 62");
  // An empty append is an error, not a request with length 0.
  EXPECT_EQ(error_text(storage_append({})), "append length out of range: 0");
  const std::uint8_t one[] = {0xAA};
  EXPECT_EQ(*storage_append(one), Request::of({0x64, 0x01, 0x01, 0xAA}));
}

TEST(Builders, StorageRead) {
  EXPECT_EQ(error_text(storage_read(false, 0x100, 0)), "read length out of range: 0");
  EXPECT_EQ(error_text(storage_read(false, 0x100, 63)), "read length out of range: 63");
  // The reply carries two bytes before the data, leaving room for 62, one more than an append can
  // send.
  EXPECT_EQ(*storage_read(false, 0x100, 62), Request::of({0x65, 62, 0x00, 0x01, 0x00, 0x00}));
  EXPECT_EQ(*storage_read(true, 0x24010, 32), Request::of({0x65, 32, 0x10, 0x40, 0x02, 0x01}));
  // the address is tested first
  EXPECT_EQ(error_text(storage_read(false, 0x10000, 0)), "storage address out of range: 65536");
  EXPECT_EQ(error_text(storage_read(true, 0x40000, 32)), "storage address out of range: 262144");
}

TEST(Decoders, StorageRead) {
  Report r = Report::of({0x65, 0x20});
  // Each byte holds its own index, so a 32-byte read must start with 2 and end with 33.
  for (std::size_t i = 2; i < REPORT_LEN; ++i) r.bytes[i] = static_cast<std::uint8_t>(i);
  const auto data = parse_storage_read(r, 32);
  ASSERT_TRUE(data);
  ASSERT_EQ(data->size(), 32u);
  EXPECT_EQ(data->front(), 2);
  EXPECT_EQ(data->back(), 33);
  // In a good reply byte 1 repeats the requested length. Here 0x10 stands against 32, or 0x20, and
  // the reply is refused rather than returned short.
  r.bytes[1] = 0x10;
  EXPECT_EQ(error_text(parse_storage_read(r, 32)), "unexpected reply: storage read status 0x10 (expected 0x20)");
  EXPECT_EQ(error_text(parse_storage_read(Report::of({0x05}), 32)),
            "unexpected reply: report type 0x05 (expected 0x65)");
  // The status agrees with the requested length in both cases, so only the length check can reject
  // them.
  EXPECT_EQ(error_text(parse_storage_read(Report::of({0x65, 0}), 0)), "read length out of range: 0");
  EXPECT_EQ(error_text(parse_storage_read(Report::of({0x65, 63}), 63)), "read length out of range: 63");
  Report full = Report::of({0x65, 62});
  full.bytes[63] = 0x77;
  // The longest read reaches the final byte of the report.
  EXPECT_EQ(parse_storage_read(full, 62)->back(), 0x77);
}

TEST(Builders, ProjectName) {
  const std::string thirty(30, 'Q');
  const auto r = project_name_write(thirty);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->bytes[0], 0x03);
  EXPECT_EQ(r->bytes[1], 0x00);
  EXPECT_EQ(r->bytes[2], 'Q');
  EXPECT_EQ(r->bytes[31], 'Q');
  // Thirty characters occupy bytes 2 to 31, so the last two bytes of the 32-byte field stay zero.
  EXPECT_EQ(r->bytes[32], 0);
  EXPECT_EQ(r->bytes[33], 0);
  EXPECT_EQ(error_text(project_name_write(std::string(31, 'Q'))),
            "invalid argument: string \"" + std::string(31, 'Q') + "\" is longer than 30 characters");
  EXPECT_EQ(error_text(project_name_write("Tessaval 2.1")),
            "invalid argument: string \"Tessaval 2.1\" contains the unsupported byte 0x20");
  // Quotes and control bytes are escaped inside the message, and the offending byte is also given
  // in hex.
  EXPECT_EQ(error_text(project_name_write("a\"b\x7F")),
            "invalid argument: string \"a\\\"b\\u{7f}\" contains the unsupported byte 0x7F");
  // An empty name is valid and writes an all-zero field.
  EXPECT_EQ(*project_name_write(""), Request::of({0x03, 0x00}));
}

TEST(Decoders, ProjectName) {
  // Decoding ends at the first unprintable byte, so the D after 0xFF is lost.
  EXPECT_EQ(*parse_project_name(Report::of({0x03, 0x00, 'A', 'B', 'C', 0xFF, 'D'})), "ABC");
  Report full = Report::of({0x03, 0x00});
  // Gives 0x22 up to 0x41, all printable, so only the field width can end the text.
  for (std::size_t i = 2; i < 34; ++i) full.bytes[i] = ' ' + static_cast<std::uint8_t>(i);
  full.bytes[34] = 'Z';  // past the 32-byte field
  EXPECT_EQ(parse_project_name(full)->size(), 32u);
  // Reading accepts a space although writing refuses one, so a name read from a unit may not be
  // writable again.
  EXPECT_EQ(*parse_project_name(Report::of({0x03, 0x00, 'a', ' ', 'b'})), "a b");
  EXPECT_EQ(error_text(parse_project_name(Report::of({0x05}))), "unexpected reply: report type 0x05 (expected 0x03)");
}

TEST(Builders, Unlock) {
  const auto r = unlock("0123456789abcdef");
  ASSERT_TRUE(r);
  EXPECT_EQ(head(*r, 3), (std::vector<std::uint8_t>{0x04, 0x00, 0x02}));
  EXPECT_EQ(r->bytes[3], '0');
  // Sixteen characters fill bytes 3 to 18, and everything after them must be zero.
  EXPECT_EQ(r->bytes[18], 'f');
  EXPECT_TRUE(zero_from(*r, 19));
  // Unlike project names, passwords may contain spaces.
  EXPECT_EQ(unlock("with space")->bytes[7], ' ');
  // The builder's error quotes its input, so a caller that logs or shows errors must replace this
  // text for passwords.
  EXPECT_EQ(error_text(unlock("0123456789abcdefg")),
            "invalid argument: string \"0123456789abcdefg\" is longer than 16 characters");
  EXPECT_EQ(error_text(unlock("tab\there")), "invalid argument: string \"tab\\there\" contains the unsupported byte 0x09");
}

TEST(Builders, UiHexLine) {
  // Records are passed without their leading colon, which the builder adds as 0x3A. All bytes
  // including the checksum must sum to 0 modulo 256: 0x01 + 0xFF is 0x100.
  const std::uint8_t eof[] = {0x00, 0x00, 0x00, 0x01, 0xFF};
  EXPECT_EQ(*ui_hex_line(eof), Request::of({0x08, 0x15, 0x3A, 0x00, 0x00, 0x00, 0x01, 0xFF}));
  const std::uint8_t bad_sum[] = {0x00, 0x00, 0x00, 0x01, 0xFE};
  EXPECT_EQ(error_text(ui_hex_line(bad_sum)), "invalid argument: UI hex record: bad Intel-HEX checksum");
  // The sum is right, 0x01 + 0x01 + 0xFE being 0x100, but the count announces one data byte and
  // the record has none.
  const std::uint8_t bad_count[] = {0x01, 0x00, 0x00, 0x01, 0xFE};
  EXPECT_EQ(error_text(ui_hex_line(bad_count)), "invalid argument: UI hex record: byte count does not match its length");
  // Also sums to 0x100, so the refusal comes from the length alone.
  const std::uint8_t short_one[] = {0x00, 0x00, 0x01, 0xFF};
  EXPECT_EQ(error_text(ui_hex_line(short_one)), "UI hex record length out of range: 4");
  // Sixteen data bytes plus count, two address bytes, type and checksum make 21, the longest
  // record accepted.
  std::vector<std::uint8_t> longest(21, 0);
  longest[0] = 16;
  unsigned sum = 0;
  for (std::size_t i = 0; i + 1 < longest.size(); ++i) sum += longest[i];
  // The sum is 16, so the checksum is 240. The outer modulo turns 256 into 0 when the sum is
  // already a multiple of 256.
  longest[20] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
  const auto ok = ui_hex_line(longest);
  ASSERT_TRUE(ok) << error_text(ok);
  EXPECT_EQ(ok->bytes[3], 16);
  longest.push_back(0);
  EXPECT_EQ(error_text(ui_hex_line(longest)), "UI hex record length out of range: 22");
}

TEST(Decoders, ServiceReply) {
  // Eight data bytes fill offsets 2 to 9, value_a is at 10, mark at 15, value_b at 16 and the flag
  // at 18. Both values arrive low byte first, so 34 12 reads as 0x1234.
  Report r = Report::of({0x08, 0x80, 1, 2, 3, 4, 5, 6, 7, 8, 0x34, 0x12, 0, 0, 0, 0x5A, 0x78, 0x56, 0x01});
  const auto s = ServiceReply::parse(r);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->status, 0x80);
  EXPECT_EQ(s->data, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(s->value_a, 0x1234);
  EXPECT_EQ(s->mark, 0x5A);
  EXPECT_EQ(s->value_b, 0x5678);
  EXPECT_TRUE(s->flag);
  EXPECT_EQ(error_text(ServiceReply::parse(Report::of({0x64}))), "unexpected reply: report type 0x64 (expected 0x08)");
}

TEST(Decoders, SessionReply) {
  const auto s = SessionReply::parse(Report::of({0x64, 0x00, 0x00, 0x41}));
  ASSERT_TRUE(s);
  // Byte 1 is the first member, and bytes 2 and 3 form 0x4100, low byte first.
  EXPECT_EQ(*s, (SessionReply{0, 0x4100}));
  EXPECT_EQ(error_text(SessionReply::parse(Report::of({0x08}))), "unexpected reply: report type 0x08 (expected 0x64)");
}

TEST(Decoders, IrKeyAction) {
  EXPECT_EQ(IrKeyAction::from_byte(0).kind, IrKeyAction::Kind::ToggleEq);
  EXPECT_EQ(IrKeyAction::from_byte(1).kind, IrKeyAction::Kind::ToggleNoise);
  EXPECT_EQ(IrKeyAction::from_byte(2).kind, IrKeyAction::Kind::NextPreset);
  // An unnamed byte becomes Unknown and keeps its number for the debug text.
  EXPECT_EQ(IrKeyAction::from_byte(7).kind, IrKeyAction::Kind::Unknown);
  EXPECT_EQ(IrKeyAction::from_byte(7).debug(), "Unknown(7)");
  EXPECT_EQ(IrKeyAction::from_byte(2).debug(), "NextPreset");
}

TEST(Codec, Crc16) {
  const std::string digits = "123456789";
  // The usual check input for CRC-16 with polynomial 0x1021 and start value 0xFFFF.
  EXPECT_EQ(ampwire::codec::crc16(std::span(reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size())),
            0x29B1);
  // Empty input returns the start value untouched. Because that value is not zero, the four zero
  // bytes below still change the result.
  EXPECT_EQ(ampwire::codec::crc16({}), 0xFFFF);
  const std::uint8_t zeros[4] = {};
  EXPECT_EQ(ampwire::codec::crc16(zeros), 0x84C0);
}

TEST(Codec, Ascii) {
  using namespace ampwire::codec;
  // The two tests differ only at the space, 0x20, which is printable but not graphic; 0x7F is not
  // graphic either.
  EXPECT_FALSE(is_graphic_ascii(0x20));
  EXPECT_TRUE(is_graphic_ascii(0x21));
  EXPECT_TRUE(is_graphic_ascii(0x7E));
  EXPECT_FALSE(is_graphic_ascii(0x7F));
  EXPECT_TRUE(is_printable_ascii(0x20));
  EXPECT_FALSE(is_printable_ascii(0x1F));
  const std::uint8_t id[] = {'F', 'A', '1', '2', '3', 0x00, 'x'};
  EXPECT_EQ(decode_ascii(id), "FA123");
  // A field of erased 0xFF bytes decodes to an empty text instead of failing.
  const std::uint8_t erased[] = {0xFF, 'x'};
  EXPECT_EQ(decode_ascii(erased), "");
  // Short text is filled with zeros up to the field width.
  const auto field = encode_ascii("ab", 4, 4, is_graphic_ascii);
  EXPECT_EQ(*field, (std::vector<std::uint8_t>{'a', 'b', 0, 0}));
  // The second argument sets the limit: five characters fail against 4 even though the third is
  // 30.
  EXPECT_EQ(error_text(encode_ascii("abcde", 4, 30, is_graphic_ascii)),
            "invalid argument: string \"abcde\" is longer than 4 characters");
}
