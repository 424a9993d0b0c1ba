// How far an output's equaliser may boost: the largest boost of any band and of the summed
// response, and no boost below the output's no-boost frequency. The EQ editor clamps the band the
// user drags with `Limits::clamp` (on every drag, so it is kept fast); the amplifier manager
// measures a wanted equaliser with `Limits::excess_given` before sending it. Pure functions; the
// check grid is built once and shared by every thread.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "products/autoeq_rules.hpp"
#include "products/eqmodel.hpp"
#include "text/i18n.hpp"

namespace eqlimits {

namespace grid {
inline constexpr std::size_t POINTS = 240;
// 240 frequencies from exactly 10 Hz to exactly 20 kHz, evenly spaced on a log scale.
const std::array<double, POINTS>& points();
inline const std::array<double, POINTS>& GRID = points();
}  // namespace grid

// Why a limit binds, with the limit's value. The limits here only ever raise the first two; a cut
// is limited by the editor's range of gains, which says so in the same words.
class Reason {
 public:
  enum class Kind { BoostLimited, NoBoostBelow, CutLimited };

  static Reason boost_limited(double boost_db) { return Reason(Kind::BoostLimited, boost_db); }
  static Reason no_boost_below(double hz) { return Reason(Kind::NoBoostBelow, hz); }
  // `cut_db` is the depth of the deepest cut, positive: 30 for −30 dB.
  static Reason cut_limited(double cut_db) { return Reason(Kind::CutLimited, cut_db); }

  Kind kind() const { return kind_; }
  double value() const { return value_; }  // dB for BoostLimited and CutLimited, Hz for NoBoostBelow
  // "Boost limited to +3 dB", "No boost below 35.0 Hz", "Cut limited to −30 dB", in the four
  // languages.
  i18n::Message message() const;

  friend bool operator==(const Reason&, const Reason&) = default;

 private:
  Reason(Kind kind, double value) : kind_(kind), value_(value) {}
  Kind kind_;
  double value_;
};

// How far an equaliser goes beyond its limits at its worst (zero or less: within them by that
// margin), whether the no-boost rule gave that, and the limit concerned (the no-boost frequency
// in Hz when it did, else the boost limit in dB).
struct Excess {
  double excess_db = 0;
  bool no_boost = false;
  double value = 0;

  friend bool operator==(const Excess&, const Excess&) = default;
};

// The limits of one output.
struct Limits {
  std::vector<std::size_t> kept_out;  // band indices 0 to 8 that are neither checked nor summed
  double boost_db = 0;                // the largest boost of a band and of the sum
  double no_boost_hz = 0;             // below it the sum stays at 0 dB (plus 0.5 dB); 0: none

  // The bands the limits look at: not kept out, enabled, with a snapped gain other than 0.
  std::vector<std::size_t> counted(const eqmodel::EqModel& model) const;
  // `give_back_db` widens the allowance below the no-boost frequency from 20 Hz up (0 when the
  // caller has nothing to give back; NaN counts as 0).
  Excess excess_given(const eqmodel::EqModel& model, double give_back_db) const;
  // Lowers band `band`'s gain (to a multiple of 0.1 dB, not below 0) just enough that it no
  // longer raises the excess above what the other bands cause (or above 0) by more than
  // 0.05 dB, and tells why; nothing, and the model unchanged, when there is nothing to clamp.
  // `band` must be 0 to 8.
  std::optional<Reason> clamp(eqmodel::EqModel& model, std::size_t band) const;

  // The limits of each output group of an allotment, in group order (at least one): its reserved
  // bands 1 to 9 kept out, the rules' boost limit, and its own no-boost frequency, else
  // `default_no_boost_hz`, else none.
  static std::vector<Limits> of_allotment(const autoeq::Allotment& allotment,
                                          std::optional<double> default_no_boost_hz);
};

}  // namespace eqlimits
