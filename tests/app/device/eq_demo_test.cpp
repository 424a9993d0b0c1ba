// Equaliser writes end to end over the demonstration units: after the debounce a change reaches
// every ready preset of every unit of its group, and the emulated amplifiers hold the bands
// written; a change over the limits is refused with its text and nothing reaches them, and the
// refusal is said only while it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "ampwire/storage.hpp"
#include "app/device/debounce.hpp"
#include "app/device/device.hpp"
#include "app/device/wanted_rig.hpp"
#include "demo_link.hpp"
#include "link/demo.hpp"
#include "app/device/devices_rig.hpp"
#include "app/demo_road.hpp"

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

namespace refusal_said {

using namespace std::chrono_literals;
using ampwire::eq::EqBandType;

// The band the heads' edits below move: their fifth.
constexpr std::size_t BAND = 4;

// The equaliser writes queued or on their way.
std::size_t eq_writes(const app::device::Devices& devices) {
  const auto is_eq = [](const app::device::Pending& p) {
    return std::holds_alternative<amplink::Op::WriteInputEq>(p.op.value);
  };
  const auto& queue = devices.queue();
  auto n = static_cast<std::size_t>(std::ranges::count_if(queue.waiting(), is_eq));
  if (queue.running() && is_eq(queue.running()->second)) ++n;
  return n;
}

// A send refused for going past the limits is said only while it holds: once the wanted
// equaliser passes the check again, in the pass its send is checked, the refusal goes, whether
// anything is left to write or not; what the units hold already is not written again, and in the
// end every preset of every head holds what the editor shows.
TEST(EqWritesOverDemoUnits, ARefusalToSendGoesInThePassTheWantedEqualiserPassesAgain) {
  struct Refused {
    const char* name;
    eqmodel::Band band;
    const char* reason;
  };
  const Refused refused[] = {
      {"a boost below the no-boost frequency", {EqBandType::BoostCut, 25, 1.0, 3.0, true},
       "Equaliser not sent: No boost below 100 Hz."},
      {"a boost past the limit", {EqBandType::BoostCut, 1000, 1.0, 8.0, true},
       "Equaliser not sent: Boost limited to +3 dB."},
  };
  enum class Then { Undo, EditBack, EditWithin };
  const std::pair<Then, const char*> thens[] = {
      {Then::Undo, "the undo back to what the units hold"},
      {Then::EditBack, "an edit back within the limits"},
      {Then::EditWithin, "another edit within them"},
  };
  const eqmodel::Band held_band{EqBandType::BoostCut, 1000, 1.0, -3.0, true};
  const eqmodel::Band other_band{EqBandType::BoostCut, 800, 1.0, -6.0, true};

  for (const auto& r : refused) {
    for (const auto& [then, then_name] : thens) {
      SCOPED_TRACE(std::string(r.name) + ", then " + then_name);
      app_test::DemoRoad road;
      auto& app = *road.app;
      const auto& devices = app.devices();

      // What the units hold: a cut on the heads, written and settled.
      auto eqs = app.wanted().eqs();
      eqs[0].bands[BAND] = held_band;
      app.edit_eqs(eqs);
      ASSERT_TRUE(road.settle());
      ASSERT_FALSE(devices.problem());
      const auto held = app.wanted().eqs();

      eqs[0].bands[BAND] = r.band;
      app.edit_eqs(eqs);
      ASSERT_TRUE(road.pass_until([&] { return !devices.debounced().eq_at(); }));
      ASSERT_TRUE(devices.problem());
      EXPECT_EQ(devices.problem()->en, r.reason);
      EXPECT_EQ(eq_writes(devices), 0u);
      ASSERT_TRUE(road.settle());
      ASSERT_TRUE(devices.problem()) << "said while it holds";

      switch (then) {
        case Then::Undo: app.undo(); break;
        case Then::EditBack: app.edit_eqs(held); break;
        case Then::EditWithin:
          eqs[0].bands[BAND] = other_band;
          app.edit_eqs(eqs);
          break;
      }
      if (then != Then::EditWithin) {
        EXPECT_EQ(app.wanted().eqs(), held);
      }
      // The pass the send is checked in.
      ASSERT_TRUE(road.pass_until([&] { return !devices.debounced().eq_at(); }));
      EXPECT_FALSE(devices.problem()) << devices.problem()->en;
      if (then == Then::EditWithin) {
        EXPECT_GT(eq_writes(devices), 0u);
      } else {
        EXPECT_EQ(eq_writes(devices), 0u) << "the units hold it already";
      }

      ASSERT_TRUE(road.settle());
      EXPECT_FALSE(devices.problem());
      const auto& emulators = *devices.emulators();
      std::size_t heads = 0;
      for (const auto& [key, unit] : devices.units()) {
        if (unit.product->role != product::Role::Monitor) continue;
        ++heads;
        const auto serial = devices.unit_serial(key);
        const auto emulator = std::ranges::find_if(emulators, [&](const auto& e) { return e.lock()->serial() == serial; });
        ASSERT_NE(emulator, emulators.end()) << key;
        for (std::uint8_t p = 1; p <= 3; ++p) {
          SCOPED_TRACE(key + " preset " + std::to_string(p));
          EXPECT_EQ(stored(*emulator, p).bands[BAND], app.wanted().eqs()[0].bands[BAND].snapped());
        }
      }
      EXPECT_EQ(heads, 2u);
    }
  }
}

}  // namespace refusal_said
