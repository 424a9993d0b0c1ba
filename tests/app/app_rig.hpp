// The application state as the driver's tests build it: a viewport that records what the
// application asks of the window and gives the input a test sets, and services with no USB, no
// data folder, no audio devices and no update service.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/device/debounce.hpp"
#include "app/device/demo_link.hpp"
#include "link/demo.hpp"
#include "platform/audio_fake.hpp"

namespace app_test {

class FakeViewport final : public app::Viewport {
 public:
  app::Input input() const override { return next; }
  void take_space() override { ++spaces_taken; }
  void request_repaint_after(std::chrono::milliseconds d) override { asked = d; }
  void come_forward() override { ++forward; }
  void cancel_close() override { ++cancelled; }
  void close() override { ++closed; }
  void open_url(std::string_view url) override { opened.emplace_back(url); }

  app::Input next;
  std::optional<std::chrono::milliseconds> asked;
  int forward = 0;
  int cancelled = 0;
  int closed = 0;
  int spaces_taken = 0;
  std::vector<std::string> opened;
};

// Services that reach nothing outside the test: the manager holds no units.
inline app::Services quiet_services(std::shared_ptr<base::Clock> clock = std::make_shared<base::VirtualClock>()) {
  app::Services s;
  s.clock = std::move(clock);
  // An empty host: without one the device list would open the machine's own sound system.
  static platform::audio::FakeHost no_audio({});
  s.audio = &no_audio;
  s.devices = [](bool demo) { return app::device::Devices::idle(demo); };
  s.updates = app::self_update::Backend{
      .location = {},
      .check = [](std::stop_token) { return update::CheckResult{}; },
      .install = [](const update::Release&, const std::filesystem::path&,
                    update::Progress&) -> app::self_update::InstallResult {
        return std::unexpected(app::self_update::interrupted());
      },
      .relaunch = [](const std::filesystem::path&, const std::vector<std::string>&) {},
      .freeze_swaps = [] {},
  };
  return s;
}

// The demonstration units of `products` (the catalogue's first monitor and first subwoofer stand
// for "monitor" and "sub").
inline amplink::demo::DemoUnits demo_units(const std::shared_ptr<base::Clock>& clock,
                                           const std::vector<std::string>& products) {
  const auto catalogue = product::build_catalogue({});
  std::string selection;
  for (const auto& wanted : products) {
    for (const auto& p : catalogue) {
      const auto role = wanted == "sub" ? product::Role::Sub : product::Role::Monitor;
      if (p->role != role) continue;
      selection += (selection.empty() ? "" : ",") + p->id;
      break;
    }
  }
  return amplink::demo::build_units(amplink::demo::select_products(selection, catalogue), {}, clock);
}

// A manager over `units` with the link's short periods.
inline app::device::Devices demo_devices(const std::shared_ptr<base::Clock>& clock,
                                         const amplink::demo::DemoUnits& units, app::device::Journals journals) {
  auto port = std::make_unique<app::device::Zev3Port>(
      amplink::Zev3Link::spawn(units.backend, device_test::quick_link_options(clock)));
  return app::device::Devices(
      app::device::Devices::Makings{std::move(port), units.units, std::move(journals), clock, true});
}

// Services whose manager runs the demonstration units of `products`, new ones for every manager.
inline app::Services demo_services(std::shared_ptr<base::Clock> clock, std::vector<std::string> products) {
  auto s = quiet_services(clock);
  s.devices = [clock, products](bool) {
    return demo_devices(clock, demo_units(clock, products), app::device::Journals::in_memory());
  };
  return s;
}

// Services over the same units and the same data folder, the journals kept in files there: a
// second application made with them finds the amplifiers and the journals the first one left.
inline app::Services home_services(std::shared_ptr<base::Clock> clock, amplink::demo::DemoUnits units,
                                   std::filesystem::path home) {
  auto s = quiet_services(clock);
  s.data_dir = home;
  s.devices = [clock, units = std::move(units), journals = home / "journal"](bool) {
    return demo_devices(clock, units, app::device::Journals::in_folder(journals));
  };
  return s;
}

// The application in the demonstration mode, over the services given.
inline std::unique_ptr<app::App> demo_app(app::Services services) {
  app::Args args;
  args.demo = true;
  return app::App::create(nullptr, args, std::move(services));
}

// Whether every unit the link reports is known and read, nothing is being sent, and the start has
// read all it reads.
inline bool settled(const app::App& a, std::size_t units) {
  const auto& d = a.devices();
  if (d.units().size() != units || !d.queue().idle() || d.debounced().sub_at() || d.debounced().eq_at()) return false;
  // The system recognised and its kept measurements read: a measurement may be asked for.
  if (a.start_lacks(app::App::Needs::Measurements)) return false;
  for (const auto& [key, unit] : d.units()) {
    if (!unit.read) return false;
  }
  return true;
}

// Passes of the application in virtual time, the clock 20 ms on after each, until `done`; false
// when it never held within `within` of real time.
template <class Done>
bool pass_until(app::App& a, FakeViewport& vp, base::VirtualClock& clock, Done done, std::chrono::nanoseconds within) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < deadline) {
    a.logic(vp);
    if (done()) return true;
    clock.advance(20ms);
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

}  // namespace app_test

namespace app {

// Puts the application into the close states the views are drawn in, without a window to close,
// and stages what the application otherwise keeps to itself.
struct AppRig {
  App& app;

  std::optional<instance::Instance>& instance() { return app.instance_; }
  kept::Store& kept_store() { return app.kept_store_; }
  history::History<device::Values>& history() { return app.history_; }
  AutoEqStart& auto_eq_start() { return app.auto_eq_start_; }
  Acceptance& acceptance() { return app.acceptance_; }
  std::unique_ptr<platform::dialogs::Dialogs>& file_dialogs() { return app.file_dialogs_; }

  std::optional<Instant>& close_requested_at() { return app.close_requested_at_; }
  // "Restart now" was asked and the next pass closes the window.
  bool& restart_asked() { return app.restart_asked_; }
  std::optional<App::SubNote>& sub_note() { return app.sub_note_; }
  report::Threads& report_threads() { return app.report_threads_; }
  std::optional<models::Base>& base() { return app.base_; }
  systems::Systems& systems() { return app.systems_; }
  Settings& settings() { return app.settings_; }
  bool& admin() { return app.admin_; }
  device::Wanted& wanted() { return app.wanted_; }
  device::Devices& devices() { return app.devices_; }
  measurement::Assistant& assistant() { return app.assistant_; }
};

}  // namespace app
