// What the modal windows of the main window share: the one dialog shown at a time (`app::Dialog`),
// the state they keep in the application between passes, the application's operations they call
// and the context a pass hands them. Any view opens a dialog by setting `State::dialog`; the main
// window's frame draws the modals (dialog.hpp, prompts.hpp) once per pass.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/device/device.hpp"
#include "app/dialog.hpp"
#include "app/gate.hpp"
#include "app/measure/amps.hpp"
#include "app/measure/assistant.hpp"
#include "app/measure/measure.hpp"
#include "app/settings.hpp"
#include "app/systems/systems.hpp"
#include "app/view_state.hpp"
#include "report/report.hpp"
#include "text/i18n.hpp"

namespace app {

namespace dialogs {

// The kinds of the application's dialog, by their names here.
using app::dialog::About;
using app::dialog::Diagnostic;
using app::dialog::EqDefaults;
using app::dialog::FactorySettings;
using app::dialog::KeptMeasurements;
using app::dialog::MicGuide;
using app::dialog::Products;
using app::dialog::Report;
using app::dialog::Systems;
using app::dialog::TestProfile;

// What the modal windows keep between passes, with the prompts the application raises for them:
// the application's own, handed to them whole.
using State = ViewState;

// One speaker's distance from the target before and after the equaliser.
struct Gap {
  std::string speaker;  // the speaker's name, as the side is named in this system
  double before_db = 0;
  double after_db = 0;
  std::pair<double, double> band_hz;
};

// The application's operations the modal windows call. The application implements them; the
// tests record them.
class Actions {
 public:
  virtual ~Actions() = default;
  // The settings as the user changed them.
  virtual void change_settings(Settings settings) = 0;
  // Every equaliser and the bass shelf back to their defaults, the levels reset, the change sent.
  virtual void eq_defaults() = 0;
  // Each of the four below returns false when nothing was asked for (the measurement waits): the
  // window that asked stays as it is.
  // Records the user's values, puts the units into the raw state and asks for a raw measurement.
  virtual bool start_raw() = 0;
  // The kept-measurements window's answer: the start-over choice set (start over) or cleared (add
  // to them), then the raw measurement started, replacing the raw results or adding to them.
  virtual bool answer_kept(bool start_over) = 0;
  // The microphone window's "Measure": as `start_raw`, unless raw results were read meanwhile,
  // about which the kept-measurements window then asks first, in its place.
  virtual bool measure_from_guide() = 0;
  // Asks for the final measurement, started once no write is pending, with the units' global
  // mutes lifted.
  virtual bool request_final() = 0;
  // Drops the automatic equaliser's job and proposals.
  virtual void reset_auto_eq() = 0;
  // Whether a proposal of the automatic equaliser waits to be accepted or rejected.
  virtual bool has_proposals() const = 0;
  // "Restore" of the original settings.
  virtual void restore_factory_settings() = 0;
  // The gaps to the target after the final measurement, per speaker.
  virtual std::vector<Gap> target_gaps() const = 0;
  // The windows drawn by their own modules; true when the window is to close.
  virtual bool systems_window() = 0;
  // The systems window closed by Escape or a click outside it rather than by its own button.
  virtual void systems_window_closed() = 0;
  // The microphone guide at a position (none: without one), `width` points wide.
  virtual void mic_guide(std::optional<std::size_t> position, float width) = 0;
  // The brand logo of the top bar.
  virtual void brand_logo() = 0;
  // The listening card's input row, as a row of the current form grid.
  virtual void input_row() = 0;
  // What the last run leaves to send, taken by "Send"; none when nothing waits.
  virtual std::optional<measurement::MeasurementReport> take_report() = 0;
  // A report the sender could not take waits again for "Send".
  virtual void keep_report(measurement::MeasurementReport report) = 0;
  // Hands the report over to the sender; the reason when it cannot even start.
  virtual std::expected<void, std::string> send_measurement_report(measurement::MeasurementReport report,
                                                                   std::string note) = 0;
  virtual std::expected<void, std::string> send_report(std::string text, report::Kind kind,
                                                       std::vector<report::Attachment> files) = 0;
  // The front password question is answered: the password typed, or none when it was cancelled.
  virtual void answer_question(std::optional<std::string> password) = 0;
  // The device settings of the products window go to every unit.
  virtual void write_settings(const ampwire::settings::SettingsUpdate& update) = 0;
  // A modal is still taking the size of what it shows: the window draws the next pass soon,
  // without waiting for input. Nothing to do where no window draws (the tests' own passes).
  virtual void repaint_soon() {}
};

// Everything a pass of the modal windows reads and changes; the assistant and the systems store
// they only read.
struct Context {
  State& state;
  const device::Devices& devices;
  const device::Wanted& wanted;
  const measurement::Assistant& assistant;
  const measurement::Amps& amps;
  const Settings& settings;
  const systems::Systems& systems;
  Actions& actions;
  bool admin = false;
  // What may start now: each control reads its own row, locked with the reason while it waits.
  gate::Gate gate{};
};

}  // namespace dialogs
}  // namespace app
