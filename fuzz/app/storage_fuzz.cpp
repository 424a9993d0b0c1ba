// Any bytes as the window shell's storage file: opened as an empty storage or with its texts,
// never a crash; an unreadable file is set aside, never lost; the settings record under "app" is
// read or refused; what is read writes out and opens again with the same texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/settings.hpp"
#include "app/storage.hpp"
#include "base/utf8.hpp"
#include "test_support/files.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Removed with the process at its normal end.
  static const test_support::TempFolder scratch("velamo-storage-fuzz");
  // Each input alone in the folder, without what an earlier one set aside.
  const auto folder = scratch / "data";
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder);
  const auto file = folder / app::Storage::FILE_NAME;
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  auto storage = app::Storage::open(file);
  // Unreadable bytes are kept under a second name, the file keeping its own until a fresh one
  // replaces it (moved instead where the file system has no second names); readable ones stay
  // where they are, alone.
  const auto entries = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
  const bool kept_aside = entries == 2 || (entries == 1 && !fs::exists(file));
  if (storage.damaged() ? !kept_aside : (entries != 1 || !fs::exists(file))) std::abort();
  (void)app::Settings::load(&storage);
  const auto app_text = storage.get("app");
  const auto imgui_text = storage.get("imgui");
  // A change makes the next flush write the whole file again.
  storage.set("fuzz", std::string(reinterpret_cast<const char*>(data), size));
  if (!storage.flush()) return 0;
  const auto again = app::Storage::open(file);
  // Texts that are not UTF-8 are written with replacement characters: compare only clean ones.
  const auto same = [](const std::optional<std::string>& before, const std::optional<std::string>& after) {
    if (!before) return true;
    return after.has_value() && (!base::is_utf8(*before) || *after == *before);
  };
  if (!same(app_text, again.get("app")) || !same(imgui_text, again.get("imgui"))) std::abort();
  return 0;
}
