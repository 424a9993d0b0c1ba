// What the window asks of the measurements while the user adjusts the system: the entries of a
// prediction through other equalisers and levels with its cache, the anechoic responses of the
// system's speaker model placed on the measurement, and a spectrum with the equaliser it was
// measured through taken out. The operations of `Results` (automatic delay and level, predicted
// responses, gaps to the target, balance shifts) are defined in predict.cpp. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "app/measure/curves.hpp"
#include "app/measure/measure.hpp"
#include "app/measure/pick.hpp"
#include "measure/analysis.hpp"
#include "products/eqmodel.hpp"
#include "products/speaker_system/speaker_system.hpp"

namespace app::measurement {

// The equalisers a prediction plays a recording through, and the level offsets in dB of its sub
// ways and of its head ways.
struct PredictionEntry {
  WaysEq eqs;
  double sub_offset_db = 0.0;
  double head_offset_db = 0.0;
  friend bool operator==(const PredictionEntry&, const PredictionEntry&) = default;
};

// The wanted sub settings that one per-side average is to be judged at.
struct WantedOfAverage {
  std::size_t average = 0;
  double sub_gain_db = 0.0;
  std::int64_t sub_delay_samples = 0;
};

// The cache of `Results::predicted_through`.
struct Prediction {
  Pick pick{Pick::Both{}};
  double sub_gain_db = 0.0;
  std::int64_t sub_delay_samples = 0;
  std::optional<Side> side;
  std::vector<PredictionEntry> entries;
  std::uint64_t generation = 0;
  std::vector<double> curve;
};

// The anechoic responses of the current system on a frequency list, read once per system and
// list. A system is told by identity: the cache holds on to the one it was made for, so a later
// system can never be taken for it, even at the same address.
class AnechoicCurves {
 public:
  using Pair = std::pair<std::vector<double>, std::vector<double>>;  // sub, head (dB)
  // None when the system has no anechoic responses or one cannot be read (logged once).
  const std::optional<Pair>& get(const std::shared_ptr<const speaker_system::System>& system,
                                 std::span<const double> freqs);

 private:
  std::weak_ptr<const speaker_system::System> system_;
  bool made_ = false;
  std::vector<double> freqs_;
  std::optional<Pair> pair_;
};

// The anechoic pair placed on the measured curves: the head anchored to the measured head (else
// whole) curve over 300 Hz to 2 kHz, the sub moved with it and raised by `sub_gain_db`.
std::optional<AnechoicCurves::Pair> anechoic_on(std::span<const double> freqs, const Plotted& measured,
                                                const AnechoicCurves::Pair& anechoic, double sub_gain_db);

// The spectrum divided by the equaliser's response, bin by bin; bins where the response vanishes
// stay as they are.
measure::analysis::Spectrum without_eq(const measure::analysis::Spectrum& spectrum, const eqmodel::EqModel& eq);

}  // namespace app::measurement
