// The amplifier client's cost in exchanges and in the amplifier's own (virtual) time, against the
// test fake of a module: identification, a status read and one full flash page. Wall time here is
// only the client's CPU; the counters are what a change to pacing, retries or pauses would move.
// The status read alone is the reference the other figures compare against.
#include <benchmark/benchmark.h>

#include <chrono>

#include "ampwire/client.hpp"
#include "fake_transport.hpp"

namespace {

using ampwire::client::Timing;
using ampwire::client::Zev3;
using ampwire::fake::FakeDevice;
using ampwire::fake::FakeTransport;

struct Rig {
  base::VirtualClock clock;
  FakeTransport transport{clock};
  FakeDevice device;
  Zev3<FakeTransport> client{transport, ampwire::model::Model::Zev3_213, Timing{}, clock};
  Rig() {
    transport.set_responder([this](const ampwire::packet::Request& r) { return device.answer(r); });
  }
};

template <class Run>
void measure(benchmark::State& state, Run run) {
  double exchanges = 0;
  double virtual_ms = 0;
  for (auto _ : state) {
    Rig rig;
    const auto t0 = rig.clock.now();
    if (!run(rig.client)) state.SkipWithError("the operation failed");
    exchanges = static_cast<double>(rig.transport.writes());
    virtual_ms = std::chrono::duration<double, std::milli>(rig.clock.now() - t0).count();
  }
  state.counters["exchanges"] = exchanges;
  state.counters["virtual_ms"] = virtual_ms;
}

void BM_StatusRead(benchmark::State& state) {
  measure(state, [](auto& c) { return c.read_status().has_value(); });
}

void BM_Identify(benchmark::State& state) {
  measure(state, [](auto& c) { return c.identify().has_value(); });
}

void BM_IdentifyStatusAndFlashPage(benchmark::State& state) {
  std::vector<std::uint8_t> page(256);
  for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(i);
  measure(state, [&](auto& c) {
    return c.identify().has_value() && c.read_status().has_value() && c.flash_write(0x25000, page, {}).has_value();
  });
}

}  // namespace

BENCHMARK(BM_StatusRead);
BENCHMARK(BM_Identify);
BENCHMARK(BM_IdentifyStatusAndFlashPage);
