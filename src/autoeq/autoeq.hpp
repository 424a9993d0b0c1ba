// The automatic equaliser's shared helpers: the shape of a target curve and its settings-text form
// (which the measurement settings keep between runs), the flat start of an equaliser, and the
// small numeric helpers the search and the shared design share. The targets, band roles, rules,
// run settings and allotment themselves are the products' vocabulary (products/autoeq_rules.hpp),
// which product profiles and systems carry. The band fit, the search problem and the search live
// in autoeq/.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "products/autoeq_rules.hpp"
#include "products/eqmodel.hpp"

namespace notation {
struct Value;
}

namespace autoeq {

// The target's value in dB at `freq_hz`: a shape, not a level, so callers add a level of their
// own. Never fails: odd field values only switch the affected term off.
double shape_db(const Target& target, double freq_hz);
// The bass shelf of a relief curve at `freq_hz`: `bass_db` up to `bass_hz`, fading by half a
// cosine to 0 at `bass_end_hz` (a hard step when the end is not above the start); 0 when the
// shelf is off. The shared design takes it out of the target where it judges the low limit.
double relief_bass_db(const Relief& relief, double freq_hz);
// Monotone piecewise-cubic Hermite interpolation at log10(max(`freq_hz`, 1e-9)) through knots
// given as log10 of their frequencies (ascending) and their values; the ends are held flat.
// Needs at least two knots and as many values as knots.
double pchip_log(std::span<const double> knots_log10, std::span<const double> values,
                 double freq_hz);

// The settings-text forms: "Flat", "Harman", "House(bass_db:3.0,…)", "Relief(…)". A House needs
// its three fields; a Relief needs `relief_db`, `lo_hz` and `hi_hz`, and the others default to 0
// (no shelf, no low-pass, no anchoring band). Fields may come in any order and unknown ones are
// skipped; an unknown variant, a field given twice or of the wrong type is refused.
std::string to_notation(const Target& target);
std::expected<Target, std::string> target_from_notation(const notation::Value& value);

// A flat equaliser spread over the band between `a` and `b` Hz: band k at the centre of the k-th
// of nine equal slices on a log scale, of its role's first kind, Q 0.7, 0 dB, snapped.
eqmodel::EqModel default_eq(const Roles& roles, double a, double b);

// 0 for no values; otherwise the middle of the values sorted in the total order of doubles, or
// the mean of the two middle ones.
double median(std::vector<double> values);
// Each value replaced by the mean of the values within `w` points of it (fewer at the ends).
std::vector<double> moving_average(std::span<const double> values, std::size_t w);
// 4·sin²(π·f / 93 750) per frequency: the form in which band magnitudes are evaluated on a grid.
std::vector<double> phi(std::span<const double> freqs_hz);

}  // namespace autoeq
