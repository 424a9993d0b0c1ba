// Any bytes as the window shell's storage file: opened as an empty storage or with its texts,
// never a crash; the settings record under "app" is read or refused; what is read writes out and
// opens again with the same texts.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/settings.hpp"
#include "app/storage.hpp"
#include "base/utf8.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& scratch() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "velamo-storage-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = scratch() / app::Storage::FILE_NAME;
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  auto storage = app::Storage::open(file);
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
