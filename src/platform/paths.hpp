// Where the per-user data of an application id lives. On Linux: $XDG_DATA_HOME/<id>, else
// ~/.local/share/<id>. Nothing when the system gives neither (no absolute XDG_DATA_HOME, no HOME).
// And the user's private folder for files that only matter while a session runs.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform::paths {

std::optional<std::filesystem::path> data_folder(std::string_view app_id);
// $XDG_RUNTIME_DIR/<id>; nothing without an absolute XDG_RUNTIME_DIR (no shared folder such as
// /tmp stands in: another user could prepare it). Creates nothing.
std::optional<std::filesystem::path> runtime_folder(std::string_view app_id);

}  // namespace platform::paths
