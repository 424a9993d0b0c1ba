// Base presets for the alignment, encoder and analysis tests, built from model records: RBJ
// sections in the amplifier's sign convention (denominator 1 − a1·z⁻¹ − a2·z⁻²) and channels
// padded to the DSP's 15 sections as a resolved preset has them.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "ampwire/iir.hpp"
#include "design/model.hpp"
#include "test_support/designs.hpp"

namespace align_test {

using ampwire::iir::Biquad;

inline Biquad biquad(const test_support::Section& s) { return {s.b0, s.b1, s.b2, s.a1, s.a2}; }
inline Biquad butterworth(bool high_pass, double hz) { return biquad(test_support::butterworth(high_pass, hz)); }
inline Biquad hp(double hz) { return butterworth(true, hz); }
inline Biquad lp(double hz) { return butterworth(false, hz); }

inline Biquad peak(double hz, double q, double gain_db) { return biquad(test_support::peak(hz, q, gain_db)); }

inline model::BaseChannel channel(std::uint8_t output, std::optional<model::Role> role, std::vector<Biquad> sections,
                                  std::uint32_t delay = 0, double gain_db = 0.0, bool invert = false) {
  model::BaseChannel c;
  c.active_sections = sections.size();
  sections.resize(ampwire::iir::SECTIONS, Biquad::pass_through());
  c.sections = std::move(sections);
  c.output = output;
  c.role = role;
  c.delay_samples = delay;
  c.gain_db = gain_db;
  c.invert = invert;
  return c;
}

// The sub's usual filters: a subsonic high-pass at 20 Hz and a low-pass at 90 Hz, both fourth
// order; the low-pass comes first.
inline std::vector<Biquad> sub_filters() { return {lp(90), lp(90), hp(20), hp(20)}; }

// The same sub with every one of its 15 biquads in use: the level has no free section.
inline std::vector<Biquad> busy_sub_filters() {
  auto s = sub_filters();
  const double hz[] = {25, 31, 38, 45, 52, 60, 68, 75, 82, 110, 140};
  for (std::size_t i = 0; i < 11; ++i) s.push_back(peak(hz[i], 2.0, i % 2 == 0 ? 2.5 : -3.0));
  return s;
}

// One speaker: sub on output 1, tweeter on 2, mid on 3 (the monitor layout).
inline model::BasePreset speaker(std::vector<Biquad> sub = sub_filters(), std::uint32_t sub_delay = 0,
                                 std::uint32_t tweeter_delay = 0, std::uint32_t mid_delay = 40, double sub_gain_db = 0.0,
                                 bool sub_invert = false) {
  model::BasePreset p;
  p.outputs = 3;
  p.channels = {channel(1, model::Role::Sub, std::move(sub), sub_delay, sub_gain_db, sub_invert),
                channel(2, model::Role::Tweeter, {hp(2200), hp(2200)}, tweeter_delay, -3.5),
                channel(3, model::Role::Mid, {hp(90), hp(90), lp(2200), lp(2200)}, mid_delay)};
  return p;
}

// A sub amplifier of two outputs driving the two voice coils of one sub.
inline model::BasePreset sub_only(std::uint32_t delay) {
  model::BasePreset p;
  p.outputs = 2;
  p.channels = {channel(1, model::Role::Sub, sub_filters(), delay), channel(2, model::Role::Sub, sub_filters(), delay),
                model::BaseChannel::pass_through(3)};
  return p;
}

// A monitor without sub: woofer on 1, tweeter on 2.
inline model::BasePreset head_only() {
  model::BasePreset p;
  p.outputs = 2;
  p.channels = {channel(1, model::Role::Woofer, {hp(40), lp(2200), lp(2200)}, 12),
                channel(2, model::Role::Tweeter, {hp(2200), hp(2200)}, 0), model::BaseChannel::pass_through(3)};
  return p;
}

}  // namespace align_test
