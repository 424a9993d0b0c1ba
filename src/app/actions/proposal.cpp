// The automatic equaliser's start, proposal and acceptance, and the workflow's alignment figures,
// as the actions and the per-pass driver see them: each reaches the measurement assistant's own
// state, so that undo, redo and the kept acceptance time follow the proposal.
#include "app/app.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/actions/kept_key.hpp"
#include "app/measure/accept.hpp"
#include "app/measure/auto_eq.hpp"
#include "app/measure/export.hpp"
#include "app/measure/predict.hpp"
#include "app/measure/retouches.hpp"
#include "app/measure/trim.hpp"
#include "autoeq/design.hpp"
#include "response/response.hpp"

namespace app {

bool App::proposal_shown() const { return !assistant_.auto_eq().drafts().empty(); }

bool App::request_final() {
  if (run_refused(measurement::Asked::Final, "final measurement")) return false;
  // Lifted only once the measurement may be asked for: a refused one leaves the sound as it was.
  devices_.unmute_global_muted();
  // The result asked for from the card answers the accepted prompt too: held back for the
  // acceptance's writes, it would still come up once the result's window is closed.
  views_.accepted_prompt = false;
  assistant_.ask(true);
  return true;
}

void App::drop_proposal() {
  assistant_.drop_proposal();
  forget_dropped_acceptance();
}

void App::cancel_auto_eq() {
  auto_eq_start_.pending = false;
  drop_proposal();
}

void App::delete_position(std::size_t recording) {
  if (refused(Work::DeletePosition, "a position's removal")) return;
  measurement::delete_position(assistant_, recording, kept_key(), &kept_store_);
}

void App::export_measurements(const std::filesystem::path& folder) {
  if (refused(Work::ExportMeasurements, "the measurements' export")) return;
  settings_.measure.export_dir = folder;
  measurement::start_export(assistant_, folder, export_threads_);
}

void App::edit_proposal(std::size_t index, std::span<const eqmodel::EqModel> eqs) {
  assistant_.auto_eq().edit_draft(index, eqs);
}

void App::start_over() {
  if (refused(Work::SystemChoice, "starting over")) return;
  measurement::start_over(assistant_);
  // Nothing is left to start over from: the next measurements are added to the first one again.
  views_.start_over = false;
}

bool App::proposal_accepted() const {
  const auto& accepted = assistant_.auto_eq().accepted();
  return accepted && !accepted->undone;
}

void App::undo_retouch() {
  if (assistant_.auto_eq().undo_retouch()) follow_basis();
}

bool App::redo_retouch() {
  if (!assistant_.auto_eq().redo_retouch()) return false;
  follow_basis();
  return true;
}

// A step of a proposal computed with other settings brings them back, so that the calibration
// and the target's bass shown are those of the proposal shown.
void App::follow_basis() {
  const auto& basis = assistant_.auto_eq().basis();
  auto& measure = settings_.measure;
  if (measure.dry == basis.dry && measure.target_bass_db == basis.target_bass_db) return;
  measure.dry = basis.dry;
  measure.target_bass_db = basis.target_bass_db;
  spdlog::info("automatic equaliser: back to a proposal computed {}, target's bass {}", basis.dry ? "dry" : "natural",
               basis.target_bass_db ? fmt::format("{} dB", *basis.target_bass_db) : std::string("the product's"));
}

// The step pins the acceptance to one place in the history: a step recorded since (or a history
// that dropped its oldest step) moves the place, and undo or redo then only moves values.
bool App::undone_acceptance_next() const {
  const auto& accepted = assistant_.auto_eq().accepted();
  const auto* next = acceptance_.to_redo(history_);
  return accepted && accepted->undone && next && next->kind == Beside::Kind::Acceptance;
}

bool App::dropped_acceptance_next() const {
  const auto& accepted = assistant_.auto_eq().accepted();
  const auto* next = acceptance_.to_redo(history_);
  return next && next->kind == Beside::Kind::Acceptance && !(accepted && accepted->undone);
}

// The steps after it were made over the acceptance: they go too, as after any new step.
void App::forget_dropped_acceptance() {
  if (!dropped_acceptance_next()) return;
  spdlog::info("automatic equaliser: the undone acceptance dropped, nothing left to redo");
  history_.clear_redo();
}

void App::unaccept() { measurement::undo_accept(assistant_.auto_eq(), devices_); }
void App::reaccept() { measurement::redo_accept(assistant_.auto_eq(), devices_); }

void App::follow_sub(Instant sub_write_at) { measurement::follow_sub(assistant_, COMPOSES, sub_write_at); }

void App::keep_accepted(const std::string& key, std::optional<std::chrono::system_clock::time_point> at) {
  kept_store_.keep_accepted(key, at);
}
namespace {

// The workflow fits delay and level on each side's average, not on single positions: a recording
// is answered by the average of its side.
std::optional<std::size_t> average_of_recording(const measurement::Results& results, std::size_t recording) {
  if (recording >= results.recordings.size()) return std::nullopt;
  const auto side = results.side_of(*results.recordings[recording]);
  if (!side) return std::nullopt;
  for (std::size_t i = 0; i < results.averages.size(); ++i) {
    if (results.side_of(*results.averages[i]) == side) return i;
  }
  return std::nullopt;
}

}  // namespace

void App::start_auto_eq() {
  // Before the reads end, the proposal would be made for an equaliser and a crossover the units
  // do not hold; during a run, over values about to be put back.
  if (refused(Work::Proposal, "automatic equaliser")) return;
  auto_eq_start_ = {};
  if (!assistant_.raw()) return;
  const auto& raw = *assistant_.raw();
  const auto& system = devices_.system();
  const bool per_side = measurement::per_side(*system, wanted_.links()[device::EQUALISER] == device::Link::PerUnit);
  std::vector<model::Adjustments> adjustments;
  for (const auto& average : raw.averages) {
    const auto slot = average && average->target < raw.targets.size() ? raw.targets[average->target].slot : std::nullopt;
    adjustments.push_back(slot && *slot < system->slots.size() ? wanted_.of(*slot).adjustments : wanted_.adjustments());
  }
  const auto grid = autoeq::design_grid();
  const auto sections_held = sections_.get(system, grid);
  assistant_.auto_eq().start(raw, adjustments, per_side, eq_target(), sections_held.get(), system->no_boost_below_hz,
                            allotment(), system.get(), {settings_.measure.dry, settings_.measure.target_bass_db});
  if (const auto gain = wanted_.bass_shelf_db()) shelve_proposals(*gain, wanted_.bass_shelf_hz());
  // A new computation drops an acceptance undone before it.
  forget_dropped_acceptance();
}

void App::recompute_auto_eq() {
  if (const auto why = waits(Work::Recompute)) {
    spdlog::info("automatic equaliser: computed again once it may ({})", why->en);
    auto_eq_start_.pending = true;
    return;
  }
  start_auto_eq();
}

void App::shelve_proposals(double gain_db, std::optional<double> hz) {
  measurement::ShelfSetting shelf{{}, gain_db, hz};
  for (const auto& slot : devices_.system()->slots) {
    shelf.shelves.push_back(slot.product ? slot.product->bass_shelf : std::nullopt);
  }
  assistant_.auto_eq().set_shelf(std::move(shelf));
}

void App::bass_shelf_changed(double gain_db, std::optional<double> hz) {
  if (refused(Work::Equaliser, "the bass shelf")) return;
  user_changed_eq();
  wanted_.set_bass_shelf_at(gain_db, hz);
  shelve_proposals(gain_db, hz);
  eq_changed();
}

bool App::can_undo() const {
  if (proposal_shown()) return !assistant_.auto_eq().retouches().undo.empty();
  return !history_.undo_steps().empty();
}

bool App::can_redo() const {
  if (proposal_shown()) {
    return !assistant_.auto_eq().retouches().redo.empty() || undone_acceptance_next();
  }
  return !history_.redo_steps().empty() && !dropped_acceptance_next();
}

std::optional<std::string> App::kept_key() const {
  return actions::kept_key(COMPOSES, devices_.system_key(), devices_.model() ? devices_.model()->name : std::string());
}

void App::apply_auto_eq() {
  if (refused(Work::Accept, "the proposal's acceptance")) return;
  auto& auto_eq = assistant_.auto_eq();
  if (auto_eq.drafts().empty()) return;
  const auto drafts = auto_eq.hand_over_drafts();
  const auto& raw = assistant_.raw();
  const auto accepted_at = std::chrono::system_clock::now();
  if (raw) measurement::set_levels(auto_eq, *raw, drafts, devices_);
  // Read before the drafts replace the wanted equalisers, whose shelf band they do not carry.
  const auto shelf_db = wanted_.bass_shelf_db();
  measurement::apply_drafts(drafts, *devices_.system(), wanted_.links()[device::EQUALISER] == device::Link::PerUnit, wanted_);
  if (shelf_db) wanted_.set_bass_shelf_at(*shelf_db, wanted_.bass_shelf_hz());
  // Whatever came before (an undone acceptance, a reset that withdrew one), this one is held.
  // Only the first acceptance prompts for the result and brings its card into view.
  acceptance_.hold();
  if (acceptance_.first_prompt()) {
    views_.accepted_prompt = true;
    views_.scroll_to = measurement::ScrollRequest::to(measurement::Step::Final);
  }
  eq_changed();
  // What the record remembered and the notice the acceptance answers, for its undo.
  Beside beside;
  beside.kind = Beside::Kind::Acceptance;
  beside.record = systems_.remembered();
  beside.asked = systems_.answer_by_change();
  // The system's record first (the bands and the levels at once), then the mark of the acceptance
  // beside the measurements: a crash between the two leaves a record that holds what was
  // accepted, never a mark that says "accepted" over a record that does not.
  systems_.record_acceptance(devices_, wanted_, accepted_levels());
  if (const auto key = kept_key(); key && raw) keep_accepted(*key, accepted_at);
  if (history_.push_step(wanted_.values())) {
    beside.step = history_.step();
    acceptance_.recorded(std::move(beside));
  }
}

std::optional<systems::AcceptedLevels> App::accepted_levels() const {
  const auto& auto_eq = assistant_.auto_eq();
  if (!assistant_.raw() || !auto_eq.accepted() || !auto_eq.accepted()->offsets) return std::nullopt;
  const auto& balance = auto_eq.applied_balance();
  return systems::AcceptedLevels{auto_eq.accepted()->offsets->second, auto_eq.sub_level_note(), balance.monitors_db,
                                 balance.subs_db};
}

void App::reject_auto_eq() {
  // Only a proposal shown is rejected: an acceptance goes with it otherwise.
  if (!proposal_shown()) return;
  drop_proposal();
}

std::optional<std::int64_t> App::auto_delay(std::size_t recording, std::int64_t delay, double gain_db) const {
  if (!assistant_.raw()) return std::nullopt;
  const auto average = average_of_recording(*assistant_.raw(), recording);
  if (!average) return std::nullopt;
  return assistant_.raw()->auto_delay(*average, delay, gain_db);
}

std::optional<double> App::auto_level_change(std::span<const std::pair<std::size_t, model::Adjustments>> pairs,
                                             const autoeq::Target& target) const {
  if (!assistant_.raw()) return std::nullopt;
  std::vector<measurement::WantedOfAverage> wanted_of;
  for (const auto& [recording, adjustments] : pairs) {
    const auto average = average_of_recording(*assistant_.raw(), recording);
    // The first position of a side speaks for its average, as the first unit of a side does.
    if (!average || std::ranges::any_of(wanted_of, [&](const auto& w) { return w.average == *average; })) continue;
    wanted_of.push_back({*average, adjustments.sub_gain_db, adjustments.sub_delay_samples});
  }
  if (wanted_of.empty()) return std::nullopt;
  return assistant_.raw()->auto_level(wanted_of, target);
}

}  // namespace app
