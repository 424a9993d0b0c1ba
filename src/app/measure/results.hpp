// What one step of a session measured (the raw step, or the final one): every recording of every
// run with the targets they belong to, one position average per side, and on request an average
// over both sides with each subwoofer moved to the settings the user now wants. The assistant
// folds each finished run in; graphs, proposals, kept measurements and exports read them.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/measure/amps.hpp"
#include "app/measure/curves.hpp"
#include "app/measure/pick.hpp"
#include "app/measure/plan.hpp"
#include "app/measure/predict.hpp"
#include "design/model.hpp"
#include "measure/average.hpp"
#include "measure/cal.hpp"
#include "measure/mute_switch.hpp"
#include "measure/recorded.hpp"

namespace app::measurement {

// The band, in fractions of an octave, over which measured and predicted curves are smoothed.
inline constexpr double SIXTH = 6.0;

struct Balance;

using Recording = std::shared_ptr<const measure::session::Recorded>;

// One recording of a curve, with the subwoofer settings it is shown at and its weight.
struct Member {
  Recording recording;
  model::Adjustments adjustments;
  double weight = 1.0;
};

// How far a recording's subwoofer must move for wanted adjustments: (delay in s, gain in dB),
// relative to what its target held; nothing moves without held adjustments.
measure::average::Move sub_change(std::span<const TargetInfo> targets, const measure::session::Recorded& r,
                                    const model::Adjustments& wanted);

struct Results {
  std::optional<double> lowpass_hz;
  std::optional<double> sub_offset_db;
  Offsets offsets;
  std::optional<std::pair<std::string, measure::cal::MicCal>> cal;  // shown name, data
  std::vector<TargetInfo> targets;
  std::vector<Recording> recordings;
  std::vector<Recording> averages;  // left first, then right; sides without recordings have none
  std::vector<measure::session::Switch> switches;
  std::vector<model::Adjustments> adjustments;  // wanted, one per target; set by `prepare_all`
  std::optional<std::pair<std::vector<measure::average::Move>, Recording>> both;
  std::chrono::system_clock::time_point when;
  // Raised whenever the recordings or the wanted adjustments change, so that a cached curve is
  // never one of recordings that are gone.
  std::uint64_t generation = 0;
  // The last answers of the graphs and predictions, with what they were made for.
  std::optional<Plotted> plotted_cache;
  std::optional<Prediction> prediction;
  std::optional<LastSum> last_sum;

  // The side of a recording's target; none when its index lies outside `targets`.
  std::optional<Side> side_of(const measure::session::Recorded& r) const;
  // Folds a finished run in: its targets after ours, its recordings re-indexed to them, and every
  // recording corrected with the calibration in force afterwards (the run's, else the one kept).
  void add(Results run);
  // Takes out the targets of `sides` with their recordings, the others re-indexed: what a run
  // that measures those sides again replaces.
  void drop_sides(std::span<const Side> sides);
  // Recomputes the average of each side and forgets the average over both sides.
  void average();
  // A copy for another thread: recordings shared, not copied.
  Results shared() const;
  std::vector<Member> members(const Pick& pick, const model::Adjustments& given) const;
  // Stores the wanted adjustments and averages both sides again when the moves they give change.
  void prepare_all(std::vector<model::Adjustments> wanted);

  // ---- the graphs' curves (curves.cpp) ----
  // The curves of a pick at the wanted sub settings, through the wanted equalisers; none when the
  // pick names no recording.
  const Plotted* plotted(const Pick& pick, std::int64_t sub_delay_samples, const autoeq::Target& target,
                         const std::optional<WaysEq>& ways_eq, double sub_gain_db);
  // The power average of the members' whole responses, smoothed on `freqs`.
  std::optional<std::vector<double>> whole_of(const Pick& pick, std::span<const double> freqs) const;
  // `whole_of` the first average of the side.
  std::optional<std::vector<double>> whole_db(Side side, std::span<const double> freqs) const;
  // Sub and head summed at the side's last position; none with fewer than two positions there.
  const std::vector<double>* last_position_sum(Side side, std::int64_t sub_delay_samples, double sub_gain_db);

  // ---- delay, level and predictions (predict.cpp) ----
  // The sub delay in samples that aligns the sub of average `index` with its head best.
  std::optional<std::int64_t> auto_delay(std::size_t index, std::int64_t sub_delay_samples, double sub_gain_db) const;
  // The sub level in dB that fits the target best over every recording, weighed per side.
  std::optional<double> auto_level(std::span<const WantedOfAverage> wanted, const autoeq::Target& target) const;
  // The curve of a pick (or of a side's last position) played through other equalisers and levels.
  const std::vector<double>* predicted_through(const Pick& pick, std::int64_t sub_delay_samples,
                                               std::optional<Side> side, std::span<const PredictionEntry> entries,
                                               double sub_gain_db);
  // RMS distance in dB to the anchored target between `low_hz` and `high_hz`: (last position, average).
  std::optional<std::pair<double, double>> target_gap_db(Side side, const autoeq::Target& target, double low_hz,
                                                          double high_hz) const;
  // How far a proposed balance moves a side's monitors (or subs), given the offsets already held.
  double balance_shift_db(const Balance& balance, bool subs, Side side) const;
};

}  // namespace app::measurement
