// Random requests into emulated amplifiers of every kind: the emulator must answer or refuse each
// as a module does, without crashing, whatever the bytes. The input is cut into 64-byte requests;
// the first byte chooses the unit and how far time moves between requests.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ampwire/emulator/emulator.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ampwire::emulator;
  using namespace std::chrono_literals;
  if (size < 1) return 0;
  const std::uint8_t choice = data[0];
  ++data;
  --size;
  auto config = (choice & 3) == 0   ? config::EmulatorConfig::realtime_for(ampwire::model::Model::Zev3_213)
                : (choice & 3) == 1 ? config::EmulatorConfig::realtime_for(ampwire::model::Model::Zev3_224)
                                    : config::EmulatorConfig::gen1();
  if (choice & 4) config.flash_transfer = 1;
  auto clock = std::make_shared<base::VirtualClock>();
  auto e = Emulator::with_config(config, clock);
  const auto step = std::chrono::milliseconds((choice >> 3) * 20);
  while (size >= ampwire::packet::REPORT_LEN) {
    ampwire::packet::Request r;
    for (std::size_t i = 0; i < ampwire::packet::REPORT_LEN; ++i) r.bytes[i] = data[i];
    data += ampwire::packet::REPORT_LEN;
    size -= ampwire::packet::REPORT_LEN;
    if (!e.attached) e.reconnect();
    (void)e.write(r);
    while (true) {
      auto got = e.read(5ms);
      if (!got || !*got) break;
    }
    clock->advance(step);
  }
  e.settle();
  e.flush_saves();
  return 0;
}
