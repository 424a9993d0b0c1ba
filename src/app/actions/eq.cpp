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

// The offsets a reset of the levels leaves: 0 dB wherever the units held one.
device::Offsets zeroed(device::Offsets offsets) {
  for (auto* sides : {&offsets.monitors_db, &offsets.subs_db}) {
    for (auto& side : *sides) {
      if (side) side = 0.0;
    }
  }
  return offsets;
}

}  // namespace

void App::eq_changed(bool as_read) {
  // Put back as the units held them, the bands keep the forms read and the switch its position.
  if (!as_read) {
    if (const auto gain = wanted_.bass_shelf_db()) wanted_.set_bass_shelf_at(*gain, wanted_.bass_shelf_hz());
  }
  wanted_.store();
  wanted_.mark_eq_chosen();
  if (!as_read && some_eq_off()) devices_.set_eq_on(true);
  devices_.send_eq_at(now() + device::EQ_DEBOUNCE);
}

void App::user_changed_eq() {
  auto asked = systems_.answer_by_change();
  const bool held = acceptance_.held(assistant_);
  // An edit that answers the notice keeps what the units hold, not the equaliser accepted.
  if (asked && held) {
    acceptance_.withdraw();
    keep_acceptance_mark();
  }
  acceptance_.editing(systems_.remembered(), std::move(asked), held);
}

void App::edit_eqs(std::vector<eqmodel::EqModel> eqs) {
  if (refused(Work::Equaliser, "an equaliser edit")) return;
  user_changed_eq();
  const auto shelf = wanted_.bass_shelf_db();
  const auto shelf_hz = wanted_.bass_shelf_hz();
  wanted_.edit_eqs(std::move(eqs));
  // The editor does not move the shelf band: it goes back as it was.
  if (shelf) wanted_.set_bass_shelf_at(*shelf, shelf_hz);
  eq_changed();
}

void App::restore_factory_settings() {
  if (refused(Work::OriginalSettings, "the original settings")) return;
  const auto before = reset_begins();
  // Where the subwoofers cannot be written, their wanted values stay what the units hold, so
  // that nothing on screen claims a reset that never reaches them.
  const bool subs_writable = !devices_.eq_only();
  if (subs_writable) {
    wanted_.set_sub_values(model::Adjustments{0.0, 0});
  }
  put_eq_defaults();
  if (subs_writable) {
    wanted_.store();
    wanted_.mark_sub_chosen();
    const auto at = devices_.now() + device::SUB_DEBOUNCE;
    devices_.send_sub_at(at);
    if (!before_raw_) follow_sub(at);
  }
  reset_ends(before);
}

// What a reset moves beside the values, taken before it: one step with them, whose undo brings
// the acceptance back with what the units held.
Beside App::reset_begins() {
  Beside b;
  b.kind = Beside::Kind::Reset;
  b.record = systems_.remembered();
  b.asked = systems_.answer_by_change();
  b.held_before = acceptance_.held(assistant_);
  const auto offsets = devices_.preset_offsets();
  b.offsets.emplace(offsets, zeroed(offsets));
  return b;
}

void App::reset_ends(Beside b) {
  // The units no longer hold what was accepted, and the next start finds no acceptance either.
  if (b.withdraws()) {
    acceptance_.withdraw();
    keep_acceptance_mark();
  }
  if (history_.push_step(wanted_.values(), b.offsets->first != b.offsets->second)) {
    b.step = history_.step();
    acceptance_.recorded(std::move(b));
  }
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
  const auto before = reset_begins();
  put_eq_defaults();
  reset_ends(before);
}

void App::put_eq_defaults() {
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

void App::restore(device::Values values, bool as_read) {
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
  if (eq_differs) eq_changed(as_read);
}

void App::undo() {
  if (refused(Work::UndoRedo, "an undo")) return;
  if (proposal_shown()) {
    undo_retouch();
    return;
  }
  auto* beside = acceptance_.to_undo(history_);
  // An acceptance dropped since (a new run's results) leaves a step of the values alone.
  if (beside && beside->kind == Beside::Kind::Acceptance && !Acceptance::of_this_run(assistant_)) beside = nullptr;
  auto snapshot = history_.undo();
  if (!snapshot) return;
  restore(std::move(*snapshot), beside && beside->kind == Beside::Kind::Restore);
  history_.settle(wanted_.values());
  if (beside) take_back(*beside);
}

void App::take_back(Beside& b) {
  history_.undone(b.step);
  switch (b.kind) {
    case Beside::Kind::Acceptance:
      unaccept();
      views_.accepted_prompt = false;
      views_.scroll_to = measurement::ScrollRequest::to(measurement::Step::Equaliser);
      break;
    case Beside::Kind::Restore:
      if (!b.eq_on_before && eq_on()) devices_.set_eq_on(false);
      break;
    case Beside::Kind::Reset:
    case Beside::Kind::Edit: break;
  }
  if (b.withdraws()) acceptance_.hold();
  if (b.kind == Beside::Kind::Acceptance || b.withdraws()) keep_acceptance_mark();
  if (b.offsets) devices_.set_volume_offsets(b.offsets->first);
  // What the record remembered, the calibration time included, and the question it answered.
  if (b.record) systems_.remember(*b.record);
  if (b.asked) systems_.ask_restore_again(*b.asked);
}

void App::redo() {
  if (refused(Work::UndoRedo, "a redo")) return;
  forget_dropped_acceptance();
  auto* beside = acceptance_.to_redo(history_);
  const bool acceptance = beside && beside->kind == Beside::Kind::Acceptance;
  if (proposal_shown()) {
    if (redo_retouch()) return;
    if (!acceptance || !undone_acceptance_next()) return;
  } else if (acceptance) {
    return;  // gone with its proposal: `forget_dropped_acceptance` dropped what came after it
  }
  if (acceptance) {
    reaccept();
    acceptance_.hold();
    views_.scroll_to = measurement::ScrollRequest::to(measurement::Step::Final);
  }
  auto snapshot = history_.redo();
  if (!snapshot) return;
  restore(std::move(*snapshot));
  history_.settle(wanted_.values());
  if (beside) make_again(*beside);
}

void App::make_again(Beside& b) {
  history::History<device::Values>::redone(b.step);
  if (b.offsets) devices_.set_volume_offsets(b.offsets->second);
  if (b.asked) systems_.answer_again(*b.asked);
  switch (b.kind) {
    case Beside::Kind::Acceptance:
      keep_acceptance_mark();
      systems_.record_acceptance(devices_, wanted_, accepted_levels());
      break;
    case Beside::Kind::Restore:
      // The record kept them through the undo.
      if (b.levels) systems_.record_acceptance(devices_, wanted_, b.levels);
      break;
    case Beside::Kind::Reset:
    case Beside::Kind::Edit: break;
  }
  if (b.withdraws()) {
    acceptance_.withdraw();
    keep_acceptance_mark();
  }
}

void App::keep_acceptance_mark() {
  const auto key = kept_key();
  if (!key || !assistant_.raw()) return;
  keep_accepted(*key, acceptance_.held(assistant_) ? std::optional(std::chrono::system_clock::now()) : std::nullopt);
}

}  // namespace app
