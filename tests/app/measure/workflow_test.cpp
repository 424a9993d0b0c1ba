// The measurement workflow end to end in demonstration mode: a 2.1 system of demonstration
// units behind the real link worker, the amplifier manager, the demonstration room as the
// microphone, the engine on "mesure" and the assistant's pump. A raw measurement, a second
// position, the limit of positions, and a stop in the middle of a run.
#include <algorithm>
#include <gtest/gtest.h>

#include <thread>

#include "app/device/session.hpp"
#include "app/measure/assistant_rig.hpp"
#include "demo21.hpp"

namespace {

using namespace app::measurement;
using namespace std::chrono_literals;
using app::device::Session;
using measure_test::Demo21;

// The heads alone: the whole road of a raw measurement at a fraction of its sweeps.
const std::vector<std::uint8_t> RAW{HEAD};

TEST(Workflow, ARawMeasurementOfA21SystemInTheDemonstrationRoom) {
  Demo21 demo;
  ASSERT_TRUE(demo.amps.simulated());
  ASSERT_EQ(demo.devices.system()->slots.size(), 3u);
  auto assistant = demo.assistant();

  assistant.begin_with(demo.amps, {}, false, RAW, false);
  ASSERT_FALSE(assistant.refusal()) << assistant.refusal()->en;
  ASSERT_TRUE(assistant.run());
  EXPECT_EQ(demo.devices.sessions().state(), Session::Measuring);
  for (const auto& [key, unit] : demo.devices.units()) EXPECT_TRUE(unit.journal) << key;  // journaled first

  ASSERT_TRUE(demo.pump_until([&] { return assistant.outcome().has_value(); }, &assistant));
  EXPECT_EQ(*assistant.outcome(), Outcome{Outcome::Done{}}) << assistant.outcome()->debug();
  // The manager puts every unit back from its journal before it takes another session.
  ASSERT_TRUE(demo.pump_until([&] { return demo.devices.sessions().state() == Session::Idle; }, &assistant));
  EXPECT_FALSE(assistant.run());
  ASSERT_TRUE(assistant.raw());
  ASSERT_EQ(assistant.raw()->targets.size(), 2u);
  EXPECT_EQ(assistant.raw()->recordings.size(), 2u);
  ASSERT_EQ(assistant.raw()->averages.size(), 2u);
  for (const auto& r : assistant.raw()->recordings) {
    ASSERT_TRUE(r->analysis) << r->analysis.error().debug();
    EXPECT_EQ(r->curves.size(), 1u);
  }
  EXPECT_TRUE(assistant.both_sides());
  EXPECT_FALSE(assistant.report());  // a clean run leaves nothing to report
  EXPECT_EQ(assistant.generation(), 1u);

  // A second position is added to the first; each side's average is then made of two.
  assistant.begin_with(demo.amps, {}, false, RAW, false);
  ASSERT_FALSE(assistant.refusal()) << assistant.refusal()->en;
  ASSERT_TRUE(demo.pump_until([&] { return assistant.outcome().has_value(); }, &assistant));
  ASSERT_EQ(assistant.raw()->recordings.size(), 4u);
  EXPECT_EQ(assistant.raw()->recordings[2]->target, 2u);
  ASSERT_EQ(assistant.raw()->averages.size(), 2u);
  EXPECT_NE(assistant.raw()->averages[0], assistant.raw()->recordings[0]);  // an average, not a stand-in

  // The average over both sides is made once per set of wanted sub settings.
  const std::vector<model::Adjustments> wanted(4, model::Adjustments{0, 0});
  AssistantRig{assistant}.raw()->prepare_all(wanted);
  ASSERT_TRUE(assistant.raw()->both);
  const auto first = assistant.raw()->both->second;
  AssistantRig{assistant}.raw()->prepare_all(wanted);
  EXPECT_EQ(assistant.raw()->both->second, first);
  for (auto& t : AssistantRig{assistant}.raw()->targets) t.held = model::Adjustments{0, 0};
  AssistantRig{assistant}.raw()->prepare_all(wanted);
  const auto held = assistant.raw()->both->second;
  auto moved = wanted;
  moved[3].sub_delay_samples = 1;
  AssistantRig{assistant}.raw()->prepare_all(moved);
  EXPECT_NE(assistant.raw()->both->second, held);

  // Up to five positions a side, then the next raw measurement is refused.
  for (int i = 0; i < 3; ++i) {
    Results more = assistant.raw()->shared();
    more.targets.resize(2);
    more.recordings.resize(2);
    for (auto& r : more.recordings) r = std::make_shared<measure::session::Recorded>(*r);
    AssistantRig{assistant}.raw()->add(std::move(more));
  }
  EXPECT_EQ(assistant.raw()->recordings.size(), 10u);
  assistant.begin_with(demo.amps, {}, false, RAW, false);
  ASSERT_TRUE(assistant.refusal());
  EXPECT_EQ(assistant.refusal()->en,
            "Left speaker and right speaker: 5 measurements each already; delete one on each side to add another.");
  EXPECT_FALSE(assistant.run());
}

TEST(Workflow, AStopMidRunEndsItAndPutsTheUnitsBack) {
  Demo21 demo;
  auto assistant = demo.assistant();
  assistant.begin_with(demo.amps, {}, false, RAW, false);
  ASSERT_TRUE(assistant.run()) << assistant.refusal()->en;
  ASSERT_TRUE(demo.pump_until([&] { return assistant.run() && assistant.run()->progress.phase == 2; }, &assistant));
  assistant.stop(demo.amps);
  ASSERT_TRUE(demo.pump_until([&] { return assistant.outcome().has_value(); }, &assistant));
  EXPECT_EQ(*assistant.outcome(), Outcome{Outcome::Stopped{}}) << assistant.outcome()->debug();
  ASSERT_TRUE(demo.pump_until([&] { return !assistant.restore_pending(); }, &assistant));
  ASSERT_TRUE(demo.pump_until([&] { return demo.devices.sessions().state() == Session::Idle; }, &assistant));
  // Each journal goes once its unit is back as it was.
  EXPECT_TRUE(demo.pump_until([&] {
    return std::none_of(demo.devices.units().begin(), demo.devices.units().end(),
                        [](const auto& u) { return u.second.journal.has_value(); });
  }));
}

}  // namespace
