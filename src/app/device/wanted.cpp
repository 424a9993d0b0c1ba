/*
 * Keeps two layers of values: the shown ones (`eqs_`, `adjustments_`) and each place's own
 * (`per_slot_`). `load_shown` copies from the places to the shown values where a link is per unit,
 * `store` copies the other way, and `of` picks the layer by link when a place is to be written.
 * Methods that change place values therefore usually end with `load_shown`, so that the views
 * follow. `per_slot_` grows on demand through `cover`, while `eqs_` must hold at least one entry,
 * which `set_system` restores.
 */
#include "app/device/wanted.hpp"

#include <algorithm>

#include "products/product.hpp"
#include "text/notation.hpp"

namespace app::device {

// Built on first use, so a `Wanted` constructed during static initialisation finds it ready. It is
// never null, which lets `system_` be dereferenced without a check.
const SystemRef& empty_system() {
  static const SystemRef empty = std::make_shared<const speaker_system::System>();
  return empty;
}

namespace {

// Exact comparison without tolerance: 0.0 equals -0.0, and a NaN makes a band differ even from
// itself.
bool same_band(const eqmodel::Band& a, const eqmodel::Band& b) {
  return a.kind == b.kind && a.enabled == b.enabled && a.freq_hz == b.freq_hz && a.q == b.q && a.gain_db == b.gain_db;
}

bool same_eq(const eqmodel::EqModel& a, const eqmodel::EqModel& b) {
  for (std::size_t i = 0; i < eqmodel::BANDS; ++i) {
    if (!same_band(a.bands[i], b.bands[i])) return false;
  }
  return true;
}

}  // namespace

bool Values::eq_differs(const Values& other) const {
  // Unequal sizes count as a difference, even if the common entries match; this also keeps the
  // indexing below in range.
  if (eqs.size() != other.eqs.size() || links[EQUALISER] != other.links[EQUALISER] ||
      per_slot.size() != other.per_slot.size()) {
    return true;
  }
  for (std::size_t i = 0; i < eqs.size(); ++i) {
    if (!same_eq(eqs[i], other.eqs[i])) return true;
  }
  for (std::size_t i = 0; i < per_slot.size(); ++i) {
    if (!same_eq(per_slot[i].eq, other.per_slot[i].eq)) return true;
  }
  return false;
}

Wanted::Wanted(Links l) : links_(l) {}

// A place without a group, or past the system's end, falls in group 0. Group 2 with two shown
// equalisers gives index 1. `eqs_` must not be empty, or the subtraction wraps round.
std::size_t Wanted::group_of(std::size_t slot) const {
  std::size_t group = 0;
  if (slot < system_->slots.size() && system_->slots[slot].eq_group) group = *system_->slots[slot].eq_group;
  return std::min(group, eqs_.size() - 1);
}

// New entries start from the shown values, each with the equaliser of its own group. With one
// entry, `cover(3)` appends places 1, 2 and 3; existing entries stay untouched.
void Wanted::cover(std::size_t slot) {
  while (per_slot_.size() <= slot) per_slot_.emplace_back(adjustments_, eqs_[group_of(per_slot_.size())]);
}

// Without equaliser groups the shown place stands alone.
std::vector<std::size_t> Wanted::shown_speaker() const {
  if (system_->eq_groups.empty()) return {shown_};
  return system_->speaker_of(shown_);
}

// The places' own values are left as they are, even those past the new system's end.
void Wanted::set_system(SystemRef system) {
  system_ = system ? std::move(system) : empty_system();
  const auto shared = system_->shared_subs();
  // The minimum of 1 lets `shown_` stay at 0 in a system without places.
  if (std::find(shared.begin(), shared.end(), shown_) != shared.end() ||
      shown_ >= std::max<std::size_t>(system_->slots.size(), 1)) {
    shown_ = 0;
  }
  const auto groups = std::max<std::size_t>(system_->eq_groups.size(), 1);
  // `front()` below and `group_of` both need an entry, and a restored or edited list may have
  // none.
  if (eqs_.empty()) eqs_.push_back(eqmodel::EqModel::hfd_default());
  if (eqs_.size() > groups) eqs_.resize(groups);
  while (eqs_.size() < groups) eqs_.push_back(eqs_.front());
}

// Values linked as Same are left alone, since the shown ones already apply to all units.
void Wanted::load_shown() {
  cover(shown_);
  if (links_[SUB_LEVEL] == Link::PerUnit) adjustments_.sub_gain_db = per_slot_[shown_].adjustments.sub_gain_db;
  if (links_[SUB_DELAY] == Link::PerUnit) adjustments_.sub_delay_samples = per_slot_[shown_].adjustments.sub_delay_samples;
  if (links_[EQUALISER] == Link::PerUnit) {
    // Places sharing a group write the same shown equaliser, so the last one in the list wins.
    for (auto u : shown_speaker()) {
      cover(u);
      eqs_[group_of(u)] = per_slot_[u].eq;
    }
  }
}

// Replaces the whole entry whatever the links, so the places also hold values that only count once
// a link becomes per unit.
void Wanted::store() {
  for (auto u : shown_speaker()) {
    cover(u);
    per_slot_[u] = {adjustments_, eqs_[group_of(u)]};
  }
}

// Being const, it cannot call `cover`; a place without an entry gets the shown values, which is
// what `cover` would have given it.
SlotValues Wanted::of(std::size_t slot) const {
  const bool has = slot < per_slot_.size();
  SlotValues out{adjustments_, eqs_[group_of(slot)]};
  if (links_[EQUALISER] == Link::PerUnit && has) out.eq = per_slot_[slot].eq;
  if (links_[SUB_LEVEL] == Link::PerUnit && has) out.adjustments.sub_gain_db = per_slot_[slot].adjustments.sub_gain_db;
  if (links_[SUB_DELAY] == Link::PerUnit && has)
    out.adjustments.sub_delay_samples = per_slot_[slot].adjustments.sub_delay_samples;
  return out;
}

Values Wanted::values() const { return Values{eqs_, per_slot_, adjustments_, links_}; }

void Wanted::restore(Values v) {
  eqs_ = std::move(v.eqs);
  per_slot_ = std::move(v.per_slot);
  adjustments_ = v.adjustments;
  links_ = v.links;
  // The snapshot may come from a system with another number of groups, so its equalisers are
  // fitted to the current one before `load_shown` indexes them.
  set_system(system_);
  load_shown();
}

// Shown edits under a per-unit link are overwritten here unless `store` was called first.
void Wanted::show(std::size_t slot) {
  shown_ = slot;
  load_shown();
}

void Wanted::edit_eqs(std::vector<eqmodel::EqModel> eqs) { eqs_ = std::move(eqs); }

// `group` must be below `eqs_.size()`; it is not checked.
void Wanted::edit_eq(std::size_t group, const eqmodel::EqModel& eq) { eqs_[group] = eq; }

void Wanted::set_sub_values(const model::Adjustments& adjustments) { adjustments_ = adjustments; }

void Wanted::set_sub_delay(std::int64_t samples) { adjustments_.sub_delay_samples = samples; }

void Wanted::clear_sub_values() {
  adjustments_ = model::Adjustments{};
  for (auto& place : per_slot_) place.adjustments = model::Adjustments{};
}

// A relative change keeps the places' differences: with +3 dB, -6 and -10 become -3 and -7.
void Wanted::change_sub_levels(const std::function<double(double)>& to) {
  adjustments_.sub_gain_db = to(adjustments_.sub_gain_db);
  for (auto& place : per_slot_) place.adjustments.sub_gain_db = to(place.adjustments.sub_gain_db);
}

void Wanted::set_links(const Links& links) { links_ = links; }

// Going to Same keeps the shown values, which then apply to all units, while the places keep their
// own for later.
void Wanted::set_link(std::size_t which, Link link, std::size_t count) {
  if (which >= links_.size() || links_[which] == link) return;
  if (count > 0) cover(count - 1);
  const bool chosen = which == EQUALISER ? eq_chosen_ : sub_chosen_;
  // A value the user chose is handed to the places before the link changes; otherwise `load_shown`
  // would replace it with the shown place's older one. When nothing was chosen, the places keep
  // what was read from their units.
  if (link == Link::PerUnit && chosen) {
    for (std::size_t s = 0; s < per_slot_.size(); ++s) {
      if (which == SUB_LEVEL) per_slot_[s].adjustments.sub_gain_db = adjustments_.sub_gain_db;
      if (which == SUB_DELAY) per_slot_[s].adjustments.sub_delay_samples = adjustments_.sub_delay_samples;
      if (which == EQUALISER) per_slot_[s].eq = eqs_[group_of(s)];
    }
  }
  links_[which] = link;
  load_shown();
}

void Wanted::set_delays(std::span<const std::pair<std::size_t, std::int64_t>> delays, std::size_t count) {
  if (delays.empty()) return;
  // Delays of 48 and 48 become one shared value; 0 and 48 go per unit. A single pair counts as
  // equal, so its delay applies to all units whatever its place.
  const bool all_same =
      std::all_of(delays.begin(), delays.end(), [&](const auto& d) { return d.second == delays.front().second; });
  if (all_same) {
    set_link(SUB_DELAY, Link::Same, count);
    adjustments_.sub_delay_samples = delays.front().second;
    return;
  }
  set_delays_per_unit(delays, count);
}

void Wanted::set_delays_per_unit(std::span<const std::pair<std::size_t, std::int64_t>> delays, std::size_t count) {
  set_link(SUB_DELAY, Link::PerUnit, count);
  for (const auto& [slot, delay] : delays) {
    // Still needed after `set_link`, which returns before covering when the link is already per
    // unit. Places not listed keep their delay.
    cover(slot);
    per_slot_[slot].adjustments.sub_delay_samples = delay;
  }
  load_shown();
}

void Wanted::set_eqs(const std::optional<std::vector<std::size_t>>& slots, std::span<const eqmodel::EqModel> by_group,
                     std::size_t count) {
  if (count > 0) cover(count - 1);
  std::vector<std::size_t> targets;
  if (slots) {
    // An empty list names no place, unlike an absent one, which means all of them.
    if (slots->empty()) {
      load_shown();
      return;
    }
    targets = *slots;
  } else {
    for (std::size_t i = 0; i < std::min(eqs_.size(), by_group.size()); ++i) eqs_[i] = by_group[i];
    for (std::size_t s = 0; s < count; ++s) targets.push_back(s);
  }
  for (auto s : targets) {
    const auto g = group_of(s);
    // Places whose group has no equaliser in `by_group` keep theirs: with one entry given, a place
    // of group 1 is skipped.
    if (g >= by_group.size()) continue;
    cover(s);
    per_slot_[s].eq = by_group[g];
  }
  load_shown();
}

void Wanted::read_eq(std::optional<std::size_t> slot, const eqmodel::EqModel& eq, bool is_main,
                     std::optional<std::size_t> main_slot) {
  if (eq_chosen_) return;
  if (slot) {
    cover(*slot);
    per_slot_[*slot].eq = eq;
  }
  // The reference is the system's first master place, or the caller's main one when no place is
  // marked master.
  std::optional<std::size_t> reference;
  for (std::size_t s = 0; s < system_->slots.size(); ++s) {
    if (system_->slots[s].master) {
      reference = s;
      break;
    }
  }
  if (!reference) reference = main_slot;
  bool take = is_main;
  // Units of the reference's speaker also feed the shown equalisers, each its own group; the main
  // unit's reading alone would leave the other groups unfilled.
  if (!take && slot && reference && !system_->eq_groups.empty()) {
    const auto speaker = system_->speaker_of(*reference);
    take = std::find(speaker.begin(), speaker.end(), *slot) != speaker.end();
  }
  if (take) eqs_[slot ? group_of(*slot) : 0] = eq;
  load_shown();
}

// A reading from a unit other than the main one reaches the shown values only through
// `load_shown`, under a per-unit link.
void Wanted::read_sub(std::optional<std::size_t> slot, const model::Adjustments& read, bool is_main) {
  if (sub_chosen_) return;
  if (slot) {
    cover(*slot);
    per_slot_[*slot].adjustments = read;
  }
  if (is_main) adjustments_ = read;
  load_shown();
}

std::optional<std::size_t> Wanted::shelf_slot() const {
  for (std::size_t s = 0; s < system_->slots.size(); ++s) {
    const auto& p = system_->slots[s].product;
    if (p && p->bass_shelf) return s;
  }
  return std::nullopt;
}

std::optional<double> Wanted::bass_shelf_db() const {
  const auto s = shelf_slot();
  if (!s) return std::nullopt;
  const auto& shelf = *system_->slots[*s].product->bass_shelf;
  // Shelf bands count from 1, so band 1 is `bands[0]`; 0 would wrap below the array.
  if (shelf.band < 1 || shelf.band > eqmodel::BANDS) return std::nullopt;
  return shelf.gain_of(of(*s).eq.bands[shelf.band - 1]);
}

std::optional<double> Wanted::bass_shelf_hz() const {
  const auto s = shelf_slot();
  if (!s) return std::nullopt;
  const auto& shelf = *system_->slots[*s].product->bass_shelf;
  if (shelf.band < 1 || shelf.band > eqmodel::BANDS) return std::nullopt;
  return shelf.freq_of(of(*s).eq.bands[shelf.band - 1]);
}

// Gain and corner come from the system's first shelf place, not from `product`, which supplies the
// band's form and the default corner.
std::optional<eqmodel::Band> Wanted::bass_shelf_of(const product::Product* product) const {
  if (!product || !product->bass_shelf) return std::nullopt;
  const auto& shelf = *product->bass_shelf;
  return shelf.band_at_hz(bass_shelf_db().value_or(0.0), bass_shelf_hz().value_or(shelf.hz));
}

// Writes both layers, so the shelf holds under either link. Each product uses its own band number
// and, without a given corner, its own frequency; the other bands stay.
void Wanted::set_bass_shelf_at(double gain_db, std::optional<double> corner_hz) {
  const auto count = system_->slots.size();
  if (count == 0) return;
  cover(count - 1);
  for (std::size_t j = 0; j < count; ++j) {
    const auto& p = system_->slots[j].product;
    if (!p || !p->bass_shelf) continue;
    const auto& shelf = *p->bass_shelf;
    if (shelf.band < 1 || shelf.band > eqmodel::BANDS) continue;
    const auto band = shelf.band_at_hz(gain_db, corner_hz.value_or(shelf.hz));
    eqs_[group_of(j)].bands[shelf.band - 1] = band;
    per_slot_[j].eq.bands[shelf.band - 1] = band;
  }
}

std::string to_notation(Link link) { return link == Link::PerUnit ? "PerUnit" : "Same"; }

// An error from `as_variant` is passed on unchanged.
std::expected<Link, std::string> link_from_notation(const notation::Value& value) {
  auto name = notation::as_variant(value, "Link", {"Same", "PerUnit"});
  if (!name) return std::unexpected(name.error());
  return *name == "PerUnit" ? Link::PerUnit : Link::Same;
}

}  // namespace app::device
