/*
 * Sorts a copy by the names in its path: this_copy resolves the running executable, and of()
 * checks the folder around it and then the first path parts.
 */
#include "update/location.hpp"

#include <spdlog/spdlog.h>

#include "update/platform.hpp"

namespace fs = std::filesystem;

namespace update {

Location Location::of(const fs::path& executable, bool (*is_program)(const fs::path&)) {
  const fs::path bin = executable.parent_path();
  if (bin.filename() != "bin" || executable.filename() != platform::EXECUTABLE) return {};
  const fs::path folder = bin.parent_path();
  if (!(is_program ? is_program : &platform::is_program_folder)(folder)) return {};
  auto part = folder.begin();
  // Past the end this gives an empty path, so short paths simply fail to match.
  const auto next = [&] { return part == folder.end() ? fs::path() : *part++; };
  next();  // the root
  const fs::path first = next();
  // The second part is read only after "run": /run/media/disk/app is mounted, /run/app is not.
  if (first == "media" || first == "mnt" || (first == "run" && next() == "media"))
    return {Kind::Mounted, {}};
  return {Kind::Bundle, folder};
}

Location Location::this_copy() {
  std::error_code ec;
  const fs::path executable = fs::canonical("/proc/self/exe", ec);
  if (ec) {
    spdlog::warn("update: no executable path: {}", ec.message());
    return {};
  }
  return of(executable);
}

}  // namespace update
