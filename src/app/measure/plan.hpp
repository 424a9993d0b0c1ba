// The plan of a measurement: from the composed system, the connected units and the settings, the
// targets the engine measures on the thread "mesure" (outputs that play, audio channels, timing
// reference, sweep timing), and beside them what each target's units held while measured. The
// assistant plans each run; the results, the kept measurements and the demonstration room read
// the `TargetInfo` list. Also the whole-system bass check of a final measurement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/measure/amps.hpp"
#include "app/measure/measure.hpp"
#include "design/model.hpp"
#include "measure/cal.hpp"
#include "measure/recorded.hpp"
#include "measure/session.hpp"
#include "products/eqmodel.hpp"
#include "products/speaker_system/speaker_system.hpp"
#include "text/i18n.hpp"

namespace app::measurement {

// What kinds a measurement sweeps: 0 the subwoofers, 1 the heads, 2 everything together.
inline constexpr std::uint8_t SUB = 0, HEAD = 1, WHOLE = 2;

// The sweeps a measurement plays, and the silence after each: the engine's. A take sweeps each of
// its kinds once (at most three) between its timing references.
inline constexpr double SWEEP_SECONDS = measure::session::SWEEP_SECONDS;
inline constexpr double SWEEP_GAP_S = measure::session::SWEEP_GAP_S;
inline constexpr std::size_t MOST_SWEEPS = 3;

// What was measured for one target and what its units held.
struct TargetInfo {
  Side side = Side::Left;
  std::optional<std::size_t> slot;
  std::string serial;
  std::optional<model::Adjustments> held;
  std::optional<eqmodel::EqModel> held_eq;
  std::vector<std::optional<eqmodel::EqModel>> held_eqs;  // one per EQ group
  std::optional<std::uint32_t> d_sub;
  std::optional<std::uint32_t> d_head;
  friend bool operator==(const TargetInfo&, const TargetInfo&) = default;
};

// The object form, keys in field order; "side", "serial" and "held_eqs" are required, the
// others read as none when absent, unknown keys are skipped, a key given twice is refused, and
// an array of the eight values in order is read too.
nlohmann::ordered_json to_json(const TargetInfo& info);
std::expected<TargetInfo, std::string> target_info_from_json(const nlohmann::ordered_json& j);

struct Planned {
  measure::session::Plan plan;
  std::vector<TargetInfo> targets;
  // The units of the plan, by key, that play a temporary measurement program while measured. The
  // plans of this edition name none: under the equaliser-only policy no program is written.
  std::vector<std::string> probes;
};

// The plan of a measurement of `sides` with the kinds of `selection`, or the first refusal.
std::expected<Planned, i18n::Message> plan(const Amps& amps, const MeasureSettings& settings,
                                           std::span<const std::uint8_t> selection, std::span<const Side> sides,
                                           std::optional<measure::cal::MicCal> cal);

// Appends the bass check of the whole system to a final plan of both sides under the acoustic
// timing; adds nothing otherwise.
void add_bass_check(measure::session::Plan& plan, const Amps& amps, const MeasureSettings& settings);

// How loud the bass of the whole system came out against the sum of its two sides.
struct BassCheck {
  std::pair<double, double> band_hz;
  double delta_db = 0;  // positive: louder than predicted
  // "BassCheck { delta_db: 1.5, band_hz: (45.0, 90.0) }".
  std::string debug() const;

  // From the two sides' recordings (left then right) and the bass check's; none when they do not
  // allow the comparison.
  static std::optional<BassCheck> of(std::span<const measure::session::Recorded* const> sides,
                                     const measure::session::Recorded& whole,
                                     const speaker_system::System& system);
};

}  // namespace app::measurement
