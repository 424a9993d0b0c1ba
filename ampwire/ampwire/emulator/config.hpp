// What one emulated amplifier is: its identity strings, the durations its firmware takes, and the
// bytes that choose its platform, firmware version and factory contents. `realtime` gives the
// second-generation units of the demonstration, `gen1` a first-generation unit in virtual time.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "ampwire/model.hpp"

namespace ampwire::emulator::config {

using Duration = std::chrono::nanoseconds;

struct IdentityStrings {
  std::string serial;
  std::string hypex_name;
  std::string oem_name;

  // "H99UTHDTEST", "OEM ZEV3-213" or "OEM_ZEV3_224", "Enclosure-type-2".
  static IdentityStrings default_for(model::Model model);
  friend bool operator==(const IdentityStrings&, const IdentityStrings&) = default;
};

struct EmulatorConfig {
  IdentityStrings identity;

  Duration reply_latency{};
  Duration apply_delay{};
  Duration load_time{};
  Duration fresh_load_time{};
  Duration save_delay{};
  Duration eeprom_write_time{};
  Duration page_program_time{};
  Duration sector_erase_time{};
  Duration reboot_delay{};

  std::array<std::uint8_t, 4> hw_config_init{};
  std::uint16_t hw_limits_word = 0;
  std::uint8_t module_kind = 0;
  std::uint8_t module_code = 0;
  std::uint8_t analog_board = 0;
  std::uint8_t module_code_high = 0;
  std::uint8_t level_offset_mode = 0;
  std::uint8_t default_input_alt = 0;
  std::uint8_t flash_transfer = 0;
  std::uint8_t display_module = 0;
  std::uint8_t firmware_major = 0;
  std::uint8_t firmware_minor = 0;
  std::uint8_t model = 0;  // 0 ZEV3-213, 1 ZEV3-224
  std::uint8_t wide_eeprom = 0;
  std::uint8_t realtime = 0;
  std::uint8_t deferred_save = 0;
  std::uint8_t single_tx_buffer = 0;
  std::uint8_t factory_presets = 0;
  std::uint8_t first_gen_protocol = 0;
  std::uint8_t config_top_bits = 0;

  // A second-generation unit of the platform whose clock follows its clock source.
  static EmulatorConfig realtime_for(model::Model model);
  // A first-generation unit: a ZEV3-213 with a 64 KiB EEPROM, virtual time, firmware 1.50.
  static EmulatorConfig gen1();

  model::Model platform() const { return model == 1 ? model::Model::Zev3_224 : model::Model::Zev3_213; }
  bool is_224() const { return model == 1; }

  friend bool operator==(const EmulatorConfig&, const EmulatorConfig&) = default;
};

}  // namespace ampwire::emulator::config
