// The kinds of amplifier operation the link runs. The kind names an operation in commands,
// results, refusals, error messages and log lines, and the write refusals decide by it before
// any operation exists, so it stands on its own here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <fmt/format.h>

namespace amplink {

// In the order the refusal masks (bit = value) and the link's texts use.
enum class OpKind : std::uint8_t {
  Refresh = 0,
  ReadStatus = 1,
  ReadService = 2,
  Unlock = 3,
  Volume = 4,
  GlobalMute = 5,
  ChannelMute = 6,
  Mutes = 7,
  Input = 8,
  ReadInputEq = 9,
  WriteInputEq = 10,
  EqActive = 11,
  VolumeOffset = 12,
  Settings = 13,
  ReadPresetIir = 14,
  Upload = 15,
  Reload = 16,
  SelectPreset = 17,
  ProjectName = 18,
  FirEnabled = 19,
  Identify = 20,
  InstallBase = 21,
  Logo = 22,
};

inline constexpr std::size_t OP_KIND_COUNT = 23;

// Every kind, in order.
inline constexpr std::array<OpKind, OP_KIND_COUNT> OP_KINDS = [] {
  std::array<OpKind, OP_KIND_COUNT> all{};
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<OpKind>(i);
  return all;
}();

// The kind's name as written in the enumeration ("WriteInputEq"): what log lines and refusal
// texts show.
std::string_view name(OpKind kind);

}  // namespace amplink

template <>
struct fmt::formatter<amplink::OpKind> : fmt::formatter<std::string_view> {
  auto format(amplink::OpKind kind, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(amplink::name(kind), ctx);
  }
};
