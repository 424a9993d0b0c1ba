// Averaging of microphone positions: the responses of one speaker measured at several positions,
// aligned in time by GCC-PHAT around their peaks and averaged into one recorded position. An
// optional per-position delay and gain moves the sub way's responses. The measurement workflow
// calls `average_moved` when it prepares its results and when the user asks for an average.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "measure/analysis.hpp"
#include "measure/cal.hpp"
#include "measure/recorded.hpp"

namespace measure::average {

// A per-position move of the sub way's responses.
struct Move {
  double delay_s = 0.0;
  double gain_db = 0.0;
  friend bool operator==(const Move&, const Move&) = default;
};

// The response itself when the rates agree (or either is 0), else a copy at `rate` whose time
// zero falls exactly on a sample and whose frequency response keeps its magnitude.
analysis::Ir at_rate(const analysis::Ir& ir, std::uint32_t rate);
// The tapered excerpt of ±1 ms (at least ±4 samples) around the largest sample (the last of
// equal maxima).
std::vector<double> around(std::span<const double> samples, std::uint32_t rate);
// Delay of b relative to a in samples, positive when b is later.
double delay(const analysis::Ir& a, const analysis::Ir& b);

// The averaged position, or nothing when none can be formed (no positions, a first position
// without responses, no way code common to all). `moves` may be shorter than `positions`;
// a non-finite move counts as no move.
std::optional<session::Recorded> average_moved(std::span<const session::Recorded> positions,
                                               std::span<const Move> moves, const std::optional<cal::MicCal>& cal);

}  // namespace measure::average
