// A filter-design project as its file states it: device attributes, up to three presets, and per
// preset the output chains of biquads, delays, gains and FIR objects. Numbers keep the file's
// units (microseconds, dB, Hz); nothing refers back to the XML text. Filled by hfd::parse,
// turned into a base configuration by hfd::base.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "design/model.hpp"

namespace hfd {

// One biquad block; the denominator is 1 − a1·z⁻¹ − a2·z⁻² as the amplifier runs it.
struct HfdBiquad {
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;
  bool enabled = true;
  std::string filter_type;     // trimmed; empty when absent
  std::optional<double> f1;    // Hz; absent when missing or unreadable
  std::optional<double> q1;
  std::optional<double> gain;  // dB

  friend bool operator==(const HfdBiquad&, const HfdBiquad&) = default;
};

// One FIR object.
struct HfdFir {
  std::vector<double> coefficients;  // taps 0..N−1
  std::string filename;              // as written; empty when absent
  std::optional<std::size_t> ntaps;
  std::optional<std::size_t> maxtaps;
  bool enabled = false;
  bool fir_object_used = false;
  bool loaded = false;
  bool input = false;

  friend bool operator==(const HfdFir&, const HfdFir&) = default;
};

// A chain's global delay block.
struct HfdGlobalDelay {
  double us = 0.0;
  bool enabled = true;
  friend bool operator==(const HfdGlobalDelay&, const HfdGlobalDelay&) = default;
};

// One output chain: the blocks of one group.
struct HfdChannel {
  std::uint8_t output = 1;  // the group number, 1 to 8
  std::optional<std::string> output_name;
  std::optional<std::uint8_t> application_select;
  std::optional<std::uint8_t> dsp_app;
  std::vector<HfdBiquad> biquads;  // in chain order
  std::optional<HfdFir> fir;
  double delay_us = 0.0;
  bool delay_enabled = true;
  std::optional<HfdGlobalDelay> global_delay;
  double gain_db = 0.0;
  bool gain_enabled = true;
  double additional_gain_db = 0.0;
  bool invert = false;
  bool mute = false;

  friend bool operator==(const HfdChannel&, const HfdChannel&) = default;
};

struct HfdPreset {
  std::uint8_t index = 1;  // 1 to 3
  std::optional<bool> eq_active;
  std::optional<HfdFir> input_fir;
  std::vector<HfdChannel> channels;  // ascending output number
  // Present when some chain states it and every chain that states it agrees.
  std::optional<std::uint8_t> application_select;
  std::vector<model::Diagnostic> notes;  // ignored blocks, biquad order, missing gain

  friend bool operator==(const HfdPreset&, const HfdPreset&) = default;
};

struct HfdProject {
  std::optional<std::uint32_t> version;  // 524 is the studied format
  std::optional<std::uint32_t> product_nr;
  std::optional<double> sampling_rate_hz;
  std::optional<std::uint8_t> selected_preset;
  std::optional<bool> gain_lowered;
  std::optional<std::uint8_t> fusion_amp;  // the module code checked against the amplifier
  std::optional<std::uint8_t> preset_count;
  std::optional<bool> fir_capable;
  std::vector<HfdPreset> presets;  // sorted by index, never empty, indexes distinct
  std::vector<model::Diagnostic> notes;
  std::string sha256;  // of the file's bytes, 64 lower-case hexadecimal digits

  friend bool operator==(const HfdProject&, const HfdProject&) = default;
};

}  // namespace hfd
