// The window shell's key-value storage: texts under keys ("app" holds the settings record,
// "imgui" the toolkit's per-widget memory), kept in one file of the data folder and replaced
// atomically when flushed. Without a data folder it lives in memory only.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace app {

class Storage {
 public:
  inline static constexpr std::string_view FILE_NAME = "stockage.json";

  // Reads the file; an absent or unreadable one gives an empty storage (the next flush
  // replaces it).
  static Storage open(std::filesystem::path file);
  static Storage in_memory() { return Storage(); }

  std::optional<std::string> get(std::string_view key) const;
  void set(std::string_view key, std::string value);
  // Writes the file when something changed since the last flush.
  std::expected<void, std::error_code> flush();

 private:
  Storage() = default;
  std::optional<std::filesystem::path> file_;
  std::map<std::string, std::string, std::less<>> entries_;
  bool dirty_ = false;
};

}  // namespace app
