// What a complete input-equaliser write did: the result of `Zev3::write_input_eq`
// (ampwire/client/eq.hpp), which the link hands back to the amplifier manager so that it knows
// what the unit now holds and plays. Part of ampwire::eq; kept apart from eq.hpp so that the
// pure block encoder does not depend on the status record.
#pragma once

#include <cstdint>
#include <vector>

#include "ampwire/status.hpp"
#include "ampwire/storage.hpp"

namespace ampwire::eq {

struct EqWriteReport {
  std::vector<std::uint8_t> presets;  // the presets written, in the order of `EqTarget::presets`
  // One per preset written to flash, in the same order; empty on first-generation firmware,
  // which keeps its blocks in EEPROM.
  std::vector<storage::FlashWriteReport> flash;
  bool reloaded = false;  // the active preset was written and told to reload its equaliser
  status::StatusReport status;  // the status read last
};

}  // namespace ampwire::eq
