// Step results made of real takes for the tests of kept measurements, exports and reports: a
// short sweep recorded in the simulated room, analysed like a measured position, so that what is
// written and read back goes through the same analysis as the workflow's own.
#pragma once

#include <memory>
#include <vector>

#include "app/measure/results.hpp"
#include "app/measure/fake_amps.hpp"
#include "measure/runner.hpp"
#include "measure/sim_rig.hpp"

namespace kept_test {

using app::measure::Results;
using app::measure::Side;

inline constexpr std::uint32_t RATE = 16000;

inline measure::program::Program program() {
  // A low rate keeps the analysis of each position quick.
  return measure::program::ProgramBuilder(RATE, -12, -20, false, 1)
      .reference()
      .sweep(1, {20, 7000, 0.1}, 0.2)
      .build();
}

inline measure::runner::Take record(bool loopback) {
  auto config = measure::sim::SimConfig::speaker(1);
  config.drivers = {measure::sim::Driver{{}, 0.5, 0.0, nullptr}};
  config.distance_s = 0.002;
  config.noise_db = -90;
  config.loopback = loopback;
  config.out_rate = config.in_rate = RATE;
  measure::sim::SimRig rig(std::move(config));
  auto sw = rig.make_switch();
  struct Switch final : measure::runner::SwitchHook {
    measure::sim::SimSwitch& sw;
    explicit Switch(measure::sim::SimSwitch& s) : sw(s) {}
    void request(measure::program::Routing r) override { sw.request(r); }
    bool confirmed() override {
      std::lock_guard lock(sw.shared()->mutex);
      return sw.shared()->state.confirmed();
    }
    std::optional<std::vector<std::size_t>> channels(measure::program::Routing) override { return std::nullopt; }
  } hook(sw);
  auto take = measure::runner::run(rig, hook, program(), std::make_shared<std::atomic<bool>>(false), nullptr);
  return take ? std::move(*take) : measure::runner::Take{};
}

// One analysed position of a target; recorded and analysed once per kind, copied after.
inline app::measure::Recording position(std::size_t target, bool loopback = false) {
  const auto analysed = [](bool with_loopback) {
    return measure::session::Recorded::analysed(0, "Sortie", "Entrée", program(), record(with_loopback), std::nullopt);
  };
  static const auto plain = analysed(false);
  static const auto looped = analysed(true);
  auto r = std::make_shared<measure::session::Recorded>(loopback ? looped : plain);
  r->target = target;
  return r;
}

// Targets of the given sides and serials, `per_target` positions of each.
inline Results results_of(std::vector<std::pair<Side, std::string>> targets, std::size_t per_target) {
  Results r;
  for (auto& [side, serial] : targets) {
    auto info = measure_test::on(side);
    info.serial = serial;
    r.targets.push_back(std::move(info));
  }
  for (std::size_t p = 0; p < per_target; ++p) {
    for (std::size_t t = 0; t < r.targets.size(); ++t) r.recordings.push_back(position(t, p % 2 == 1));
  }
  r.when = std::chrono::system_clock::time_point(std::chrono::seconds(1'781'000'000));
  r.average();
  return r;
}

}  // namespace kept_test
