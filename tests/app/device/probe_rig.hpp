// Emulated units that hold a real project's base configuration in their first preset, behind the
// real link worker with programs allowed through (a release that writes more than the input
// equaliser), so that a measurement probe can be armed, played, cut off by a crash and put back.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/device/demo_link.hpp"
#include "app/device/device.hpp"
#include "app/device/devices_rig.hpp"
#include "design/hfd/fixtures.hpp"
#include "link/demo.hpp"
#include "link/worker_run.hpp"
#include "test_support/files.hpp"

namespace probe_test {

using namespace std::chrono_literals;

// The base configuration of a project of the fixtures: a file base, which every place answers.
inline std::optional<models::Base> fixture_base(std::string_view name) {
  test_support::TempFolder folder{"probe-base"};
  const auto path = folder / std::string(name);
  test_support::write_file(path, hfd_test::fixture(name));
  auto base = models::Base::from_file(path);
  if (!base) {
    ADD_FAILURE() << base.error().en;
    return std::nullopt;
  }
  return std::move(*base);
}

// Preset 1 of the unit plays the base's normal program (sub at 0 dB on its base delay) with the
// base's FIRs, the demonstration's flat equaliser and the unit's own name.
inline void hold_base(ampwire::emulator::Emulator& unit, models::Base& base, const std::string& name) {
  auto encoder = base.encoder(std::nullopt, 1);
  ASSERT_TRUE(encoder) << encoder.error().en;
  auto program = encoder->get().compose(0, align::SubKind::Normal, 0.0);
  ASSERT_TRUE(program) << program.error().en;
  ampwire::iir::PresetConfig config;
  config.iir = program->preset;
  if (!encoder->get().base().fir.is_off()) config.fir = encoder->get().base().fir;
  config.eq = amplink::demo::demo_eq(1);
  config.project_name = name;
  const auto programmed = amplink::demo::program_each(unit, std::span(&config, 1));
  ASSERT_TRUE(programmed) << programmed.error().display();
}

// The manager's link options with programs allowed through.
inline amplink::LinkOptions program_link_options(std::shared_ptr<base::Clock> clock) {
  auto options = device_test::quick_link_options(std::move(clock));
  options.input_eq_only = false;
  return options;
}

// A manager over the units that writes programs, its journals in `folder`.
inline app::device::Devices program_manager(const amplink::demo::DemoUnits& demo, const std::filesystem::path& folder,
                                            std::shared_ptr<base::Clock> clock) {
  auto port = std::make_unique<app::device::Zev3Port>(amplink::Zev3Link::spawn(demo.backend, program_link_options(clock)));
  app::device::Devices devices(app::device::Devices::Makings{std::move(port), demo.units,
                                                             app::device::Journals::in_folder(folder), clock, true});
  app::device::DevicesRig{devices}.eq_only() = false;
  return devices;
}

// One product's units, each holding the base of `fixture`, and a place for their journals.
struct Site {
  explicit Site(std::string_view fixture, std::string_view chosen = "tolve")
      : base(fixture_base(fixture)),
        products(amplink::demo::select_products(chosen, product::build_catalogue({}))),
        demo(amplink::demo::build_units(products, {}, clock)) {
    for (std::size_t k = 0; k < demo.units.size(); ++k) {
      hold_base(*demo.units[k].lock(), *base, amplink::demo::demo_name(*products[k]));
    }
  }

  app::device::Devices manager() { return program_manager(demo, folder.path(), clock); }

  template <class Pred>
  bool pump_until(app::device::Devices& d, Pred done) {
    return device_test::pump_until(d, base, wanted, done);
  }
  // Every unit read with what it holds, nothing queued, nothing being put back.
  static bool settled(const app::device::Devices& d, std::size_t count) {
    if (d.units().size() != count || !d.queue().idle()) return false;
    return std::all_of(d.units().begin(), d.units().end(), [](const auto& u) {
      return u.second.read && u.second.image && u.second.holds && u.second.eq_block && !u.second.restore;
    });
  }
  // What a unit's DSP plays on its outputs.
  std::vector<ampwire::emulator::firmware::DspChannel> playing(std::size_t k = 0) const {
    return demo.units[k].lock()->dsp.channels;
  }

  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  test_support::TempFolder folder{"probes"};
  std::optional<models::Base> base;
  std::vector<product::ProductRef> products;
  amplink::demo::DemoUnits demo;
  app::device::Wanted wanted;
};

}  // namespace probe_test
