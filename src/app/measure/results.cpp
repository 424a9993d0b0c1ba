#include "app/measure/results.hpp"

#include <algorithm>

namespace app::measurement {

using measure::average::Move;

namespace {
constexpr double DSP_CLOCK_HZ = 93750.0;

std::optional<measure::cal::MicCal> calibration(const Results& r) {
  if (!r.cal) return std::nullopt;
  return r.cal->second;
}

// The average of several recordings, or none when they cannot be averaged.
std::optional<measure::session::Recorded> averaged(const std::vector<Recording>& recordings,
                                                   std::span<const Move> moves,
                                                   const std::optional<measure::cal::MicCal>& cal) {
  std::vector<measure::session::Recorded> positions;
  positions.reserve(recordings.size());
  for (const auto& r : recordings) positions.push_back(measure::session::without_samples(*r));
  return measure::average::average_moved(positions, moves, cal);
}

// The recording itself when nothing else holds it, else a copy of it: what is done to the result
// is seen by no other holder.
std::shared_ptr<measure::session::Recorded> own(Recording recording) {
  // The workflow always makes recordings as mutable objects and only views them as const.
  if (recording.use_count() == 1) return std::const_pointer_cast<measure::session::Recorded>(std::move(recording));
  return std::make_shared<measure::session::Recorded>(*recording);
}

// The recording with its spectra corrected by `cal` in place of the calibration it was analysed
// with: the impulse responses hold the microphone as it heard, so the spectra are made from them
// again, as reading kept measurements back makes them.
Recording recalibrated(Recording recording, const std::optional<measure::cal::MicCal>& cal) {
  if (!recording->analysis) return recording;
  auto out = own(std::move(recording));
  out->curves = measure::session::curves_of(out->analysis->irs, cal);
  return out;
}
}  // namespace

Move sub_change(std::span<const TargetInfo> targets, const measure::session::Recorded& r,
                const model::Adjustments& wanted) {
  if (r.target >= targets.size() || !targets[r.target].held) return Move{0.0, 0.0};
  const auto& held = *targets[r.target].held;
  const double samples = static_cast<double>(wanted.sub_delay_samples - held.sub_delay_samples);
  return Move{samples * 1000.0 / DSP_CLOCK_HZ / 1000.0, wanted.sub_gain_db - held.sub_gain_db};
}

std::optional<Side> Results::side_of(const measure::session::Recorded& r) const {
  if (r.target >= targets.size()) return std::nullopt;
  return targets[r.target].side;
}

void Results::add(Results run) {
  // The averages go first, so that the recordings are held by nothing else (a side with one
  // position is its own average): re-indexed or recalibrated in place rather than copied.
  run.averages.clear();
  run.both.reset();
  averages.clear();
  both.reset();
  // The kept measurements hold one calibration, with which reading them back corrects every
  // position: the positions shown are corrected with that one too, whichever each was measured
  // under, so that a restart shows what was shown before it.
  const auto before = calibration(*this);
  const auto measured_with = calibration(run);
  if (run.cal) cal = std::move(run.cal);
  const auto in_force = calibration(*this);
  if (before != in_force) {
    for (auto& recording : recordings) recording = recalibrated(std::move(recording), in_force);
  }
  const auto n = targets.size();
  targets.insert(targets.end(), run.targets.begin(), run.targets.end());
  for (auto& recording : run.recordings) {
    auto joined = own(measured_with == in_force ? std::move(recording) : recalibrated(std::move(recording), in_force));
    joined->target += n;
    recordings.push_back(std::move(joined));
  }
  switches.insert(switches.end(), run.switches.begin(), run.switches.end());
  when = run.when;
  average();
}

void Results::drop_sides(std::span<const Side> sides) {
  const auto dropped = [&](const TargetInfo& t) { return std::find(sides.begin(), sides.end(), t.side) != sides.end(); };
  std::vector<std::optional<std::size_t>> moved_to(targets.size());
  std::vector<TargetInfo> kept_targets;
  for (std::size_t t = 0; t < targets.size(); ++t) {
    if (dropped(targets[t])) continue;
    moved_to[t] = kept_targets.size();
    kept_targets.push_back(std::move(targets[t]));
  }
  // The averages hold recordings too: gone first, so that those re-indexed are changed in place.
  averages.clear();
  both.reset();
  std::vector<Recording> kept_recordings;
  for (auto& recording : recordings) {
    if (recording->target >= moved_to.size() || !moved_to[recording->target]) continue;
    if (*moved_to[recording->target] == recording->target) {
      kept_recordings.push_back(std::move(recording));
      continue;
    }
    auto joined = own(std::move(recording));
    joined->target = *moved_to[joined->target];
    kept_recordings.push_back(std::move(joined));
  }
  targets = std::move(kept_targets);
  recordings = std::move(kept_recordings);
  average();
}

void Results::average() {
  ++generation;
  plotted_cache.reset();
  both.reset();
  averages.clear();
  const auto cal_data = calibration(*this);
  for (const auto side : {Side::Left, Side::Right}) {
    std::vector<Recording> of_side;
    for (const auto& r : recordings) {
      if (side_of(*r) == side) of_side.push_back(r);
    }
    if (of_side.empty()) continue;
    if (of_side.size() == 1) {
      averages.push_back(of_side.front());
      continue;
    }
    auto avg = averaged(of_side, {}, cal_data);
    averages.push_back(avg ? std::make_shared<measure::session::Recorded>(std::move(*avg)) : of_side.front());
  }
}

Results Results::shared() const {
  Results copy = *this;
  copy.plotted_cache.reset();
  copy.prediction.reset();
  copy.last_sum.reset();
  return copy;
}

std::vector<Member> Results::members(const Pick& pick, const model::Adjustments& given) const {
  std::vector<Member> out;
  if (const auto* a = std::get_if<Pick::Average>(&pick.value)) {
    if (a->index >= averages.size()) return out;
    const auto side = side_of(*averages[a->index]);
    if (!side) return out;
    for (const auto& r : recordings) {
      if (side_of(*r) == side) out.push_back({r, given, 1.0});
    }
  } else if (const auto* p = std::get_if<Pick::Position>(&pick.value)) {
    if (p->index < recordings.size()) out.push_back({recordings[p->index], given, 1.0});
  } else {
    std::array<std::size_t, 2> count{};
    for (const auto& r : recordings) {
      if (const auto side = side_of(*r)) ++count[static_cast<std::size_t>(*side)];
    }
    for (const auto& r : recordings) {
      const auto side = side_of(*r);
      const auto n = side ? count[static_cast<std::size_t>(*side)] : 0;
      const double weight = n <= 1 ? 1.0 : 1.0 / static_cast<double>(n);
      out.push_back({r, r->target < adjustments.size() ? adjustments[r->target] : given, weight});
    }
  }
  return out;
}

void Results::prepare_all(std::vector<model::Adjustments> wanted) {
  // The average over both sides follows the wanted adjustments; so do the predictions of it.
  if (adjustments != wanted) ++generation;
  adjustments = std::move(wanted);
  const bool left = std::any_of(recordings.begin(), recordings.end(), [&](const auto& r) { return side_of(*r) == Side::Left; });
  const bool right = std::any_of(recordings.begin(), recordings.end(), [&](const auto& r) { return side_of(*r) == Side::Right; });
  if (!left || !right) {
    both.reset();
    return;
  }
  std::vector<Move> moves;
  if (adjustments.empty()) {
    moves.assign(recordings.size(), Move{0.0, 0.0});
  } else {
    const auto wanted_for = [&](const measure::session::Recorded& r) {
      return r.target < adjustments.size() ? adjustments[r.target] : adjustments.front();
    };
    const auto reference = sub_change(targets, *recordings.front(), wanted_for(*recordings.front()));
    for (const auto& r : recordings) {
      const auto change = sub_change(targets, *r, wanted_for(*r));
      moves.push_back(Move{change.delay_s - reference.delay_s, change.gain_db - reference.gain_db});
    }
  }
  if (both && both->first == moves) return;
  plotted_cache.reset();
  auto avg = averaged(recordings, moves, calibration(*this));
  if (!avg) {
    both.reset();
    return;
  }
  both.emplace(std::move(moves), std::make_shared<measure::session::Recorded>(std::move(*avg)));
}

}  // namespace app::measurement
