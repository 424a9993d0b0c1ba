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
#include <functional>
#include <optional>
#include <span>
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

namespace report {
class Threads;
}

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
  // The recordings of the raw and the final kept measurements left out because they no longer
  // analyse: which position each was, and why.
  std::array<std::vector<i18n::Message>, 2> left_out;
  // What the raw and the final kept measurements held that no amplifier takes, ignored.
  std::array<std::optional<i18n::Message>, 2> ignored;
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

// How a run is asked for, as far as what it must be checked for before that differs.
enum class Asked : std::uint8_t {
  // The raw card's "Measure" and the microphone window's: the window about the raw results there
  // are, when it asks, comes first, and its answer is checked again.
  Question,
  // A raw run that adds one more position to the raw results there are, unless it takes their
  // place (they were kept from last time, or cannot be averaged with it).
  Raw,
  // The kept-measurements window's "Start over": the run replaces the raw results there are.
  StartOver,
  // "Measure the result".
  Final,
};

class Assistant {
 public:
  // Refused positions beyond this many raw ones per side.
  static constexpr std::size_t MAX_POSITIONS = 5;

  explicit Assistant(platform::audio::Host* host = nullptr) : audio_list_(host), caps_check_(host) {}

  // Starts a measurement of the kinds in `selection`, or keeps why not as the refusal.
  void begin_with(Amps& amps, const MeasureSettings& settings, bool expert, std::span<const std::uint8_t> selection,
                  bool is_final);
  // The stop button: the run ends, the units are muted and put back.
  void stop(Amps& amps);
  // A close is the user's own stop: the run ends as stopped, not as a link lost when the session
  // it needs is ended for the close.
  void halt_for_close();
  std::vector<Side> chosen_sides() const;
  // The step's results are gone: a failed save of them is no longer told.
  void drop_saves(bool final);
  // The first reason not to measure now, or none.
  std::optional<i18n::Message> measure_refusal(const MeasureSettings& settings, const Amps& amps, bool expert) const;
  // `measure_refusal` but for the reasons the raw card's choice of sides answers (one speaker at a
  // time with both ticked, no speaker ticked where one is there to tick): only this sends the user
  // back to the connection and locks the raw measurement, whose card must stay usable for that
  // choice.
  std::optional<i18n::Message> setup_refusal(const MeasureSettings& settings, const Amps& amps, bool expert) const;
  // Why a final measurement asked for now would be refused before it plays, or none: every
  // "Measure the result" locks on it and says it, and the application lifts no mute for a run
  // that would not play.
  std::optional<i18n::Message> final_refusal(const MeasureSettings& settings, const Amps& amps, bool expert) const {
    return measure_refusal(settings, amps, expert);
  }
  // Why a run asked for now as `asked` says would be refused by the units or the set-up before it
  // plays, as `begin_with` would find it: `measure_refusal` for a raw run (the set-up's refusal
  // is among its reasons), `final_refusal` for the final one, and for a raw run that may add a
  // position, `positions_refusal`. What `begin_with` reads only once the run is asked (the
  // microphone's calibration file) it still checks alone. `gate::start_refusal` asks it after the
  // gate's row.
  std::optional<i18n::Message> run_refusal(Asked asked, const MeasureSettings& settings, const Amps& amps,
                                           bool expert) const;
  // The reason not to add a raw position, or none.
  std::optional<i18n::Message> positions_refusal() const;
  // Why a raw run begun now cannot be added to the raw results there are: they were measured with
  // another subwoofer low-pass or other level offsets than the units play now, so the run takes
  // their place whatever is answered. None without raw results.
  std::optional<i18n::Message> unlike_refusal(const Amps& amps) const;
  // Why a raw run begun now cannot add one more position to the raw results: it cannot be
  // averaged with them (said first, as no deletion helps then), or the positions are full.
  std::optional<i18n::Message> adding_refusal(const Amps& amps) const;
  // Every chosen side holds as many positions as a side may: none can be added anywhere, rather
  // than on one side only.
  bool every_position_measured() const;
  // Follows the system key, the kept measurements, the run, the sound restore, the export and the
  // automatic equaliser's answer. `system_record` makes the system record for a run's report; it
  // is asked only when a run ends with one, as turning the record into JSON on every pass costs.
  using RecordMaker = std::function<std::optional<std::vector<std::uint8_t>>()>;
  void pump(Amps& amps, const RecordMaker& system_record = {});

  // ---- the last start and the last run ----
  // The measurement asked for and not begun yet: none, raw (false) or final (true).
  std::optional<bool> request() const { return request_; }
  // Asks for a raw or a final measurement; the application begins it once nothing is written.
  void ask(bool final_run) {
    request_ = final_run;
    start_over_.reset();
  }
  // The user's answer about the raw results there are, for the raw measurement just asked for:
  // it replaces them (start over) or adds one more position to them. Without an answer, results
  // kept from last time are replaced and those measured in this session added to.
  void answer_kept(bool start_over) { start_over_ = start_over; }
  void drop_request() { request_.reset(); }
  const std::optional<Run>& run() const { return run_; }
  const std::optional<Calibration>& calibration() const { return calibration_; }
  // Why the last start did not begin a run.
  const std::optional<i18n::Message>& refusal() const { return refusal_; }
  // The calibration in use changed to a file that reads, or to none: a refusal of the file used
  // before no longer says anything true.
  void calibration_changed();
  const std::optional<Outcome>& outcome() const { return outcome_; }
  const std::vector<std::pair<Side, measure::MeasureError>>& unusable() const { return unusable_; }
  std::chrono::system_clock::time_point started() const { return started_; }
  // The sides ticked for the next run: left [0], right [1].
  const std::array<bool, 2>& sides() const { return sides_; }
  void choose_sides(std::array<bool, 2> sides) { sides_ = sides; }
  // The sides ticked when the last run began: what its outcome speaks of.
  const std::array<bool, 2>& run_sides() const { return run_sides_; }
  bool is_final() const { return is_final_; }
  // The units are still to be put back after a stopped or ended run.
  bool restore_pending() const { return restore_pending_; }
  // The audio system processed the microphone or the output during the last run.
  bool input_processed() const { return input_processed_; }
  bool output_processed() const { return output_processed_; }

  // ---- the step results and what the pump keeps of them ----
  const std::optional<Results>& raw() const { return raw_; }
  const std::optional<Results>& final() const { return final_; }
  // The raw and final results go (an amplifier update changed what they describe).
  void drop_results() {
    raw_.reset();
    final_.reset();
  }
  // The results whose curves the graphs compute for the adjustments wanted now and keep in them:
  // their caches change, their measurements do not.
  Results* graphed(bool final_step) {
    auto& results = final_step ? final_ : raw_;
    return results ? &*results : nullptr;
  }
  const std::optional<BassCheck>& bass_check() const { return bass_check_; }
  // Why the final run's bass check could not be made.
  const std::optional<std::string>& bass_note() const { return bass_note_; }
  // The raw results are the kept ones, not measured in this session.
  bool raw_from_disk() const { return raw_from_disk_; }
  // The last raw run was to add its positions to the raw results there were, but took their place:
  // those were measured with another subwoofer low-pass or other level offsets, and cannot be
  // averaged with it. The prompt after the run says so, as it shows fewer positions than asked.
  bool replaced_unlike() const { return replaced_unlike_; }
  // The raw run in progress adds its positions to the raw results there are, as the user answered
  // about them or, without an answer, unless they were kept from last time; never to results it
  // cannot be averaged with.
  bool adds_to_raw() const {
    return run_ && !is_final_ && raw_ && !run_unlike_ && !run_start_over_.value_or(raw_from_disk_);
  }
  // The system whose kept measurements were asked for last.
  const std::optional<std::string>& loaded_key() const { return loaded_key_; }
  // The kept measurements are still being read.
  bool loading() const { return loader_.has_value(); }
  // Counts the changes of the results, so that what is made from them knows when to follow.
  std::uint64_t generation() const { return generation_; }
  // What the last run leaves to send, taken by the report window's "Send" and kept back by
  // `keep_report` when the sender could not take it.
  const std::optional<MeasurementReport>& report() const { return report_; }
  std::optional<MeasurementReport> take_report() { return std::exchange(report_, std::nullopt); }
  void keep_report(MeasurementReport report) { report_ = std::move(report); }
  // An export of the raw measurements is running, and what the last one came to.
  bool exporting() const { return export_answer_.has_value(); }
  const std::optional<std::expected<std::filesystem::path, std::string>>& export_outcome() const {
    return export_outcome_;
  }
  // The graphs show both sides together.
  bool both_sides() const { return both_sides_; }
  void show_both_sides(bool both) { both_sides_ = both; }
  // The kept measurements came with an accepted equaliser.
  bool accepted_loaded() const { return accepted_loaded_; }
  // Why the last save of the raw [0] and final [1] results failed: those results are shown, but
  // the next start will not have them.
  const std::array<std::optional<i18n::Message>, 2>& not_kept() const { return not_kept_; }
  // Why the kept raw [0] and final [1] measurements of the current system could not be read.
  const std::array<std::optional<i18n::Message>, 2>& not_read() const { return not_read_; }
  // The recordings left out of the kept raw [0] and final [1] measurements as they were read,
  // until the step is kept again.
  const std::array<std::vector<i18n::Message>, 2>& left_out() const { return left_out_; }
  // What the raw and the final kept measurements held that no amplifier takes, ignored at their load.
  const std::array<std::optional<i18n::Message>, 2>& ignored() const { return ignored_; }

  // ---- the automatic-equaliser proposal, whose own functions change it ----
  const AutoEq& auto_eq() const { return auto_eq_; }
  AutoEq& auto_eq() { return auto_eq_; }
  // The proposal goes, with its computation.
  void drop_proposal() { auto_eq_ = AutoEq{}; }

  // ---- services ----
  AudioList& audio_list() { return audio_list_; }
  const AudioList& audio_list() const { return audio_list_; }
  CapsCheck& caps_check() { return caps_check_; }
  const CapsCheck& caps_check() const { return caps_check_; }
  // Where the measurements are kept; none keeps nothing.
  const Keeper* keeper() const { return keeper_; }
  void keep_with(Keeper* keeper) { keeper_ = keeper; }

 private:
  // Test rigs set up the states the views are drawn in.
  friend struct AssistantRig;
  // Taking measurements away again (trim.cpp) and the export (export.cpp) are the assistant's own.
  friend void start_over(Assistant& assistant);
  friend void delete_position(Assistant& assistant, std::size_t index, const std::optional<std::string>& key,
                              Keeper* keeper);
  friend void forget_measurements(Assistant& assistant);
  friend void follow_sub(Assistant& assistant, bool placement, std::chrono::steady_clock::time_point sub_write_at);
  friend void start_export(Assistant& assistant, const std::filesystem::path& parent, report::Threads& threads);

  std::optional<i18n::Message> refusal_of(const MeasureSettings& settings, const Amps& amps, bool expert,
                                          bool with_side_choice) const;
  // The raw recordings of a side's targets.
  std::size_t positions_of(Side side) const;
  // The markers the pump keeps about the results it measured or loaded.
  void forget_markers();
  void follow_key(Amps& amps);
  void adopt_loaded(Amps& amps);
  void end_of_run(Amps& amps, Outcome outcome, const RecordMaker& system_record);
  void follow_restore(Amps& amps);
  void take_export();
  void take_saves();

  std::optional<bool> request_;  // none, raw (false) or final (true)
  std::optional<bool> start_over_;      // the answer given with the request
  std::optional<bool> run_start_over_;  // the answer the run in progress was begun with
  bool run_unlike_ = false;             // it was begun where it cannot be averaged with the raw results
  std::optional<Run> run_;
  std::optional<Calibration> calibration_;
  std::optional<i18n::Message> refusal_;
  bool refused_calibration_ = false;  // `refusal_` is about the calibration file
  // The calibration file last refused and why, as the log said it.
  std::optional<std::pair<std::filesystem::path, std::string>> cal_refusal_said_;
  std::optional<Outcome> outcome_;
  std::vector<std::pair<Side, measure::MeasureError>> unusable_;
  std::chrono::system_clock::time_point started_;
  std::array<bool, 2> sides_{true, true};
  std::array<bool, 2> run_sides_{true, true};
  bool is_final_ = false;
  bool restore_pending_ = false;
  bool input_processed_ = false;
  bool output_processed_ = false;

  std::optional<Results> raw_;
  std::optional<Results> final_;
  std::optional<BassCheck> bass_check_;
  std::optional<std::string> bass_note_;
  bool raw_from_disk_ = false;
  bool replaced_unlike_ = false;
  std::optional<std::string> loaded_key_;
  std::optional<base::Receiver<Loaded>> loader_;
  std::uint64_t generation_ = 0;
  std::optional<MeasurementReport> report_;
  std::optional<base::Receiver<std::expected<std::filesystem::path, std::string>>> export_answer_;
  std::optional<std::expected<std::filesystem::path, std::string>> export_outcome_;
  bool both_sides_ = false;
  bool accepted_loaded_ = false;
  std::array<std::optional<base::Receiver<Saved>>, 2> saving_;
  std::array<std::optional<i18n::Message>, 2> not_kept_;
  std::array<std::optional<i18n::Message>, 2> not_read_;
  std::array<std::vector<i18n::Message>, 2> left_out_;
  std::array<std::optional<i18n::Message>, 2> ignored_;

  AutoEq auto_eq_;

  AudioList audio_list_;
  CapsCheck caps_check_;
  Keeper* keeper_ = nullptr;
  double sweep_s_ = SWEEP_SECONDS;
  bool pace_demo_ = true;
  RoomSources room_ = edition_sources();
};

// "Recognising the system…": no measurement while the connected units' system is not known.
i18n::Message recognising_message();
// "Reading the kept measurements…": no measurement before they are read, which it would replace
// without asking.
i18n::Message reading_kept();

// "This measurement replaces the earlier positions: …": raw results that cannot be averaged with
// a new run, said before and after it.
i18n::Message replaces_unlike();

// Whether two subwoofer low-pass frequencies are the same preset's: at most 0.5 Hz apart, or one
// of them not known. Raw results measured at the one can be averaged with a run at the other.
bool same_lowpass(const std::optional<double>& then_hz, const std::optional<double>& now_hz);

// Whether new raw results may be added to the kept ones (same subwoofer low-pass and offsets).
bool compatible(const Results& kept, const Results& fresh);

// The report text of a run, in English.
std::string report_text(const Run& run, const Outcome& outcome, bool is_final,
                        std::span<const std::pair<Side, measure::MeasureError>> unusable, bool input_processed,
                        bool output_processed, const Amps& amps);

}  // namespace app::measurement
