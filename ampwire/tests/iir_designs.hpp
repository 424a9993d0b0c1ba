// Designed channels for the quantiser's tests and benchmarks: the sections a loudspeaker's
// crossover and voicing are built from (Linkwitz–Riley slopes, peaks, shelves), designed at the
// DSP clock from the usual bilinear-transform forms and given the amplifier's feedback sign.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include "ampwire/iir.hpp"

namespace iir_designs {

using ampwire::iir::Biquad;

enum class Shape { LowPass, HighPass, Peak, LowShelf, HighShelf };

inline Biquad design(Shape shape, double f, double q, double gain_db = 0.0) {
  const double w = 2.0 * std::numbers::pi * f / ampwire::iir::SAMPLE_RATE_HZ;
  const double cw = std::cos(w), alpha = std::sin(w) / (2.0 * q);
  const double A = std::pow(10.0, gain_db / 40.0);
  double b0 = 0, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
  switch (shape) {
    case Shape::LowPass:
      b0 = (1 - cw) / 2, b1 = 1 - cw, b2 = (1 - cw) / 2, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
      break;
    case Shape::HighPass:
      b0 = (1 + cw) / 2, b1 = -(1 + cw), b2 = (1 + cw) / 2, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
      break;
    case Shape::Peak:
      b0 = 1 + alpha * A, b1 = -2 * cw, b2 = 1 - alpha * A, a0 = 1 + alpha / A, a1 = -2 * cw, a2 = 1 - alpha / A;
      break;
    case Shape::LowShelf: {
      const double s = 2 * std::sqrt(A) * alpha;
      b0 = A * ((A + 1) - (A - 1) * cw + s), b1 = 2 * A * ((A - 1) - (A + 1) * cw), b2 = A * ((A + 1) - (A - 1) * cw - s);
      a0 = (A + 1) + (A - 1) * cw + s, a1 = -2 * ((A - 1) + (A + 1) * cw), a2 = (A + 1) + (A - 1) * cw - s;
      break;
    }
    case Shape::HighShelf: {
      const double s = 2 * std::sqrt(A) * alpha;
      b0 = A * ((A + 1) + (A - 1) * cw + s), b1 = -2 * A * ((A - 1) + (A + 1) * cw), b2 = A * ((A + 1) + (A - 1) * cw - s);
      a0 = (A + 1) - (A - 1) * cw + s, a1 = 2 * ((A - 1) - (A + 1) * cw), a2 = (A + 1) - (A - 1) * cw - s;
      break;
    }
  }
  return {b0 / a0, b1 / a0, b2 / a0, -a1 / a0, -a2 / a0};
}

// Fifteen sections of one way of a three-way speaker: LR4 band-pass between `lo` and `hi` Hz,
// baffle-step shelf, voicing peaks and a tweeter-protecting high shelf.
inline std::vector<Biquad> channel(double lo, double hi) {
  constexpr double kButterworth = 0.7071067811865476;
  return {
      design(Shape::HighPass, lo, kButterworth), design(Shape::HighPass, lo, kButterworth),
      design(Shape::LowPass, hi, kButterworth),  design(Shape::LowPass, hi, kButterworth),
      design(Shape::LowShelf, 350, 0.6, 4.5),    design(Shape::Peak, 72, 4, -5),
      design(Shape::Peak, 180, 2.5, 3),          design(Shape::Peak, 640, 6, -2.5),
      design(Shape::Peak, 1250, 1.2, 1.5),       design(Shape::Peak, 2900, 3, -4),
      design(Shape::Peak, 4700, 8, -6),          design(Shape::Peak, 8300, 2, 2),
      design(Shape::Peak, 13500, 1.5, -3),       design(Shape::HighShelf, 16000, 0.7, -2),
      design(Shape::Peak, 31, 1.8, 2.5),
  };
}

// The four channels of a preset: woofer, mid, tweeter and a subwoofer.
inline std::vector<std::vector<Biquad>> preset_channels() {
  return {channel(45, 450), channel(450, 3200), channel(3200, 40000), channel(20, 90)};
}

}  // namespace iir_designs
