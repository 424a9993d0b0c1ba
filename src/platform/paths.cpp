/*
 * Builds per-application paths from environment variables alone; the disk is not consulted, so a
 * returned folder may not exist.
 */
#include "platform/paths.hpp"

#include <cstdlib>

namespace platform::paths {

std::optional<std::filesystem::path> data_folder(std::string_view app_id) {
  // A relative XDG_DATA_HOME is to be ignored, as the base-directory rules say.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
    return std::filesystem::path(xdg) / app_id;
  // With XDG_DATA_HOME=data and HOME=/home/u, the id "app" gives /home/u/.local/share/app.
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return std::filesystem::path(home) / ".local" / "share" / app_id;
  return std::nullopt;
}

std::optional<std::filesystem::path> runtime_folder(std::string_view app_id) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
    return std::filesystem::path(runtime) / app_id;
  return std::nullopt;
}

}  // namespace platform::paths
