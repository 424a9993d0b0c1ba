// A short sweep recorded in the simulated room, for the tests and fuzz targets whose files must
// hold real takes (kept measurements, exports, reports): what they write and read back goes
// through the same analysis as a measured position.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "measure/runner.hpp"
#include "measure/sim_rig.hpp"

namespace test_support {

// The simulated rig's switch as the runner drives it: a routing counts once its simulated relays
// have confirmed it.
struct SimSwitchHook final : measure::runner::SwitchHook {
  measure::sim::SimSwitch sw;
  explicit SimSwitchHook(measure::sim::SimSwitch s) : sw(std::move(s)) {}
  void request(measure::program::Routing r) override { sw.request(r); }
  bool confirmed() override {
    std::lock_guard lock(sw.shared()->mutex);
    return sw.shared()->state.confirmed();
  }
  std::optional<std::vector<std::size_t>> channels(measure::program::Routing) override {
    return std::nullopt;
  }
};

inline constexpr std::uint32_t TAKE_RATE = 16000;

inline measure::program::Program take_program() {
  // A low rate keeps the analysis of each position quick.
  return measure::program::ProgramBuilder(TAKE_RATE, -12, -20, false, 1)
      .reference()
      .sweep(1, {20, 7000, 0.1}, 0.2)
      .build();
}

// One speaker close to the microphone in a quiet room; with `loopback`, the reference channel
// recorded too. Nothing when the run fails.
inline std::optional<measure::runner::Take> short_take(bool loopback) {
  auto config = measure::sim::SimConfig::speaker(1);
  config.drivers = {measure::sim::Driver{{}, 0.5, 0.0, nullptr}};
  config.distance_s = 0.002;
  config.noise_db = -90;
  config.loopback = loopback;
  config.out_rate = config.in_rate = TAKE_RATE;
  measure::sim::SimRig rig(std::move(config));
  SimSwitchHook hook(rig.make_switch());
  auto take = measure::runner::run(rig, hook, take_program(),
                                   std::make_shared<std::atomic<bool>>(false), nullptr);
  if (!take) return std::nullopt;
  return std::move(*take);
}

}  // namespace test_support
