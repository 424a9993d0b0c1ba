// Any bytes as the "mesure.json" of a kept folder whose recordings are real: the loader reads,
// bounds and re-analyses what it accepts and refuses the rest, never a crash, never an
// allocation beyond what a recording made here can need. The folder is made once, by saving a
// take recorded in the simulated room; each input replaces only its "mesure.json".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/kept/kept.hpp"
#include "test_support/files.hpp"
#include "test_support/takes.hpp"

namespace {

namespace fs = std::filesystem;

// A take recorded and analysed as a measured position; the target cannot go on without it.
std::shared_ptr<measure::session::Recorded> position(bool loopback) {
  auto take = test_support::short_take(loopback);
  if (!take) std::abort();
  return std::make_shared<measure::session::Recorded>(measure::session::Recorded::analysed(
      0, "Sortie", "Entrée", test_support::take_program(), std::move(*take), std::nullopt));
}

// Two positions, the second with loopback and with the first one's subwoofer response adopted,
// saved in a folder removed with the process at its normal end.
fs::path kept_folder() {
  static const test_support::TempFolder scratch("velamo-kept-load-fuzz");
  const auto folder = scratch / "brute";
  app::measurement::Results results;
  auto first = position(false);
  auto second = position(true);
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
