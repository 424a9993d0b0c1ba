/*
 * Turns an operation kind into its name by using its numeric value as an index.
 */
#include "link/op.hpp"

namespace amplink {

std::string_view name(OpKind kind) {
  // The order must follow the enumeration, since a swapped pair would compile and mislabel both
  // kinds.
  static constexpr std::array<std::string_view, OP_KIND_COUNT> NAMES = {
      "Refresh",      "ReadStatus",   "ReadService", "Unlock",        "Volume",      "GlobalMute",
      "ChannelMute",  "Mutes",        "Input",       "ReadInputEq",   "WriteInputEq", "EqActive",
      "VolumeOffset", "Settings",     "ReadPresetIir", "Upload",      "Reload",      "SelectPreset",
      "ProjectName",  "FirEnabled",   "Identify",    "InstallBase",   "Logo"};
  const auto i = static_cast<std::size_t>(kind);
  // A value outside the enumeration gives "?" instead of reading past the table.
  return i < NAMES.size() ? NAMES[i] : std::string_view("?");
}

}  // namespace amplink
