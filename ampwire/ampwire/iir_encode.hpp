// Everything that makes an `IirPreset` an amplifier's preset: the sector image, the CRCs of its
// slots, the EEPROM delay block where the firmware reads one, and per channel what the
// quantisation did, with English warnings for the user. The client's upload writes the result;
// the preset builders and the write guard call the same functions to compare what would be
// written with what an amplifier holds. Part of ampwire::iir. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ampwire/error.hpp"
#include "ampwire/iir.hpp"
#include "ampwire/model.hpp"

namespace ampwire::iir {

// What the connected amplifier accepts (normally from the client's `iir_delay_limits`).
struct DelayLimits {
  std::uint32_t max_channel_samples = 0;
  std::uint32_t max_global_samples = 0;
  bool global_delay = false;  // the firmware applies a global delay from the EEPROM delay block
  friend bool operator==(const DelayLimits&, const DelayLimits&) = default;
};

// One encoded channel.
struct ChannelEncoding {
  std::array<std::uint8_t, RECORD_LEN> record{};
  double gain = 1.0;  // total linear gain folded into the coefficients
  double max_deviation_db = 0.0;
  double max_deviation_hz = 0.0;
  double worst_deviation_db = 0.0;
  double worst_hz = 0.0;
  double worst_tolerance_db = 0.1;
  double smallest_coefficient = 0.0;
  std::uint32_t delay_samples = 0;  // as written, a folded global delay included
  std::uint16_t crc = 0;            // of the record
  bool spread = false;
  bool within_tolerance = true;
  std::uint8_t channel = 0;  // from 1; 0 when encoded on its own

  // Nothing within tolerance; otherwise one text naming the channel, the worst deviation and
  // what was tolerated there.
  std::vector<std::string> warnings() const;
};

// One encoded preset.
struct PresetImage {
  std::vector<std::uint8_t> image;  // 1536 (ZEV3-213) or 2560 (ZEV3-224) bytes
  std::vector<CrcWrite> crcs;       // in the order they are written
  std::vector<ChannelEncoding> encodings;  // channel 1 first
  std::vector<std::string> warnings;
  // The global delay when the amplifier applies it; absent when it went into the channel delays.
  std::optional<std::uint32_t> global_delay_samples;
  std::optional<DelayBlock> delay_block;  // present exactly when the limits say `global_delay`
  model::Model model = model::Model::Zev3_213;
};

}  // namespace ampwire::iir
