// The window shell's key-value storage: texts under keys ("app" holds the settings record,
// "imgui" the toolkit's per-widget memory), kept in one file of the data folder and replaced
// atomically when flushed. Without a data folder it lives in memory only. What it hands back to
// the toolkit is checked first: the file is outside input, and a settings file must never keep
// the program from starting. Nor is a damaged one lost: it is kept aside before a flush could
// replace it, and the window says so. A value under a key this program does not use may be a
// later version's: it is written back as it was read, whatever its kind, unless it states a key
// twice (no JSON writer does that, so it is damage, and the reader's mark of it must never reach
// the file).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "text/i18n.hpp"

namespace app {

class Storage {
 public:
  inline static constexpr std::string_view FILE_NAME = "stockage.json";
  inline static constexpr std::string_view TOOLKIT_KEY = "imgui";
  // The settings record and the toolkit's memory take a few kilobytes.
  inline static constexpr std::uint64_t FILE_LIMIT = 4 << 20;

  // How much of the file a reader could not take: all the settings (they start from their
  // defaults), or some of them.
  enum class Unread : std::uint8_t { All, Part };

  // Reads the file; an absent or unreadable one (not a regular file, larger than FILE_LIMIT, not
  // a JSON object) gives an empty storage. An unreadable one is first kept aside in its folder,
  // as "stockage-endommage-{UTC stamp}.json", and the next flush writes a fresh file; when it
  // cannot be kept aside, it is left as it is and this storage never writes over it. Toolkit
  // memory that is not a text, and a key stated twice (at the top or inside its value), are kept
  // aside the same way, as a part unread; neither of the values is taken.
  // First, what a flush cut short left ("stockage.nouveau") is settled: whole and not older than
  // the file, it is the last file meant to be kept and takes its place, unless the file is a
  // damaged one kept aside (read again, it is said again); anything else goes.
  static Storage open(std::filesystem::path file);
  static Storage in_memory() { return Storage(); }

  // The text under `key`; nothing when the key is absent or holds something else than a text.
  std::optional<std::string> get(std::string_view key) const;
  // Whether `key` holds something else than a text, which no run of this program writes.
  bool holds_other(std::string_view key) const;
  // Whether the file stated `key` twice, or a key twice inside its value: nothing is taken from it.
  bool repeated(std::string_view key) const { return repeated_.contains(key); }
  void set(std::string_view key, std::string value);
  // Writes the file when something changed since the last flush. A file kept aside keeps its own
  // name until then: when a flush cannot write (a full disk), or the run ends first, the next start
  // finds it and says it again, naming the same copy.
  std::expected<void, std::error_code> flush();
  // The last flush that failed, for the window, until one succeeds.
  const std::optional<i18n::Message>& not_written() const { return not_written_; }

  // The toolkit's memory under TOOLKIT_KEY as the toolkit may load it (`checked_toolkit_memory`).
  std::optional<std::string> toolkit_memory() const;

  // For the reader of a key that could not take what the file holds: the file as it was is kept
  // aside, as `open` does with an unreadable file, before a flush could replace it. Once per
  // storage; a later call only widens what the window is told. Without a file, nothing to keep.
  void set_aside(Unread unread);

  // What was done with a file not read whole, for the window: where it was set aside, or why it
  // could not be.
  const std::optional<i18n::Message>& damaged() const { return damaged_; }

 private:
  Storage() = default;
  void say_damaged();

  std::optional<std::filesystem::path> file_;
  // A damaged file that could not be set aside is never written over.
  bool writes_ = true;
  // Where the file was set aside, or why it could not be; set once.
  std::optional<std::expected<std::filesystem::path, std::error_code>> aside_;
  std::optional<Unread> unread_;
  std::optional<i18n::Message> damaged_;
  std::optional<i18n::Message> not_written_;
  std::set<std::string, std::less<>> repeated_;
  std::map<std::string, std::string, std::less<>> entries_;
  // Values that are not texts, each as its JSON text: kept to be written back.
  std::map<std::string, std::string, std::less<>> others_;
  bool dirty_ = false;
};

// The toolkit's ini text with only what it reads safely: "[Window][name]" sections with their
// "Pos=x,y", "Size=x,y" (16-bit numbers) and "Collapsed=0|1" lines, and "[Table][0xID,count]"
// sections of 1 to 64 columns with "RefScale=" (finite, positive) and "Column n" lines whose
// index, order and sort rank lie below the count and whose width or weight is finite. A section
// whose header is out of range goes with all its lines; any other line out of range goes alone;
// sections of other kinds go too. Empty lines are kept.
std::string checked_toolkit_memory(std::string_view ini);

}  // namespace app
