// Systems management over the demonstration units and the real link worker: the units are
// recorded as a system, an equaliser change reaches the record, the same units are recognised
// after a restart, and the system opens without its amplifiers with its equaliser.
#include <gtest/gtest.h>

#include <thread>

#include "app/device/demo_link.hpp"
#include "app/device/devices_rig.hpp"
#include "app/device/wanted_rig.hpp"
#include "app/systems/systems.hpp"
#include "link/demo.hpp"
#include "test_support/files.hpp"

namespace {

using namespace std::chrono_literals;
using app::device::Devices;
using app::systems::Systems;

struct DemoSession {
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  std::optional<Devices> devices;
  std::optional<models::Base> base;
  app::device::Wanted wanted;
  app::measurement::MeasureSettings settings;
  app::systems::Instant now{};

  // The demonstration units through a worker of their own.
  void connect() {
    const auto catalogue = product::build_catalogue({});
    auto demo = amplink::demo::build_units(amplink::demo::select_products(std::nullopt, catalogue),
                                           {}, clock);
    const auto options = device_test::quick_link_options(clock);
    auto port =
        std::make_unique<app::device::Zev3Port>(amplink::Zev3Link::spawn(demo.backend, options));
    devices.emplace(Devices::Makings{std::move(port), demo.units, app::device::Journals::in_memory(),
                                     clock, true});
  }
  // An idle manager with no amplifier at all.
  void disconnected() { devices.emplace(Devices::idle(true)); }
  ~DemoSession() {
    if (devices) app::device::DevicesRig{*devices}.link().shutdown(4s);
  }
  // Passes until `done`, the systems store synced on each, `step` of virtual time apart.
  template <class Done>
  bool until(Systems& store, Done done, std::chrono::milliseconds step = 50ms) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      now += step;
      devices->pump(base, wanted);
      store.sync(*devices, base, wanted, settings, now);
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  bool idle() const {
    if (devices->units().size() != devices->link_state().devices.size()) return false;
    for (const auto& [key, unit] : devices->units()) {
      if (!unit.read) return false;
    }
    return devices->queue().idle();
  }
};

TEST(SystemsOverDemoUnits, RecordedFollowedRecognisedAgainAndOpenedWithoutThem) {
  test_support::TempFolder data;
  std::string id;
  std::vector<std::pair<std::string, eqmodel::EqModel>> remembered;
  {
    DemoSession first;
    first.connect();
    auto store = Systems::open(data.path());
    ASSERT_TRUE(first.until(
        store, [&] { return first.devices->product_units().size() == 4 && first.idle(); }));
    // The user places a monitor and shares the subwoofers; a new system is recorded.
    std::string monitor;
    for (const auto& key : first.devices->product_units()) {
      if (first.devices->units().at(key).product->role == product::Role::Monitor) monitor = key;
    }
    first.devices->place(monitor, speaker_system::Side::Left, first.base, first.wanted);
    first.settings.subs_shared = true;
    first.devices->set_subs_shared(true, first.base, first.wanted);
    ASSERT_TRUE(first.until(
        store, [&] { return store.records().size() == 1 && !store.records()[0].eqs.empty(); }));
    id = store.records()[0].id;
    EXPECT_EQ(first.devices->system_key(), app::systems::key_of(id));
    EXPECT_EQ(store.records()[0].units.size(), 4u);
    EXPECT_TRUE(store.records()[0].subs_shared);
    EXPECT_FALSE(store.records()[0].calibrated_unix);

    for (auto& eq : app::device::WantedRig{first.wanted}.eqs()) eq.bands[3].gain_db = -2.5;
    first.wanted.mark_eq_chosen();
    ASSERT_TRUE(first.until(store, [&] { return store.records()[0].calibrated_unix.has_value(); }));
    remembered = store.records()[0].eqs;
    EXPECT_EQ(remembered[0].second.bands[3].gain_db, -2.5);
  }
  {
    DemoSession again;
    again.connect();
    auto store = Systems::open(data.path());
    ASSERT_EQ(store.records().size(), 1u);
    ASSERT_TRUE(
        again.until(store, [&] { return store.current() == id && again.idle() && store.restore(); }));
    EXPECT_EQ(again.devices->system_key(), app::systems::key_of(id));
    EXPECT_EQ(store.records().size(), 1u);
    EXPECT_EQ(store.records()[0].eqs,
              remembered);  // the units still hold the default: a restore is offered
  }
  {
    DemoSession offline;
    offline.disconnected();
    auto store = Systems::open(data.path());
    ASSERT_TRUE(
        store.open_offline(id, *offline.devices, offline.base, offline.wanted, offline.settings));
    EXPECT_EQ(offline.devices->system_key(), app::systems::key_of(id));
    EXPECT_EQ(offline.devices->system()->slots.size(), 4u);
    EXPECT_EQ(offline.wanted.of(0).eq, remembered[0].second);
    EXPECT_TRUE(offline.settings.subs_shared);
    EXPECT_EQ(store.measurements(id), data / "mesures" / app::systems::key_of(id));
  }
}

}  // namespace
