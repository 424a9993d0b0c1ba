// Status reports as an amplifier might send them, of either platform: decoding and comparing two
// of them must never crash, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "ampwire/packet.hpp"
#include "ampwire/status.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ampwire;
  // The first 64 bytes are one report, the next 64 (when present) the previous one.
  packet::Report next;
  packet::Report previous;
  for (std::size_t i = 0; i < size && i < 2 * packet::REPORT_LEN; ++i)
    (i < packet::REPORT_LEN ? next.bytes[i] : previous.bytes[i - packet::REPORT_LEN]) = data[i];
  for (auto model : {model::Model::Zev3_213, model::Model::Zev3_224}) {
    auto parsed = status::StatusReport::parse(model, next);
    if (parsed) (void)status::ChangeSet::between(model, previous.bytes, next.bytes);
  }
  return 0;
}
