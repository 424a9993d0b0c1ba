/*
 * Names a unit, tells whether its password blocks a change, and carries the settings from a status
 * report to `Rows` and from there to one update for every unit.
 */
#include "window/dialogs/products.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>

#include "link/link.hpp"
#include "window/dialogs/products_texts.hpp"

namespace app::amps_view {

namespace {

using namespace products_texts;

using ampwire::status::ProtectedItem;

// All three conditions are needed: a unit without a password, or one already unlocked, is never
// locked out, whatever its mask says.
bool locked_out(const amplink::DeviceSnapshot& unit, ProtectedItem item) {
  const auto& status = unit.status;
  return status.password_set && !status.unlocked && !status.protection_mask.allows(item);
}

}  // namespace

std::string unit_name(const device::Devices& devices, const amplink::DeviceSnapshot& unit) {
  const auto it = devices.units().find(unit.descriptor.path);
  // The product known to `devices` goes first; the snapshot's own name is the fallback.
  const std::string product =
      it != devices.units().end() && it->second.product ? it->second.product->name : unit.product_name();
  const auto side = devices.side_of(unit.descriptor.path);
  if (!side) return product;
  const auto& name = *side == speaker_system::Side::Left ? LEFT : *side == speaker_system::Side::Right ? RIGHT : BOTH;
  return fmt::format("{} \u00b7 {}", product, i18n::pick(name));
}

bool input_settable(const amplink::DeviceSnapshot& unit) { return !locked_out(unit, ProtectedItem::InputSource); }
bool settings_settable(const amplink::DeviceSnapshot& unit) {
  return !locked_out(unit, ProtectedItem::DeviceSettings);
}

Rows Rows::of(const ampwire::status::StatusReport& status) {
  const auto settings = ampwire::settings::DeviceSettings::from_status(status);
  // The delay is brought into the range the control edits: 0 becomes 1 and 250 becomes 240.
  return Rows{settings.signal_detection, std::clamp<std::uint8_t>(settings.power_off_minutes, 1, 240),
              settings.power_mode, settings.wake_on_line};
}

// All four values are set in the update, so a change in one row also writes the other three to
// every unit.
void write_every_unit(dialogs::Actions& actions, const Rows& rows) {
  ampwire::settings::SettingsUpdate update;
  update.signal_detection = rows.signal_detection;
  update.power_off_minutes = rows.off_minutes;
  update.power_mode = rows.power_mode;
  update.wake_on_line = rows.wake_on_line;
  spdlog::info("device settings ({}): signal_detection {}, power_off_minutes {}, power_mode {}, wake_on_line {}",
               "every unit", rows.signal_detection, rows.off_minutes, rows.power_mode.debug(), rows.wake_on_line);
  actions.write_settings(update);
}

}  // namespace app::amps_view
