/*
 * Fills in emulator configurations: identity strings first, then delays and platform bytes. The
 * second-generation preset branches on the model. The first-generation preset calls it for the
 * ZEV3-213 and overrides part of the result, so an edit to the former can reach both. Fields left
 * unassigned keep the zero defaults of the struct.
 */
#include "ampwire/emulator/config.hpp"

namespace ampwire::emulator::config {

using namespace std::chrono_literals;

IdentityStrings IdentityStrings::default_for(model::Model model) {
  return {"H99UTHDTEST", model == model::Model::Zev3_224 ? "OEM_ZEV3_224" : "OEM ZEV3-213",
          "Enclosure-type-2"};
}

EmulatorConfig EmulatorConfig::realtime_for(model::Model model) {
  const bool is224 = model == model::Model::Zev3_224;
  EmulatorConfig c;
  c.identity = IdentityStrings::default_for(model);
  c.reply_latency = 1ms;
  c.apply_delay = 130ms;
  c.load_time = 350ms;
  c.fresh_load_time = 2500ms;
  c.save_delay = 2500ms;
  c.eeprom_write_time = 6ms;
  c.page_program_time = 2ms;
  c.sector_erase_time = 120ms;
  c.reboot_delay = 1500ms;
  c.hw_config_init = is224 ? std::array<std::uint8_t, 4>{2, 2, 2, 2} : std::array<std::uint8_t, 4>{};
  c.module_kind = is224 ? 0 : 2;
  c.module_code = is224 ? 2 : 6;
  c.analog_board = is224 ? 0 : 1;
  c.firmware_major = is224 ? 1 : 5;
  c.firmware_minor = is224 ? 1 : 5;
  c.model = is224 ? 1 : 0;
  c.realtime = 1;
  c.deferred_save = 1;
  c.single_tx_buffer = 1;
  c.factory_presets = 1;
  c.config_top_bits = 0xA0;
  return c;
}

EmulatorConfig EmulatorConfig::gen1() {
  // What is not overridden below is inherited, such as the 1 ms reply latency, the 2500 ms save
  // delay and deferred saving.
  EmulatorConfig c = realtime_for(model::Model::Zev3_213);
  c.apply_delay = 0ms;
  c.load_time = 5ms;
  c.fresh_load_time = 10ms;
  c.eeprom_write_time = 0ms;
  c.page_program_time = 0ms;
  c.sector_erase_time = 0ms;
  c.reboot_delay = 5ms;
  c.firmware_major = 1;
  c.firmware_minor = 50;
  c.wide_eeprom = 1;
  c.realtime = 0;
  c.first_gen_protocol = 1;
  return c;
}

}  // namespace ampwire::emulator::config
