// Where the per-user data of an application id lives. On Linux: $XDG_DATA_HOME/<id>, else
// ~/.local/share/<id>. Nothing when the system gives neither (no absolute XDG_DATA_HOME, no HOME).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform::paths {

std::optional<std::filesystem::path> data_folder(std::string_view app_id);

}  // namespace platform::paths
