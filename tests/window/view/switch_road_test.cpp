// Switching the amplifiers while a raw measurement is asked for or its values are being put back,
// over two sets of demonstration units told apart: the switch waits, the ☰ menu's item drawn
// locked and saying why; the units measured get back their equaliser and their values, and the set
// switched to once all is put back keeps its equaliser as it held it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "app/app_rig.hpp"
#include "held.hpp"
#include "road.hpp"

namespace {

using namespace std::chrono_literals;
using ampwire::emulator::SharedEmulator;
using road_test::Road;

constexpr std::string_view DEMO_MODE = "Demo mode (simulated speakers)";
constexpr std::string_view NOT_DURING = "Not during a measurement or a restoration.";

using Units = std::vector<SharedEmulator>;

// The emulated units of every manager the application was given, in the order it got them, and
// what holds the first set's answers.
struct Sets {
  std::vector<Units> built;
  std::shared_ptr<road_test::Gate> gate = std::make_shared<road_test::Gate>();
};

// The unit's equaliser switched on or off in each preset, as if the user had done it long ago.
void eq_in_every_preset(const SharedEmulator& unit, bool on) {
  auto emulator = unit.lock();
  for (std::uint16_t preset = 1; preset <= 3; ++preset) {
    // The preset's input byte in the settings memory, whose bit 4 switches its equaliser on.
    const auto at = static_cast<std::uint16_t>(0x0F + preset);
    const auto was = emulator->eeprom.get(at);
    emulator->eeprom.set(at, static_cast<std::uint8_t>(on ? was | 0x10 : was & ~0x10));
  }
  emulator->power_cycle();
  emulator->reconnect();
}

// The demonstration's own set, new for every manager: the first with its equaliser on everywhere,
// every later one with it off everywhere, so that whatever a run leaves behind shows on either.
app::Services two_sets(const std::shared_ptr<base::VirtualClock>& clock, const std::shared_ptr<Sets>& sets) {
  auto s = app_test::quiet_services(clock);
  s.devices = [clock, sets](bool) {
    const auto catalogue = product::build_catalogue({});
    auto demo = amplink::demo::build_units(amplink::demo::select_products(std::nullopt, catalogue), {}, clock);
    for (const auto& unit : demo.units) eq_in_every_preset(unit, sets->built.empty());
    std::unique_ptr<app::device::LinkPort> port = std::make_unique<app::device::Zev3Port>(
        amplink::Zev3Link::spawn(demo.backend, device_test::quick_link_options(clock)));
    if (sets->built.empty()) port = std::make_unique<road_test::HeldAnswers>(std::move(port), sets->gate);
    sets->built.push_back(demo.units);
    return app::device::Devices(
        app::device::Devices::Makings{std::move(port), demo.units, app::device::Journals::in_memory(), clock, true});
  };
  return s;
}

// Each unit's equaliser switch in presets 1, 2 and 3, as the unit holds it.
std::vector<std::array<bool, 3>> eq_switches(const Units& units) {
  std::vector<std::array<bool, 3>> all;
  for (const auto& unit : units) {
    const auto emulator = unit.lock();
    auto& presets = all.emplace_back();
    for (std::size_t p = 1; p <= 3; ++p) presets[p - 1] = (emulator->settings()[11 + p] & 0x10) != 0;
  }
  return all;
}

// Whether the unit's equaliser plays in the preset it plays.
bool eq_plays(const SharedEmulator& unit) {
  const auto emulator = unit.lock();
  const auto p = emulator->dsp.active_preset;
  return p >= 1 && p <= 3 && (emulator->settings()[11 + p] & 0x10) != 0;
}

// Whether the running manager drives `units`.
bool drives(const app::App& app, const Units& units) {
  const auto& now = app.devices().emulators();
  if (!now || now->empty() || units.empty()) return false;
  // One lock at a time: the same unit's twice would never be had.
  const ampwire::emulator::Emulator* running = &*now->front().lock();
  const ampwire::emulator::Emulator* given = &*units.front().lock();
  return running == given;
}

// The ☰ menu opened and its item for the demonstration found.
const view_test::Item* demo_item(Road& road) {
  road.h.click("☰", "button");
  road.pass();
  return road.h.find(DEMO_MODE, "menu");
}

enum class When { Asked, PuttingBack };

TEST(SwitchRoad, NoSwitchOfAmplifiersWhileAMeasurementIsAskedForOrPutBack) {
  for (const auto when : {When::Asked, When::PuttingBack}) {
    SCOPED_TRACE(when == When::Asked ? "the measurement asked for" : "its values being put back");
    const auto sets = std::make_shared<Sets>();
    Road road([&](const auto& on) { return two_sets(on, sets); });
    auto& app = *road.app;
    road.quick();
    ASSERT_TRUE(road.place_every_unit(4));
    ASSERT_TRUE(road.until([&] { return road.idle(); }, 60s));
    ASSERT_EQ(sets->built.size(), 1u);
    const Units measured = sets->built.front();
    const auto switches = eq_switches(measured);
    const auto presets = road.held_in_every_preset();
    const auto statuses = road.steady_statuses();
    const auto wanted = app.wanted().values();
    for (const auto& unit : measured) EXPECT_TRUE(eq_plays(unit));

    // The microphone window's "Measure": the run waits for the writes that set the units up for it.
    ASSERT_TRUE(road.start_raw());
    road.pass();
    if (when == When::PuttingBack) {
      ASSERT_TRUE(road.until([&] { return app.assistant().run().has_value(); }, 60s));
      // The units answer slowly once the run is over: "Restoring…" stays while the user goes on
      // from the prompt.
      sets->gate->from = [&](const amplink::LinkState&, const amplink::LinkEvent::Finished&) {
        return !app.assistant().run() && app.before_raw();
      };
      ASSERT_TRUE(road.until([&] { return !app.assistant().run() && app.views().measured_prompt; }, 120s));
      road.press("Skip remaining positions");
      road.pass();
      ASSERT_FALSE(app.views().measured_prompt);
      ASSERT_TRUE(sets->gate->holding);
    }
    const auto* item = demo_item(road);
    ASSERT_TRUE(item);
    if (when == When::Asked) {
      ASSERT_TRUE(app.assistant().request()) << "the run started before the switch was tried";
    } else {
      ASSERT_TRUE(app.before_raw()) << "the values were put back before the switch was tried";
      ASSERT_FALSE(app.assistant().run());
    }
    EXPECT_FALSE(item->enabled);
    road.h.click(DEMO_MODE, "menu");
    road.pass();
    EXPECT_EQ(sets->built.size(), 1u) << "the amplifiers were switched";
    EXPECT_TRUE(drives(app, measured));
    if (!road.h.find(DEMO_MODE, "menu")) demo_item(road);
    EXPECT_TRUE(road.hover_says(DEMO_MODE, "menu", NOT_DURING)) << "the item's hover";
    road.h.press(ImGuiKey_Escape);
    road.pass();
    sets->gate->let_go();

    // The measurement goes on to its end and everything it set aside goes back.
    if (when == When::Asked) {
      ASSERT_TRUE(
          road.until([&] { return app.views().measured_prompt && road.can_click("Skip remaining positions"); }, 120s));
      road.press("Skip remaining positions");
    }
    ASSERT_TRUE(road.until([&] { return !app.views().measured_prompt && road.idle(); }, 60s));
    for (int i = 0; i < 10; ++i) road.pass();
    EXPECT_EQ(eq_switches(measured), switches);
    for (const auto& unit : measured) EXPECT_TRUE(eq_plays(unit));
    EXPECT_EQ(road.held_in_every_preset(), presets);
    EXPECT_EQ(road.steady_statuses(), statuses) << road.status_differences(statuses);
    EXPECT_EQ(app.wanted().values(), wanted);

    // Now the switch goes, and the set switched to keeps its equaliser off: nothing of the run
    // reaches it.
    item = demo_item(road);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->enabled);
    road.h.click(DEMO_MODE, "menu");
    ASSERT_TRUE(road.until([&] { return sets->built.size() == 2 && app_test::settled(app, 4); }, 60s));
    const Units other = sets->built.back();
    EXPECT_TRUE(drives(app, other));
    for (int i = 0; i < 40; ++i) road.pass();
    EXPECT_FALSE(app.before_raw());
    for (const auto& presets_of_unit : eq_switches(other))
      EXPECT_EQ(presets_of_unit, (std::array{false, false, false}));
    for (const auto& unit : other) EXPECT_FALSE(eq_plays(unit));
    // The set left stays as the measurement left it.
    EXPECT_EQ(eq_switches(measured), switches);
  }
}

}  // namespace
