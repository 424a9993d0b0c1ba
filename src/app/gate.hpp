// What the user may start now: one table of the program's states against the kinds of work the
// user starts. Each row lists, in the order they are said, the states that hold that work back
// and the reason each gives. Every control that starts a kind of work is drawn from its row
// (locked with the reason as its hover, or acting), and every action checks the same row again
// before it changes anything, so that a click from a window drawn before a state began starts
// nothing. The states are read from their owners once a pass (`App::gate`); nothing else decides
// whether a kind of work may start.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "text/i18n.hpp"

namespace app::measurement {
class Amps;
class Assistant;
struct MeasureSettings;
enum class Asked : std::uint8_t;
}  // namespace app::measurement

namespace app::gate {

// A state of the program that may hold work back.
enum class State : std::uint8_t {
  // A close was asked and goes, at once or within its time.
  CloseGoing,
  // A close waits for a record whose last changes could not be saved; the window stays in use.
  CloseHeld,
  // The start recognises the system of the units connected.
  Recognising,
  // The start reads units it has not read whole yet: what they hold is not known.
  StartReading,
  // Units read whole before are read again (a preset chosen, names written).
  ReadingAgain,
  // The system's kept measurements are being read.
  KeptLoading,
  // The restore notice waits for its answer.
  RestoreNotice,
  // A measurement is asked for and starts once nothing is written.
  MeasureAsked,
  // A measurement runs, or its session is on.
  MeasureRunning,
  // A measurement is over and what it changed in the units goes back.
  PuttingBack,
  // Writes are on their way to the units.
  Sending,
  // An emergency stop cut the sound until the user restores it.
  SoundCut,
  // A unit is being put back from its journal.
  Restoring,
  // A unit's journal waits for its password before it is put back.
  AwaitingPassword,
  // An amplifier update runs.
  Updating,
  // A new computation of the proposal is asked for and waits to start: the proposal there is, if
  // any, is the one it replaces.
  Recomputing,
  // A modal window is up.
  ModalOpen,
};
inline constexpr std::size_t STATES = static_cast<std::size_t>(State::ModalOpen) + 1;

// A kind of work the user starts.
enum class Work : std::uint8_t {
  // Writes to the amplifiers.
  Volume,         // the volume
  Listen,         // which outputs play ("Unmute every output")
  Preset,         // the preset played
  Equaliser,      // the equaliser, edited, dragged or reset
  EqSwitch,       // the equaliser's switch
  SubCard,        // the subwoofer card: delay, level, automatic alignment and level
  UnitSettings,   // the units' settings and their input
  Base,           // a base configuration loaded, the units named
  UndoRedo,       // an undo or a redo from the buttons
  Accept,         // the proposal's acceptance
  RestoreAnswer,  // the restore notice's "Restore EQ" and "Continue"
  OriginalSettings,  // the original settings' "Restore"
  Identify,       // a unit's lights, a unit placed on a side
  RestoreSound,   // "Restore the sound" after an emergency stop
  Listening,      // the Settings, sub and EQ tools cards as a whole, and "More settings…"
  // Measurements.
  Measure,        // a raw measurement
  MeasureResult,  // the final measurement
  Calibration,    // the microphone's calibration chosen or removed, and the speakers ticked
  DeletePosition,  // a kept position deleted
  ExportMeasurements,  // the measurements exported
  // The automatic equaliser.
  Proposal,   // "Equalise automatically", "Again"
  Recompute,  // the target rows' recomputation of a proposal
  // The amplifiers in use.
  SwitchAmplifiers,  // the demonstration's units or the USB amplifiers in place of the running ones
  AmplifierUpdate,   // an amplifier update
  // The systems window, one row a button.
  Rename,
  Export,
  Open,
  Delete,
  NewCalibration,
  Import,
  // The systems notices' answers and the start over: closing an offline system, the offer's yes
  // and no.
  SystemChoice,
  // The keyboard's undo and redo.
  Keys,
};
inline constexpr std::size_t WORKS = static_cast<std::size_t>(Work::Keys) + 1;

// The states that hold now.
class States {
 public:
  States() = default;
  States(std::initializer_list<State> states) {
    for (const State s : states) set(s);
  }
  void set(State s, bool on = true) { bits_.set(static_cast<std::size_t>(s), on); }
  bool has(State s) const { return bits_.test(static_cast<std::size_t>(s)); }
  bool none() const { return bits_.none(); }
  friend bool operator==(const States&, const States&) = default;

 private:
  std::bitset<STATES> bits_;
};

// One state of a row, and the reason it gives that work; none while `unless` holds as well.
struct Hold {
  State state;
  i18n::Message (*reason)();
  std::optional<State> unless = std::nullopt;
};

// The row of `work`: the states that hold it back, in the order their reasons are said.
std::span<const Hold> row(Work work);

// Why `work` may not start in `states`; none when it may.
std::optional<i18n::Message> why(Work work, const States& states);

// The states of a pass, as every control and action reads them.
class Gate {
 public:
  Gate() = default;
  explicit Gate(States states) : states_(states) {}
  std::optional<i18n::Message> why(Work work) const { return gate::why(work, states_); }
  bool may(Work work) const { return !why(work); }
  const States& states() const { return states_; }

 private:
  States states_;
};

// The one check every way of starting a run asks before anything is set aside, unmuted or read
// for it: what the program waits for (the row of the run's work in `gate`), then what the units or
// the set-up refuse (`Assistant::run_refusal`). The control that starts the run is locked with it
// as its hover, and the action asks it again.
std::optional<i18n::Message> start_refusal(const Gate& gate, measurement::Asked asked,
                                           const measurement::Assistant& assistant,
                                           const measurement::MeasureSettings& settings,
                                           const measurement::Amps& amps, bool expert);

// For the log and for tests: "CloseGoing", …; "Volume", ….
std::string_view name(State state);
std::string_view name(Work work);

// "Close the window above first.": why a key does not act under a modal window.
i18n::Message modal_first();
// "The proposal is being computed again.": why the proposal it replaces is not accepted.
i18n::Message recomputing();

}  // namespace app::gate
