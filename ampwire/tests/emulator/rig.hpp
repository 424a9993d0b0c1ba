// A test rig: an emulator on a virtual clock, with helpers to send raw requests and to see when
// their replies fall due. No test sleeps in real time.
#pragma once

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>

#include "ampwire/emulator/emulator.hpp"

namespace ampwire::emulator::testing {

using namespace std::chrono_literals;

struct Rig {
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  Emulator e;

  explicit Rig(config::EmulatorConfig c) : e(Emulator::with_config(std::move(c), clock)) {}
  explicit Rig(model::Model m = model::Model::Zev3_213) : Rig(config::EmulatorConfig::realtime_for(m)) {}

  void write(std::initializer_list<std::uint8_t> bytes) { must(e.write(packet::Request::of(bytes))); }
  void write(const packet::Request& r) { must(e.write(r)); }
  // The next report within `timeout`, or nothing.
  std::optional<packet::Report> read(std::chrono::nanoseconds timeout = 1s) {
    auto r = e.read(timeout);
    return r ? *r : std::nullopt;
  }
  // Writes the request and steps the clock in 0.5 ms steps until a report is due: the reply's
  // delay after the write (nothing within 10 s).
  std::optional<std::chrono::microseconds> reply_after(const packet::Request& r) {
    const auto start = clock->now();
    must(e.write(r));
    for (int i = 0; i < 20000; ++i) {
      auto got = e.read(0ns);
      if (got && *got) {
        last = **got;
        return std::chrono::duration_cast<std::chrono::microseconds>(clock->now() - start);
      }
      clock->advance(500us);
    }
    return std::nullopt;
  }
  packet::Report last;

 private:
  static void must(const error::Result<void>& r) {
    if (!r) throw std::runtime_error(r.error().display());
  }
};

}  // namespace ampwire::emulator::testing
