// Turning a designed channel (double-precision biquads, a gain, a polarity) into the 75 words of
// a channel record: fold the gain in without letting a word overflow, round, and search nearby
// words so that the cascade's magnitude stays within 0.1 dB plus a 0.5 % frequency shift of the
// design where the design has energy. Part of ampwire::iir; the preset encoder calls it. Pure.
#pragma once

#include <array>
#include <limits>
#include <span>

#include "ampwire/error.hpp"
#include "ampwire/iir.hpp"

namespace ampwire::iir {

// Fifteen designed sections, padded with pass-through sections.
using Designed = std::array<Biquad, SECTIONS>;

// What `fold_gain` made of a channel.
struct Folded {
  Designed biquads{};  // gain and polarity folded in
  double gain = 1.0;   // total linear gain folded in, signed; includes the sections' peaks
  bool spread = false;  // the gain went into every active section rather than one
};

// How close quantised words come to the design, measured on the analysis grid where the design
// is within 60 dB of its peak.
struct Quantised {
  double max_deviation_db = 0.0;
  double max_deviation_hz = 0.0;
  double worst_deviation_db = 0.0;  // at the point that most exceeds its tolerance
  double worst_hz = 0.0;
  double worst_tolerance_db = 0.1;
  double smallest_coefficient = std::numeric_limits<double>::infinity();  // non-zero |b| of the design
  Words words{};
  bool within_tolerance = true;
};

// Checks the design and folds gain and polarity in. Verbatim (words already exact): into
// section 1 only. Otherwise every section is normalised to a 0 dB peak and the gain goes into a
// free pass-through section, or is spread over the active sections when it is too large or too
// small for one. Refuses more than 15 sections (InvalidArgument "{} biquads, at most {} per
// channel"), a non-finite gain (OutOfRange "channel gain (dB)"), a non-finite coefficient
// (InvalidArgument "biquad {}: non-finite coefficient") and an unstable section (InvalidArgument
// "biquad {}: unstable (a1 = {}, a2 = {}; need |a2| < 1 and |a1| < 1 − a2)").
error::Result<Folded> fold_gain(std::span<const Biquad> biquads, bool invert, bool verbatim, double gain_db);

// Every coefficient rounded to the nearest word, then assessed. Refuses a coefficient outside
// the 8.24 range (InvalidArgument "biquad {}: a coefficient is outside the 8.24 range
// (|x| < 128): {:?}") and what `assess` refuses.
error::Result<Quantised> quantise(const Designed& designed);

// As `quantise`, then a bounded search of neighbouring words (structured candidates that keep
// zeros at DC or half the clock and the DC gain, a beam over the sections, gain centring, local
// moves and pole pairs). Never worse than the plain rounding by `assess`'s measure: that result
// is returned unless the search's is within tolerance where it is not, or closer with the same
// verdict.
error::Result<Quantised> quantise_optimised(const Designed& designed);

// Measures `words` against the design. Refuses a quantised section that is unstable
// (InvalidArgument "biquad {}: unstable after 8.24 quantisation").
error::Result<Quantised> assess(const Designed& designed, const Words& words);

}  // namespace ampwire::iir
