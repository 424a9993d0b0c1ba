// Where this copy runs from, found once at start: in a program folder that an update may replace,
// in one on removable media (offered, not installed in-app), or anywhere else (a build tree, a
// system package), which is never updated in-app. Caller: the updater (app/update.hpp).
#pragma once

#include <cstdint>
#include <filesystem>

namespace update {

struct Location {
  enum class Kind : std::uint8_t {
    // `folder` is the program folder (see update/platform.hpp).
    Bundle,
    // A program folder under /media, /run/media or /mnt.
    Mounted,
    Unbundled,
  };
  Kind kind = Kind::Unbundled;
  std::filesystem::path folder;

  // From the executable's canonical path: its parent must be "bin" in a program folder (as
  // `is_program` judges a folder; the file system by default).
  static Location of(const std::filesystem::path& executable,
                     bool (*is_program)(const std::filesystem::path&) = nullptr);
  // This process's executable; Unbundled (with a warning in the log) when it cannot be read.
  static Location this_copy();

  friend bool operator==(const Location&, const Location&) = default;
};

}  // namespace update
