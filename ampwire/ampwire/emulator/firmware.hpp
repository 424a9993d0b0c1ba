// The emulated firmware's running DSP state and the factory contents of the memories: what a new
// unit holds when it leaves the factory, and the settings block power-on falls back to when the
// stored settings are unusable.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "ampwire/emulator/config.hpp"
#include "ampwire/emulator/memory.hpp"
#include "ampwire/model.hpp"

namespace ampwire::emulator::firmware {

using Biquad = std::array<std::int32_t, 5>;  // stored order b2, b1, b0, a2, a1 (8.24)

struct DspChannel {
  std::array<Biquad, 15> biquads{};
  std::uint32_t delay = 0;  // samples
  friend bool operator==(const DspChannel&, const DspChannel&) = default;
};

struct DspState {
  std::vector<DspChannel> channels;
  std::array<Biquad, 9> input_eq{};
  std::vector<std::optional<std::vector<std::int32_t>>> channel_firs;
  std::vector<std::uint8_t> channel_mutes;
  std::optional<std::vector<std::int32_t>> global_fir;
  std::uint32_t global_delay = 0;
  std::int16_t volume = -9600;
  bool on = false;
  bool override_default = false;
  bool input_flag = false;
  bool mute_override = true;
  bool control_bit4 = false;
  bool noise = false;
  std::uint8_t loaded_fir_mode = 0;
  std::uint8_t active_preset = 0;
  std::uint8_t preset_mask = 0;
  std::uint8_t preset_value = 0;
  std::uint8_t active_input = 0;
  std::uint8_t filter_code = 0;
  std::uint8_t control_high = 0;

  // The state after reset: 3 output channels on the ZEV3-213, 4 on the ZEV3-224, all silent.
  static DspState new_for(model::Model model);
  friend bool operator==(const DspState&, const DspState&) = default;
};

// The factory EEPROM of a new unit of this configuration.
memory::Eeprom factory_eeprom(const config::EmulatorConfig& config);
// Writes the factory flash image straight into `flash` (no programming, no busy time).
void factory_flash(const config::EmulatorConfig& config, memory::Flash& flash);
// Writes the factory settings block of the platform, and only it.
void write_factory_settings(memory::Eeprom& eeprom, model::Model model);

}  // namespace ampwire::emulator::firmware
