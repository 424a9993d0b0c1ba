// The measurement workflow end to end in demonstration mode: a 2.1 system of demonstration
// units behind the real link worker, the amplifier manager, the demonstration room as the
// microphone, the engine on "mesure" and the assistant's pump. A raw measurement, a second
// position, the limit of positions, and a stop in the middle of a run.
#include <algorithm>
#include <gtest/gtest.h>

#include <thread>

#include "app/device.hpp"
#include "app/device/demo_link.hpp"
#include "app/measure/assistant.hpp"
#include "link/demo.hpp"
#include "link/worker_run.hpp"

namespace {

using namespace app::measure;
using namespace std::chrono_literals;
using app::device::Devices;
using app::device::Session;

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
  Demo21()
      : products(three()),
        demo(amplink::demo::build_units(products, {}, clock)),
        devices(Devices::Parts{std::make_unique<app::device::Zev3Port>(amplink::Zev3Link::spawn(demo.backend, device_test::quick_link_options(clock))),
                               demo.units, app::device::Journals::in_memory(), clock, true}) {
    EXPECT_TRUE(pump_until([&] { return all_read(); }));
    std::string monitor;
    for (const auto& key : devices.product_units()) {
      if (devices.units.at(key).product->role == product::Role::Monitor) monitor = key;
    }
    devices.place(monitor, speaker_system::Side::Left, base, wanted);
    EXPECT_TRUE(pump_until([&] { return all_read(); }));
    devices.set_system_key("systeme-0123456789ab", base, wanted);
    EXPECT_TRUE(pump_until([&] { return all_read(); }));
  }
  ~Demo21() { devices.link().shutdown(4s); }

  bool all_read() const {
    if (devices.units.size() != products.size()) return false;
    for (const auto& [key, unit] : devices.units) {
      if (!unit.read) return false;
    }
    return devices.pending.empty() && !devices.running;
  }
  template <class Pred>
  bool pump_until(Pred done, Assistant* assistant = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + 90s;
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
    a.sweep_s = 0.3;  // short sweeps: the room answers the same, only faster
    a.pace_demo = false;
    a.room = {};  // the synthetic speaker: the recorded ones cost far more to simulate
    a.caps_check.poll({}, amps.simulated());
    return a;
  }
};

// The heads alone: the whole road of a raw measurement at a fraction of its sweeps.
const std::vector<std::uint8_t> RAW{HEAD};

TEST(Workflow, ARawMeasurementOfA21SystemInTheDemonstrationRoom) {
  Demo21 demo;
  ASSERT_TRUE(demo.amps.simulated());
  ASSERT_EQ(demo.devices.system->slots.size(), 3u);
  auto assistant = demo.assistant();

  assistant.begin_with(demo.amps, {}, false, RAW, false);
  ASSERT_FALSE(assistant.refusal) << assistant.refusal->en;
  ASSERT_TRUE(assistant.run);
  EXPECT_EQ(demo.devices.session, Session::Measuring);
  for (const auto& [key, unit] : demo.devices.units) EXPECT_TRUE(unit.journal) << key;  // journaled first

  ASSERT_TRUE(demo.pump_until([&] { return assistant.outcome.has_value(); }, &assistant));
  EXPECT_EQ(*assistant.outcome, Outcome{Outcome::Done{}}) << assistant.outcome->debug();
  // The manager puts every unit back from its journal before it takes another session.
  ASSERT_TRUE(demo.pump_until([&] { return demo.devices.session == Session::Idle; }, &assistant));
  EXPECT_FALSE(assistant.run);
  ASSERT_TRUE(assistant.raw);
  ASSERT_EQ(assistant.raw->targets.size(), 2u);
  EXPECT_EQ(assistant.raw->recordings.size(), 2u);
  ASSERT_EQ(assistant.raw->averages.size(), 2u);
  for (const auto& r : assistant.raw->recordings) {
    ASSERT_TRUE(r->analysis) << r->analysis.error().debug();
    EXPECT_EQ(r->curves.size(), 1u);
  }
  EXPECT_TRUE(assistant.both_sides);
  EXPECT_EQ(assistant.screen_stage, 3u);
  EXPECT_TRUE(assistant.raw_clean);
  EXPECT_FALSE(assistant.report);  // a clean run leaves nothing to report
  EXPECT_EQ(assistant.generation, 1u);

  // A second position is added to the first; each side's average is then made of two.
  assistant.begin_with(demo.amps, {}, false, RAW, false);
  ASSERT_FALSE(assistant.refusal) << assistant.refusal->en;
  ASSERT_TRUE(demo.pump_until([&] { return assistant.outcome.has_value(); }, &assistant));
  ASSERT_EQ(assistant.raw->recordings.size(), 4u);
  EXPECT_EQ(assistant.raw->recordings[2]->target, 2u);
  ASSERT_EQ(assistant.raw->averages.size(), 2u);
  EXPECT_NE(assistant.raw->averages[0], assistant.raw->recordings[0]);  // an average, not a stand-in

  // The average over both sides is made once per set of wanted sub settings.
  const std::vector<model::Adjustments> wanted(4, model::Adjustments{0, 0});
  assistant.raw->prepare_all(wanted);
  ASSERT_TRUE(assistant.raw->both);
  const auto first = assistant.raw->both->second;
  assistant.raw->prepare_all(wanted);
  EXPECT_EQ(assistant.raw->both->second, first);
  for (auto& t : assistant.raw->targets) t.held = model::Adjustments{0, 0};
  assistant.raw->prepare_all(wanted);
  const auto held = assistant.raw->both->second;
  auto moved = wanted;
  moved[3].sub_delay_samples = 1;
  assistant.raw->prepare_all(moved);
  EXPECT_NE(assistant.raw->both->second, held);

  // Up to five positions a side, then the next raw measurement is refused.
  for (int i = 0; i < 3; ++i) {
    Results more = assistant.raw->shared();
    more.targets.resize(2);
    more.recordings.resize(2);
    for (auto& r : more.recordings) r = std::make_shared<measure::session::Recorded>(*r);
    assistant.raw->add(std::move(more));
  }
  EXPECT_EQ(assistant.raw->recordings.size(), 10u);
  assistant.begin_with(demo.amps, {}, false, RAW, false);
  ASSERT_TRUE(assistant.refusal);
  EXPECT_EQ(assistant.refusal->en, "Left speaker: 5 measurements already; delete one to add another.");
  EXPECT_FALSE(assistant.run);
}

TEST(Workflow, AStopMidRunEndsItAndPutsTheUnitsBack) {
  Demo21 demo;
  auto assistant = demo.assistant();
  assistant.begin_with(demo.amps, {}, false, RAW, false);
  ASSERT_TRUE(assistant.run) << assistant.refusal->en;
  ASSERT_TRUE(demo.pump_until([&] { return assistant.run && assistant.run->progress.phase == 2; }, &assistant));
  assistant.stop(demo.amps);
  ASSERT_TRUE(demo.pump_until([&] { return assistant.outcome.has_value(); }, &assistant));
  EXPECT_EQ(*assistant.outcome, Outcome{Outcome::Stopped{}}) << assistant.outcome->debug();
  ASSERT_TRUE(demo.pump_until([&] { return !assistant.restore_pending; }, &assistant));
  ASSERT_TRUE(demo.pump_until([&] { return demo.devices.session == Session::Idle; }, &assistant));
  // Each journal goes once its unit is back as it was.
  EXPECT_TRUE(demo.pump_until([&] {
    return std::none_of(demo.devices.units.begin(), demo.devices.units.end(),
                        [](const auto& u) { return u.second.journal.has_value(); });
  }));
}

}  // namespace
