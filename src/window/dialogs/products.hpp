// The products window, a kind of the dialog: the connected amplifiers with their product, serial
// number and firmware, and the device settings (switch-on with the signal, the delay before
// switching off, standby or low power, switch-on with mains power) written to every unit at once.
// Everything shown is read from the units every pass; a change is queued through the manager.
// The drawing is in products_ui.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "window/dialogs/context.hpp"

namespace app::amps_view {

// "FA253 · left": the unit's product and its side in the system (none when it has no place).
std::string unit_name(const device::Devices& devices, const amplink::DeviceSnapshot& unit);

// A unit locked by its password, whose protection covers the item, cannot have it changed: its
// input hides the input row, its device settings the settings rows.
bool input_settable(const amplink::DeviceSnapshot& unit);
bool settings_settable(const amplink::DeviceSnapshot& unit);

// What the settings rows edit.
struct Rows {
  bool signal_detection = false;
  std::uint8_t off_minutes = 1;  // 1 to 240
  ampwire::status::PowerMode power_mode;
  bool wake_on_line = false;

  static Rows of(const ampwire::status::StatusReport& status);
  friend bool operator==(const Rows&, const Rows&) = default;
};
// Logs the settings and queues them for every unit.
void write_every_unit(dialogs::Actions& actions, const Rows& rows);

// The window's content; true when "Close" was clicked.
bool window(dialogs::Context& context);
// The device-settings rows for every unit, in the current form grid.
void settings_rows(dialogs::Context& context);
// A row across the width with the primary "Close"; whether it was clicked.
bool close_button();

}  // namespace app::amps_view
