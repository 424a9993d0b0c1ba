// The client over one emulated amplifier on a virtual clock, for the tests that drive the
// emulator through the real client.
#pragma once

#include <memory>

#include "ampwire/client.hpp"
#include "ampwire/emulator/emulator.hpp"
#include "base/clock.hpp"

namespace ampwire::emulator::testing {

struct Bench {
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  SharedEmulator shared;
  client::Zev3<SharedEmulator> zev3;

  explicit Bench(config::EmulatorConfig c)
      : shared(Emulator::with_config(c, clock)), zev3(shared, c.platform(), client::Timing{}, *clock) {}
  explicit Bench(model::Model m) : Bench(config::EmulatorConfig::realtime_for(m)) {}

  // Pulls the power once the amplifier has saved its settings, and plugs it in again.
  void power_cycle() {
    auto e = shared.lock();
    e->flush_saves();
    e->power_cycle();
    e->reconnect();
    e->settle();
  }
};

}  // namespace ampwire::emulator::testing
