// The amplifier configuration reply (first byte 0x66): power stages, module and device type,
// fan, set-points and the limiter words of each output channel, per platform. The link reads it
// for its device snapshot; the numbers are carried as the reply gives them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "ampwire/error.hpp"
#include "ampwire/model.hpp"
#include "ampwire/packet.hpp"

namespace ampwire::limiter {

// ZEV3-213, one entry per output channel 1..3.
struct Limiter213Words {
  std::array<std::int32_t, 3> thresholds{};
  std::array<std::int32_t, 3> attack{};
  std::array<std::int32_t, 3> release{};
  std::array<std::uint8_t, 3> impedance_x10{};
  std::array<std::uint8_t, 3> power_div5{};
  friend bool operator==(const Limiter213Words&, const Limiter213Words&) = default;
};

// ZEV3-224, one entry per output channel 1..4.
struct Limiter224Words {
  std::array<std::uint16_t, 4> thresholds{};
  std::array<std::uint8_t, 4> decay{};
  std::array<std::uint16_t, 4> rms_tc{};
  std::array<std::uint8_t, 4> impedance_x10{};
  std::array<std::uint8_t, 4> power_div5{};
  friend bool operator==(const Limiter224Words&, const Limiter224Words&) = default;
};

using LimiterWords = std::variant<Limiter213Words, Limiter224Words>;

struct HwConfig {
  model::Model model = model::Model::Zev3_213;  // the platform it was parsed for
  std::uint8_t echo = 0;
  std::vector<model::AmpType> amps;  // one on a ZEV3-213, four on a ZEV3-224
  std::uint8_t module_type = 0;
  std::uint8_t device_type = 0;
  std::optional<bool> third_channel;  // ZEV3-213 only
  bool fan = false;
  std::optional<bool> stereo_dsp;  // ZEV3-213 only
  std::uint8_t temperature_setpoint = 0;
  std::int16_t peak_setpoint = 0;
  std::uint16_t aux_word = 0;
  LimiterWords limiter;
  packet::Report raw;

  // Refuses only a reply whose first byte is not 0x66 (Protocol "report type 0x{:02X} is not a
  // 0x66 block"); any other content decodes.
  static error::Result<HwConfig> parse(model::Model model, const packet::Report& reply);
  friend bool operator==(const HwConfig&, const HwConfig&) = default;
};

}  // namespace ampwire::limiter
