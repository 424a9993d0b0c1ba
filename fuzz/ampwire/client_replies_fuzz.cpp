// Any replies to the amplifier client's reading requests: every answer the unit could give,
// garbled, cut short or missing, ends in a result or an error, never a crash or a wait without
// end. The bytes are read as a series of replies; each starts with a control byte: 0xFF answers
// nothing (the read times out), an odd byte echoes the request's two leading bytes before 62
// bytes of the input (so that the fuzzer reaches past the reply's first check), an even one
// takes 64 bytes of the input as they are.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "ampwire/client.hpp"
#include "base/clock.hpp"

namespace {

using namespace ampwire;

class FuzzTransport {
 public:
  FuzzTransport(std::span<const std::uint8_t> input, base::VirtualClock& clock) : input_(input), clock_(&clock) {}

  error::Result<void> write(const packet::Request& request) {
    last_ = request;
    return {};
  }

  error::Result<std::optional<packet::Report>> read(std::chrono::nanoseconds timeout) {
    if (input_.empty()) return error::fail(error::Error::transport("no more replies"));
    const std::uint8_t control = take(1).front();
    if (control == 0xFF) {
      clock_->advance(timeout);
      return std::optional<packet::Report>{};
    }
    packet::Report report;
    std::size_t at = 0;
    if (control & 1) {
      report.bytes[0] = last_.bytes[0];
      report.bytes[1] = last_.bytes[1];
      at = 2;
    }
    const auto body = take(report.bytes.size() - at);
    std::copy(body.begin(), body.end(), report.bytes.begin() + static_cast<std::ptrdiff_t>(at));
    clock_->advance(std::chrono::milliseconds(1));
    return std::optional<packet::Report>(report);
  }

 private:
  std::span<const std::uint8_t> take(std::size_t n) {
    n = std::min(n, input_.size());
    const auto out = input_.first(n);
    input_ = input_.subspan(n);
    return out;
  }

  std::span<const std::uint8_t> input_;
  base::VirtualClock* clock_;
  packet::Request last_{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  base::VirtualClock clock;
  // The first byte picks the model; the rest answers a fixed series of reads.
  const auto model = (data[0] & 1) ? model::Model::Zev3_224 : model::Model::Zev3_213;
  client::Zev3<FuzzTransport> client(FuzzTransport({data + 1, size - 1}, clock), model, client::Timing{}, clock);
  (void)client.identify();
  (void)client.read_status();
  (void)client.read_project_name();
  (void)client.read_eeprom_string(0x40);
  (void)client.storage_read_chunks(storage::Memory::Eeprom, 0x100, 100, 0x10000);
  (void)client.read_preset_iir(1);
  (void)client.drain();
  return 0;
}
