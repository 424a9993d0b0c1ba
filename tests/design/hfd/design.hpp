// Second-order sections for the base tests, in the amplifier's sign convention
// (denominator 1 − a1·z⁻¹ − a2·z⁻²), and output chains built from them.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include "design/hfd/project.hpp"
#include "test_support/designs.hpp"

namespace hfd_test {

inline hfd::HfdBiquad butterworth(bool high_pass, double hz) {
  const auto s = test_support::butterworth(high_pass, hz);
  hfd::HfdBiquad q;
  q.b0 = s.b0;
  q.b1 = s.b1;
  q.b2 = s.b2;
  q.a1 = s.a1;
  q.a2 = s.a2;
  return q;
}
inline hfd::HfdBiquad hp(double hz) { return butterworth(true, hz); }
inline hfd::HfdBiquad lp(double hz) { return butterworth(false, hz); }

inline hfd::HfdChannel channel(std::uint8_t output, std::vector<hfd::HfdBiquad> biquads) {
  hfd::HfdChannel c;
  c.output = output;
  c.biquads = std::move(biquads);
  return c;
}

// A three-way preset: sub (low-pass 100 Hz), tweeter (high-pass 2.2 kHz, fourth order), mid
// (250 Hz to 2.2 kHz).
inline hfd::HfdPreset three_way(std::uint8_t index = 1) {
  hfd::HfdPreset p;
  p.index = index;
  p.channels = {channel(1, {lp(100), lp(100)}), channel(2, {hp(2200), hp(2200)}), channel(3, {hp(250), lp(2200)})};
  return p;
}

// A two-way preset: woofer and tweeter crossed at 2.2 kHz.
inline hfd::HfdPreset two_way(std::uint8_t index = 1) {
  hfd::HfdPreset p;
  p.index = index;
  p.channels = {channel(1, {lp(2200), lp(2200)}), channel(2, {hp(2200), hp(2200)})};
  return p;
}

inline hfd::HfdProject project_of(std::vector<hfd::HfdPreset> presets, std::optional<std::uint8_t> fusion_amp = 6) {
  hfd::HfdProject p;
  p.fusion_amp = fusion_amp;
  p.sampling_rate_hz = 93750.0;
  p.presets = std::move(presets);
  return p;
}

}  // namespace hfd_test
