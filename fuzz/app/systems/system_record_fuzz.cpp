// Any bytes as a system's "systeme.json": the reader refuses or accepts, never crashes; what it
// accepts keeps only values the amplifiers take, and writes and reads back the same. The same
// bytes are then opened by the store, once as the record and once as the file a first save left
// beside its missing record, which must be taken up only when it is a whole record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "app/systems/systems.hpp"
#include "test_support/files.hpp"

namespace {

namespace fs = std::filesystem;

// Removed with the process at its normal end.
const fs::path& scratch() {
  static const test_support::TempFolder folder("velamo-record-fuzz");
  return folder.path();
}

void write(const fs::path& file, std::string_view text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto record = app::systems::record_from_json_text(text)) {
    (void)app::systems::drop_out_of_range(*record);
    if (!app::systems::drop_out_of_range(*record).empty()) std::abort();  // nothing left to drop
    if (const auto written = app::systems::to_json_text(*record)) {
      auto again = app::systems::record_from_json_text(*written);
      if (!again) std::abort();
      const auto rewritten = app::systems::to_json_text(*again);
      if (!rewritten || *rewritten != *written) std::abort();
    }
    (void)record->made_of();
    (void)record->placed();
  }

  const auto home = scratch() / "data";
  std::error_code ec;
  fs::remove_all(home, ec);
  const auto folder = home / "systemes" / "0123456789ab";
  write(folder / "systeme.json", text);
  (void)app::systems::Systems::open(home);

  fs::remove_all(home, ec);
  write(folder / "systeme.json.nouveau", text);
  const auto store = app::systems::Systems::open(home);
  const bool taken_up = fs::exists(folder / "systeme.json");
  if (taken_up != (store.records().size() == 1)) std::abort();
  if (!taken_up && fs::exists(folder)) std::abort();  // an incomplete first save leaves nothing
  return 0;
}
