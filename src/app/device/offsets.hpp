// The preset volume offsets of a system, per side, as the amplifier manager reads and writes them
// and the measurement workflow and the undo history keep them.
#pragma once

#include <array>
#include <optional>

namespace app::device {

// Per-side preset volume offsets in dB, left then right.
struct Offsets {
  std::array<std::optional<double>, 2> monitors_db;
  std::array<std::optional<double>, 2> subs_db;
  friend bool operator==(const Offsets&, const Offsets&) = default;
};

// The largest present value of a pair of per-side offsets; none when neither side has one.
inline std::optional<double> largest(const std::array<std::optional<double>, 2>& pair) {
  std::optional<double> m;
  for (const auto& v : pair) {
    if (v && (!m || *v > *m)) m = v;
  }
  return m;
}

}  // namespace app::device
