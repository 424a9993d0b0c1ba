#include "app/gate.hpp"

#include <array>

#include "app/device/device.hpp"
#include "app/device/upgrade.hpp"
#include "app/gate_texts.hpp"
#include "app/measure/assistant.hpp"
#include "app/systems/systems.hpp"
#include "text/i18n_format.hpp"

namespace app::gate {
namespace {

using enum State;

i18n::Message closing() { return device::closing(); }
i18n::Message reading() { return device::reading_units(); }
i18n::Message kept() { return measurement::reading_kept(); }
i18n::Message notice() { return systems::answer_restore_first(); }
i18n::Message session() { return device::not_during_session(); }
i18n::Message sending() { return device::sending_units(); }
i18n::Message cut() { return device::sound_cut(); }
i18n::Message updating() { return device::upgrade::updating(); }

// A row, then the holds of another after it (said after its own).
template <std::size_t N, std::size_t M>
constexpr std::array<Hold, N + M> then(const std::array<Hold, N>& first, const std::array<Hold, M>& after) {
  std::array<Hold, N + M> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = first[i];
  for (std::size_t i = 0; i < M; ++i) out[N + i] = after[i];
  return out;
}
template <std::size_t N>
constexpr std::array<Hold, N + 1> then(const std::array<Hold, N>& first, Hold after) {
  return then(first, std::array{after});
}

// What writes to the amplifiers waits for. The manager refuses a change during a measurement, a
// restoration or an update; the values a measurement set aside go back over whatever is changed
// meanwhile; and what the units hold becomes the wanted values once read, while a change goes only
// to presets already read: made before, it would be put over or reach only part of what it is
// meant for.
constexpr std::array WRITES{
    Hold{CloseGoing, closing},     Hold{SoundCut, cut},          Hold{Updating, updating},
    Hold{Restoring, session},      Hold{AwaitingPassword, session}, Hold{MeasureRunning, session},
    Hold{MeasureAsked, session},   Hold{PuttingBack, session},   Hold{Recognising, reading},
    Hold{StartReading, reading},   Hold{ReadingAgain, reading},
};

// The volume and the outputs that play are the units' own, kept in their state, not in a preset:
// they go while the start reads, which brings nothing to put over them.
constexpr std::array VOLUME{
    Hold{CloseGoing, closing},     Hold{SoundCut, cut},         Hold{Updating, updating},
    Hold{Restoring, session},      Hold{MeasureRunning, session}, Hold{MeasureAsked, session},
    Hold{PuttingBack, session},
};

// A key acts on what the window shows, never under a window that covers it.
constexpr auto KEYS = then(std::array{Hold{ModalOpen, modal_first}}, WRITES);

// A unit's lights and its side: nothing while a measurement, a restoration or an update has the
// units, nor while a sound cut keeps them muted (the manager leaves a unit's lights and places
// alone until the sound is restored); a unit is placed only once no journal waits, not even for
// its password.
constexpr std::array IDENTIFY{
    Hold{CloseGoing, closing},     Hold{SoundCut, cut},           Hold{Updating, updating},
    Hold{Restoring, session},      Hold{AwaitingPassword, session}, Hold{MeasureRunning, session},
    Hold{MeasureAsked, session},   Hold{PuttingBack, session},
};

// Another preset is chosen only once nothing is on its way: what goes would land in the preset
// left, or be read over in the one chosen.
constexpr auto PRESET = then(WRITES, Hold{Sending, sending});

// A proposal whose new computation waits is no longer what its settings ask for.
constexpr auto ACCEPT = then(WRITES, Hold{Recomputing, recomputing});

// "Restore the sound" is what a sound cut waits for.
constexpr std::array RESTORE_SOUND{Hold{CloseGoing, closing}};

// The cards the listener uses every day are put away only while a run has the units, until what it
// changed in them is back. Once a stop has cut the sound, what a run set aside goes back only with
// "Restore the sound": the run no longer has the units, and the cards are in use meanwhile. Each of
// their controls waits for its own row besides.
constexpr std::array LISTENING{Hold{CloseGoing, closing}, Hold{MeasureRunning, session},
                               Hold{PuttingBack, session, SoundCut}};

// A measurement asked for once a close is asked would play under a window that says it closes,
// also one the window keeps for a record. One run at a time; the next position may be asked while
// the last one's values go back. Before the kept measurements are in, a run would replace them
// without asking and set aside values the units do not hold.
constexpr std::array MEASURE{
    Hold{CloseGoing, closing},     Hold{CloseHeld, closing},        Hold{SoundCut, cut},
    Hold{Updating, updating},      Hold{Restoring, session},        Hold{AwaitingPassword, session},
    Hold{MeasureRunning, session}, Hold{MeasureAsked, session},     Hold{Recognising, reading},
    Hold{StartReading, reading},   Hold{KeptLoading, kept},
};

// While the restore notice waits for its answer the units hold another equaliser than the
// system's: the result measured would replace the kept one with a measurement of it.
constexpr auto MEASURE_RESULT = then(MEASURE, Hold{RestoreNotice, notice});

// What a run is measured with (the calibration, the speakers), and what it replaces: a run asked
// for was checked for them as they were.
constexpr std::array CALIBRATION{Hold{CloseGoing, closing}, Hold{MeasureRunning, session}, Hold{MeasureAsked, session}};
constexpr std::array DELETE_POSITION{Hold{CloseGoing, closing}, Hold{MeasureRunning, session},
                                     Hold{MeasureAsked, session}, Hold{KeptLoading, kept}};
constexpr std::array EXPORT_MEASUREMENTS{Hold{CloseGoing, closing}, Hold{MeasureRunning, session},
                                         Hold{KeptLoading, kept}};

// Made from the results and from the equaliser and the subwoofers' crossover the units hold, once
// read.
constexpr std::array PROPOSAL{
    Hold{CloseGoing, closing},   Hold{MeasureRunning, session}, Hold{MeasureAsked, session},
    Hold{PuttingBack, session},  Hold{Recognising, reading},    Hold{StartReading, reading},
    Hold{KeptLoading, kept},
};

// The amplifiers left would keep the measurement's state, those switched to get what it set
// aside; and the writes on their way would hold the window while the old ones close. A unit that
// only waits for its password holds nothing back: it waits as well with the next start.
constexpr std::array SWITCH{
    Hold{CloseGoing, closing},     Hold{SoundCut, cut},         Hold{Updating, updating},
    Hold{Restoring, session},      Hold{MeasureRunning, session}, Hold{MeasureAsked, session},
    Hold{PuttingBack, session},    Hold{Sending, sending},
};

constexpr std::array UPDATE{Hold{CloseGoing, closing}, Hold{MeasureRunning, session}, Hold{MeasureAsked, session},
                            Hold{PuttingBack, session}};

// Which system is in use is known once the start has recognised it and read its units: before,
// the record of the connected amplifiers could be deleted, opened over or calibrated anew as if
// it were another. A run keeps its measurements with the system it began on.
constexpr std::array SYSTEM_RECORD{
    Hold{CloseGoing, closing},  Hold{MeasureRunning, session}, Hold{MeasureAsked, session},
    Hold{PuttingBack, session}, Hold{Recognising, reading},    Hold{StartReading, reading},
    Hold{KeptLoading, kept},
};

// The notices' answers come once the start has raised them; what a run's end puts back goes to
// the units whatever record is chosen meanwhile.
constexpr std::array SYSTEM_CHOICE{Hold{CloseGoing, closing}, Hold{MeasureRunning, session},
                                   Hold{MeasureAsked, session}, Hold{KeptLoading, kept}};

}  // namespace

std::span<const Hold> row(Work work) {
  switch (work) {
    case Work::Volume:
    case Work::Listen: return VOLUME;
    case Work::Preset: return PRESET;
    case Work::Equaliser:
    case Work::EqSwitch:
    case Work::SubCard:
    case Work::UnitSettings:
    case Work::Base:
    case Work::UndoRedo:
    case Work::RestoreAnswer:
    // The original settings are the wanted values set back, as the equaliser's own reset does:
    // with no amplifier they are simply what will be sent.
    case Work::OriginalSettings: return WRITES;
    case Work::Accept: return ACCEPT;
    case Work::Identify: return IDENTIFY;
    case Work::RestoreSound: return RESTORE_SOUND;
    case Work::Listening: return LISTENING;
    case Work::Measure: return MEASURE;
    case Work::MeasureResult: return MEASURE_RESULT;
    case Work::Calibration: return CALIBRATION;
    case Work::DeletePosition: return DELETE_POSITION;
    case Work::ExportMeasurements: return EXPORT_MEASUREMENTS;
    case Work::Proposal:
    case Work::Recompute: return PROPOSAL;
    case Work::SwitchAmplifiers: return SWITCH;
    case Work::AmplifierUpdate: return UPDATE;
    // Always, as the window draws them: a name and a copy change nothing the units hold.
    case Work::Rename:
    case Work::Export: return {};
    case Work::Open:
    case Work::Delete:
    case Work::NewCalibration:
    case Work::Import: return SYSTEM_RECORD;
    case Work::SystemChoice: return SYSTEM_CHOICE;
    case Work::Keys: return KEYS;
  }
  return {};
}

std::optional<i18n::Message> why(Work work, const States& states) {
  for (const Hold& hold : row(work)) {
    if (states.has(hold.state) && !(hold.unless && states.has(*hold.unless))) return hold.reason();
  }
  return std::nullopt;
}

std::optional<i18n::Message> start_refusal(const Gate& gate, measurement::Asked asked,
                                           const measurement::Assistant& assistant,
                                           const measurement::MeasureSettings& settings,
                                           const measurement::Amps& amps, bool expert) {
  const bool final_run = asked == measurement::Asked::Final;
  if (auto why = gate.why(final_run ? Work::MeasureResult : Work::Measure)) return why;
  return assistant.run_refusal(asked, settings, amps, expert);
}

std::string_view name(State state) {
  static constexpr std::array<std::string_view, STATES> NAMES{
      "CloseGoing", "CloseHeld",   "Recognising", "StartReading", "ReadingAgain",     "KeptLoading",
      "RestoreNotice", "MeasureAsked", "MeasureRunning", "PuttingBack", "Sending", "SoundCut",
      "Restoring",  "AwaitingPassword", "Updating", "Recomputing", "ModalOpen"};
  return NAMES[static_cast<std::size_t>(state)];
}

std::string_view name(Work work) {
  static constexpr std::array<std::string_view, WORKS> NAMES{
      "Volume",   "Listen",        "Preset",       "Equaliser",     "EqSwitch",       "SubCard",
      "UnitSettings", "Base",      "UndoRedo",     "Accept",        "RestoreAnswer",  "OriginalSettings",
      "Identify", "RestoreSound",  "Listening",    "Measure",      "MeasureResult", "Calibration",    "DeletePosition",
      "ExportMeasurements", "Proposal", "Recompute", "SwitchAmplifiers", "AmplifierUpdate", "Rename",
      "Export",   "Open",          "Delete",       "NewCalibration", "Import",        "SystemChoice",
      "Keys"};
  return NAMES[static_cast<std::size_t>(work)];
}

i18n::Message modal_first() { return i18n::format(gate_texts::MODAL_FIRST); }

i18n::Message recomputing() { return i18n::format(gate_texts::RECOMPUTING); }

}  // namespace app::gate
