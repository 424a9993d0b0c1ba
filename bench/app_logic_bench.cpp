// One pass of the application's driver with a 2.1 demonstration system connected, read, placed
// and idle, against the same pass with nothing connected (the reference).
#include <benchmark/benchmark.h>

#include <thread>

#include <spdlog/spdlog.h>

#include "app/app.hpp"
#include "app/app_rig.hpp"
#include "app/device/demo_link.hpp"
#include "link/demo.hpp"

namespace {

using namespace std::chrono_literals;

std::unique_ptr<app::App> empty_app() {
  return app::App::create(nullptr, {}, app_test::quiet_services(std::make_shared<base::SystemClock>()));
}

// Two monitors and one subwoofer of the demonstration, placed, with nothing left to send.
std::unique_ptr<app::App> idle_two_one() {
  auto services = app_test::quiet_services(std::make_shared<base::SystemClock>());
  // The app gets its devices from this factory, which must be set before `services` is moved into
  // `create`. The demonstration units, the link options and the device manager share the one clock
  // made here.
  services.devices = [](bool) {
    auto clock = std::make_shared<base::SystemClock>();
    const auto catalogue = product::build_catalogue({});
    std::string monitor, sub;
    for (const auto& p : catalogue) {
      // The `empty()` tests keep the first product of each role in catalogue order; later ones are
      // ignored.
      if (p->role == product::Role::Monitor && monitor.empty()) monitor = p->id;
      if (p->role == product::Role::Sub && sub.empty()) sub = p->id;
    }
    // The monitor's id is listed twice, so a catalogue with a single monitor product still yields
    // three units: for ids m and s the selection is "m,m,s".
    const auto selection = monitor + "," + monitor + "," + sub;
    auto demo = amplink::demo::build_units(amplink::demo::select_products(selection, catalogue), {}, clock);
    auto port = std::make_unique<app::device::Zev3Port>(
        amplink::Zev3Link::spawn(demo.backend, device_test::quick_link_options(clock)));
    return app::device::Devices(
        app::device::Devices::Parts{std::move(port), demo.units, app::device::Journals::in_memory(), clock, true});
  };
  app::Args args;
  args.demo = true;
  auto a = app::App::create(nullptr, args, std::move(services));
  app_test::FakeViewport vp;
  const auto settled = [&] {
    auto& d = a->devices;
    // The count comes first because `all_of` is true for an empty map: before any unit has
    // connected, the app would otherwise pass as settled. A running job, a pending one or a
    // scheduled subwoofer or equaliser write also means there is still something to send.
    if (d.units.size() != 3 || d.running || !d.pending.empty() || d.sub_write_at || d.eq_write_at) return false;
    return std::all_of(d.units.begin(), d.units.end(), [](const auto& u) { return u.second.read; });
  };
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  bool placed = false;
  // Each turn makes one driver pass and then looks at the state it left. Placement and the final
  // check fall in different passes, so the app must be found settled again after the monitors have
  // their sides.
  while (std::chrono::steady_clock::now() < deadline) {
    a->logic(vp);
    if (!placed && settled()) {
      bool left = true;
      for (const auto& key : a->devices.product_units()) {
        if (a->devices.units.at(key).product->role != product::Role::Monitor) continue;
        a->devices.place(key, left ? speaker_system::Side::Left : speaker_system::Side::Right, a->base, a->wanted);
        left = false;
      }
      placed = true;
    } else if (placed && settled() && !a->devices.system->slots.empty()) {
      return a;
    }
    // The clocks are system clocks, so waiting takes real time; the short sleep keeps this loop
    // from spinning between passes.
    std::this_thread::sleep_for(2ms);
  }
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
  // A setup that ran into its deadline still returns an app, so units and slots are checked before
  // anything is timed.
  if (a->devices.units.size() != 3 || a->devices.system->slots.empty()) {
    state.SkipWithError("the demonstration units did not settle");
    return;
  }
  app_test::FakeViewport vp;
  for (auto _ : state) a->logic(vp);
  state.counters["slots"] = static_cast<double>(a->devices.system->slots.size());
}
BENCHMARK(BM_LogicPassTwoOneIdle)->Unit(benchmark::kMicrosecond);

}  // namespace
