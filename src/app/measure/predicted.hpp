// What the measured speakers will sound like with the settings the user has now: the complex
// response of a set of equalisers over a speaker's units, the per-way equaliser pairs, the
// predicted whole response of both sides, and the text of subwoofer settings in the notes. The
// measurement graphs call these each frame on the UI thread; they are pure.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "design/model.hpp"
#include "products/eqmodel.hpp"
#include "products/shared_eq.hpp"
#include "response/response.hpp"

namespace app::measure_view {

using response::C64;

// The equalisers a prediction applies (`now`) and those the amplifiers held while measuring.
struct EqPair {
  std::vector<eqmodel::EqModel> now;
  std::vector<eqmodel::EqModel> measured;
  friend bool operator==(const EqPair&, const EqPair&) = default;
};

// One way's equaliser, now and while measuring.
struct WayEq {
  eqmodel::EqModel now;
  eqmodel::EqModel measured;
  friend bool operator==(const WayEq&, const WayEq&) = default;
};
// The sub's and the head's equalisers of one measured speaker.
struct WaysEq {
  WayEq sub;
  WayEq head;
  friend bool operator==(const WaysEq&, const WaysEq&) = default;
};

// The equaliser pair split by way: one equaliser on each side serves both ways; otherwise the
// first section that feeds a subwoofer is the sub's way and the first that does not the head's.
// Nothing when a way is missing or lies beyond the lists.
std::optional<WaysEq> ways_eq(const EqPair& pair, const shared_eq::Sections* sections);

// The weights of each section in the speaker's sum, and which sections feed a subwoofer.
struct Shares {
  std::span<const std::vector<C64>> weights;
  std::span<const bool> subs;
};

// The response of `equalisers` at each grid point: their product times the head factor for a
// speaker of one unit (no shares), else the sum over the sections of weight × equaliser × the
// factor of the section's way. Factors are linear.
std::vector<C64> with_eqs(double sub_factor, double head_factor,
                          const std::optional<Shares>& shares, std::span<const double> grid,
                          std::span<const eqmodel::EqModel> equalisers);

// A level change in dB as the linear factor `with_eqs` takes.
double factor_of(double db);

// The whole response of both sides predicted from the measured one: the mean over the records of
// H_now / H_measured (a vanishing measured response counts as 1e−9), added in dB.
struct Record {
  std::vector<C64> now;       // with_eqs of the new equalisers and the level changes
  std::vector<C64> measured;  // with_eqs of the equalisers during the measurement, factors 1
};
std::vector<double> predicted_whole(std::span<const double> whole_db,
                                    std::span<const Record> records);

// "+1.25 ms, +2.0 dB": the subwoofer delay in milliseconds of the DSP clock and its level.
std::string info_of(const model::Adjustments& sub);

}  // namespace app::measure_view
