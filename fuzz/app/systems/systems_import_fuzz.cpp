// Any bytes as a ".quellor" archive imported into a private data folder: refused or installed,
// never a crash, nothing written outside the data folder, and what installs reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/systems/systems.hpp"
#include "test_support/files.hpp"

namespace {

namespace fs = std::filesystem;

// Removed with the process at its normal end.
const fs::path& scratch() {
  static const test_support::TempFolder folder("velamo-import-fuzz");
  return folder.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& root = scratch();
  const auto home = root / "data";
  const auto archive = root / "archive.quellor";
  std::error_code ec;
  fs::remove_all(home, ec);
  fs::create_directories(home);
  std::ofstream(archive, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  auto store = app::systems::Systems::open(home);
  app::systems::ImportLimits limits;
  limits.bytes = 8 * 1024 * 1024;
  const auto imported = store.import_system(archive, {}, limits);

  std::size_t entries = 0;
  for (const auto& e : fs::directory_iterator(root)) {
    ++entries;
    if (e.path() != home && e.path() != archive) std::abort();
  }
  if (entries != 2) std::abort();
  if (imported) {
    const auto again = app::systems::Systems::open(home);
    if (!again.record(imported->id)) std::abort();
  }
  return 0;
}
