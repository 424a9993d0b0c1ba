#include "app/device/wanted.hpp"

#include <algorithm>

#include "products/product.hpp"
#include "text/notation.hpp"

namespace app::device {

const SystemRef& empty_system() {
  static const SystemRef empty = std::make_shared<const speaker_system::System>();
  return empty;
}

namespace {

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

Wanted::Wanted(Links l) : links(l) {}

std::size_t Wanted::group_of(std::size_t slot) const {
  std::size_t group = 0;
  if (slot < system_->slots.size() && system_->slots[slot].eq_group) group = *system_->slots[slot].eq_group;
  return std::min(group, eqs.size() - 1);
}

void Wanted::cover(std::size_t slot) {
  while (per_slot.size() <= slot) per_slot.emplace_back(adjustments, eqs[group_of(per_slot.size())]);
}

std::vector<std::size_t> Wanted::shown_speaker() const {
  if (system_->eq_groups.empty()) return {shown};
  return system_->speaker_of(shown);
}

void Wanted::set_system(SystemRef system) {
  system_ = system ? std::move(system) : empty_system();
  const auto shared = system_->shared_subs();
  if (std::find(shared.begin(), shared.end(), shown) != shared.end() ||
      shown >= std::max<std::size_t>(system_->slots.size(), 1)) {
    shown = 0;
  }
  const auto groups = std::max<std::size_t>(system_->eq_groups.size(), 1);
  if (eqs.empty()) eqs.push_back(eqmodel::EqModel::hfd_default());
  if (eqs.size() > groups) eqs.resize(groups);
  while (eqs.size() < groups) eqs.push_back(eqs.front());
}

void Wanted::load_shown() {
  cover(shown);
  if (links[SUB_LEVEL] == Link::PerUnit) adjustments.sub_gain_db = per_slot[shown].adjustments.sub_gain_db;
  if (links[SUB_DELAY] == Link::PerUnit) adjustments.sub_delay_samples = per_slot[shown].adjustments.sub_delay_samples;
  if (links[EQUALISER] == Link::PerUnit) {
    for (auto u : shown_speaker()) {
      cover(u);
      eqs[group_of(u)] = per_slot[u].eq;
    }
  }
}

void Wanted::store() {
  for (auto u : shown_speaker()) {
    cover(u);
    per_slot[u] = {adjustments, eqs[group_of(u)]};
  }
}

SlotValues Wanted::of(std::size_t slot) const {
  const bool has = slot < per_slot.size();
  SlotValues out{adjustments, eqs[group_of(slot)]};
  if (links[EQUALISER] == Link::PerUnit && has) out.eq = per_slot[slot].eq;
  if (links[SUB_LEVEL] == Link::PerUnit && has) out.adjustments.sub_gain_db = per_slot[slot].adjustments.sub_gain_db;
  if (links[SUB_DELAY] == Link::PerUnit && has)
    out.adjustments.sub_delay_samples = per_slot[slot].adjustments.sub_delay_samples;
  return out;
}

Values Wanted::values() const { return Values{eqs, per_slot, adjustments, links}; }

void Wanted::restore(Values v) {
  eqs = std::move(v.eqs);
  per_slot = std::move(v.per_slot);
  adjustments = v.adjustments;
  links = v.links;
  set_system(system_);
  load_shown();
}

void Wanted::set_link(std::size_t which, Link link, std::size_t count) {
  if (which >= links.size() || links[which] == link) return;
  if (count > 0) cover(count - 1);
  const bool chosen = which == EQUALISER ? eq_chosen : sub_chosen;
  if (link == Link::PerUnit && chosen) {
    for (std::size_t s = 0; s < per_slot.size(); ++s) {
      if (which == SUB_LEVEL) per_slot[s].adjustments.sub_gain_db = adjustments.sub_gain_db;
      if (which == SUB_DELAY) per_slot[s].adjustments.sub_delay_samples = adjustments.sub_delay_samples;
      if (which == EQUALISER) per_slot[s].eq = eqs[group_of(s)];
    }
  }
  links[which] = link;
  load_shown();
}

void Wanted::set_delays(std::span<const std::pair<std::size_t, std::int64_t>> delays, std::size_t count) {
  if (delays.empty()) return;
  const bool all_same =
      std::all_of(delays.begin(), delays.end(), [&](const auto& d) { return d.second == delays.front().second; });
  if (all_same) {
    set_link(SUB_DELAY, Link::Same, count);
    adjustments.sub_delay_samples = delays.front().second;
    return;
  }
  set_delays_per_unit(delays, count);
}

void Wanted::set_delays_per_unit(std::span<const std::pair<std::size_t, std::int64_t>> delays, std::size_t count) {
  set_link(SUB_DELAY, Link::PerUnit, count);
  for (const auto& [slot, delay] : delays) {
    cover(slot);
    per_slot[slot].adjustments.sub_delay_samples = delay;
  }
  load_shown();
}

void Wanted::set_eqs(const std::optional<std::vector<std::size_t>>& slots, std::span<const eqmodel::EqModel> by_group,
                     std::size_t count) {
  if (count > 0) cover(count - 1);
  std::vector<std::size_t> targets;
  if (slots) {
    if (slots->empty()) {
      load_shown();
      return;
    }
    targets = *slots;
  } else {
    for (std::size_t i = 0; i < std::min(eqs.size(), by_group.size()); ++i) eqs[i] = by_group[i];
    for (std::size_t s = 0; s < count; ++s) targets.push_back(s);
  }
  for (auto s : targets) {
    const auto g = group_of(s);
    if (g >= by_group.size()) continue;
    cover(s);
    per_slot[s].eq = by_group[g];
  }
  load_shown();
}

void Wanted::read_eq(std::optional<std::size_t> slot, const eqmodel::EqModel& eq, bool is_main,
                     std::optional<std::size_t> main_slot) {
  if (eq_chosen) return;
  if (slot) {
    cover(*slot);
    per_slot[*slot].eq = eq;
  }
  std::optional<std::size_t> reference;
  for (std::size_t s = 0; s < system_->slots.size(); ++s) {
    if (system_->slots[s].master) {
      reference = s;
      break;
    }
  }
  if (!reference) reference = main_slot;
  bool take = is_main;
  if (!take && slot && reference && !system_->eq_groups.empty()) {
    const auto speaker = system_->speaker_of(*reference);
    take = std::find(speaker.begin(), speaker.end(), *slot) != speaker.end();
  }
  if (take) eqs[slot ? group_of(*slot) : 0] = eq;
  load_shown();
}

void Wanted::read_sub(std::optional<std::size_t> slot, const model::Adjustments& read, bool is_main) {
  if (sub_chosen) return;
  if (slot) {
    cover(*slot);
    per_slot[*slot].adjustments = read;
  }
  if (is_main) adjustments = read;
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
    eqs[group_of(j)].bands[shelf.band - 1] = band;
    per_slot[j].eq.bands[shelf.band - 1] = band;
  }
}

std::string to_notation(Link link) { return link == Link::PerUnit ? "PerUnit" : "Same"; }

std::expected<Link, std::string> link_from_notation(const notation::Value& value) {
  auto name = notation::as_variant(value, "Link", {"Same", "PerUnit"});
  if (!name) return std::unexpected(name.error());
  return *name == "PerUnit" ? Link::PerUnit : Link::Same;
}

}  // namespace app::device
