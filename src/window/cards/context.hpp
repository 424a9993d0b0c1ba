// What the measurement cards read on a pass: the assistant, the amplifiers, the measurement
// settings and the application's flags, with the application's own actions, through which they
// change anything, behind `Actions`. The tools panel builds one per pass from `app::App` and
// hands it to every card; tests build it from a demonstration rig or a fake.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "app/gate.hpp"
#include "app/measure/amps.hpp"
#include "app/measure/assistant.hpp"
#include "app/measure/measure.hpp"
#include "platform/dialogs.hpp"
#include "text/i18n.hpp"

namespace app::measure_view {

// What the application does for a card.
class Actions {
 public:
  virtual ~Actions() = default;
  // "Measure" on the raw card: the application checks the positions refusal, then opens its
  // dialog or asks the assistant for the raw measurement.
  virtual void measure_raw() = 0;
  // "Send a report…": the report window for the pending measurement report.
  virtual void open_report() = 0;
  // A position the user confirmed to delete: the assistant deletes it and keeps the rest.
  virtual void delete_position(std::size_t recording) = 0;
  // Whether the confirmation of a deletion is up, said each pass the card is drawn: a key does
  // not act under it.
  virtual void confirming_deletion(bool up) = 0;
  // "Measure the result": the final measurement, started once nothing is being written, with the
  // units' global mutes lifted.
  virtual void request_final() = 0;
  // A calibration file chosen by the user: kept by the application; its error text, if any.
  virtual std::optional<std::string> choose_calibration(const std::filesystem::path& file) = 0;
  // "Remove": no calibration from now on, for the system in use too.
  virtual void remove_calibration() = 0;
  // The microphone guide's name and text of a position, 0 to 4: "{} — {}".
  virtual std::string position_hint(std::size_t position) = 0;
  // The measurement settings as the user changed them.
  virtual void change_settings(measurement::MeasureSettings settings) = 0;
  // The error of the calibration file chosen last; none once a file is taken or removed.
  virtual void calibration_error(std::optional<std::string> error) = 0;
  // The graph area shows the position hovered in the positions list alone; none: all of them.
  virtual void show_alone(std::optional<std::size_t> position) = 0;
  // The sides ticked for the next run: left [0], right [1].
  virtual void choose_sides(std::array<bool, 2> sides) = 0;
  // "Stop" of a run, or "Cancel" of one waiting for the writes: the run ends, the units are muted
  // and put back.
  virtual void stop_measurement() = 0;
  // Keeps the check of what the output and input can do in step with `settings`.
  virtual void check_capabilities(const measurement::MeasureSettings& settings, bool simulated) = 0;
  // The audio devices are asked for anew, or the answer of the last question is taken once it came.
  virtual void refresh_audio_devices() = 0;
  virtual void follow_audio_devices() = 0;
};

struct Context {
  const measurement::Assistant& assistant;
  const measurement::Amps& amps;
  const measurement::MeasureSettings& settings;
  platform::dialogs::Dialogs& dialogs;
  Actions& actions;
  bool expert = false;
  bool admin = false;
  // An equaliser proposal was accepted: "Measure the result" becomes the main action.
  bool accepted = false;
  // Why the results do not fit the preset or the knobs the units play now.
  std::optional<i18n::Message> another_preset = std::nullopt;
  std::optional<i18n::Message> knobs_apart = std::nullopt;
  // The error of the last calibration file chosen.
  std::optional<std::string> cal_error = std::nullopt;
  // The raw measurement's 1-based place in the step list (0 when it is not listed), for the
  // final card's reason to wait.
  std::size_t raw_step = 0;
  // Why the system in use keeps no copy of the calibration in use.
  std::optional<i18n::Message> cal_not_kept = std::nullopt;
  // What may start now: each control reads its own row, locked with the reason while it waits.
  gate::Gate gate{};
  // What the start still lacks of the units alone: which speakers there are to measure is not
  // known yet; and of the units and the kept measurements: whether there are any.
  std::optional<i18n::Message> units_unread = std::nullopt;
  std::optional<i18n::Message> measurements_unread = std::nullopt;
  // The kept positions wait under a resting pointer: they came in as it rested on the panel.
  bool positions_parked = false;
  // Why the raw measurement "Measure" starts without asking replaces the positions there are.
  std::optional<i18n::Message> replaces = std::nullopt;

  bool expert_or_admin() const { return expert || admin; }
};

}  // namespace app::measure_view
