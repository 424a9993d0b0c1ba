/*
 * Works out how far the louder side of a left and right pair must be lowered to match the other.
 * balance() chooses which recordings and which band to compare for the kind of system, side_pair
 * checks that both sides exist and rounds the difference to the allowed steps, and side_level
 * reduces the recordings of one side to a single level. A pair stays empty when either side has no
 * slot or no usable recording.
 */
#include "app/measure/balance.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "autoeq/design.hpp"
#include "base/numbers.hpp"
#include "products/product.hpp"

namespace app::measurement {

namespace {

using Role = product::Role;
namespace ss = speaker_system;

// Whether some slot of the role has outputs, all of them on the side.
bool has_slot(const ss::System& system, Role role, ss::Side side) {
  return std::any_of(system.slots.begin(), system.slots.end(), [&](const ss::Slot& slot) {
    return slot.product && slot.product->role == role && !slot.outputs.empty() && slot.side() == side;
  });
}

// The equaliser held for the role's ways while the target was measured, when known.
const eqmodel::EqModel* held_for(const TargetInfo& target, Role role, const shared_eq::Sections* sections) {
  // A null result covers both an unknown equaliser and a missing group; side_level then uses the
  // curve uncorrected. With sections, the first group of the matching kind decides.
  if (!sections) return target.held_eq ? &*target.held_eq : nullptr;
  for (std::size_t g = 0; g < sections->subs.size(); ++g) {
    if (sections->subs[g] != (role == Role::Sub)) continue;
    return g < target.held_eqs.size() && target.held_eqs[g] ? &*target.held_eqs[g] : nullptr;
  }
  return nullptr;
}

std::optional<double> side_level(const Results& results, Side side, Role role, std::span<const Part> parts,
                                 std::pair<double, double> band, const shared_eq::Sections* sections) {
  std::vector<double> freqs;
  for (const double f : autoeq::design_grid()) {
    if (band.first <= f && f <= band.second) freqs.push_back(f);
  }
  std::vector<std::vector<double>> curves;
  for (const auto& r : results.recordings) {
    if (results.side_of(*r) != side) continue;
    const measure::analysis::Spectrum* spectrum = nullptr;
    // The order of parts is an order of preference: the first response present is used.
    for (const auto part : parts) {
      if ((spectrum = response_of(*r, part))) break;
    }
    if (!spectrum) continue;
    auto curve = spectrum->smoothed_db(freqs, 6.0);
    if (const auto* eq = held_for(results.targets[r->target], role, sections)) {
      for (std::size_t i = 0; i < curve.size(); ++i) curve[i] -= eq->magnitude_db(freqs[i]);
    }
    curves.push_back(std::move(curve));
  }
  if (curves.empty()) return std::nullopt;
  // Remains the result when no grid frequency falls inside the band.
  double level = -0.0;
  const auto n = curves.front().size();
  if (n > 0) {
    double total = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      double power = 0.0;
      // Positions are averaged as powers, frequencies afterwards as decibels. The floor of -200 dB
      // keeps a silent point from pulling the mean to minus infinity.
      for (const auto& c : curves) power += i < c.size() ? std::pow(10.0, c[i] / 10.0) : 0.0;
      total += std::max(10.0 * std::log10(power / static_cast<double>(curves.size())), -200.0);
    }
    level = total / static_cast<double>(n);
  }
  const auto& held = role == Role::Sub ? results.offsets.subs_db : results.offsets.monitors_db;
  // Undoes the offset held while measuring: a left side at 80 dB held 3 dB below the right counts
  // as 83 dB.
  if (const auto& own = held[static_cast<std::size_t>(side)]) level -= *own - *largest(held);
  return level;
}

std::optional<std::pair<double, double>> side_pair(const Results& results, const ss::System& system, Role role,
                                                   std::span<const Part> parts, std::pair<double, double> band,
                                                   const autoeq::Rules& rules, const shared_eq::Sections* sections) {
  if (!has_slot(system, role, ss::Side::Left) || !has_slot(system, role, ss::Side::Right)) return std::nullopt;
  const auto l = side_level(results, Side::Left, role, parts, band, sections);
  const auto r = side_level(results, Side::Right, role, parts, band, sections);
  if (!l || !r) return std::nullopt;
  const double step = rules.sub_level_step_db;
  if (step <= 0) return std::pair{0.0, 0.0};
  // The limit is rounded down to whole steps: a step of 0.5 and a maximum of 1.2 allow 1.0 dB.
  const double most = step * std::floor(std::max(rules.sub_level_max_db, 0.0) / step);
  const auto correction = [&](double d) {
    // Returns 0 for the quieter side, for equal sides and for NaN or infinity, so a correction
    // never raises a level. With a step of 0.5, a side louder by 0.7 dB gets -0.5.
    if (!(d > 0) || !std::isfinite(d)) return 0.0;
    return -std::min(step * std::round(d / step), most);
  };
  return std::pair{correction(*l - *r), correction(*r - *l)};
}

std::string pair_debug(const std::optional<std::pair<double, double>>& p) {
  if (!p) return "None";
  return fmt::format("Some(({}, {}))", base::debug(p->first), base::debug(p->second));
}

}  // namespace

std::string Balance::debug() const {
  return fmt::format("Balance {{ monitors_db: {}, subs_db: {}, whole: {} }}", pair_debug(monitors_db),
                     pair_debug(subs_db), base::debug(whole));
}

Balance balance(const Results& results, const ss::System& system, const shared_eq::Sections* sections,
                const autoeq::Rules& rules, std::optional<std::pair<double, double>> sub_level_band,
                std::pair<double, double> anchor_band) {
  static constexpr Part HEAD_ONLY[] = {Part::Head};
  static constexpr Part SUB_ONLY[] = {Part::Sub};
  static constexpr Part WHOLE_SUB[] = {Part::Whole, Part::Sub};
  static constexpr Part HEAD_WHOLE[] = {Part::Head, Part::Whole};
  Balance out;
  if (sub_level_band) {
    out.monitors_db = side_pair(results, system, Role::Monitor, HEAD_ONLY, anchor_band, rules, sections);
    out.subs_db = side_pair(results, system, Role::Sub, SUB_ONLY, *sub_level_band, rules, sections);
  } else if (!system.slots.empty() && std::all_of(system.slots.begin(), system.slots.end(), [](const ss::Slot& s) {
               return s.product && s.product->role == Role::Sub;
             })) {
    out.subs_db = side_pair(results, system, Role::Sub, WHOLE_SUB, anchor_band, rules, sections);
    // Tells proposal_work, through balance_shift_db, that the pair applies to whole speakers
    // rather than to subs beside monitors.
    out.whole = true;
  } else {
    out.monitors_db = side_pair(results, system, Role::Monitor, HEAD_WHOLE, anchor_band, rules, sections);
  }
  return out;
}

}  // namespace app::measurement
