/*
 * Carries a measurement from its request to stored results. `begin_with` refuses or plans a run
 * and starts it; `pump`, called again and again, polls that run, and `end_of_run` sorts its
 * recordings, merges them into the raw or final results or replaces those, and starts the save.
 * The refusal methods the interface asks are the ones `begin_with` asks for a raw start, so both
 * judge alike. Loading, saving and exporting happen elsewhere and answer through receivers that
 * `pump` checks. While a run is held, neither a changed system key nor loaded results replace what
 * is there.
 */
#include "app/measure/assistant.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "app/measure/assistant_texts.hpp"
#include "app/measure/demo_room.hpp"
#include "app/measure/mic_cal.hpp"
#include "app/measure/steps.hpp"
#include "base/escaped.hpp"
#include "base/numbers.hpp"
#include "text/i18n_format.hpp"

namespace app::measurement {

using namespace assistant_texts;

namespace {

i18n::Message not_recognised() { return i18n::format(UNIT_NOT_RECOGNISED); }

i18n::Message connect_both() { return i18n::format(CONNECT_BOTH); }

// A connected unit whose settings the manager has not read yet: it is on its way, not missing.
bool being_read(const Amps& amps) {
  const auto connected = amps.connected();
  return std::any_of(connected.begin(), connected.end(),
                     [&](const auto& snapshot) { return device::unread(amps.unit(snapshot.descriptor.path)); });
}

i18n::Message positions_full(Side side, std::size_t count) {
  return i18n::format(TOO_MANY_MEASUREMENTS, speaker(side), count);
}

i18n::Message unusable_calibration(const i18n::Message& why) { return i18n::format(UNUSABLE_CALIBRATION, why); }

i18n::Message stopped_note() { return i18n::format(MEASUREMENT_STOPPED); }

i18n::Message lost_note() { return i18n::format(AMPLIFIER_LOST); }

// The floor of 1e-10 keeps the logarithm away from zero: a silent recording reads -200 dBFS
// instead of minus infinity. A peak of 1.0 gives 0 and 0.5 gives about -6.
double dbfs(double peak) { return 20.0 * std::log10(std::max(peak, 1e-10)); }

// Input first, then output, the same order as the direction index in `processed`.
std::string flags(const std::array<std::optional<bool>, 2>& pair) {
  return fmt::format("[{}, {}]", base::debug(pair[0]), base::debug(pair[1]));
}

std::string side_debug(std::optional<speaker_system::Side> side) {
  if (!side) return "None";
  // The enumerator's value is the index, so the names must stay in the order of
  // `speaker_system::Side`.
  constexpr std::string_view NAMES[] = {"Left", "Right", "Both"};
  return fmt::format("Some({})", NAMES[static_cast<std::size_t>(*side)]);
}

// The system processed a direction of the audio path: it says so, or, not saying whether it
// opened the device exclusively, says it did not open it raw.
bool processed(const measure::runner::RigStats& stats, std::size_t direction) {
  const auto exclusive = stats.exclusive[direction];
  const auto raw = stats.raw[direction];
  // A known exclusive answer decides alone: exclusive counts as unprocessed even when raw is
  // false. Raw is consulted only when exclusive is unknown, and with both unknown nothing is
  // claimed.
  return (exclusive && !*exclusive) || (!exclusive && raw && !*raw);
}

// The limits are decimal, the values binary: 1.6 − 1.1 comes out a hair above 0.5, yet those
// settings are exactly 0.5 apart, which still counts as the same. The margin lies far below any
// step the amplifiers take.
bool differs(const std::optional<double>& a, const std::optional<double>& b, double by) {
  constexpr double DECIMAL_MARGIN = 1e-9;
  // A value missing on either side never counts as a difference, so results that lack a setting
  // stay comparable with others.
  return a && b && std::abs(*a - *b) > by + DECIMAL_MARGIN;
}

// What the units play that decides whether raw results can be averaged with others: a run's
// results take it at their end, and a run about to begin is judged by it.
void take_settings(Results& results, const Amps& amps) {
  results.lowpass_hz = amps.subs_lowpass_hz();
  results.sub_offset_db = amps.subs_volume_offset_db();
  results.offsets = amps.preset_offsets();
}

std::int64_t unix_seconds(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

}  // namespace

i18n::Message recognising_message() { return i18n::format(RECOGNISING); }

i18n::Message reading_kept() { return i18n::format(READING_KEPT); }

i18n::Message replaces_unlike() { return i18n::format(REPLACES_UNLIKE); }

bool same_lowpass(const std::optional<double>& then_hz, const std::optional<double>& now_hz) {
  // Half a hertz apart is still the same: 80.0 and 80.5 match, 80.0 and 80.6 do not. An unknown
  // frequency matches whatever it is compared with.
  return !differs(then_hz, now_hz, 0.5);
}

// Decides whether two sets of raw results may be averaged. The lowpass must match first, then the
// levels, compared as finely as both sets allow.
bool compatible(const Results& kept, const Results& fresh) {
  if (!same_lowpass(kept.lowpass_hz, fresh.lowpass_hz)) return false;
  const auto none = [](const Offsets& o) {
    return !o.monitors_db[0] && !o.monitors_db[1] && !o.subs_db[0] && !o.subs_db[1];
  };
  // With no offset per unit in one of the sets, only the common subwoofer offset is left to
  // compare, and it gets the wider tolerance of 0.5 dB.
  if (none(kept.offsets) || none(fresh.offsets)) return !differs(kept.sub_offset_db, fresh.sub_offset_db, 0.5);
  for (std::size_t i = 0; i < 2; ++i) {
    // Offsets per unit must agree within 0.05 dB: 1.00 and 1.05 pass, 1.00 and 1.06 do not. A
    // place with an offset in only one of the sets is passed over.
    if (differs(kept.offsets.monitors_db[i], fresh.offsets.monitors_db[i], 0.05)) return false;
    if (differs(kept.offsets.subs_db[i], fresh.offsets.subs_db[i], 0.05)) return false;
  }
  return true;
}

// Left comes before right, which is also the order in which `positions_refusal` names the full
// sides.
std::vector<Side> Assistant::chosen_sides() const {
  std::vector<Side> out;
  if (sides_[0]) out.push_back(Side::Left);
  if (sides_[1]) out.push_back(Side::Right);
  return out;
}

std::optional<i18n::Message> Assistant::measure_refusal(const MeasureSettings& settings, const Amps& amps,
                                                        bool expert) const {
  return refusal_of(settings, amps, expert, true);
}

// Differs from `measure_refusal` only in the last argument: a missing choice of side is left out
// where ticking a present speaker would answer it, and the cabling is judged instead of the whole
// synchronisation.
std::optional<i18n::Message> Assistant::setup_refusal(const MeasureSettings& settings, const Amps& amps,
                                                      bool expert) const {
  return refusal_of(settings, amps, expert, false);
}

// The first reason found is the one returned, so the order matters: the units' identity, then the
// system key, the readiness of the sides, the choice of sides, and last the synchronisation.
std::optional<i18n::Message> Assistant::refusal_of(const MeasureSettings& settings, const Amps& amps, bool expert,
                                                   bool with_side_choice) const {
  const auto connected = amps.connected();
  for (const auto& snapshot : connected) {
    const auto* unit = amps.unit(snapshot.descriptor.path);
    // A null unit, one the manager does not know yet, passes here and is left to the later checks.
    if (unit && !unit->recognised) return not_recognised();
  }
  // The store's own notice explains a missing key better than the general message, so it goes
  // first. With nothing connected the check is skipped, or an empty link would be reported as
  // being recognised.
  if (!connected.empty() && !amps.system_key()) return amps.notice() ? *amps.notice() : recognising_message();
  const bool subs_only = all_subs(amps.system());
  if (!expert) {
    std::vector<Side> to_check;
    for (const auto side : {Side::Left, Side::Right}) {
      // A system of subwoofers alone may have just one side: with only the right one present, only
      // the right one has to be ready. In other systems both sides are checked, present or not.
      if (!subs_only || present(amps, side)) to_check.push_back(side);
    }
    if (to_check.empty() || !both_ready(to_check, amps)) {
      // Settings still on their way need patience, not a cable, so that message takes precedence
      // over asking for a connection.
      return being_read(amps) ? i18n::format(READING_SETTINGS) : connect_both();
    }
  }
  const auto chosen = chosen_sides();
  // `none_of` is true for an empty list, so having ticked no side lands here just like having
  // ticked only absent ones.
  if (std::none_of(chosen.begin(), chosen.end(), [&](Side s) { return present(amps, s); })) {
    // Ticking a speaker that is there answers it, on the card that asks: only where there is none
    // to tick is it the set-up's.
    if (with_side_choice || (!present(amps, Side::Left) && !present(amps, Side::Right))) return nothing_to_measure();
  }
  // The reference speaker and the audio verdict below are not asked of a system made of subwoofers
  // only.
  if (subs_only) return std::nullopt;
  // `begin_with` reduces the settings in the same way before planning, so the check and the run
  // judge the same values. Keep the two calls alike.
  const auto taken = settings.reduced(expert);
  // Acoustic synchronisation relies on the reference speaker, which must be there even when its
  // side is not among the chosen ones.
  if (taken.sync == Sync::Acoustic && !present(amps, taken.reference)) return missing_reference(taken.reference);
  const auto& verdict = caps_check_.of(taken);
  return with_side_choice ? taken.sync_refusal(verdict, chosen) : taken.cabling_refusal(verdict, chosen);
}

std::optional<i18n::Message> Assistant::run_refusal(Asked asked, const MeasureSettings& settings, const Amps& amps,
                                                    bool expert) const {
  // A final run replaces the sides it measures instead of adding positions to them, so the
  // position limit is not asked for it.
  if (asked == Asked::Final) return final_refusal(settings, amps, expert);
  if (auto why = measure_refusal(settings, amps, expert)) return why;
  // As `begin_with` decides it: only a run that may add to raw results it can be averaged with is
  // refused for the positions.
  if (asked == Asked::Raw && !unlike_refusal(amps)) return positions_refusal();
  return std::nullopt;
}

std::size_t Assistant::positions_of(Side side) const {
  if (!raw_) return 0;
  // Each raw recording counts as one position of the side its target is on; final recordings do
  // not count.
  return static_cast<std::size_t>(std::count_if(raw_->recordings.begin(), raw_->recordings.end(),
                                                [&](const auto& r) { return raw_->side_of(*r) == side; }));
}

std::optional<i18n::Message> Assistant::positions_refusal() const {
  if (!raw_) return std::nullopt;
  // Every full side is named: deleting a position of one would still leave the other refused.
  std::vector<Side> full;
  for (const auto side : chosen_sides()) {
    if (positions_of(side) >= MAX_POSITIONS) full.push_back(side);
  }
  if (full.empty()) return std::nullopt;
  const auto first = speaker(full.front());
  // Two full sides that carry the same label are named once, since the longer sentence would
  // repeat it.
  if (full.size() == 1 || speaker(full.back()) == first) return positions_full(full.front(), MAX_POSITIONS);
  // The second label runs on inside the sentence.
  auto second = speaker(full.back());
  for (auto* text : {&second.fr, &second.en, &second.de, &second.nb}) {
    // Only an ASCII capital is changed, by its distance in the alphabet: 'R' becomes 'r'. An empty
    // text or another first character stays as it is.
    if (!text->empty() && *text->begin() >= 'A' && *text->begin() <= 'Z') text->front() = static_cast<char>(text->front() - 'A' + 'a');
  }
  return i18n::format(TOO_MANY_MEASUREMENTS_BOTH, first, second, MAX_POSITIONS);
}

// Builds a `Results` holding nothing but the present settings and compares it with the raw ones,
// so the question can be answered before a run exists. Without raw recordings there is nothing to
// replace.
std::optional<i18n::Message> Assistant::unlike_refusal(const Amps& amps) const {
  if (!raw_ || raw_->recordings.empty()) return std::nullopt;
  Results now;
  take_settings(now, amps);
  if (compatible(*raw_, now)) return std::nullopt;
  return replaces_unlike();
}

std::optional<i18n::Message> Assistant::adding_refusal(const Amps& amps) const {
  // Unlike positions are replaced however many there are: asking for a deletion would not help.
  if (auto unlike = unlike_refusal(amps)) return unlike;
  return positions_refusal();
}

bool Assistant::every_position_measured() const {
  // A chosen side without a position yet still has room: the next run would measure it too.
  const auto chosen = chosen_sides();
  // The test for an empty choice is needed because `all_of` is true for no sides, which would
  // report everything as measured with nothing ticked.
  return !chosen.empty() &&
         std::all_of(chosen.begin(), chosen.end(), [&](Side side) { return positions_of(side) >= MAX_POSITIONS; });
}

void Assistant::begin_with(Amps& amps, const MeasureSettings& settings, bool expert,
                           std::span<const std::uint8_t> selection, bool final_run) {
  // What the previous run announced is cleared before the first possible refusal, so that a
  // refused start does not show an old outcome beside its reason. The raw and final results stay
  // untouched until the new run ends.
  refusal_.reset();
  refused_calibration_ = false;
  outcome_.reset();
  unusable_.clear();
  replaced_unlike_ = false;
  input_processed_ = output_processed_ = false;
  is_final_ = final_run;
  // The answer about starting over is used up here even if the start is refused below, so it
  // cannot slip into a later run that nobody answered for.
  const auto start_over = std::exchange(start_over_, std::nullopt);

  if (auto why = measure_refusal(settings, amps, expert)) {
    refusal_ = std::move(why);
    return;
  }
  // The button is disabled at the limit; a request that comes anyway must not pass it. Starting
  // over adds no position: the full ones are replaced, as are positions the run cannot be
  // averaged with.
  if (!final_run && start_over != true && !unlike_refusal(amps)) {
    if (auto why = positions_refusal()) {
      refusal_ = std::move(why);
      return;
    }
  }
  const auto taken = settings.reduced(expert);
  const auto chosen = chosen_sides();

  std::optional<Calibration> cal;
  if (taken.cal) {
    auto read = mic_cal::read(*taken.cal);
    if (!read) {
      // Said once for the file and its reason: the refusal stands on the card until another file
      // is chosen, however often the run is asked for meanwhile.
      if (const std::pair said{*taken.cal, read.error().en}; cal_refusal_said_ != said) {
        spdlog::warn("measurement: calibration file {} unusable: {}", base::escaped(taken.cal->string()),
                     base::escaped(said.second));
        cal_refusal_said_ = said;
      }
      refusal_ = unusable_calibration(read.error());
      refused_calibration_ = true;
      return;
    }
    // A readable file forgets the last complaint, so the same failure is logged again if it comes
    // back.
    cal_refusal_said_.reset();
    cal.emplace(taken.cal_name.value_or(mic_cal::shown_name(*taken.cal)), std::move(*read));
  }

  auto planned = plan(amps, taken, selection, chosen, cal ? std::optional(cal->second) : std::nullopt);
  if (!planned) {
    refusal_ = std::move(planned.error());
    return;
  }
  planned->plan.sweep_seconds = sweep_s_;
  // This adds a recording of the whole system whose target index lies past `targets`; `end_of_run`
  // recognises it by that.
  if (final_run) add_bass_check(planned->plan, amps, taken);

  const auto audio = [&]() -> measure::session::Audio {
    if (!amps.simulated()) return {measure::session::Audio::Devices{taken.output, taken.input, taken.rate}};
    const auto now = unix_seconds(std::chrono::system_clock::now());
    // The seed changes with the second, so demonstration runs started at different times differ. A
    // clock set before 1970 gives 1 instead of a negative number turned into a huge unsigned one.
    const auto seed = static_cast<std::uint64_t>(now >= 0 ? now : 1);
    return {
        measure::session::Audio::Simulated{demo_room(seed, planned->targets, amps, amps.system(), room_), pace_demo_}};
  }();

  // `audio` has to be built before this call: the demonstration room reads `planned->targets`,
  // which is moved away here.
  auto started_run =
      Run::start(amps, std::move(planned->plan), std::move(planned->targets), audio, std::move(planned->probes));
  if (!started_run) {
    refusal_ = std::move(started_run.error());
    return;
  }
  // From here on the run exists; what describes it is set only now, so a refused start leaves
  // these members alone. The sides are copied because the ticks may change while the run goes on.
  run_unlike_ = !final_run && unlike_refusal(amps).has_value();
  run_ = std::move(*started_run);
  run_sides_ = sides_;
  run_start_over_ = final_run ? std::nullopt : start_over;
  calibration_ = std::move(cal);
  started_ = std::chrono::system_clock::now();
}

// Withdraws the refusal only if the calibration file caused it; one about the units or the cabling
// still stands. The logged complaint is forgotten too, so choosing the same bad file again logs it
// again.
void Assistant::calibration_changed() {
  cal_refusal_said_.reset();
  if (!std::exchange(refused_calibration_, false)) return;
  refusal_.reset();
}

// The run is only told to stop: it stays in `run_` until `pump` collects its outcome, and
// `end_of_run` may still keep what was recorded. A waiting request is dropped even when no run is
// held.
void Assistant::stop(Amps& amps) {
  request_.reset();
  if (!run_) return;
  run_->stopped = true;
  run_->halt();
  // In another state than measuring, the session is no longer the run's to cut short, so the
  // emergency stop is not sent. The restore is followed up either way.
  if (amps.session() == device::Session::Measuring) amps.emergency_stop();
  restore_pending_ = true;
}

// Unlike `stop`, this sends no emergency stop and schedules no restore of the sound.
void Assistant::halt_for_close() {
  if (!run_) return;
  run_->stopped = true;
  run_->halt();
}

// `follow_key` must come before `adopt_loaded`: it drops the loader of the earlier system, whose
// answer would otherwise be adopted for the new one.
void Assistant::pump(Amps& amps, const RecordMaker& system_record) {
  follow_key(amps);
  adopt_loaded(amps);
  bool ended = false;
  if (run_) {
    if (auto out = run_->poll(amps)) {
      end_of_run(amps, std::move(*out), system_record);
      ended = true;
    }
  }
  // The sound is put back only once the run has been collected, at the earliest in the same call.
  if (!run_ || ended) follow_restore(amps);
  take_export();
  auto_eq_.take_answer();
  take_saves();
}

// In these arrays index 0 belongs to the raw step and 1 to the final one. Dropping the receiver
// means that a late answer of an earlier save can no longer change the notes.
void Assistant::drop_saves(bool final_step) {
  saving_[final_step ? 1 : 0].reset();
  not_kept_[final_step ? 1 : 0].reset();
  not_read_[final_step ? 1 : 0].reset();
  left_out_[final_step ? 1 : 0].clear();
  ignored_[final_step ? 1 : 0].reset();
}

void Assistant::follow_key(Amps& amps) {
  const auto& key = amps.system_key();
  // A missing key changes nothing, so results survive units that disappear for a while. A new key
  // seen during a run waits, and a later `pump` finds it again.
  if (!key || key == loaded_key_ || run_) return;
  // Only a change from one known system to another clears the results; at the first key there is
  // no other system's data to remove.
  if (loaded_key_) {
    raw_.reset();
    final_.reset();
    drop_saves(false);
    drop_saves(true);
    raw_from_disk_ = false;
    bass_check_.reset();
    bass_note_.reset();
    auto_eq_ = AutoEq{};
    export_outcome_.reset();
  }
  loaded_key_ = key;
  not_read_ = {};
  left_out_ = {};
  ignored_ = {};
  // The old loader goes even when there is no keeper to start a new one.
  loader_.reset();
  if (keeper_) loader_ = keeper_->load_in_background(*key);
}

void Assistant::adopt_loaded(Amps& amps) {
  if (!loader_) return;
  auto got = loader_->try_recv();
  if (auto* error = std::get_if<base::RecvError>(&got)) {
    // Closed means that the loader ended without an answer, so it is given up; otherwise the
    // answer is still to come and is asked for at the next `pump`.
    if (*error == base::RecvError::Closed) loader_.reset();
    return;
  }
  loader_.reset();
  auto& loaded = std::get<Loaded>(got);
  // What could not be read is said even when this session measured meanwhile: the step it
  // belongs to would otherwise look as if nothing had been kept.
  for (std::size_t i = 0; i < not_read_.size(); ++i) {
    if (loaded.not_read[i]) not_read_[i] = std::move(loaded.not_read[i]);
    if (!loaded.left_out[i].empty()) left_out_[i] = std::move(loaded.left_out[i]);
    if (loaded.ignored[i]) ignored_[i] = std::move(loaded.ignored[i]);
  }
  if (raw_ || run_) return;  // measured meanwhile: what this session measured wins
  if (loaded.raw) {
    // Left empty, the offset would match any later one in `compatible`, since unknown values never
    // differ. The present level is filled in so that a later change is noticed.
    if (!loaded.raw->sub_offset_db) loaded.raw->sub_offset_db = amps.subs_volume_offset_db();
  }
  // Remembered because the next raw run replaces loaded results unless the user chose to add to
  // them; see `end_of_run`.
  raw_from_disk_ = loaded.raw.has_value();
  raw_ = std::move(loaded.raw);
  final_ = std::move(loaded.final);
  if (loaded.accepted && raw_) accepted_loaded_ = true;
}

void Assistant::follow_restore(Amps& amps) {
  if (!restore_pending_) return;
  // Idle leaves nothing to put back. `SoundCut` needs one call, after which the flag is cleared so
  // that the settings are not written again. Other states keep the flag for the next `pump`.
  if (amps.session() == device::Session::Idle) {
    restore_pending_ = false;
  } else if (amps.session() == device::Session::SoundCut) {
    amps.restore_sound();
    restore_pending_ = false;
  }
}

void Assistant::take_export() {
  if (!export_answer_) return;
  auto got = export_answer_->try_recv();
  if (auto* answer = std::get_if<std::expected<std::filesystem::path, std::string>>(&got)) {
    export_outcome_ = std::move(*answer);
    export_answer_.reset();
  } else if (std::get<base::RecvError>(got) == base::RecvError::Closed) {
    // An export that ended without an answer only frees the receiver; the outcome shown before
    // stays.
    export_answer_.reset();
  }
}

void Assistant::take_saves() {
  for (std::size_t i = 0; i < saving_.size(); ++i) {
    if (!saving_[i]) continue;
    auto got = saving_[i]->try_recv();
    if (auto* saved = std::get_if<Saved>(&got)) {
      // Kept again: the folder no longer holds what could not be read.
      if (saved->has_value()) {
        not_read_[i].reset();
        left_out_[i].clear();
        ignored_[i].reset();
      }
      // A failed save leaves the notes about unreadable files in place, since the folder still
      // holds them; a successful one also clears the reason of an earlier failure.
      not_kept_[i] = saved->has_value() ? std::nullopt : std::optional(std::move(saved->error()));
      saving_[i].reset();
    } else if (std::get<base::RecvError>(got) == base::RecvError::Closed) {
      saving_[i].reset();
    }
  }
}

void Assistant::end_of_run(Amps& amps, Outcome ended, const RecordMaker& system_record) {
  Run done = std::move(*run_);
  run_.reset();
  const auto start_over = std::exchange(run_start_over_, std::nullopt);
  // Relies on the order of the `Session` enumerators: `Stopping` and the states after it count as
  // a session that still has to be followed to its end.
  if (amps.session() >= device::Session::Stopping) restore_pending_ = true;
  // Copied because the original is moved into the fresh results below, while the report made
  // afterwards needs it too.
  const auto cal_copy = calibration_;
  const auto n_targets = done.targets.size();
  const auto in_plan = [&](const Recording& r) { return r->target < n_targets; };

  bool interrupted = false;
  // A recording with an offset marks a timing run. Its recordings are neither averaged, stored nor
  // counted as unusable; only the report and the outcome at the end apply to it.
  const bool timing_run = std::any_of(done.recorded.begin(), done.recorded.end(),
                                      [&](const Recording& r) { return in_plan(r) && r->offset.has_value(); });
  if (!timing_run) {
    for (const auto& r : done.recorded) {
      if (!in_plan(r)) continue;
      for (std::size_t d = 0; d < 2; ++d) {
        // One processed recording is enough to mark the direction for the whole run.
        if (processed(r->take.stats, d)) (d == 0 ? input_processed_ : output_processed_) = true;
      }
    }
    std::vector<Recording> usable, failed;
    Recording bass;
    for (const auto& r : done.recorded) {
      if (!in_plan(r)) {
        if (!bass) bass = r;
        continue;
      }
      (r->analysis ? usable : failed).push_back(r);
    }

    bool every_target = true;
    // Each planned target needs at least one usable recording: with two targets and usable
    // recordings of target 0 only, this is false.
    for (std::size_t t = 0; every_target && t < n_targets; ++t) {
      every_target = std::any_of(usable.begin(), usable.end(), [&](const auto& r) { return r->target == t; });
    }
    // A final run cut short before every speaker was measured is no final measurement: what it
    // has of some speakers would stand, at the next start too, for the result of all of them.
    const bool cut_short = is_final_ && !ended.done() && !every_target;

    if (is_final_) {
      // True when only the bass check is missing. For example, two speakers and the check make
      // `target_count` 3 against 2 targets; stopped after both speakers were recorded well, the
      // run still counts as a full final measurement.
      interrupted = done.target_count > n_targets && !bass && !ended.done() && every_target;
      bass_check_.reset();
      bass_note_.reset();
      if (bass && !interrupted) {
        std::vector<const measure::session::Recorded*> pair;
        for (const auto& r : usable) pair.push_back(r.get());
        bass_check_ = BassCheck::of(pair, *bass, amps.system());
        // The note is set besides the check, so the reason for an unusable recording is kept as
        // well.
        if (!bass->analysis) bass_note_ = bass->analysis.error().text();
      }
      if (interrupted) {
        if (std::holds_alternative<Outcome::Stopped>(ended.value)) {
          bass_note_ = std::string(stopped_note().text());
        } else if (std::holds_alternative<Outcome::Lost>(ended.value)) {
          bass_note_ = std::string(lost_note().text());
        } else if (const auto* f = std::get_if<Outcome::Failed>(&ended.value)) {
          bass_note_ = f->error.text();
        }
      }
      if (bass_check_) {
        spdlog::info("measurement: bass of the whole system {}", bass_check_->debug());
      } else if (bass_note_) {
        spdlog::warn("measurement: bass of the whole system unusable: {}", *bass_note_);
      }
    }

    for (const auto& r : done.recorded) {
      const auto side = in_plan(r) ? fmt::format("Some({})", debug_name(done.targets[r->target].side)) : "None";
      if (r->analysis) {
        std::vector<std::string> warnings;
        for (const auto& w : r->analysis->warnings) warnings.push_back(w.debug());
        spdlog::info("measurement: {} analysed, {} responses, warnings [{}]", side, r->curves.size(),
                     fmt::join(warnings, ", "));
      } else {
        spdlog::warn("measurement: {} unusable: {}", side, r->analysis.error().text());
      }
    }
    // Only the speakers' recordings are listed by side; a failed bass recording belongs to no side
    // and is told by `bass_note_`.
    for (const auto& r : failed) unusable_.emplace_back(done.targets[r->target].side, r->analysis.error());

    // With nothing usable, the earlier results, their saved copy and the generation number all
    // stay as they were.
    if (!usable.empty() && !cut_short) {
      ++generation_;
      Results fresh;
      fresh.targets = done.targets;
      fresh.recordings = usable;
      fresh.switches = done.switches;
      fresh.cal = std::move(calibration_);
      calibration_.reset();
      fresh.when = started_;
      fresh.average();
      // Must come before the comparison with `raw_` below, which would otherwise see unknown
      // settings and find them alike.
      take_settings(fresh, amps);
      Results* updated = nullptr;
      if (is_final_) {
        // One speaker at a time measures each side in a run of its own: a run replaces the final
        // of the sides it measured and leaves the others' as they were measured.
        std::vector<Side> measured;
        for (const auto& target : fresh.targets) measured.push_back(target.side);
        if (final_) final_->drop_sides(measured);
        // For example, with both sides in the final and a run of the right one, only the right
        // recordings are dropped and the left ones stay. If nothing is left after the drop, the
        // fresh results take over whole.
        if (final_ && !final_->recordings.empty()) {
          final_->add(std::move(fresh));
          take_settings(*final_, amps);
        } else {
          final_ = std::move(fresh);
        }
        updated = &*final_;
      } else {
        // The exported file and the equaliser drafts were made from the earlier raw results, so
        // neither may stand beside the new ones.
        export_outcome_.reset();
        auto_eq_ = AutoEq{};
        // Results that cannot be averaged with the new ones are replaced whatever the answer.
        const bool unlike = raw_ && !compatible(*raw_, fresh);
        // The user's answer decides if there is one: true replaces, false adds. Without an answer,
        // results loaded from disk are replaced and those measured in this session are added to.
        const bool replace = unlike || start_over.value_or(raw_from_disk_);
        // Told only when the user did not ask to start over; otherwise the replacement is no
        // surprise.
        replaced_unlike_ = unlike && start_over != true;
        raw_from_disk_ = false;
        // New raw measurements make the final one describe settings that no longer hold.
        final_.reset();
        drop_saves(true);
        bass_check_.reset();
        bass_note_.reset();
        if (keeper_ && amps.system_key()) {
          // The copy on disk has to go as well, or the next start would load a final measurement
          // that no longer belongs to the raw one. A failure is logged and does not hold up the
          // new results.
          if (auto forgot = keeper_->forget_final(*amps.system_key()); !forgot) {
            spdlog::warn("kept final measurement: {}", base::escaped(forgot.error()));
          }
        }
        if (raw_ && !replace) {
          raw_->add(std::move(fresh));
        } else {
          raw_ = std::move(fresh);
        }
        updated = &*raw_;
      }
      const auto has = [&](Side s) {
        return std::any_of(updated->recordings.begin(), updated->recordings.end(),
                           [&](const auto& r) { return updated->side_of(*r) == s; });
      };
      // Set once both sides are among the updated results, even if they were measured in separate
      // runs; nothing here sets it back.
      if (has(Side::Left) && has(Side::Right)) both_sides_ = true;
      if (keeper_ && amps.system_key()) {
        // A newer save takes the place of the receiver of an earlier one for the same step, so
        // only the latest answer is reported.
        saving_[is_final_ ? 1 : 0] = keeper_->save_in_background(updated->shared(), *amps.system_key(), is_final_);
      }
      if ((ended.done() || interrupted) && !is_final_) accepted_loaded_ = false;
    }
  }

  report_.reset();
  const bool clean = unusable_.empty() && !input_processed_ && !output_processed_ && done.refused_checks.empty();
  const bool calm = ended.done() || std::holds_alternative<Outcome::Stopped>(ended.value);
  // A report is made for trouble only. A run that was merely stopped gets none, but a stopped run
  // with one unusable recording does, and so does a finished one with a refused level check.
  if (!(calm && clean)) {
    MeasurementReport made;
    made.results.targets = done.targets;
    // Failed recordings go in too, unlike in the stored results, because they are what the report
    // has to explain. The bass recording is left out, having no entry in `targets`.
    for (const auto& r : done.recorded) {
      if (in_plan(r)) made.results.recordings.push_back(r);
    }
    made.results.switches = done.switches;
    made.results.cal = cal_copy;
    made.results.when = started_;
    take_settings(made.results, amps);
    made.results.average();
    made.text = report_text(done, ended, is_final_, unusable_, input_processed_, output_processed_, amps);
    made.refused_checks = done.refused_checks;
    if (system_record) made.system = system_record();
    report_ = std::move(made);
  }
  // A final run ended during the bass check, however it ended, has measured every side: it is a
  // done measurement, and the bass note says why the bass was not checked.
  outcome_ = interrupted ? Outcome{Outcome::Done{}} : std::move(ended);
}

// Builds the plain text of the report from the finished run. It takes the units from `amps` at the
// time of the call, so one lost during the run is absent there but still appears by its serial
// among the targets.
std::string report_text(const Run& run, const Outcome& outcome, bool is_final,
                        std::span<const std::pair<Side, measure::MeasureError>> unusable, bool input_processed,
                        bool output_processed, const Amps& amps) {
  std::string t = fmt::format("Measurement ({}): {}\n", is_final ? "final" : "raw", outcome.text());
  for (const auto& [side, error] : unusable) t += fmt::format("Unusable, {}: {}\n", debug_name(side), error.text());
  if (input_processed) t += "The audio system processed the microphone (not opened raw)\n";
  if (output_processed) t += "The audio system processed the output (not opened raw)\n";
  t += "\nUnits:\n";
  for (const auto& s : amps.connected()) {
    const auto* unit = amps.unit(s.descriptor.path);
    std::optional<std::string> product;
    if (unit && unit->product) product = unit->product->name;
    t += fmt::format("  {} {} firmware {}.{} project {} product {} side {}\n", amplink::trimmed_serial(s.identity.serial),
                     ampwire::model::debug(s.identity.model), s.identity.info.bundle.major,
                     s.identity.info.bundle.minor, base::debug(s.project_name), base::debug(product),
                     side_debug(amps.side_of(s.descriptor.path)));
  }
  t += "\nTargets:\n";
  // The number printed here is the key for the sections below. A bass recording shows an index
  // past the end of this list.
  for (std::size_t i = 0; i < run.targets.size(); ++i) {
    t += fmt::format("  {}: {} {}\n", i, debug_name(run.targets[i].side), amplink::trimmed_serial(run.targets[i].serial));
  }
  for (const auto& c : run.refused_checks) {
    // The file name in brackets is made of the target and the attempt, which tells several refused
    // checks of one target apart.
    t += fmt::format("Level check {} of target {} refused: {}, input peak {:.1f} dBFS (niveau-{}-{}.wav)\n", c.attempt,
                     c.target, c.level.debug(), dbfs(c.take.stats.input_peak), c.target, c.attempt);
  }
  for (const auto& c : run.level_checks) {
    t += fmt::format("Level check of target {}: peak {:.1f} dBFS, {:.1f} dB above the noise\n", c.target, c.peak_db,
                     c.above_noise_db);
  }
  t += "\nRecordings:\n";
  for (const auto& r : run.recorded) {
    const auto& st = r->take.stats;
    t += fmt::format("  target {}: {} / {}; peak {:.1f} dBFS, clipped {}, xruns {} (last at {}), raw {}, exclusive {}\n",
                     r->target, r->output_desc, r->input_desc, dbfs(st.input_peak), st.clipped, st.xruns,
                     base::debug(st.last_xrun_frame), flags(st.raw), flags(st.exclusive));
    // Without an analysis there are no values to read, so the reason is printed and the rest
    // skipped.
    if (!r->analysis) {
      t += fmt::format("    not analysed: {}\n", r->analysis.error().text());
      continue;
    }
    const auto& a = *r->analysis;
    std::vector<std::string> warnings;
    for (const auto& w : a.warnings) warnings.push_back(w.debug());
    // Latency is counted in samples: 480 at a rate of 48000 gives 10 ms. A rate of zero prints 0
    // instead of dividing by it.
    const double latency_ms = a.rate ? a.latency * 1000.0 / a.rate : 0.0;
    t += fmt::format("    analysed: drift {:.1f} ppm, latency {:.1f} ms, residual {:.2f} µs, warnings [{}]\n", a.drift_ppm,
                     latency_ms, a.residual_us, fmt::join(warnings, ", "));
  }
  return t;
}

}  // namespace app::measurement
