// The memory of the default demonstration's whole road through the real views, as the road test
// walks it (units placed, one raw position per side, the automatic equaliser accepted, the final
// measurement), then a restart on the same data folder that reads the kept measurements back.
// One iteration; the figures are counters, in MB:
// - peak_MB: the process's peak resident memory over the whole road, restart included (aim: at
//   most 160);
// - <stage>_rss_MB and <stage>_peak_MB: resident memory at the end of each stage and its peak
//   within the stage; <stage>_anon_MB the part of the resident memory that is the program's own
//   data (the rest is code and mapped files, shared and given back by the system at need);
// - <stage>_kept_MB: what the stage's results hold (recordings, impulse responses, spectra);
// - recordings_MB: the WAV files of the kept measurements on disk, and restart_added_MB what the
//   restart holds once it has read them back, beyond the first start with its units placed (aim:
//   at most twice recordings_MB), restart_added_anon_MB the same in data alone.
#include <gtest/gtest.h>  // the road's own checks

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <string>

#include "test_support/files.hpp"
#include "window/view/road.hpp"

namespace {

using namespace std::chrono_literals;
using road_test::Road;

// The kernel's account of this process, in MB: "VmRSS" now, "VmHWM" the peak since the last reset.
double status_mb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  }
  return 0.0;
}

// Starts a new peak from the memory resident now.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double mb(std::uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// The bytes of samples and bins that results hold, each recording counted once.
std::uint64_t kept_bytes(const app::measurement::Results* results) {
  if (!results) return 0;
  std::set<const measure::session::Recorded*> seen;
  std::uint64_t bytes = 0;
  const auto count = [&](const app::measurement::Recording& r) {
    if (!r || !seen.insert(r.get()).second) return;
    bytes += (r->take.mic.size() + r->take.loopback.size()) * sizeof(float);
    for (const auto& [way, spectrum] : r->curves) bytes += spectrum.bins.size() * sizeof(response::C64);
    if (r->analysis) {
      for (const auto& ir : r->analysis->irs) bytes += ir.samples.size() * sizeof(double);
      bytes += r->analysis->samples.size() * sizeof(double);
    }
    if (r->sub_ir) bytes += r->sub_ir->samples.size() * sizeof(double);
  };
  for (const auto& r : results->recordings) count(r);
  for (const auto& r : results->averages) count(r);
  if (results->both) count(results->both->second);
  return bytes;
}

std::uint64_t wav_bytes(const std::filesystem::path& folder) {
  std::uint64_t bytes = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".wav") bytes += entry.file_size();
  }
  return bytes;
}

class Stages {
 public:
  explicit Stages(benchmark::State& state) : state_(state) { reset_peak(); }
  // Closes the stage `name`: its peak and what stays resident, and a new peak for the next.
  void end(const std::string& name, std::initializer_list<const app::measurement::Results*> results = {}) {
    const double peak = status_mb("VmHWM");
    peak_ = std::max(peak_, peak);
    state_.counters[name + "_peak_MB"] = peak;
    state_.counters[name + "_rss_MB"] = status_mb("VmRSS");
    state_.counters[name + "_anon_MB"] = status_mb("RssAnon");
    if (results.size() != 0) {
      std::uint64_t bytes = 0;
      for (const auto* r : results) bytes += kept_bytes(r);
      state_.counters[name + "_kept_MB"] = mb(bytes);
    }
    reset_peak();
  }
  double peak() const { return peak_; }

 private:
  benchmark::State& state_;
  double peak_ = 0.0;
};

// Walks the road; empty when it reached the final prompt, else the step where it stopped.
std::string walk(Road& road, Stages& stages) {
  auto& app = *road.app;
  if (!road.until([&] { return app_test::settled(app, 4); }) || !road.place_every_unit(4)) return "placing the units";
  stages.end("placed");

  if (!road.start_raw()) return "starting the raw run";
  if (!road.until([&] { return app.views().measured_prompt && road.can_click("Skip remaining positions"); }, 600s))
    return "the raw run";
  road.press("Skip remaining positions");
  if (!road.until([&] { return !app.views().measured_prompt && road.idle(); }))
    return "skipping the remaining positions";
  stages.end("raw", {app.assistant().raw() ? &*app.assistant().raw() : nullptr});

  const auto steps = app.steps();
  if (std::ranges::find(steps, app::measurement::Step::Target) != steps.end()) {
    if (!road.until([&] { return road.shows("Harman"); })) return "the target";
    road.click_still("Harman", "segment");
    road.pass();
  }
  if (!road.until([&] { return road.can_click("Equalise automatically"); })) return "the automatic equaliser's button";
  road.click_still("Equalise automatically", "button");
  if (!road.until([&] { return !app.assistant().auto_eq().drafts().empty() && road.can_click("Accept"); }, 600s))
    return "the proposal";
  road.click_still("Accept", "button");
  if (!road.until([&] { return app.assistant().auto_eq().drafts().empty() && road.idle(); })) return "accepting";
  stages.end("accepted", {app.assistant().raw() ? &*app.assistant().raw() : nullptr});

  if (!road.until([&] { return road.shows("EQUALISER SENT") && road.can_click("Measure the result"); }))
    return "the accepted prompt";
  road.h.frames(3);
  road.click_last("Measure the result");
  if (!road.until([&] { return app.assistant().run() && app.assistant().is_final(); })) return "starting the final run";
  if (!road.until([&] { return app.views().final_prompt && road.shows("FINAL MEASUREMENT DONE"); }, 600s))
    return "the final run";
  road.h.frames(3);
  stages.end("final", {app.assistant().final() ? &*app.assistant().final() : nullptr});
  return {};
}

void BM_DefaultRoadMemory(benchmark::State& state) {
  for (auto _ : state) {
    test_support::TempFolder data("velamo-road-memory");
    Stages stages(state);
    {
      Road road(std::nullopt, {1800.0f, 1050.0f}, data.path());
      if (const auto failed = walk(road, stages); !failed.empty()) {
        state.SkipWithError(("the road stopped at " + failed).c_str());
        return;
      }
      road.exit();
    }
    stages.end("exited");
    {
      Road road(std::nullopt, {1800.0f, 1050.0f}, data.path());
      auto& app = *road.app;
      if (!road.until(
              [&] { return app.assistant().raw().has_value() && !app.assistant().loading() && !app.loading(); })) {
        state.SkipWithError("the kept measurement was not read back");
        return;
      }
      road.h.frames(3);
      // Against the first start at the same point, units placed and nothing measured.
      state.counters["restart_added_MB"] = status_mb("VmRSS") - state.counters["placed_rss_MB"];
      state.counters["restart_added_anon_MB"] = status_mb("RssAnon") - state.counters["placed_anon_MB"];
      // Both kept measurements are read back: the raw one and the final one.
      stages.end("restart", {&*app.assistant().raw(), app.assistant().final() ? &*app.assistant().final() : nullptr});
      road.exit();
    }
    state.counters["recordings_MB"] = mb(wav_bytes(data.path() / "mesures"));
    state.counters["peak_MB"] = stages.peak();
  }
}
BENCHMARK(BM_DefaultRoadMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
