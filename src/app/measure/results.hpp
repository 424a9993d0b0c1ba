// What one step of a session measured (the raw step, or the final one): every recording of every
// run with the targets they belong to, one position average per side, and on request an average
// over both sides with each subwoofer moved to the settings the user now wants. The assistant
// folds each finished run in; graphs, proposals, kept measurements and exports read them.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/measure/amps.hpp"
#include "app/measure/plan.hpp"
#include "measure/average.hpp"
#include "measure/cal.hpp"
#include "measure/mute_switch.hpp"
#include "measure/recorded.hpp"
#include "model.hpp"

namespace app::measure {

using Recording = std::shared_ptr<const ::measure::session::Recorded>;

// Which recordings a curve is made of.
struct Pick {
  struct Average {
    std::size_t index = 0;  // into `averages`
  };
  struct Both {};
  struct Position {
    std::size_t index = 0;  // into `recordings`
  };
  std::variant<Average, Both, Position> value;
};

// One recording of a curve, with the subwoofer settings it is shown at and its weight.
struct Member {
  Recording recording;
  model::Adjustments adjustments;
  double weight = 1.0;
};

// How far a recording's subwoofer must move for wanted adjustments: (delay in s, gain in dB),
// relative to what its target held; nothing moves without held adjustments.
::measure::average::Move sub_change(std::span<const TargetInfo> targets, const ::measure::session::Recorded& r,
                                    const model::Adjustments& wanted);

struct Results {
  std::optional<double> lowpass_hz;
  std::optional<double> sub_offset_db;
  Offsets offsets;
  std::optional<std::pair<std::string, ::measure::cal::MicCal>> cal;  // shown name, data
  std::vector<TargetInfo> targets;
  std::vector<Recording> recordings;
  std::vector<Recording> averages;  // left first, then right; sides without recordings have none
  std::vector<::measure::session::Switch> switches;
  std::vector<model::Adjustments> adjustments;  // wanted, one per target; set by `prepare_all`
  std::optional<std::pair<std::vector<::measure::average::Move>, Recording>> both;
  std::chrono::system_clock::time_point when;

  // The side of a recording's target; none when its index lies outside `targets`.
  std::optional<Side> side_of(const ::measure::session::Recorded& r) const;
  // Folds a finished run in: its targets after ours, its recordings re-indexed to them.
  void add(Results run);
  // Recomputes the average of each side and forgets the average over both sides.
  void average();
  // A copy for another thread: recordings shared, not copied.
  Results shared() const;
  std::vector<Member> members(const Pick& pick, const model::Adjustments& given) const;
  // Stores the wanted adjustments and averages both sides again when the moves they give change.
  void prepare_all(std::vector<model::Adjustments> wanted);
};

}  // namespace app::measure
