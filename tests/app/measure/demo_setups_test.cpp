// Every set-up the demonstration can start with is measurable as it starts: in the edition's
// recorded room, with the default sweeps and at the units' start-up volume, a raw run keeps both
// sides, and the level check hears the speakers about as loud as the sweeps do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/device/session.hpp"
#include "app/measure/assistant_rig.hpp"
#include "app/measure/steps.hpp"
#include "demo21.hpp"
#include "link/demo.hpp"

namespace {

using namespace app::measurement;
using app::device::Session;
using namespace std::chrono_literals;
using measure_test::Demo21;

struct SetUp {
  const char* products;  // as ORVANE_AUDIO_DEMO_PRODUCTS lists them
  bool subs_mono;
};

std::ostream& operator<<(std::ostream& out, const SetUp& s) {
  return out << s.products << (s.subs_mono ? " (mono)" : "");
}

class DemoSetUp : public ::testing::TestWithParam<SetUp> {};

double dbfs(double linear) { return 20.0 * std::log10(linear); }

// A raw run of the sub, the heads and both together, each side once: in simulated time some
// fifty seconds of sound per set-up.
TEST_P(DemoSetUp, ARawRunKeepsBothSides) {
  static const auto catalogue = product::build_catalogue({});
  Demo21 demo(amplink::demo::select_products(GetParam().products, catalogue), GetParam().subs_mono);
  Assistant assistant;
  app::measurement::AssistantRig{assistant}.pace_demo(false);
  assistant.caps_check().poll({}, demo.amps.simulated());

  assistant.begin_with(demo.amps, {}, false, std::vector<std::uint8_t>{0, 1, 2}, false);
  ASSERT_FALSE(assistant.refusal()) << assistant.refusal()->en;
  double loudest_check = -200.0;
  ASSERT_TRUE(demo.pump_until(
      [&] {
        if (assistant.run()) {
          for (const auto& check : assistant.run()->level_checks)
            loudest_check = std::max(loudest_check, check.peak_db);
        }
        return assistant.outcome().has_value();
      },
      &assistant));
  ASSERT_EQ(*assistant.outcome(), Outcome{Outcome::Done{}}) << assistant.outcome()->debug();
  for (const auto& [side, error] : assistant.unusable()) ADD_FAILURE() << debug_name(side) << ": " << error.text();
  ASSERT_TRUE(assistant.raw());
  const auto& raw = *assistant.raw();
  for (const auto side : {Side::Left, Side::Right}) {
    EXPECT_EQ(std::count_if(raw.recordings.begin(), raw.recordings.end(),
                            [&](const auto& r) { return raw.side_of(*r) == side; }),
              1)
        << debug_name(side);
  }
  // What the level check lets through, the sweeps play without clipping and well above the noise.
  ASSERT_GT(loudest_check, -200.0);
  for (const auto& r : raw.recordings) {
    const double peak = dbfs(r->take.stats.input_peak);
    EXPECT_LT(peak, -6.0);
    EXPECT_GT(peak, -40.0);
    EXPECT_LT(peak - loudest_check, 20.0) << "level check " << loudest_check << " dBFS, take " << peak << " dBFS";
  }
  ASSERT_TRUE(demo.pump_until([&] { return demo.devices.sessions().state() == Session::Idle; }, &assistant));
}

// Far above the start-up volume the microphone clips: the level check refuses the run with its
// own words before a sweep plays.
TEST(DemoVolume, AVolumeFarTooHighIsRefusedByTheLevelCheck) {
  static const auto catalogue = product::build_catalogue({});
  Demo21 demo(amplink::demo::select_products(std::nullopt, catalogue));
  demo.devices.set_volume(6.0);
  ASSERT_TRUE(demo.pump_until([&] {
    demo.clock->advance(100ms);
    const auto units = demo.devices.link_state().devices;
    return demo.all_read() && std::all_of(units.begin(), units.end(), [](const auto& d) {
             return d.status.master_volume_db == 6.0;
           });
  }));
  Assistant assistant;
  app::measurement::AssistantRig{assistant}.pace_demo(false);
  assistant.caps_check().poll({}, demo.amps.simulated());
  assistant.begin_with(demo.amps, {}, false, std::vector<std::uint8_t>{0, 1, 2}, false);
  ASSERT_FALSE(assistant.refusal()) << assistant.refusal()->en;
  ASSERT_TRUE(demo.pump_until([&] { return assistant.outcome().has_value(); }, &assistant));
  const auto* failed = std::get_if<Outcome::Failed>(&assistant.outcome()->value);
  ASSERT_TRUE(failed) << assistant.outcome()->debug();
  EXPECT_TRUE(std::holds_alternative<measure::session::SessionError::Level>(failed->error.value))
      << assistant.outcome()->debug();
  EXPECT_FALSE(assistant.raw());
  ASSERT_TRUE(demo.pump_until([&] { return demo.devices.sessions().state() == Session::Idle; }, &assistant));
}

std::string name_of(const ::testing::TestParamInfo<SetUp>& p) {
  static const char* const NAMES[] = {"TwoSpeakers", "TwoSpeakersAndASub", "TwoSpeakersAndTwoSubsInStereo",
                                      "TwoSpeakersAndTwoSubsInMono"};
  return NAMES[p.index];
}

INSTANTIATE_TEST_SUITE_P(EveryDemonstration, DemoSetUp,
                         ::testing::Values(SetUp{"tolve,tolve", false}, SetUp{"tolve,tolve,7qx", false},
                                           SetUp{"tolve,tolve,7qx,7qx", false}, SetUp{"tolve,tolve,7qx,7qx", true}),
                         name_of);

}  // namespace
