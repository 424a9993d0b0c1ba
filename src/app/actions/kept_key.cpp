/*
 * Decides whether a system has a folder name to keep its measurements under: the system's own key
 * goes first, a checked model name second.
 */
#include "app/actions/kept_key.hpp"

#include <algorithm>

namespace app::actions {
namespace {

bool safe_folder_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Read unsigned, the UTF-8 bytes of "é" stay above 0x20 instead of turning negative.
    const auto u = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || u < 0x20 || u == 0x7F;
  });
}

}  // namespace

std::optional<std::string> kept_key(bool composes, const std::optional<std::string>& system_key,
                                    std::string_view model_name) {
  if (composes || system_key) return system_key;
  if (!safe_folder_name(model_name)) return std::nullopt;
  return std::string(model_name);
}

}  // namespace app::actions
