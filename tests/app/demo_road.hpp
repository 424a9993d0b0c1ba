// The application over the demonstration units of a 2.1 system, driven pass by pass in virtual
// time: the left monitor placed (its twin on the right) and the assistant set up for quick runs in
// the demonstration room. The roads through the application's own actions start from here.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "app/app.hpp"
#include "app/measure/assistant.hpp"
#include "app/measure/assistant_rig.hpp"
#include "app_rig.hpp"
#include "test_support/waits.hpp"

namespace app_test {

struct DemoRoad {
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  std::unique_ptr<app::App> app;
  FakeViewport vp;

  // Over `data` when given (the system then recognised from its record and its kept measurements
  // read), else over the services' own folder with the system key set by hand.
  explicit DemoRoad(std::optional<std::filesystem::path> data = std::nullopt) {
    using namespace std::chrono_literals;
    app::Args args;
    args.demo = true;
    auto services = demo_services(clock, {"monitor", "monitor", "sub"});
    if (data) services.data_dir = *data;
    app = app::App::create(nullptr, args, std::move(services));
    EXPECT_TRUE(settle());
    auto& d = app::AppRig{*app}.devices();
    for (const auto& key : d.product_units()) {
      if (d.units().at(key).product->role == product::Role::Monitor) {
        d.place(key, speaker_system::Side::Left, app::AppRig{*app}.base(), app::AppRig{*app}.wanted());
        break;
      }
    }
    if (data) {
      EXPECT_TRUE(pass_until([&] { return d.system_key() && !app->assistant().loading() && settled(*app, 3); }));
    } else {
      EXPECT_TRUE(settle());
      d.set_system_key("systeme-0123456789ab", app::AppRig{*app}.base(), app::AppRig{*app}.wanted());
      EXPECT_TRUE(settle());
    }
    app::measurement::AssistantRig assistant{app::AppRig{*app}.assistant()};
    assistant.sweep_for(0.3);  // short sweeps: the room answers the same, only faster
    assistant.pace_demo(false);
    assistant.build_room_from({});  // the synthetic speaker: the recorded ones cost far more to simulate
  }

  template <class Done>
  bool pass_until(Done done) {
    return app_test::pass_until(*app, vp, *clock, done, test_support::HANG_BOUND);
  }
  // Every unit read, nothing armed, queued or being sent.
  bool settle() {
    return pass_until([&] { return settled(*app, 3); });
  }
  // A measurement run to its end, the units put back and settled, and what it measured kept.
  bool measured() {
    using app::measurement::AssistantRig;
    const auto& assistant = app->assistant();
    return pass_until([&] {
      return !assistant.run() && !assistant.request() && !app->before_raw() && settled(*app, 3) &&
             !AssistantRig::saving(assistant, false) && !AssistantRig::saving(assistant, true);
    });
  }
};

// `sync` over the demonstration interface's loopback cable (output 3 to input 2), the speakers on
// `channels`, as the connection card sets it and asks the interface whenever it is drawn; in expert
// mode unless told otherwise (outside it every run is acoustic).
inline void choose_sync(app::App& app, app::measurement::Sync sync, const std::array<std::uint64_t, 2>& channels,
                        bool expert = true) {
  auto settings = app.settings();
  settings.expert = expert;
  settings.measure.sync = sync;
  settings.measure.loopback = {2, 1};
  settings.measure.channels = channels;
  app.change_settings(settings);
  app.check_capabilities(app.settings().measure, true);
}

}  // namespace app_test
