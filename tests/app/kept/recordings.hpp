// Step results made of real takes for the tests of kept measurements, exports and reports: a
// short sweep recorded in the simulated room, analysed like a measured position, so that what is
// written and read back goes through the same analysis as the workflow's own.
#pragma once

#include <memory>
#include <vector>

#include "app/measure/fake_amps.hpp"
#include "app/measure/results.hpp"
#include "test_support/takes.hpp"

namespace kept_test {

using app::measurement::Results;
using app::measurement::Side;

inline constexpr std::uint32_t RATE = test_support::TAKE_RATE;

inline measure::program::Program program() { return test_support::take_program(); }

inline measure::runner::Take record(bool loopback) {
  return test_support::short_take(loopback).value_or(measure::runner::Take{});
}

// One analysed position of a target; recorded and analysed once per kind, copied after.
inline app::measurement::Recording position(std::size_t target, bool loopback = false) {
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
