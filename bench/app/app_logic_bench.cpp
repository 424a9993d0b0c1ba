// One pass of the application's driver with a 2.1 demonstration system connected, read, placed
// and idle, against the same pass with nothing connected (the reference).
#include <benchmark/benchmark.h>

#include <thread>

#include <spdlog/spdlog.h>

#include "app/app.hpp"
#include "app/app_rig.hpp"

namespace {

using namespace std::chrono_literals;

std::unique_ptr<app::App> empty_app() {
  return app::App::create(nullptr, {}, app_test::quiet_services(std::make_shared<base::SystemClock>()));
}

// Two monitors and one subwoofer of the demonstration, placed, with nothing left to send.
std::unique_ptr<app::App> idle_two_one() {
  app::Args args;
  args.demo = true;
  auto a = app::App::create(
      nullptr, args, app_test::demo_services(std::make_shared<base::SystemClock>(), {"monitor", "monitor", "sub"}));
  app_test::FakeViewport vp;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  bool placed = false;
  // The app settles twice. The first settled pass places the monitors; a return needs a later pass
  // that finds it settled again with slots in the system. `placed` keeps the placement from being
  // repeated.
  while (std::chrono::steady_clock::now() < deadline) {
    a->logic(vp);
    if (!placed && app_test::settled(*a, 3)) {
      bool left = true;
      for (const auto& key : a->devices().product_units()) {
        // The subwoofer gets no side here. Of the two monitors, the first in the order of
        // `product_units()` goes left and the other right.
        if (a->devices().units().at(key).product->role != product::Role::Monitor) continue;
        a->place(key, left ? speaker_system::Side::Left : speaker_system::Side::Right);
        left = false;
      }
      placed = true;
    } else if (placed && app_test::settled(*a, 3) && !a->devices().system()->slots.empty()) {
      return a;
    }
    std::this_thread::sleep_for(2ms);
  }
  // Reached when 60 s pass without settling: the app is returned as it stands, so the caller has
  // to check it.
  return a;
}

void BM_LogicPassNothingConnected(benchmark::State& state) {
  spdlog::set_level(spdlog::level::off);
  auto a = empty_app();
  app_test::FakeViewport vp;
  for (auto _ : state) a->logic(vp);
}
BENCHMARK(BM_LogicPassNothingConnected)->Unit(benchmark::kMicrosecond);

void BM_LogicPassTwoOneIdle(benchmark::State& state) {
  spdlog::set_level(spdlog::level::off);
  auto a = idle_two_one();
  // Setup can run out of time, so an app without its three units or its slots is reported as an
  // error and not timed as idle.
  if (a->devices().units().size() != 3 || a->devices().system()->slots.empty()) {
    state.SkipWithError("the demonstration units did not settle");
    return;
  }
  app_test::FakeViewport vp;
  for (auto _ : state) a->logic(vp);
  state.counters["slots"] = static_cast<double>(a->devices().system()->slots.size());
}
BENCHMARK(BM_LogicPassTwoOneIdle)->Unit(benchmark::kMicrosecond);

}  // namespace
