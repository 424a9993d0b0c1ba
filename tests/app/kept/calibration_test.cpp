// Positions measured under different microphone calibrations: the kept measurements hold one
// calibration, so the results shown before a restart must be the ones read back after it, every
// position corrected with the calibration the results keep. And a refusal of a calibration file
// goes as soon as a usable one is chosen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "app/app.hpp"
#include "app/demo_road.hpp"
#include "app/kept/kept.hpp"
#include "app/measure/curves.hpp"
#include "recordings.hpp"
#include "test_support/files.hpp"

namespace kept_calibration_test {
namespace {

namespace fs = std::filesystem;
using app::measurement::Pick;
using app::measurement::Plotted;
using app::measurement::Results;
using app::measurement::Side;
using measure::cal::MicCal;

using Named = std::optional<std::pair<std::string, MicCal>>;

const Named NO_CAL;
// A flat +10 dB, as a microphone that hears 10 dB too loud; and one with a shape.
const Named CAL_A{std::pair{"A", MicCal{std::nullopt, {{20.0, 10.0}, {20000.0, 10.0}}}}};
const Named CAL_B{std::pair{"B", MicCal{-1.0, {{20.0, 3.0}, {1000.0, -2.0}, {20000.0, 5.0}}}}};

std::optional<MicCal> data_of(const Named& cal) { return cal ? std::optional(cal->second) : std::nullopt; }

// Each curve the graphs draw, by pick and part: each side's average and each position alone.
using Shown = std::map<std::string, std::vector<double>>;

Shown shown(Results& results) {
  std::vector<std::pair<std::string, Pick>> picks;
  for (std::size_t i = 0; i < results.averages.size(); ++i) {
    picks.emplace_back("average " + std::to_string(i), Pick{Pick::Average{i}});
  }
  for (std::size_t i = 0; i < results.recordings.size(); ++i) {
    picks.emplace_back("position " + std::to_string(i), Pick{Pick::Position{i}});
  }
  Shown out;
  for (const auto& [name, pick] : picks) {
    const auto* p = results.plotted(pick, 0, autoeq::Flat{}, std::nullopt, 0.0);
    if (!p) continue;
    const std::pair<const char*, const std::optional<std::vector<double>>*> parts[] = {
        {"sub", &p->sub}, {"head", &p->head}, {"whole", &p->whole}, {"sum", &p->sum}};
    for (const auto& [part, curve] : parts) {
      if (*curve) out[name + " " + part] = **curve;
    }
  }
  return out;
}

// How far below its loudest point a curve still shows something measured: deeper lie the
// rounding of the recordings as their files hold them and a crossover's stop band.
constexpr double SHOWN_DB = 60.0;

// The two sets hold the same curves, within `db` wherever the take was measured.
void agree(const Shown& a, const Shown& b, double low_hz, double high_hz, double db = 0.2) {
  const auto grid = app::measurement::graph_grid();
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [name, curve] : a) {
    SCOPED_TRACE(name);
    const auto other = b.find(name);
    ASSERT_NE(other, b.end());
    const double floor = *std::max_element(curve.begin(), curve.end()) - SHOWN_DB;
    for (std::size_t i = 0; i < grid.size(); ++i) {
      if (grid[i] < low_hz || grid[i] > high_hz || curve[i] < floor) continue;
      ASSERT_NEAR(curve[i], other->second[i], db) << grid[i] << " Hz";
    }
  }
}

// The short take's sweep covers 20 Hz to 7 kHz.
constexpr double LOW_HZ = 30.0;
constexpr double HIGH_HZ = 6000.0;

// One position of each side, analysed under the run's calibration as a run analyses it.
Results run_under(const Named& cal) {
  static const auto take = kept_test::record(false);
  Results run;
  run.targets = {measure_test::on(Side::Left), measure_test::on(Side::Right)};
  for (std::size_t t = 0; t < 2; ++t) {
    run.recordings.push_back(std::make_shared<measure::session::Recorded>(measure::session::Recorded::analysed(
        t, "Sortie", "Entrée", kept_test::program(), take, data_of(cal))));
  }
  run.cal = cal;
  run.when = std::chrono::system_clock::time_point(std::chrono::seconds(1'781'000'000));
  run.average();
  return run;
}

// A first position, then a later one: each under a calibration or none. A later run with a
// calibration puts it in force for every position; one without keeps the calibration there was.
TEST(KeptCalibration, EveryPositionIsShownWithTheCalibrationReadBackAfterARestart) {
  struct Case {
    const char* name;
    const Named& first;
    const Named& later;
    const Named& kept;
  };
  const Case cases[] = {
      {"none, then A", NO_CAL, CAL_A, CAL_A},
      {"A, then B", CAL_A, CAL_B, CAL_B},
      {"A, then none", CAL_A, NO_CAL, CAL_A},
      {"A, then A", CAL_A, CAL_A, CAL_A},
      {"none, then none", NO_CAL, NO_CAL, NO_CAL},
  };
  // What the microphone heard, without any calibration.
  auto plain = run_under(NO_CAL);
  const auto heard = shown(plain);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto results = run_under(c.first);
    results.add(run_under(c.later));
    ASSERT_EQ(results.cal, c.kept);
    ASSERT_EQ(results.recordings.size(), 4u);
    const auto before = shown(results);

    // Every position is the take heard, less the calibration kept.
    const auto grid = app::measurement::graph_grid();
    for (std::size_t n = 0; n < 4; ++n) {
      const auto name = "position " + std::to_string(n) + " sub";
      SCOPED_TRACE(name);
      ASSERT_TRUE(before.contains(name));
      const auto& heard_curve = heard.at("position " + std::to_string(n % 2) + " sub");
      for (const double f : {100.0, 1000.0, 5000.0}) {
        const auto i = static_cast<std::size_t>(std::lower_bound(grid.begin(), grid.end(), f) - grid.begin());
        const double correction = c.kept ? c.kept->second.db_at(grid[i]) : 0.0;
        EXPECT_NEAR(before.at(name)[i], heard_curve[i] - correction, 0.2) << grid[i] << " Hz";
      }
    }

    // Kept and read back, as a restart does.
    const test_support::TempFolder data;
    const auto folder = data / "brute";
    const auto saved = app::kept::save(results.shared(), folder);
    ASSERT_TRUE(saved) << saved.error().en;
    auto loaded = app::kept::load(folder);
    ASSERT_TRUE(loaded) << loaded.error().en;
    ASSERT_TRUE(*loaded);
    EXPECT_EQ((*loaded)->cal, c.kept);
    agree(before, shown(**loaded), LOW_HZ, HIGH_HZ);
  }
}

// The road of the issue: one position without calibration, a calibration file that cannot be
// read any more, then a usable one (+10 dB flat) and a second position; closed and started again.
TEST(KeptCalibration, APositionAddedUnderAnotherCalibrationReadsTheSameAfterARestart) {
  const test_support::TempFolder data;
  const test_support::TempFolder downloads;
  test_support::write_file(downloads / "gone.txt", "20 0.0\n20000 0.0\n");
  test_support::write_file(downloads / "mic.txt", "20 10.0\n1000 10.0\n20000 10.0\n");
  Shown before;
  {
    app_test::DemoRoad first(data.path());
    const auto& assistant = first.app->assistant();
    ASSERT_TRUE(first.app->start_raw());
    ASSERT_TRUE(first.measured());
    ASSERT_EQ(assistant.raw()->recordings.size(), 2u);
    ASSERT_FALSE(assistant.raw()->cal);

    ASSERT_FALSE(first.app->choose_calibration(downloads / "gone.txt"));
    const auto in_use = first.app->settings().measure.cal;
    ASSERT_TRUE(in_use);
    fs::remove(*in_use);
    {
      // The refusal is logged with its reason, once: not again on the passes that follow, nor
      // when the run is asked for again with the same file.
      const auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256);
      const auto previous = spdlog::default_logger();
      auto logger = std::make_shared<spdlog::logger>("calibration", sink);
      logger->set_pattern("%l %v");
      spdlog::set_default_logger(std::move(logger));
      first.app->answer_kept(false);  // "Add to them"
      const bool measured = first.measured();
      first.app->answer_kept(false);
      const bool again = first.measured();
      int passes = 0;
      first.pass_until([&] { return ++passes >= 20; });
      spdlog::set_default_logger(previous);
      ASSERT_TRUE(measured && again);
      const auto lines = sink->last_formatted();
      const auto said = std::ranges::count_if(lines, [](const std::string& l) { return l.find("gone.txt") != std::string::npos; });
      EXPECT_EQ(said, 1) << testing::PrintToString(lines);
      EXPECT_TRUE(std::ranges::count(lines, fmt::format("warning measurement: calibration file {} unusable: gone.txt: {}\n",
                                                        in_use->string(), std::strerror(ENOENT))) == 1)
          << testing::PrintToString(lines);
    }
    ASSERT_TRUE(assistant.refusal());
    EXPECT_TRUE(assistant.refusal()->en.starts_with("Unusable microphone calibration file: gone.txt: "))
        << assistant.refusal()->en;

    // A usable file takes the refusal off at once, before any other pass.
    ASSERT_FALSE(first.app->choose_calibration(downloads / "mic.txt"));
    EXPECT_FALSE(assistant.refusal());

    first.app->answer_kept(false);
    ASSERT_TRUE(first.measured());
    ASSERT_EQ(assistant.raw()->recordings.size(), 4u);
    ASSERT_TRUE(assistant.raw()->cal);
    before = shown(*first.app->graphed(false));
  }
  app_test::DemoRoad next(data.path());
  ASSERT_TRUE(next.app->assistant().raw_from_disk());
  auto* back = next.app->graphed(false);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->recordings.size(), 4u);
  agree(before, shown(*back), 30.0, 16000.0);
}

}  // namespace
}  // namespace kept_calibration_test
