// The equaliser actions: storing an edit and arming its debounced write, the equaliser switch,
// one equaliser per preset or for all, the reset to the system's defaults, what the editor is
// given (groups, limits, target), and undo and redo through the history.
#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "app/app.hpp"
#include "app/device/debounce.hpp"
#include "app/device/session.hpp"
#include "autoeq/design.hpp"
#include "text/text.hpp"

namespace app {
namespace {

// The grid the sections' bands are found on: the automatic equaliser's, so that both agree.
const std::vector<double>& section_grid() {
  static const std::vector<double> grid = autoeq::design_grid();
  return grid;
}

// The editor's display grid, on which the shares are given.
const std::vector<double>& share_grid() {
  static const std::vector<double> grid = [] {
    std::vector<double> g;
    g.reserve(240);
    for (int i = 0; i < 240; ++i) g.push_back(10.0 * std::pow(2000.0, i / 239.0));
    return g;
  }();
  return grid;
}

std::uint8_t played_preset(std::optional<std::uint8_t> preset) {
  if (!preset || *preset == 0) return 1;
  return std::min<std::uint8_t>(*preset, 3);
}

// An acceptance kept from an earlier run that no acceptance of this session has replaced: it
// speaks for the units while they hold the record's equaliser.
bool kept_acceptance(const measurement::Assistant& assistant) {
  return assistant.accepted_loaded() && !assistant.auto_eq().accepted();
}

}  // namespace

void App::eq_changed() {
  if (const auto gain = wanted_.bass_shelf_db()) wanted_.set_bass_shelf_at(*gain, wanted_.bass_shelf_hz());
  wanted_.store();
  wanted_.mark_eq_chosen();
  if (some_eq_off()) devices_.set_eq_on(true);
  devices_.send_eq_at(now() + device::EQ_DEBOUNCE);
}

void App::edit_eqs(std::vector<eqmodel::EqModel> eqs) {
  if (refused(Work::Equaliser, "an equaliser edit")) return;
  const auto shelf = wanted_.bass_shelf_db();
  const auto shelf_hz = wanted_.bass_shelf_hz();
  wanted_.edit_eqs(std::move(eqs));
  // The editor does not move the shelf band: it goes back as it was.
  if (shelf) wanted_.set_bass_shelf_at(*shelf, shelf_hz);
  eq_changed();
}

void App::restore_factory_settings() {
  if (refused(Work::OriginalSettings, "the original settings")) return;
  // Where the subwoofers cannot be written, their wanted values stay what the units hold, so
  // that nothing on screen claims a reset that never reaches them.
  const bool subs_writable = !devices_.eq_only();
  if (subs_writable) {
    wanted_.set_sub_values(model::Adjustments{0.0, 0});
  }
  eq_defaults();
  if (!subs_writable) return;
  wanted_.store();
  wanted_.mark_sub_chosen();
  const auto at = devices_.now() + device::SUB_DEBOUNCE;
  devices_.send_sub_at(at);
  if (!before_raw_) follow_sub(at);
}

bool App::eq_on() const {
  if (devices_.link_state().devices.empty() || devices_.units().empty()) return true;
  return !some_eq_off();
}

void App::set_per_preset(bool per_preset) {
  // The choice says where the equaliser goes, and "Every preset" switches it on in the others: it
  // waits with the equaliser's controls. While a raw measurement's values wait, only the setting
  // changes: they go back where it then says.
  if (!before_raw_ && refused(Work::Equaliser, "the presets a change applies to")) return;
  settings_.per_preset = per_preset;
  if (per_preset || before_raw_) return;
  devices_.set_all_presets(true);
  wanted_.mark_sub_chosen();
  wanted_.mark_eq_chosen();
  const Instant t = now();
  devices_.send_sub_at(t);
  devices_.send_eq_at(t);
  devices_.set_eq_on(!some_eq_off());
}

void App::eq_defaults() {
  if (refused(Work::Equaliser, "the equaliser's defaults")) return;
  const auto& system = *devices_.system();
  if (system.eq_groups.size() > 1) {
    const auto found = sections_.get(devices_.system(), section_grid());
    std::vector<eqmodel::EqModel> eqs;
    for (std::size_t i = 0; i < system.eq_groups.size(); ++i) {
      bool sub = i == 0;
      double lo = 10.0, hi = 20'000.0;
      if (found && i < found->sections.size()) {
        sub = i < found->subs.size() && found->subs[i];
        lo = found->sections[i].lo_hz;
        hi = found->sections[i].hi_hz;
      }
      eqs.push_back(autoeq::default_eq(sub ? autoeq::sub_roles() : autoeq::satellite_roles(), lo, hi));
    }
    wanted_.edit_eqs(std::move(eqs));
  } else {
    wanted_.edit_eqs(std::vector<eqmodel::EqModel>(wanted_.eqs().size(), eqmodel::EqModel::hfd_default()));
  }

  const product::Product* toned = nullptr;
  const product::Product* shelved = nullptr;
  for (const auto& slot : system.slots) {
    const auto* p = slot.product.get();
    if (!p || !p->bass_shelf) continue;
    if (!shelved) shelved = p;
    if (!toned && p->tone && p->tone->band == p->bass_shelf->band) toned = p;
  }
  if (toned) {
    const auto preset = played_preset(devices_.preset());
    wanted_.set_bass_shelf_at(toned->tone->presets[preset - 1].gain_db, wanted_.bass_shelf_hz());
    devices_.restore_tones_next();
  } else if (shelved) {
    wanted_.set_bass_shelf_at(0.0, shelved->bass_shelf->hz);
  }

  devices_.reset_levels();
  eq_changed();
}

std::optional<eq_editor::Groups> App::eq_groups() {
  const auto& system = *devices_.system();
  const auto kept = system.kept_bands();
  std::vector<eq_editor::BandIndex> locked;
  for (std::size_t group = 0; group < kept.size(); ++group) {
    for (const auto band : kept[group]) {
      if (band >= 1 && band <= eq_editor::BANDS) locked.push_back(group * eq_editor::BANDS + band - 1);
    }
  }

  if (system.eq_groups.size() <= 1) {
    if (locked.empty()) return std::nullopt;
    return eq_editor::Groups{{}, {}, std::move(locked), std::nullopt};
  }

  if (wanted_.shown() >= system.slots.size()) return std::nullopt;
  const auto speaker = system.speaker_of(wanted_.shown());
  if (speaker.empty()) return std::nullopt;
  const auto slot = speaker.front();
  // The slot's own values where a link is per unit, else the shared ones.
  const auto own = wanted_.of(slot).adjustments;

  eq_editor::Groups groups;
  for (const auto& group : system.eq_groups) groups.names.push_back(text::capitalised(group.key));
  if (const auto shares = sections_.get(devices_.system(), share_grid()))
    groups.shares = shares->shares(own.sub_delay_samples, own.sub_gain_db);
  if (const auto bands = sections_.get(devices_.system(), section_grid())) {
    for (const auto& section : bands->sections) groups.spans.emplace_back(section.lo_hz, section.hi_hz);
  }
  groups.kept_out = std::move(locked);
  return groups;
}

std::optional<std::vector<eqlimits::Limits>> App::eq_limits() const {
  const auto a = allotment();
  if (!a) return std::nullopt;
  return eqlimits::Limits::of_allotment(*a, devices_.system()->no_boost_below_hz);
}

autoeq::Target App::eq_target() const {
  const auto a = allotment();
  if (!a) return settings_.measure.eq_target;
  const auto& r = a->rules;
  autoeq::Relief relief;
  relief.relief_db = r.relief_db;
  relief.lo_hz = r.relief_lo_hz;
  relief.hi_hz = r.relief_hi_hz;
  relief.bass_db = r.bass_db;
  relief.bass_hz = r.bass_hz;
  relief.bass_end_hz = r.bass_end_hz;
  relief.anchor_hz = {r.anchor_lo_hz, r.anchor_hi_hz};
  relief.lowpass_hz = 0;
  relief.lowpass_db_per_octave = 0;
  return relief;
}

void App::restore(device::Values values) {
  const auto current = wanted_.values();
  bool sub_differs = current.adjustments != values.adjustments || current.links != values.links ||
                     current.per_slot.size() != values.per_slot.size();
  for (std::size_t i = 0; !sub_differs && i < values.per_slot.size(); ++i)
    sub_differs = current.per_slot[i].adjustments != values.per_slot[i].adjustments;
  const bool eq_differs = current.eq_differs(values);

  wanted_.restore(std::move(values));
  wanted_.set_system(wanted_.system());
  wanted_.load_shown();

  if (sub_differs) {
    const Instant at = arm_sub_write();
    if (!before_raw_) follow_sub(at);
  }
  if (eq_differs) eq_changed();
}

void App::undo() {
  if (refused(Work::UndoRedo, "an undo")) return;
  if (proposal_shown()) {
    undo_retouch();
    return;
  }
  const bool acceptance_undone = at_acceptance();
  const bool restore_undone = restore_step_ && history_.undoes(restore_step_->step);
  auto snapshot = history_.undo();
  if (!snapshot) return;
  restore(std::move(*snapshot));
  history_.settle(wanted_.values());
  // The notice asks again, and until it is answered the record keeps what it remembered; an
  // acceptance kept from an earlier run no longer speaks for units that hold another equaliser.
  if (restore_undone) {
    if (restore_step_->offsets) devices_.set_volume_offsets(restore_step_->offsets->first);
    history_.undone(restore_step_->step);
    systems_.ask_restore_again(restore_step_->asked, devices_, wanted_);
    if (kept_acceptance(assistant_)) assistant_.auto_eq().speak_for_units(false);
  }
  if (!acceptance_undone) return;
  history_.undone(*acceptance_.step);
  unaccept();
  keep_acceptance_mark();
  acceptance_.eq_accepted = false;
  views_.accepted_prompt = false;
  views_.scroll_to = measurement::ScrollRequest::to(measurement::Step::Equaliser);
}

void App::redo() {
  if (refused(Work::UndoRedo, "a redo")) return;
  forget_dropped_acceptance();
  // The levels the record keeps with the step made again: an acceptance's left it with its undo.
  std::optional<systems::AcceptedLevels> levels;
  if (proposal_shown()) {
    if (redo_retouch()) return;
    if (!undone_acceptance_next()) return;
    history_.redone(*acceptance_.step);
    reaccept();
    keep_acceptance_mark();
    acceptance_.eq_accepted = true;
    views_.scroll_to = measurement::ScrollRequest::to(measurement::Step::Final);
    levels = accepted_levels();
  }
  const bool restore_redone = restore_step_ && history_.redoes(restore_step_->step);
  auto snapshot = history_.redo();
  if (!snapshot) return;
  restore(std::move(*snapshot));
  history_.settle(wanted_.values());
  if (restore_redone) {
    if (restore_step_->offsets) devices_.set_volume_offsets(restore_step_->offsets->second);
    history_.redone(restore_step_->step);
    systems_.answer_again(restore_step_->asked);
    // The record kept them through the undo, unless an answer since let them go.
    levels = restore_step_->levels;
    if (kept_acceptance(assistant_)) assistant_.auto_eq().speak_for_units(true);
  }
  if (levels) systems_.record_acceptance(devices_, wanted_, std::move(levels));
}

void App::keep_acceptance_mark() {
  const auto key = kept_key();
  if (!key || !assistant_.raw()) return;
  keep_accepted(*key, proposal_accepted() ? std::optional(std::chrono::system_clock::now()) : std::nullopt);
}

}  // namespace app
