// The measurement assistant: the part of the application state that turns a click on "measure"
// into a run and the run into step results. It holds the pending request, the run in progress,
// the results of the raw and final steps, what the views show of the last start and the last
// run, and the audio device list and capability check. The application calls `begin_with` once a
// request is pending and no write is, and `pump` every pass; both run on the UI thread only.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/measure/amps.hpp"
#include "app/measure/audio_list.hpp"
#include "app/measure/auto_eq.hpp"
#include "app/measure/demo_room.hpp"
#include "app/measure/measure.hpp"
#include "app/measure/plan.hpp"
#include "app/measure/results.hpp"
#include "app/measure/run.hpp"
#include "base/channel.hpp"
#include "measure/cal.hpp"
#include "measure/session.hpp"
#include "text/i18n.hpp"

namespace app::measurement {

// What one run leaves for the user to send when something in it went wrong.
struct MeasurementReport {
  Results results;
  std::string text;
  std::vector<measure::session::RefusedCheck> refused_checks;
  std::optional<std::vector<std::uint8_t>> system;  // the system record, pretty JSON
  std::uint8_t kind = 0;                            // 0 problem, 1 measurement, 2 diagnostic
};

// What the kept measurements of a system hold, as their loader answers.
struct Loaded {
  std::optional<Results> raw;
  std::optional<Results> final;
  std::optional<std::chrono::system_clock::time_point> accepted;
  // Why the raw and the final kept measurements could not be read, when they could not.
  std::array<std::optional<i18n::Message>, 2> not_read;
};

// What a save of kept measurements came to: done, or why they were not kept.
using Saved = std::expected<void, i18n::Message>;

// The kept measurements of each system on disk, as the workflow uses them; the assistant keeps
// nothing without one.
class Keeper {
 public:
  virtual ~Keeper() = default;
  virtual base::Receiver<Loaded> load_in_background(const std::string& key) = 0;
  // Answers once the results are on disk or have failed to get there.
  virtual base::Receiver<Saved> save_in_background(Results results, const std::string& key, bool final) = 0;
  // Removes the kept final measurement of the system; a missing folder is no error.
  virtual std::expected<void, std::string> forget_final(const std::string& key) = 0;
  // Removes the kept raw measurements of the system (the last raw position deleted).
  virtual void forget_raw(const std::string& key) = 0;
};

// How the views read the calibration in force: its shown name and its data.
using Calibration = std::pair<std::string, measure::cal::MicCal>;

class Assistant {
 public:
  // Refused positions beyond this many raw ones per side.
  static constexpr std::size_t MAX_POSITIONS = 5;

  explicit Assistant(platform::audio::Host* host = nullptr) : audio_list(host), caps_check(host) {}

  // Starts a measurement of the kinds in `selection`, or stores why not in `refusal`.
  void begin_with(Amps& amps, const MeasureSettings& settings, bool expert, std::span<const std::uint8_t> selection,
                  bool is_final);
  // The stop button: the run ends, the units are muted and put back.
  void stop(Amps& amps);
  std::vector<Side> chosen_sides() const;
  // The step's results are gone: a failed save of them is no longer told.
  void drop_saves(bool final);
  // The first reason not to measure now, or none.
  std::optional<i18n::Message> measure_refusal(const MeasureSettings& settings, const Amps& amps, bool expert) const;
  // The reason not to add a raw position, or none.
  std::optional<i18n::Message> positions_refusal() const;
  // Follows the system key, the kept measurements, the run, the sound restore, the export and the
  // automatic equaliser's answer.
  void pump(Amps& amps, const std::optional<std::vector<std::uint8_t>>& system_record = std::nullopt);

  // ---- the last start and the last run ----
  std::optional<bool> request;  // none, raw (false) or final (true)
  std::optional<Run> run;
  std::optional<Calibration> calibration;
  std::optional<i18n::Message> refusal;
  std::optional<Outcome> outcome;
  std::vector<std::pair<Side, measure::MeasureError>> unusable;
  std::chrono::system_clock::time_point started;
  std::array<bool, 2> sides{true, true};
  bool is_final = false;
  bool restore_pending = false;
  bool input_processed = false;
  bool output_processed = false;

  // ---- the step results and what the pump keeps of them ----
  std::optional<Results> raw;
  std::optional<Results> final;
  std::optional<BassCheck> bass_check;
  std::optional<std::string> bass_note;
  bool raw_from_disk = false;
  std::optional<std::string> loaded_key;
  std::optional<base::Receiver<Loaded>> loader;
  std::uint64_t generation = 0;
  std::optional<MeasurementReport> report;
  std::optional<base::Receiver<std::expected<std::filesystem::path, std::string>>> export_answer;
  std::optional<std::expected<std::filesystem::path, std::string>> export_outcome;
  bool both_sides = false;
  bool accepted_loaded = false;
  // The save under way of the raw [0] and final [1] results, and why the last one failed: those
  // results are shown, but the next start will not have them.
  std::array<std::optional<base::Receiver<Saved>>, 2> saving;
  std::array<std::optional<i18n::Message>, 2> not_kept;
  // Why the kept raw and final measurements of the current system could not be read.
  std::array<std::optional<i18n::Message>, 2> not_read;

  // ---- the automatic-equaliser proposal ----
  AutoEq auto_eq;

  // ---- services ----
  AudioList audio_list;
  CapsCheck caps_check;
  Keeper* keeper = nullptr;  // the kept measurements; none keeps nothing
  // How long each sweep plays (the plan's 5 s; shorter sweeps make quick rehearsals) and whether
  // the demonstration room plays in real time, as a listener would hear it.
  double sweep_s = 5.0;
  bool pace_demo = true;
  // What the demonstration room is made from.
  RoomSources room = edition_sources();

 private:
  void follow_key(Amps& amps);
  void adopt_loaded(Amps& amps);
  void end_of_run(Amps& amps, Outcome outcome, const std::optional<std::vector<std::uint8_t>>& system_record);
  void follow_restore(Amps& amps);
  void take_export();
  void take_proposals();
  void take_saves();
};

// "Recognising the system…": no measurement while the connected units' system is not known.
i18n::Message recognising_message();

// Whether new raw results may be added to the kept ones (same subwoofer low-pass and offsets).
bool compatible(const Results& kept, const Results& fresh);

// The report text of a run, in English.
std::string report_text(const Run& run, const Outcome& outcome, bool is_final,
                        std::span<const std::pair<Side, measure::MeasureError>> unusable, bool input_processed,
                        bool output_processed, const Amps& amps);

}  // namespace app::measurement
