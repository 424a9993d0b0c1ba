// The main window: the top bar and status line, the tools panel (step bar, notices, listening and
// placement cards, step cards), the central area and the modal windows, drawn anew every pass
// from the application state. `App::ui` builds a `Context` over its fields and calls `show`;
// view tests build one over their own managers. Drawing is in the window library.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/close_holds.hpp"
#include "app/device/device.hpp"
#include "app/gate.hpp"
#include "app/measure/amps.hpp"
#include "app/measure/assistant.hpp"
#include "app/measure/measure.hpp"
#include "app/settings.hpp"
#include "app/systems/systems.hpp"
#include "app/view_state.hpp"
#include "platform/dialogs.hpp"
#include "text/i18n.hpp"
#include "window/systems_view/systems_view.hpp"
#include "window/view/steps.hpp"

namespace app::view {

using Instant = std::chrono::steady_clock::time_point;

// The base configuration the application holds: its file (none for the built-in one) and the
// SHA-256 digest of its project, 64 lower-case hexadecimal characters.
struct BaseInfo {
  std::optional<std::filesystem::path> file;
  std::string digest;
};

// The header of a step card as the tools panel hands it to each card.
struct StepCard {
  std::optional<std::string> status;
  std::optional<std::string> note;
  unsigned number = 0;
  std::optional<bool> forced;  // none: the card keeps its own fold state
  bool current = false;
  bool scroll = false;
};

// The windows the menu and the cards open as the application's one dialog.
enum class Window : std::uint8_t { Products, FactorySettings, Diagnostic, Systems, About };

// What the window asks of the application beyond the managers it reads: the workflow's answers,
// the dialogs and the parts of the window that other modules draw. The slots for those parts
// draw nothing by default.
class Actions {
 public:
  virtual ~Actions() = default;

  // ---- the workflow ----
  virtual std::vector<measurement::Step> steps() const = 0;
  virtual std::optional<measurement::Step> next_step() const = 0;
  // The systems are being recognised or the units are still being read.
  virtual bool loading() const = 0;
  // Raw results measured in another preset than the one played now.
  virtual std::optional<i18n::Message> another_preset() const = 0;
  // The automatic equaliser's proposal was accepted; proposals wait to be reviewed.
  virtual bool eq_accepted() const { return false; }
  virtual bool proposals() const { return false; }

  // ---- operations ----
  virtual void set_per_preset(bool per_preset) = 0;
  // The settings as the user changed them.
  virtual void change_settings(Settings settings) = 0;
  // A new manager, simulated or not, takes the place of the running one, which is closed.
  virtual void switch_demo(bool demo) = 0;
  // The unit `key` plays the speaker of `side`.
  virtual void place(std::string_view key, speaker_system::Side side) = 0;
  // In administrator mode: another base configuration (none: the built-in one).
  virtual void load_base(std::optional<std::filesystem::path> file) = 0;
  // In administrator mode: the model's name written into every unit; the refusal otherwise.
  virtual std::optional<i18n::Message> name_units(const models::SpeakerModel& model) = 0;
  virtual void open(Window window) = 0;
  // The test-profile dialog with the installed profile's name, a refusal, or "" once removed.
  virtual void open_test_profile(std::string text) = 0;
  // The sent flag of the report and diagnostic windows is cleared.
  virtual void clear_report_sent() = 0;
  // Whether "Check for updates" is offered (the running copy is an application bundle).
  virtual bool updates_checkable() const = 0;
  virtual void check_updates() = 0;
  virtual void open_url(std::string_view url) = 0;
  // The graphs show the first raw target measured on that side (the link row's shown place).
  virtual void show_side(speaker_system::Side) {}
  // The wanted values of kind `which` go the same everywhere or per speaker.
  virtual void set_link(std::size_t which, device::Link link) = 0;
  // The settings shown become those of the speaker at `slot`.
  virtual void show_speaker(std::size_t slot) = 0;
  // The wanted values go to the units anew, after the user saw that they drifted apart.
  virtual void resync() = 0;

  // ---- the amplifiers, as the cards and the menu drive them ----
  virtual void set_volume(double volume_db) = 0;
  virtual void set_listen(device::Listen selection) = 0;
  // After an emergency stop: the units play again.
  virtual void restore_sound() = 0;
  virtual void set_input(ampwire::status::Source source) = 0;
  virtual void select_preset(std::uint8_t preset) = 0;
  // The unit `key` blinks and sounds so that the user finds it; `stop_identify` ends it early.
  virtual void identify(std::string_view key) = 0;
  virtual void stop_identify() = 0;
  // The password of the unit `key` is asked for.
  virtual void ask_password(std::string_view key) = 0;
  // The manager's problem line says `why`.
  virtual void show_problem(i18n::Message why) = 0;
  // The desktop's file dialogs: the menu opens one by purpose and takes the answer on a later
  // pass, the window drawing meanwhile.
  virtual platform::dialogs::Dialogs& file_dialogs() = 0;
  // The storage folder of the window shell, when the platform gives one.
  virtual std::optional<std::filesystem::path> storage_folder() const = 0;

  // The next pass within `delay`, even without input.
  virtual void repaint_after(std::chrono::milliseconds delay) = 0;

  // ---- parts of the window drawn by other modules ----
  // The body of the Connection, Raw measurement, Target or Final measurement card.
  virtual void card_body(measurement::Step) {}
  // The EQ tools card, with the Equaliser step's header.
  virtual void eq_tools(const StepCard&) {}
  virtual void equaliser() {}
  virtual void graphs() {}
  // The modal windows in their order: the front password question, the dialog, the
  // "measured", "accepted" and "final" prompts.
  virtual void modals() {}
  // The update notices and the amplifier-update window, over everything.
  virtual void floating() {}
};

// Everything a pass of the window reads and changes.
struct Context {
  const Settings& settings;
  bool admin = false;
  const device::Devices& devices;
  // The same manager as the measurement reads it.
  const measurement::Amps& amps;
  const device::Devices::Base& base;
  const device::Wanted& wanted;
  const measurement::Assistant& assistant;
  const systems::Systems& systems;
  // What the views keep between passes: the step guide, the part to scroll to until it is
  // scrolled to, the volume the user asked for last and when.
  ViewState& views;
  std::optional<i18n::Message> startup_message;
  std::optional<i18n::Message> base_message;
  std::optional<BaseInfo> base_info;
  // A close was asked while something was busy.
  bool close_pending = false;
  Instant now;
  Actions& actions;
  // The systems store's notices, when the application draws them.
  systems_view::Context* systems_view = nullptr;
  // What holds the close asked: the closing notice says it. Its record: the close waits for a
  // record whose last changes could not be saved (or for a second close).
  CloseHolds close_holds{};
  // Such a close that nobody may be watching (a signal's, a restart's) goes without them by then.
  std::optional<Instant> close_ends_by = std::nullopt;
  // Why the settings file could not be written, until it is.
  std::optional<i18n::Message> settings_not_written{};
  // What may start now: each control reads its own row, locked with the reason while it waits.
  gate::Gate gate{};
  // What the start still lacks of the units, while it reads them; and of the units and the kept
  // measurements.
  std::optional<i18n::Message> units_unread{};
  std::optional<i18n::Message> measurements_unread{};
};

// The whole window, once per pass.
void show(Context& context);

// ---- the parts, each drawn at the cursor of the current window ----
void top_bar(Context& context);
void status_line(Context& context);
// A web address that could not be opened: the status line says so, in the user's language, for
// a few seconds from the pass this is called in.
void address_failed(std::string_view url);
// The edition's logo, light or dark, 132 points square.
void brand_logo();
void menu(Context& context);
void tools(Context& context);
// The numbered badges of the steps; the step clicked in this pass, locked or not.
std::optional<measurement::Step> step_bar(std::span<const measurement::Step> steps, std::span<const StepState> states,
                                      std::optional<measurement::Step> current);
void notices(Context& context);
void listen_card(Context& context);
void muted_outputs(Context& context);
void input_row(Context& context);
// The equaliser link's choice and the picker of the shown place; nothing for one place.
void link_row(Context& context, std::size_t which);
// The "Identify the products" card, its subwoofer wiring choice and one amplifier's row.
void placement_card(Context& context, const StepCard& state);
void subs_wiring(Context& context, bool busy);
// `name_width`: the width of the column of product names, so that the rows' buttons line up;
// `wait`: why the row waits now, its hover while it does.
void unit_row(Context& context, const std::string& key, const std::optional<i18n::Message>& wait,
              float name_width = 0.0f);

}  // namespace app::view
