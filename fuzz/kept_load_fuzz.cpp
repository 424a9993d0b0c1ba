// Any bytes as the "mesure.json" of a kept folder whose recordings are real: the loader reads,
// bounds and re-analyses what it accepts and refuses the rest, never a crash, never an
// allocation beyond what a recording made here can need. The folder is made once, by saving a
// take recorded in the simulated room; each input replaces only its "mesure.json".
#include <stdlib.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "app/kept.hpp"
#include "measure/runner.hpp"
#include "measure/sim_rig.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t RATE = 16000;

measure::program::Program program() {
  return measure::program::ProgramBuilder(RATE, -12, -20, false, 1).reference().sweep(1, {20, 7000, 0.1}, 0.2).build();
}

measure::runner::Take record(bool loopback) {
  auto config = measure::sim::SimConfig::speaker(1);
  config.drivers = {measure::sim::Driver{{}, 0.5, 0.0, nullptr}};
  config.distance_s = 0.002;
  config.noise_db = -90;
  config.loopback = loopback;
  config.out_rate = config.in_rate = RATE;
  measure::sim::SimRig rig(std::move(config));
  auto sw = rig.make_switch();
  struct Switch final : measure::runner::SwitchHook {
    measure::sim::SimSwitch& sw;
    explicit Switch(measure::sim::SimSwitch& s) : sw(s) {}
    void request(measure::program::Routing r) override { sw.request(r); }
    bool confirmed() override {
      std::lock_guard lock(sw.shared()->mutex);
      return sw.shared()->state.confirmed();
    }
    std::optional<std::vector<std::size_t>> channels(measure::program::Routing) override { return std::nullopt; }
  } hook(sw);
  auto take = measure::runner::run(rig, hook, program(), std::make_shared<std::atomic<bool>>(false), nullptr);
  if (!take) std::abort();
  return std::move(*take);
}

// Two positions, the second with loopback and with the first one's subwoofer response adopted.
fs::path kept_folder() {
  std::string pattern = (fs::temp_directory_path() / "velamo-kept-load-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  const auto folder = fs::path(pattern) / "brute";
  app::measure::Results results;
  auto first = std::make_shared<measure::session::Recorded>(
      measure::session::Recorded::analysed(0, "Sortie", "Entrée", program(), record(false), std::nullopt));
  auto second = std::make_shared<measure::session::Recorded>(
      measure::session::Recorded::analysed(0, "Sortie", "Entrée", program(), record(true), std::nullopt));
  if (!first->analysis) std::abort();
  second->sub_ir = first->analysis->irs.front();
  results.recordings = {first, second};
  if (!app::kept::save(results, folder)) std::abort();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path folder = kept_folder();
  std::ofstream(folder / app::kept::RECORD, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  (void)app::kept::load(folder);
  return 0;
}
