// The application over demonstration units, ready for an equaliser proposal: a monitor on the
// left and a shared subwoofer, read and placed, raw results kept under the system's key, and a
// proposal put in place as the automatic equaliser would leave it. Also what the emulated units
// hold. The driver's and the window's proposal tests share it.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "ampwire/storage.hpp"
#include "app/app.hpp"
#include "app/device/debounce.hpp"
#include "app/kept/recordings.hpp"
#include "app/measure/assistant_rig.hpp"
#include "app_rig.hpp"
#include "test_support/files.hpp"
#include "app/device/devices_rig.hpp"

namespace proposal_test {

using namespace std::chrono_literals;

// The band the proposals below change: a peak band of every group, reserved by no product.
inline constexpr std::size_t BAND = 4;

// The equaliser a unit holds in one preset's block in flash.
inline eqmodel::EqModel stored(const ampwire::emulator::SharedEmulator& emulator, std::uint8_t preset = 1) {
  const auto unit = emulator.lock();
  const auto at = *ampwire::storage::input_eq_block(preset);
  const std::vector<std::uint8_t> bytes(unit->flash.data.begin() + at,
                                        unit->flash.data.begin() + at + ampwire::eq::BLOCK_LEN);
  return eqmodel::from_block(*ampwire::eq::EqBlock::parse(bytes)).model;
}

struct DemoApp {
  test_support::TempFolder data;
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  std::unique_ptr<app::App> app;
  app_test::FakeViewport viewport;

  DemoApp() {
    auto services = app_test::demo_services(clock, {"monitor", "sub"});
    // Out of the demonstration mode no USB amplifier is found.
    services.devices = [units = std::move(services.devices)](bool demo) {
      return demo ? units(true) : app::device::Devices::idle(false);
    };
    services.data_dir = data.path();
    app::Args args;
    args.demo = true;
    app = app::App::create(nullptr, args, std::move(services));
  }

  // Passes of the application in virtual time until `done`, for at most 20 s of real time.
  template <class Done>
  bool pass_until(Done done) {
    return app_test::pass_until(*app, viewport, *clock, done, 20s);
  }
  bool settle() {
    return pass_until([&] { return app_test::settled(*app, 2); });
  }

  // The monitor on the left, the subwoofer shared, and raw results of the left side kept on disk.
  bool place() {
    if (!settle()) return false;
    auto& d = app::AppRig{*app}.devices();
    d.set_subs_shared(true, app::AppRig{*app}.base(), app::AppRig{*app}.wanted());
    for (const auto& key : d.product_units()) {
      if (d.units().at(key).product->role == product::Role::Monitor) {
        d.place(key, speaker_system::Side::Left, app::AppRig{*app}.base(), app::AppRig{*app}.wanted());
      }
    }
    if (d.placement_refusal() || !settle()) return false;
    if (!app->kept_key()) app::device::DevicesRig{d}.system_key() = "systeme-0123456789ab";
    app::measurement::AssistantRig{app::AppRig{*app}.assistant()}.raw() =
        kept_test::results_of({{app::measurement::Side::Left, "A"}}, 1);
    return app::kept::save(*app->assistant().raw(), raw_folder()).has_value();
  }

  std::filesystem::path raw_folder() const { return *app::kept::dir(data.path(), *app->kept_key(), false); }

  // A proposal for both sides: the wanted equalisers with `BAND` at `gain_db` in every group, and
  // the subwoofers' level moved by `sub_level_db`.
  void propose(double gain_db, double sub_level_db = 0.0) {
    auto eqs = app->wanted().eqs();
    for (auto& eq : eqs) eq.bands[BAND].gain_db = gain_db;
    autoeq::SharedProposal proposal;
    proposal.sub_level_change_db = sub_level_db;
    app::measurement::AutoEqRig{app::AppRig{*app}.assistant().auto_eq()}.drafts() = {
        app::measurement::Draft{std::move(proposal), std::nullopt, std::move(eqs)}};
  }

  // The gain of `BAND` in the played preset of every emulated unit.
  std::vector<double> held_gains() const {
    std::vector<double> gains;
    for (const auto& unit : *app->devices().emulators()) gains.push_back(stored(unit).bands[BAND].gain_db);
    return gains;
  }
  // Passes until no write is armed, queued or running.
  bool written() {
    return pass_until([&] {
      const auto& d = app->devices();
      return !d.debounced().eq_at() && !d.debounced().sub_at() && !d.queue().running() && d.queue().waiting().empty();
    });
  }
};

}  // namespace proposal_test
