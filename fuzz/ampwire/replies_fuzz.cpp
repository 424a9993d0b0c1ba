// Replies to the client's requests: every decoder takes any 64 bytes (and any length where it
// reads a length) without crashing, and refuses what it cannot read with an error.
#include <cstddef>
#include <cstdint>
#include <span>

#include "ampwire/packet.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ampwire::packet;
  std::span<const std::uint8_t> bytes(data, size);
  (void)Report::from_bytes(bytes);
  if (size < 1) return 0;
  // The first byte chooses the length a storage read asks for; the rest is the report.
  const std::size_t length = data[0];
  Report r;
  for (std::size_t i = 1; i < size && i - 1 < REPORT_LEN; ++i) r.bytes[i - 1] = data[i];
  (void)ServiceReply::parse(r);
  (void)SessionReply::parse(r);
  (void)parse_storage_read(r, length);
  (void)parse_project_name(r);
  (void)IrKeyAction::from_byte(r.bytes[2]);
  (void)r.to_hex_trimmed();
  return 0;
}
