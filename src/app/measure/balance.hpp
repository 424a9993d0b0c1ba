// The side balance: the left and right halves of a stereo system compared over a band, and the
// louder side proposed a level correction so that both play equally loud. The proposal computes
// it before the equaliser design, shifts each side's measurements by it, and the acceptance turns
// it into the units' volume offsets. UI thread; pure.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "app/measure/results.hpp"
#include "autoeq/autoeq.hpp"
#include "products/shared_eq.hpp"
#include "products/speaker_system/speaker_system.hpp"

namespace app::measurement {

// Level corrections in dB (left, right), never above 0: only the louder side comes down.
struct Balance {
  std::optional<std::pair<double, double>> monitors_db;
  std::optional<std::pair<double, double>> subs_db;
  bool whole = false;  // a system of subs only, measured as whole speakers
  // "Balance { monitors_db: Some((-0.5, 0.0)), subs_db: None, whole: false }".
  std::string debug() const;
  friend bool operator==(const Balance&, const Balance&) = default;
};

// The balance the raw results call for.
Balance balance(const Results& results, const speaker_system::System& system, const shared_eq::Sections* sections,
                const autoeq::Rules& rules, std::optional<std::pair<double, double>> sub_level_band,
                std::pair<double, double> anchor_band);

}  // namespace app::measurement
