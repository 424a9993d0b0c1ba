// The application state the window shell drives from the UI thread: `logic` on every pass (also
// while the window is hidden), then `ui` on every visible pass, `save` every 30 s and at exit,
// and `on_exit` last. Views read this state and call its actions; logic runs in `logic`.
//
// `App`'s groups, in the order below, and where their actions live:
//   the pass, the close and the exit ........... app.cpp (`logic`, `on_exit`, `left_unsent`)
//   base configuration and workflow steps ...... actions/steps.cpp
//   equaliser (the user's and the proposal's) .. actions/eq.cpp, actions/proposal.cpp
//   alignment and level ........................ actions/align.cpp
//   the amplifiers ............................. actions/units.cpp (the manager: device/device.hpp)
//   the program's own updates .................. app.cpp, update.cpp
//   systems of this computer ................... actions/systems.cpp (the store: systems/systems.hpp)
//   what the window asks ....................... app.cpp, actions/proposal.cpp
//   the wanted values, as the window changes them  actions/eq.cpp, app.cpp
//   the measurement assistant .................. actions/steps.cpp, actions/proposal.cpp, app.cpp
//   the start and the close, as the driver keeps them, and what the views show: app.cpp
//   the state, in the order it is built ........ the private members at the end
// Texts of the actions' messages are in actions/messages_texts.cpp.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/acceptance.hpp"
#include "app/amp_upgrade.hpp"
#include "app/close_holds.hpp"
#include "app/device/device.hpp"
#include "app/dialog.hpp"
#include "app/eq_editor.hpp"
#include "app/gate.hpp"
#include "app/history.hpp"
#include "app/kept/kept.hpp"
#include "app/measure/amps.hpp"
#include "app/measure/assistant.hpp"
#include "app/measure/measure.hpp"
#include "app/settings.hpp"
#include "app/storage.hpp"
#include "app/systems/systems.hpp"
#include "app/update.hpp"
#include "app/view_state.hpp"
#include "autoeq/autoeq.hpp"
#include "base/clock.hpp"
#include "process/args.hpp"
#include "process/instance.hpp"
#include "products/eqlimits.hpp"
#include "products/models/base.hpp"
#include "products/shared_eq.hpp"
#include "report/report.hpp"
#include "text/i18n.hpp"

namespace platform::audio {
class Host;
}
namespace platform::dialogs {
class Dialogs;
}

namespace app {

using Instant = std::chrono::steady_clock::time_point;

// What the user did in one pass, as the driver needs it. Shortcuts use the platform's command
// key (Ctrl here).
struct Input {
  bool pointer_down = false;
  // A text field has the keyboard.
  bool typing = false;
  bool undo = false;  // Command+Z
  bool redo = false;  // Command+Shift+Z or Command+Y
  bool help = false;  // F1, no modifier
  bool escape = false;
  bool space = false;
  // Something open has Escape and Space first: a menu, a list, a popup or a dialog, or a text
  // field with the keyboard.
  bool keys_taken = false;
  // The user asked to close the window in this pass.
  bool close_requested = false;
};

// What the application asks of the window shell during a pass.
class Viewport {
 public:
  virtual ~Viewport() = default;
  virtual Input input() const = 0;
  // Takes this pass's Space from the views (it stopped a measurement).
  virtual void take_space() = 0;
  // Asks for the next pass within `delay`, even without input.
  virtual void request_repaint_after(std::chrono::milliseconds delay) = 0;
  // Brings the window to the user: not minimised, visible, focused, and a request for the
  // user's attention.
  virtual void come_forward() = 0;
  // Keeps the window open after the close request of this pass.
  virtual void cancel_close() = 0;
  // Closes the window at the end of this pass.
  virtual void close() = 0;
  // Opens a web address in the user's browser.
  virtual void open_url(std::string_view url) = 0;
};

// The audio path last warmed up: output and input device names and the sample-rate choice.
struct AudioKey {
  std::optional<std::string> output;
  std::optional<std::string> input;
  std::optional<std::uint32_t> rate;
  friend bool operator==(const AudioKey&, const AudioKey&) = default;
};

// The automatic equaliser's start, asked for by the workflow and started by the driver.
struct AutoEqStart {
  bool pending = false;
  // Makes `next_step` answer the raw measurement while the start waits.
  bool raw_step = false;
  std::optional<Instant> not_before;
};

// Outside services the application is built over; tests give their own.
struct Services {
  std::shared_ptr<base::Clock> clock = std::make_shared<base::SystemClock>();
  // The amplifier manager of the demonstration mode or of the USB amplifiers.
  std::function<device::Devices(bool demo)> devices = &device::Devices::create;
  // Where systems, journals, calibrations and kept measurements live; none keeps nothing.
  std::optional<std::filesystem::path> data_dir;
  // The computer's audio devices; none: no device list and no warm-up.
  platform::audio::Host* audio = nullptr;
  // The self-update's check, installation and relaunch; none: the maker's service.
  std::optional<self_update::Backend> updates;
  // Where the report and diagnostic windows send; none: the maker's web service.
  std::optional<report::Setup> reports;

  // The program's own: the data folder of the edition, the computer's audio devices.
  static Services standard();
};

// How the sides are named for a system.
measurement::Naming naming(const speaker_system::System& system);

class App {
 public:
  // The next pass comes at the latest this long after the last one.
  inline static constexpr std::chrono::milliseconds REPAINT_AFTER{100};
  // How long a close waits for the amplifiers to be put back.
  inline static constexpr std::chrono::seconds CLOSE_WAIT{12};
  // The least time the amplifier manager gets at exit.
  inline static constexpr std::chrono::seconds EXIT_AT_LEAST{2};
  inline static constexpr std::chrono::seconds VOLUME_REQUEST_FOR{2};

  // Builds the application once the window exists: settings, updater, language, amplifier
  // manager, systems, base configuration. The state refers to itself (the systems' hooks reach
  // the manager), so it stays where it is built. Settings the storage cannot give whole have its
  // file set aside (`Storage::set_aside`) and said in the start notice.
  static std::unique_ptr<App> create(Storage* storage, const Args& args);
  static std::unique_ptr<App> create(Storage* storage, const Args& args, Services services);
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();

  // Stores the single-instance guard; one stored earlier is dropped first, releasing its lock.
  void with_instance(instance::Instance guard);

  void logic(Viewport& viewport);
  // What a visible pass settles before drawing: how the sides are named, and whether the
  // subwoofers share one setting. The shell calls it right before `ui`.
  void before_ui();
  // Draws the window (in the window library).
  void ui();
  // The same, with what the window asks of the shell (a web page to open, the next pass) sent to
  // `viewport`; `ui()` drops those requests (views drawn without a shell).
  void ui(Viewport& viewport);
  // Writes the settings record under "app".
  void save(Storage& storage);
  // Why the shell's last write of the storage file failed, or nothing once one succeeded: the
  // status line says it while it is true.
  void settings_written(std::optional<i18n::Message> not_written) { settings_not_written_ = std::move(not_written); }
  const std::optional<i18n::Message>& settings_not_written() const { return settings_not_written_; }
  // Last, after the final save: the amplifiers are put back within the close deadline (which
  // also bounds a read of kept measurements still running when the state goes), then the
  // updater may finish an installation and relaunch. The settings may change here (the notes of
  // an installation that ended meanwhile), so the shell saves them once more after it.
  void on_exit();

  // The time the amplifier manager gets at exit: 12 s, less what the close has already waited for
  // the amplifiers since `timed_from`, but never under 2 s.
  static std::chrono::nanoseconds exit_deadline(std::optional<Instant> timed_from, Instant now);
  // What it gets when the program ends now.
  std::chrono::nanoseconds exit_deadline() const {
    return exit_deadline(close_timed_from_ ? close_timed_from_ : close_requested_at_, now());
  }

  // Where the report and diagnostic windows send.
  report::Setup report_setup() const;
  // Hands a measurement's report, with the user's words, to a sender thread of its own; the
  // reason when none can start. Sends still running when the application ends are stopped and
  // kept for the next start.
  std::expected<void, std::string> send_measurement_report(measurement::MeasurementReport report,
                                                           std::string_view note);
  // The same for a problem or diagnostic report and its files.
  std::expected<void, std::string> send_report(std::string text, report::Kind kind,
                                               std::vector<report::Attachment> files);

  static constexpr std::chrono::seconds auto_save_interval() { return std::chrono::seconds(30); }
  // The colour the window is cleared with before drawing: RGB 8/255, alpha 180/255.
  static constexpr std::array<float, 4> clear_color() {
    return {8.0f / 255.0f, 8.0f / 255.0f, 8.0f / 255.0f, 180.0f / 255.0f};
  }

  Instant now() const { return clock_->now(); }

  // ---- base configuration and workflow steps ----
  void set_base(std::optional<std::filesystem::path> path);
  void load_base(std::optional<std::filesystem::path> path);
  // The window still loads what it shows (a busy pointer, the tools panel held): the system being
  // recognised, a unit listed but not read, the kept measurements being read; never during a
  // measurement.
  bool loading() const;
  std::vector<measurement::Step> steps() const;
  std::optional<measurement::Step> next_step() const;
  std::optional<i18n::Message> name_units(std::string_view name, std::optional<std::string_view> only,
                                          std::span<const speaker_system::DspModel> models);
  // The raw card's "Measure": asks first in the window `raw_question` names, else starts.
  void measure_raw();
  // The window a raw measurement asks its question in before it starts, if it asks one: what to
  // do with raw results kept from last time or after "Start over", the positions full, or where to
  // put the microphone when nothing is measured yet.
  std::optional<Dialog> raw_question() const;
  // Why a raw measurement asked for now, with no window to ask first, replaces the raw positions
  // there are: they cannot be averaged with it. Said before the run, beside the button.
  std::optional<i18n::Message> raw_replaces() const;
  // A calibration file the user chose, copied among the application's own and taken into the
  // measurement settings; the reason it was refused otherwise.
  std::optional<std::string> choose_calibration(const std::filesystem::path& file);
  // The calibration removed from the measurement settings and from the system in use, whose
  // record would otherwise hand its copy back at the next opening. Kept measurements keep the
  // calibration they were measured with.
  void remove_calibration();
  // The raw measurement is asked for, the values it changes set aside to be put back after it
  // (once nothing is on its way to or from the units); false, with nothing asked for, set aside
  // or unmuted, when `run_refusal` refuses it.
  bool start_raw();
  // The kept-measurements window's answer, kept as the start-over choice: the raw measurement it
  // starts replaces the raw results there are (start over) or adds one more position to them.
  // False when nothing was asked for (see `run_refusal`).
  bool answer_kept(bool start_over);
  // The microphone window's "Measure": as `start_raw`, unless raw results came meanwhile (kept
  // ones, read since the window opened), then as `measure_raw`, which asks first; true when the
  // raw measurement was asked for.
  bool measure_from_guide();
  std::optional<i18n::Message> another_preset() const;
  std::optional<autoeq::Allotment> allotment() const;

  // ---- equaliser ----
  // The wanted equalisers are stored and their write armed. `as_read`: put back as the units held
  // them (an undo of "Restore EQ"), with the forms of their bands and the switch as they are.
  void eq_changed(bool as_read = false);
  bool eq_on() const;
  void set_per_preset(bool per_preset);
  // The equaliser's "Reset": its defaults and the units' levels at 0 dB, one step of the undo
  // history that withdraws the acceptance.
  void eq_defaults();
  std::optional<eq_editor::Groups> eq_groups();
  std::optional<std::vector<eqlimits::Limits>> eq_limits() const;
  autoeq::Target eq_target() const;
  // Starts the automatic equaliser on the raw results, clearing the pending start; nothing while
  // it waits (see `waits`).
  void start_auto_eq();
  // The target rows changed what the proposal is made for: it is made again now, or, while the
  // gate holds it back, asked for, so that it starts once the gate opens and the proposal shown
  // always follows the target chosen.
  void recompute_auto_eq();
  // The proposal bar's "Accept": the proposals become the wanted equalisers and the units' volume
  // offsets, one step of the undo history. Nothing without a proposal.
  void apply_auto_eq();
  // The proposal bar's "Reject": the whole proposal goes and nothing is written.
  void reject_auto_eq();
  // The key the current system's measurements are kept under, when it has one.
  std::optional<std::string> kept_key() const;
  // The listener set the bass shelf: every place's shelf takes it, so do the proposals, and the
  // equalisers go out.
  void bass_shelf_changed(double gain_db, std::optional<double> hz);
  // Whether undo and redo have something to do: a retouch while a proposal is shown (for redo
  // also the undone acceptance), else a step of the history.
  bool can_undo() const;
  bool can_redo() const;
  void restore(device::Values values, bool as_read = false);
  void undo();
  void redo();

  // ---- alignment and level ----
  // No base configuration (none), a refusal, or the allowed subwoofer delays (lowest, highest)
  // in DSP samples.
  using DelayRange = std::optional<std::expected<std::pair<std::int64_t, std::int64_t>, i18n::Message>>;
  DelayRange delay_range();
  void auto_align();
  void auto_level();
  std::optional<i18n::Message> knobs_apart() const;
  // After a change of the subwoofer settings: the proposal is dropped and followed up once the
  // subwoofer write goes out at `sub_write_at`.
  void follow_sub(Instant sub_write_at);
  // The delay the user confirmed becomes the shown one, within the allowed range, for the shown
  // speaker (every speaker while the delay is the same everywhere); the subwoofer write goes out
  // after the debounce and, outside a raw measurement, is followed up. Nothing without a range.
  void set_sub_delay(std::int64_t samples);
  // A subwoofer gain as the actions set it: within −15..+6 dB, on the tenth of a dB (halves away
  // from zero), 0 for what is not a number.
  static double limit_sub_gain(double db);

  // ---- the amplifiers ----
  // The demonstration units or the USB amplifiers take the running manager's place.
  void switch_manager(bool demo);
  // The unit `key` plays the speaker of `side`.
  void place(std::string_view key, speaker_system::Side side);
  // Why the unit of `snapshot` takes no subwoofer settings; none when it does.
  device::Refusal sub_refusal(const amplink::DeviceSnapshot& snapshot);
  // The amplifier manager: the units, what they hold and what is sent to them.
  const device::Devices& devices() const { return devices_; }
  // The manager as the measurement reads it.
  const measurement::Amps& amps() const { return amps_; }
  // What the cards, the menu and the modal windows ask of the units, as the user clicked it.
  void set_volume(double volume_db);
  void set_listen(device::Listen selection);
  void restore_sound();
  void set_input(ampwire::status::Source source);
  void select_preset(std::uint8_t preset);
  void set_eq_on(bool on);
  void write_settings(const ampwire::settings::SettingsUpdate& update);
  void identify(std::string_view key);
  void stop_identify();
  // The password of the unit `key` is asked for; the front question is answered (none: cancelled).
  void ask_password(std::string_view key);
  void answer_question(std::optional<std::string> password);
  void show_problem(i18n::Message why);
  // What the user chose in the amplifier update's window.
  void upgrade(const amp_upgrade::Chosen& chosen);

  // ---- the program's own updates ----
  // "Check for updates" from the menu.
  void check_updates();
  // What the update notices answered in a pass; "Restart now" after an installation closes the
  // window as `restart` does. `busy`: a measurement is running.
  void answer_update(self_update::Answer answer, bool busy);

  // ---- systems of this computer ----
  // Shows a stored system without its amplifiers, its values becoming the wanted ones.
  std::expected<void, i18n::Message> open_offline(std::string_view id);
  // The system shown without amplifiers goes, with the values it brought.
  void close_offline();
  // The user's yes to the known system offered for replaced units.
  void accept_offer();
  // The record's equaliser goes back into the wanted values; changed subwoofer values are stored
  // and their write armed, and the equalisers are stored and theirs armed as `eq_changed` does.
  // With the levels it writes, it is one step of the undo history.
  void restore_system_eq();
  void rename_system(std::string_view id, std::string_view name);
  // Deletes a stored system; refused for the one in use.
  std::expected<void, i18n::Message> remove_system(std::string_view id);
  // A stored system's measurements go, so that it is calibrated anew.
  std::expected<void, i18n::Message> new_calibration(std::string_view id);
  // The user's no to the known system offered for replaced units.
  void decline_offer();
  // "Continue": the units keep the equaliser they hold instead of the record's.
  void keep_units_eq();
  // An import whose thread is done is taken into the store.
  void follow_import();
  // A stored system written into an archive the user chose.
  std::expected<systems::Exported, i18n::Message> export_system(std::string_view id,
                                                                const std::filesystem::path& archive);
  // An archive the user chose is imported off the window's thread (`SystemsView::importing`),
  // matched against the units connected; the refusal when it may not start now.
  std::expected<void, i18n::Message> import_system(const std::filesystem::path& archive);

  // ---- what the window asks ----
  // The settings as the user changed them in the window.
  void change_settings(Settings settings);
  // The same for the measurement settings alone.
  void change_measure_settings(measurement::MeasureSettings measure);
  // Opens `window` as the application's one modal window, in place of the one open.
  void open(Dialog window);
  // The problem report's window; a report sent earlier must not make it open on its "sent" notice.
  void open_report();
  // The diagnostic window, opened from the menu, opens without an earlier send's notice.
  void clear_report_sent();
  // The tools panel has scrolled to the part it was asked to show.
  void scrolled();
  // What the user starts that the amplifiers, the start or a close may hold back (gate.hpp).
  using Work = gate::Work;
  // The states of the program that hold work back, read now from their owners: the start, the
  // kept measurements, the systems' notices, the measurement, the writes, the manager's sessions,
  // restorations and updates, the close and the modal windows. The views read it once a pass;
  // every action reads it again before it changes anything.
  gate::Gate gate() const;
  // Why `work` may not start now, as the hover of the control that starts it; none when it may.
  std::optional<i18n::Message> waits(Work work) const { return gate().why(work); }
  // What a control needs the start to have read before it acts on it.
  enum class Needs {
    // The system recognised and its units read, every preset included.
    Units,
    // That, and the system's kept measurements loaded: a measurement asked for before would
    // replace them without asking, and set aside values the units do not hold.
    Measurements,
  };
  // What the start still lacks of `needs`, as the hover of the control that waits for it; none
  // once it is all there.
  std::optional<i18n::Message> start_lacks(Needs needs) const;
  // Why a run asked for now as `asked` says may not start (`gate::start_refusal` over this pass's
  // gate): every way of starting a run asks it before anything is set aside, unmuted or
  // read for it, and `Assistant::begin_with` keeps its own checks as the last guard.
  std::optional<i18n::Message> run_refusal(measurement::Asked asked) const;
  // A final measurement is asked for, the units' global mutes lifted; it starts once nothing is
  // being written. False, with nothing asked for nor lifted, when `run_refusal` refuses it; a
  // refusal of the units' the final card, brought into view, says.
  bool request_final();
  // The automatic equaliser's proposal goes, with its computation (a start still waiting stays).
  void drop_proposal();
  // The proposal goes with its computation and a start still waiting.
  void cancel_auto_eq();
  // A raw position goes from the results and from the kept measurements.
  void delete_position(std::size_t recording);
  // Exports the raw measurements into `folder`, where the next folder dialog then starts.
  void export_measurements(const std::filesystem::path& folder);
  // "Restart now" after an installation.
  void restart();
  // The settings shown become those of the speaker at `slot`.
  void show_speaker(std::size_t slot);
  // The graphs show both sides together, or the one chosen.
  void show_both_sides(bool both);
  // The desktop's file dialogs, made by `make` on the first visible pass when none were given.
  void ensure_file_dialogs(const std::function<std::unique_ptr<platform::dialogs::Dialogs>()>& make);

  // ---- the wanted values, as the window changes them ----
  // What the amplifiers are to hold, as the user wants it.
  const device::Wanted& wanted() const { return wanted_; }
  // The equalisers as the user left them in the editor become the wanted ones, the shelf band
  // as it was; then as `eq_changed`.
  void edit_eqs(std::vector<eqmodel::EqModel> eqs);
  // The wanted values of kind `which` go the same everywhere or per speaker.
  void set_link(std::size_t which, device::Link link);
  // The wanted values go to the units anew.
  void resync();
  // "Restore" of the original settings: the subwoofer at 0 dB and 0 samples, the equaliser at
  // its defaults, the subwoofer change committed as every subwoofer setting is.
  void restore_factory_settings();

  // ---- the measurement assistant, as the window changes it ----
  // The measurement request and run, the step results and the proposal, as the views show them.
  const measurement::Assistant& assistant() const { return assistant_; }
  // The user's equalisers of the proposal at `index` (nothing when there is no such proposal);
  // the listener's shelf kept with the proposals goes back into them.
  void edit_proposal(std::size_t index, std::span<const eqmodel::EqModel> eqs);
  // The systems window's "start over": results, proposals and kept positions go.
  void start_over();
  // The sides ticked for the next run: left [0], right [1]. Nothing while a run is asked for or
  // going, which was checked for the sides it had.
  void choose_sides(std::array<bool, 2> sides);
  // The stop button: the run ends, the units are muted and put back.
  void stop_measurement();
  // Keeps the check of what the output and input can do in step with `settings`; with simulated
  // amplifiers the demonstration's interface answers at once.
  void check_capabilities(const measurement::MeasureSettings& settings, bool simulated);
  // The audio devices are asked for anew, or the answer of the last question is taken once it came.
  void refresh_audio_devices();
  void follow_audio_devices();
  // What the last run leaves to send, taken by the report window's "Send"; none when nothing waits.
  std::optional<measurement::MeasurementReport> take_report();
  // A report the sender could not take waits again for "Send".
  void keep_report(measurement::MeasurementReport report);
  // The results whose curve caches the graphs fill for the adjustments wanted now: their caches
  // change, their measurements do not. None while the step has no results.
  measurement::Results* graphed(bool final_step);

  // ---- the start and the close, as the driver keeps them ----
  // Why the base configuration from the command line or the settings was not taken.
  const std::optional<i18n::Message>& base_note() const { return base_note_; }
  // The message given when the application was built; nothing else writes it.
  const std::optional<i18n::Message>& startup_note() const { return startup_note_; }
  // Whether the input equalisers were on when a raw measurement began, to be put back after it.
  bool eq_on_before() const { return eq_on_before_; }
  // The first close request still waiting for the amplifiers to be put back.
  std::optional<Instant> close_requested_at() const { return close_requested_at_; }
  // The close was granted: the window goes at the end of this pass.
  bool closing() const { return closing_; }
  // What holds a close back now: the amplifiers, the kept measurements, a record (see below).
  CloseHolds close_holds() const;
  // A close waits for a record whose last changes could not be saved: until a save of it
  // succeeds or the window is closed again (at most as long as for the amplifiers when the close
  // came from a signal or a restart, which nobody may be watching).
  bool record_holds_close() const;
  // When a close that nobody may be watching, held for such a record, goes without it.
  std::optional<Instant> close_ends_by() const;
  // What a close still had to do when a second signal ended it, for the log: the writes queued
  // for each unit (as the close's own deadline logs them) and those still due, the units being
  // put back and the measurements not yet kept; "nothing" when none.
  std::string left_unsent(const device::Devices& devices) const;
  // Logs a second close signal, when one came, with what `devices` leave unsent, and ends at once.
  void end_if_asked_again(const device::Devices& devices) const;
  // The same on a thread of its own while the amplifiers' link closes, until it is stopped.
  static std::jthread watch_link_closing();

  // The subwoofer card's note on the last automatic delay or level.
  struct SubNote {
    bool success = false;
    i18n::Message message;
    friend bool operator==(const SubNote&, const SubNote&) = default;
  };
  const std::optional<SubNote>& sub_note() const { return sub_note_; }

  // The user's settings, kept from run to run.
  const Settings& settings() const { return settings_; }
  // This computer's stored systems and the one recognised.
  const systems::Systems& systems() const { return systems_; }
  // The base configuration the units are checked and written against.
  const std::optional<models::Base>& base() const { return base_; }

  // ---- what the views show and ask ----
  // What the views keep between passes.
  ViewState& views() { return views_; }
  const ViewState& views() const { return views_; }
  bool admin() const { return admin_; }
  // The desktop's light or dark preference, read at start; the "System" scheme follows it.
  std::optional<bool> desktop_dark() const { return desktop_dark_; }
  const history::History<device::Values>& history() const { return history_; }
  // The user's values put aside when a raw measurement began, until they are put back.
  const std::optional<device::Values>& before_raw() const { return before_raw_; }
  const AutoEqStart& auto_eq_start() const { return auto_eq_start_; }
  const Acceptance& acceptance() const { return acceptance_; }
  // The units hold the equaliser accepted: the applied line and the equaliser step say so.
  bool eq_applied() const { return acceptance_.applied(assistant_, systems_); }
  const self_update::Updater& updater() const { return *updater_; }
  // The desktop's file dialogs, which answer on a later pass; none before the first visible pass.
  platform::dialogs::Dialogs* file_dialogs() { return file_dialogs_.get(); }
  // The shared equaliser sections of `system` on `grid`, kept until either changes.
  std::shared_ptr<const shared_eq::Sections> sections(const std::shared_ptr<const speaker_system::System>& system,
                                                      std::span<const double> grid) {
    return sections_.get(system, grid);
  }

  // ---- the state, in the order it is built (it goes in the reverse order) ----
 private:
  // First, so that it goes last: no other copy starts while this one still writes its files.
  std::optional<instance::Instance> instance_;
  Args args_;

  Settings settings_;
  std::optional<bool> desktop_dark_;
  bool admin_ = false;

  device::Devices devices_;
  // Reads and drives `devices_` for the measurement; the same manager whatever replaces it.
  measurement::DevicesAmps amps_{devices_, &base_};
  device::Wanted wanted_;
  history::History<device::Values> history_;
  // Before the assistant, which keeps a pointer to it, so that it outlives it.
  kept::Store kept_store_;
  measurement::Assistant assistant_;
  systems::Systems systems_;
  // Always present once `create` has returned.
  std::optional<self_update::Updater> updater_;

  std::optional<models::Base> base_;

  // Test rigs set up the close and start states the views are drawn in.
  friend struct AppRig;

  App(Args args, Services services);

  std::optional<device::Values> before_raw_;
  shared_eq::SectionsCache sections_;
  AutoEqStart auto_eq_start_;
  Acceptance acceptance_;
  // The native ones are made on the first visible pass when none was given (tests give their own).
  std::unique_ptr<platform::dialogs::Dialogs> file_dialogs_;
  std::optional<i18n::Message> base_note_;
  std::optional<i18n::Message> startup_note_;
  std::optional<i18n::Message> settings_not_written_;
  bool eq_on_before_ = false;
  // A raw measurement was asked for, as this says, and what it sets aside waits for what is on its
  // way to land.
  std::optional<measurement::Asked> set_aside_asked_;
  // The audio path last warmed up.
  std::optional<AudioKey> warmed_;
  std::optional<Instant> close_requested_at_;
  // When the close's time for the amplifiers began: at the request, or once a record no longer
  // held the window's close, which may have been long after (the window stays usable meanwhile,
  // and a write the user made then gets its time).
  std::optional<Instant> close_timed_from_;
  // The held close was asked of the window, not by a signal or a restart.
  bool close_from_window_ = false;
  // The window was closed again while a record was not saved: the close no longer waits for it.
  bool leave_unsaved_ = false;
  bool closing_ = false;
  // "Restart now" after an installation: the next pass closes the window as the user would.
  bool restart_asked_ = false;
  std::optional<SubNote> sub_note_;
  ViewState views_;

  // Grants or holds off the shell's close requests while the amplifiers are being put back or a
  // record is not saved; `from_window`: the request is the window's own.
  void close_after_restoring(Viewport& viewport, const Input& input, bool from_window);
  void come_forward(Viewport& viewport);
  // After a start or a run that ended refused: the card of its step is brought into view and
  // held open there, as `hold_in_view` does.
  void hold_refusal_in_view();
  // The card of `step`, which says why its run was refused, is brought into view and held open.
  void hold_in_view(measurement::Step step);
  void stop_run();
  // A close was asked and goes, at once or within its time: not one the window keeps for a record,
  // which the user may go on using meanwhile.
  bool close_goes() const;
  // Why `work` (`what`, for the log) may not start now, logged; none when it may.
  std::optional<i18n::Message> refused(Work work, std::string_view what) const;
  // `run_refusal`, logged as `what` not started. What the units or the set-up refuse, the card of
  // the run's step says: it is brought into view and held open, as after a refused start.
  bool run_refused(measurement::Asked asked, std::string_view what);
  // `start_raw` with the kept-measurements window's answer, when it gave one.
  bool ask_raw(std::optional<bool> start_over);
  // Whether any debounced write, job in flight or queued job is pending: a measurement starts on
  // units that hold and report what they were sent.
  bool jobs_pending() const;
  // Once a raw measurement is over, neither asked for nor running, and its units are back from
  // their measuring state: the user's values it set aside go back, the equaliser switched back on
  // when it was on.
  void put_back_after_raw();
  // What the raw measurement asked for sets aside, and the units put into its state, once nothing
  // is on its way to or from them; the measurement begins only after.
  void set_aside_for_raw();
  // A measurement asked for starts once nothing is written; one still waiting when a close is
  // asked is dropped instead.
  void start_asked_measurement(bool close_asked);
  // Whether some manager works without the user: writes, jobs, a session, a run or a request, a
  // restoration, an update, a background job or a file dialog. Only then does the pass ask for
  // the next one; otherwise the window waits for input.
  bool needs_pumping() const;
  // Whether the last pass had such work.
  bool was_pumping_ = false;
  // Whether some writable, recognised unit has its input equaliser off.
  bool some_eq_off() const;
  // The mark of an acceptance beside the raw measurements follows whether one is held.
  void keep_acceptance_mark();
  // The user changes the equaliser: it answers the restore notice, and its step remembers what
  // the record held before.
  void user_changed_eq();
  // The equaliser's defaults put into the wanted values and the units' levels reset.
  void put_eq_defaults();
  // A reset's step: what it moves beside the values, taken before it, and the step recorded after.
  Beside reset_begins();
  void reset_ends(Beside before);
  // What a step moved beside the values taken back by its undo, and made again by its redo.
  void take_back(Beside& step);
  void make_again(Beside& step);

  // In this edition the manager always composes the system from the connected products.
  static constexpr bool COMPOSES = true;

  void install_base(std::optional<std::filesystem::path> path, bool record_choice);
  // Stores the wanted values, marks the subwoofer values edited and arms their write; returns
  // when it will go out.
  Instant arm_sub_write();
  // The place a recorded raw measurement measured, when its target is one.
  std::optional<std::size_t> slot_of_recording(std::size_t index) const;

  // The automatic equaliser and the workflow's fits, as the actions use them.
  bool proposal_shown() const;
  bool proposal_accepted() const;
  void undo_retouch();
  bool redo_retouch();
  // The calibration and the target's bass take those of the proposal shown.
  void follow_basis();
  // Whether the next redo step is the undone acceptance.
  bool undone_acceptance_next() const;
  // Whether the next redo step is an undone acceptance that is gone since (rejected, computed
  // again, dropped with the proposal): nothing may make it again.
  bool dropped_acceptance_next() const;
  // The history's redo steps go with such an acceptance.
  void forget_dropped_acceptance();
  void unaccept();
  void reaccept();
  // The levels the record keeps with the acceptance; none when it wrote none.
  std::optional<systems::AcceptedLevels> accepted_levels() const;
  // The listener's shelf kept with the proposal and put into its equalisers.
  void shelve_proposals(double gain_db, std::optional<double> hz);
  void keep_accepted(const std::string& key, std::optional<std::chrono::system_clock::time_point> at);
  std::optional<std::int64_t> auto_delay(std::size_t recording, std::int64_t delay, double gain_db) const;
  std::optional<double> auto_level_change(std::span<const std::pair<std::size_t, model::Adjustments>> pairs,
                                          const autoeq::Target& target) const;

  // The report and diagnostic windows' sends, still running when the application ends: stopped
  // and kept for the next start.
  report::Threads report_threads_;
  // The exports started from the measurement details window; joined before the rest goes.
  report::Threads export_threads_;

  Services services_;
  std::shared_ptr<base::Clock> clock_;
};

}  // namespace app
