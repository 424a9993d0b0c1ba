// The systems window and the notices of systems management: the list of this computer's systems
// with their renaming, opening without amplifiers, export, new calibration and deletion, the
// import of a system, and the three notices of the tools panel (a system shown without its
// amplifiers, a known system offered for replaced units, an equaliser to put back). Drawn anew
// every pass by the main window from the application state; the drawing is in the window library.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/device/device.hpp"
#include "app/gate.hpp"
#include "app/systems/systems.hpp"
#include "app/systems_view_state.hpp"
#include "text/i18n.hpp"

namespace app::systems_view {

// What the window asks of the rest of the application.
class Actions {
 public:
  virtual ~Actions() = default;
  // The native save dialog, filter "Quellor System Setup" for ".quellor"; none when cancelled or
  // not answered yet (the export then waits under `State::exporting`).
  virtual std::optional<std::filesystem::path> save_path(std::string_view default_name) = 0;
  // The native open dialog with the same filter; none when cancelled or not answered yet.
  virtual std::optional<std::filesystem::path> open_path() = 0;
  // The measurement workflow starts over from the raw measurement.
  virtual void start_over() = 0;
  // A stored system shown without its amplifiers; the refusal when it cannot be.
  virtual std::expected<void, i18n::Message> open_offline(std::string_view id) = 0;
  // The system shown without amplifiers goes.
  virtual void close_offline() = 0;
  // The known system offered for the replaced units is taken.
  virtual void accept_offer() = 0;
  // The record's equaliser goes back into the wanted values, its write scheduled.
  virtual void restore_eq() = 0;
  virtual void rename(std::string_view id, std::string_view name) = 0;
  // Deletes a stored system; the refusal when it cannot be.
  virtual std::expected<void, i18n::Message> remove(std::string_view id) = 0;
  // A stored system is to be calibrated anew; the refusal when it cannot be.
  virtual std::expected<void, i18n::Message> new_calibration(std::string_view id) = 0;
  // The known system offered for the replaced units is declined.
  virtual void decline_offer() = 0;
  // The units keep their own equaliser instead of the record's.
  virtual void keep_units_eq() = 0;
  // The outcome of an import whose thread is done is taken into the store.
  virtual void follow_import() = 0;
  // A stored system written into the archive chosen; the refusal when it cannot be.
  virtual std::expected<systems::Exported, i18n::Message> export_system(std::string_view id,
                                                                        const std::filesystem::path& archive) = 0;
  // The import of the archive chosen starts off the window's thread; the refusal when it cannot.
  virtual std::expected<void, i18n::Message> import_system(const std::filesystem::path& archive) = 0;
};

// Everything a pass of the window or a notice reads and changes; the application's values
// change only through the actions.
struct Context {
  const systems::Systems& systems;
  const device::Devices& devices;
  State& state;
  Actions& actions;
  // What may start now: each button reads its own row, locked with the reason while it waits.
  gate::Gate gate{};
};

// The window's content, 560 points wide; true when the window is to close (the pending action
// and the result line are then cleared).
bool window(Context& context);
// What closing the window ends, however it closes (its button, Escape, a click outside): the
// action waiting for confirmation, the result line and an export still waiting for its file.
void closed(State& state);
// The contents of the tools panel's callouts.
void offline_notice(Context& context);
void offer(Context& context);
void restore_notice(Context& context);
// The confirmation of a deletion or a new calibration of one record.
void confirm(Context& context, const systems::Record& record);
// Export of one record and import of a file, through the native dialogs.
void export_record(Context& context, const systems::Record& record);
// The import runs off the window's thread (`State::importing`); its outcome becomes the result
// line once the application has taken it in.
void import_file(Context& context);
void show_import(Context& context);

// "Salon- été-2.quellor": every character but letters, digits, " ", "-" and "_" made a dash,
// white space trimmed, then the extension.
std::string export_file_name(std::string_view name);

}  // namespace app::systems_view
