// What an amplifier holds in a preset, compared with its base configuration: readable records,
// delays within range, heads playing the base filters, the sub's level and polarity, a temporary
// program of a measurement left behind, and the sub adjustments that would reproduce what it
// holds. It must recognise exactly what the encoder writes, since the write guard checks every
// write with both. Also the cascade comparison and level recognition the guard shares, and the
// measurement program built from what an amplifier holds. Reads and computes only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "align/alignment.hpp"
#include "align/encoder.hpp"
#include "ampwire/iir.hpp"
#include "design/model.hpp"
#include "text/i18n.hpp"

namespace align {

// The heads' finding; the worst head decides.
enum class HeadFinding : std::uint8_t { Same = 0, SameResponse = 1, Different = 2, Unreadable = 3 };
// The first sub output's finding.
enum class SubFinding : std::uint8_t { Base = 0, Level = 1, Other = 2, Unreadable = 3 };
// What the sub plays: the values of SubKind, then these two.
inline constexpr std::uint8_t SUB_FILTERS_DIFFER = 3;
inline constexpr std::uint8_t SUB_UNREADABLE = 4;

struct SectorAnalysis {
  // The sub level relative to the base, −15…+6 dB in 0.1 dB steps; present when the sub's
  // filters were recognised (0.0 without a sub).
  std::optional<double> sub_level;
  // What reproduces the sector: present only when every used record was read, the head ways
  // keep their relative delays and the sub plays no temporary program.
  std::optional<model::Adjustments> held;
  std::vector<model::Diagnostic> notes;
  std::optional<Delays> delays;  // as the records hold them, when every used record was read
  bool heads_consistent = false;
  HeadFinding heads = HeadFinding::Same;
  SubFinding sub = SubFinding::Base;
  std::uint8_t sub_kind = 0;  // SubKind, SUB_FILTERS_DIFFER or SUB_UNREADABLE

  // The amplifier holds a temporary program whose normal program must be restored.
  bool temporary() const {
    return sub_kind == static_cast<std::uint8_t>(SubKind::Inverted) || sub_kind == static_cast<std::uint8_t>(SubKind::Probe);
  }
};

// Two cascades on a grid, where the reference is within `floor_db` of its peak.
struct Comparison {
  std::size_t count = 0;     // points compared
  double max_abs_db = 0.0;   // largest |difference|
  double mean_db = 0.0;      // mean difference (judged over reference)
  double spread_db = 0.0;    // largest minus smallest difference
  bool in_phase = true;      // the responses point the same way at every compared point
  bool opposite = true;      // they point opposite ways at every compared point
};

// `judged` against `reference` at 93 750 Hz. A reference without level compares nothing and
// leaves both flags set.
Comparison compare(std::span<const ampwire::iir::Biquad> judged, std::span<const ampwire::iir::Biquad> reference,
                   std::span<const double> grid_hz, double floor_db);

// The level on the 0.1 dB grid near `estimate_db` whose encoding (plain or optimised) of the
// base's first sub output, inverted when `inverted`, gives exactly `words`; nothing otherwise.
std::optional<double> grid_level(const ampwire::iir::Words& words, const model::BasePreset& base, bool inverted,
                                 double estimate_db);

// The findings for a sector an amplifier holds. Never fails: every irregularity is a finding
// and a note.
SectorAnalysis analyse_sector(const Encoder& encoder, const ampwire::iir::PresetSector& sector);

// The measurement program built from what an amplifier holds, for a sub without low-pass
// sections of its own: the sub outputs with no sections, 0 dB and normal polarity, their delays
// and everything else kept.
struct UnityProbe {
  ampwire::iir::IirPreset probe;
  std::vector<std::uint8_t> image;  // 1536 bytes
  ampwire::iir::IirPreset held;
};
// Internal errors only: a sector that cannot be read, a layout without sub, and a probe that
// would not write back what is held outside the sub.
std::expected<UnityProbe, i18n::Message> unity_probe(std::span<const std::uint8_t> held, const Layout& layout);

}  // namespace align
