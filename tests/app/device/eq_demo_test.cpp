// Equaliser writes end to end over the demonstration units: after the debounce a change reaches
// every ready preset of every unit of its group, and the emulated amplifiers hold the bands
// written; a change over the limits is refused with its text and nothing reaches them.
#include <gtest/gtest.h>

#include <thread>

#include "ampwire/storage.hpp"
#include "app/device/debounce.hpp"
#include "app/device/device.hpp"
#include "app/device/wanted_rig.hpp"
#include "demo_link.hpp"
#include "link/demo.hpp"
#include "app/device/devices_rig.hpp"

namespace {

using namespace std::chrono_literals;
using app::device::Devices;
using device_test::pump_until;
using ampwire::eq::EqBandType;


// The equaliser a unit holds in one preset's block in flash.
eqmodel::EqModel stored(const ampwire::emulator::SharedEmulator& emulator, std::uint8_t preset) {
  const auto unit = emulator.lock();
  const auto at = *ampwire::storage::input_eq_block(preset);
  const std::vector<std::uint8_t> bytes(unit->flash.data.begin() + at, unit->flash.data.begin() + at + ampwire::eq::BLOCK_LEN);
  return eqmodel::from_block(*ampwire::eq::EqBlock::parse(bytes)).model;
}

TEST(EqWritesOverDemoUnits, AChangeReachesEveryPresetOfEveryUnitAndOneOverTheLimitsNone) {
  auto clock = std::make_shared<base::VirtualClock>();
  const auto catalogue = product::build_catalogue({});
  auto demo = amplink::demo::build_units(amplink::demo::select_products(std::nullopt, catalogue), {}, clock);
  const auto options = device_test::quick_link_options(clock);
  auto port = std::make_unique<app::device::Zev3Port>(amplink::Zev3Link::spawn(demo.backend, options));
  auto* link = port.get();
  Devices devices(Devices::Makings{std::move(port), demo.units, app::device::Journals::in_memory(), clock, true});
  std::optional<models::Base> base;
  app::device::Wanted wanted;

  auto idle = [&] { return devices.queue().idle(); };
  auto all_read = [&] {
    if (devices.units().size() != demo.units.size() || !idle()) return false;
    return std::all_of(devices.units().begin(), devices.units().end(), [](const auto& u) {
      return u.second.read && u.second.eq_block && u.second.others.size() == 2;
    });
  };
  ASSERT_TRUE(pump_until(devices, base, wanted, [&] { return devices.units().size() == demo.units.size() && idle(); }));
  std::string monitor;
  for (const auto& key : devices.product_units()) {
    if (devices.units().at(key).product->role == product::Role::Monitor) monitor = key;
  }
  devices.place(monitor, speaker_system::Side::Left, base, wanted);
  devices.set_subs_shared(true, base, wanted);
  ASSERT_TRUE(pump_until(devices, base, wanted, all_read));

  // Heads cut at 200 Hz, subwoofers at 60 Hz, the listener's shelf down 2 dB; one value for
  // every preset.
  ASSERT_EQ(wanted.eqs().size(), 2u);
  app::device::WantedRig{wanted}.eqs()[0].bands[2] = {EqBandType::BoostCut, 200, 1.0, -3.0, true};
  app::device::WantedRig{wanted}.eqs()[1].bands[2] = {EqBandType::BoostCut, 60, 1.0, -2.0, true};
  wanted.set_bass_shelf_at(-2, std::nullopt);
  wanted.mark_eq_chosen();
  devices.set_all_presets(true);
  devices.send_eq_at(clock->now() + app::device::EQ_DEBOUNCE);
  clock->advance(700ms);
  devices.pump(base, wanted);
  EXPECT_TRUE(idle());
  clock->advance(100ms);
  devices.pump(base, wanted);
  EXPECT_FALSE(idle());
  ASSERT_TRUE(pump_until(devices, base, wanted, idle));
  EXPECT_FALSE(devices.problem()) << devices.problem()->en;

  const auto shelf = eqmodel::Band{EqBandType::ShelfLo, 125, 0.707, -2.0, true};
  for (std::size_t i = 0; i < demo.units.size(); ++i) {
    const auto serial = demo.units[i].lock()->serial();
    std::string key;
    for (const auto& [k, u] : devices.units()) {
      if (devices.unit_serial(k) == serial) key = k;
    }
    ASSERT_TRUE(devices.units().contains(key)) << serial;
    const auto& unit = devices.units().at(key);
    const bool sub = unit.product->role == product::Role::Sub;
    for (std::uint8_t p = 1; p <= 3; ++p) {
      SCOPED_TRACE(key + " preset " + std::to_string(p));
      const auto held = stored(demo.units[i], p);
      EXPECT_EQ(held.bands[7], shelf);
      // What the manager believes the unit holds is what the amplifier stores.
      EXPECT_EQ(held, p == 1 ? *unit.holds_eq : *unit.others.at(p).holds_eq);
      if (!sub) {
        EXPECT_EQ(held.bands[2], wanted.eqs()[0].bands[2]);
      } else if (p == 1) {
        EXPECT_EQ(held.bands[2], wanted.eqs()[1].bands[2]);
      }
    }
  }

  // A boost of 8 dB where 3 dB are allowed: refused with its text, nothing sent.
  std::vector<eqmodel::EqModel> before;
  for (const auto& u : demo.units) before.push_back(stored(u, 1));
  app::device::WantedRig{wanted}.eqs()[0].bands[4] = {EqBandType::BoostCut, 1000, 1.0, 8.0, true};
  devices.send_eq_at(clock->now());
  devices.pump(base, wanted);
  EXPECT_TRUE(idle());
  ASSERT_TRUE(devices.problem());
  EXPECT_EQ(devices.problem()->en, "Equaliser not sent: Boost limited to +3 dB.");
  ASSERT_TRUE(pump_until(devices, base, wanted, idle));
  for (std::size_t i = 0; i < demo.units.size(); ++i) EXPECT_EQ(stored(demo.units[i], 1), before[i]);

  link->shutdown(4s);
}

}  // namespace
