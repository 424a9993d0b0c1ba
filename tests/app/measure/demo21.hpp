// A system of demonstration units (a 2.1 unless told otherwise) behind the real link worker and
// the amplifier manager, with a virtual clock, placed and keyed so that the measurement workflow
// can measure it; and an assistant set up for quick runs in the demonstration room.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/device/demo_link.hpp"
#include "app/device/device.hpp"
#include "app/device/devices_rig.hpp"
#include "app/measure/assistant.hpp"
#include "app/measure/assistant_rig.hpp"
#include "link/demo.hpp"
#include "link/worker_run.hpp"
#include "test_support/waits.hpp"

namespace measure_test {

using namespace std::chrono_literals;
using app::device::Devices;
using app::measurement::Assistant;
using app::measurement::DevicesAmps;

struct Demo21 {
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  std::vector<product::ProductRef> products;
  amplink::demo::DemoUnits demo;
  Devices devices;
  std::optional<models::Base> base;
  app::device::Wanted wanted;
  DevicesAmps amps{devices};

  static std::vector<product::ProductRef> three() {
    static const auto catalogue = product::build_catalogue({});
    auto p = amplink::demo::select_products(std::nullopt, catalogue);  // monitor, monitor, sub, sub
    p.resize(3);
    return p;
  }
  Demo21() : Demo21(three()) {}
  // The demonstration units of `chosen` (as the products variable lists them), a monitor placed
  // on the left and its twin on the right; two subwoofers on one signal (mono) or, unless
  // `subs_mono`, one on each side.
  explicit Demo21(std::vector<product::ProductRef> chosen, bool subs_mono = false)
      : products(std::move(chosen)),
        demo(amplink::demo::build_units(products, {}, clock)),
        devices(Devices::Makings{std::make_unique<app::device::Zev3Port>(amplink::Zev3Link::spawn(demo.backend, device_test::quick_link_options(clock))),
                                 demo.units, app::device::Journals::in_memory(), clock, true}) {
    EXPECT_TRUE(pump_until([&] { return all_read(); }));
    std::string monitor;
    std::vector<std::string> subs;
    for (const auto& key : devices.product_units()) {
      if (devices.units().at(key).product->role == product::Role::Monitor) monitor = key;
      if (devices.units().at(key).product->role == product::Role::Sub) subs.push_back(key);
    }
    if (subs_mono) devices.set_subs_shared(true, base, wanted);
    devices.place(monitor, speaker_system::Side::Left, base, wanted);
    if (subs.size() == 2 && !subs_mono) devices.place(subs.front(), speaker_system::Side::Left, base, wanted);
    EXPECT_TRUE(pump_until([&] { return all_read(); }));
    devices.set_system_key("systeme-0123456789ab", base, wanted);
    EXPECT_TRUE(pump_until([&] { return all_read(); }));
  }
  ~Demo21() { app::device::DevicesRig{devices}.link().shutdown(4s); }

  bool all_read() const {
    if (devices.units().size() != products.size()) return false;
    for (const auto& [key, unit] : devices.units()) {
      if (!unit.read) return false;
    }
    return devices.queue().idle();
  }
  template <class Pred>
  bool pump_until(Pred done, Assistant* assistant = nullptr,
                  std::chrono::seconds within = test_support::HANG_BOUND) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
      devices.pump(base, wanted);
      if (assistant) assistant->pump(amps);
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  Assistant assistant() {
    Assistant a;
    app::measurement::AssistantRig{a}.sweep_for(0.3);  // short sweeps: the room answers the same, only faster
    app::measurement::AssistantRig{a}.pace_demo(false);
    // The synthetic speaker: the recorded ones cost far more to simulate.
    app::measurement::AssistantRig{a}.build_room_from({});
    a.caps_check().poll({}, amps.simulated());
    return a;
  }
  // Runs a raw measurement of `kinds` through `a` (one of assistant()) to its end in the
  // demonstration room; true when it ended with results, which `a` then holds.
  bool measure_raw(Assistant& a, const std::vector<std::uint8_t>& kinds) {
    a.begin_with(amps, {}, false, kinds, false);
    if (a.refusal()) {
      ADD_FAILURE() << "the raw measurement was refused: " << a.refusal()->en;
      return false;
    }
    return pump_until([&] { return a.outcome().has_value(); }, &a) && a.raw();
  }
};

}  // namespace measure_test
