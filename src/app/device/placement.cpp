// Placing the units: the side chosen for each amplifier (kept by serial, so it survives a
// reconnection), the system the product units compose, and the place each unit takes in it.
#include <algorithm>

#include <spdlog/spdlog.h>

#include "app/device/device.hpp"
#include "app/device/listening.hpp"
#include "app/device/placement.hpp"
#include "app/device/placement_texts.hpp"
#include "text/i18n_format.hpp"

namespace app::device {
namespace {

using namespace placement_texts;

using speaker_system::Side;

Side opposite(Side side) { return side == Side::Left ? Side::Right : Side::Left; }

bool same_places(const speaker_system::System& a, const speaker_system::System& b) {
  if (a.slots.size() != b.slots.size()) return false;
  for (std::size_t i = 0; i < a.slots.size(); ++i) {
    const auto& x = a.slots[i];
    const auto& y = b.slots[i];
    if (x.id != y.id || static_cast<bool>(x.product) != static_cast<bool>(y.product)) return false;
    if (x.product && x.product->id != y.product->id) return false;
  }
  return true;
}

i18n::Message identify_first() { return i18n::format(IDENTIFY_FIRST); }

}  // namespace

bool Placement::set_system_key(std::optional<std::string> key) {
  if (key == system_key_) return false;
  system_key_ = std::move(key);
  if (model_ && model_->system.slots.size() == system_->slots.size() && same_places(model_->system, *system_)) {
    auto renamed = std::make_shared<models::SpeakerModel>(*model_);
    renamed->canonical_name = system_key_.value_or("");
    model_ = std::move(renamed);
    return false;
  }
  return true;
}

bool Placement::settle(const std::optional<SystemRef>& next) {
  const auto& chosen = next ? *next : empty_system();
  const auto key_text = system_key_.value_or("");
  const bool unchanged = same_places(*chosen, *system_) && static_cast<bool>(model_) == next.has_value() &&
                         (!model_ || model_->canonical_name == key_text);
  if (unchanged) return false;
  system_ = chosen;
  if (next) {
    auto made = std::make_shared<models::SpeakerModel>();
    made->name = chosen->name;
    made->canonical_name = key_text;
    made->system = *chosen;
    model_ = std::move(made);
  } else {
    model_.reset();
  }
  return true;
}

void Placement::take_model(models::ModelRef model) {
  system_ = std::make_shared<const speaker_system::System>(model->system);
  model_ = std::move(model);
}

void Placement::clear_system() {
  model_.reset();
  system_ = empty_system();
}

void Placement::open_offline(models::ModelRef model) {
  auto sys = std::make_shared<const speaker_system::System>(model->system);
  offline_system_ = sys;
  system_ = sys;
  model_ = std::move(model);
}

std::optional<Side> Placement::side(std::string_view serial) const {
  const auto s = sides_.find(serial);
  if (s == sides_.end()) return std::nullopt;
  return s->second;
}

void Placement::set_side(std::string_view serial, std::optional<Side> side) {
  if (!side) {
    if (const auto s = sides_.find(serial); s != sides_.end()) sides_.erase(s);
  } else {
    sides_.insert_or_assign(std::string(serial), *side);
  }
}

void Placement::take_places(const Sides& sides, bool subs_shared) {
  for (const auto& [serial, side] : sides) sides_.insert_or_assign(serial, side);
  subs_shared_ = subs_shared;
}

std::vector<std::string> Devices::product_units() const {
  std::vector<std::string> out;
  for (const auto& d : fleet_.link->state().devices) {
    const auto it = fleet_.units.find(d.descriptor.path);
    if (it != fleet_.units.end() && it->second.product) out.push_back(d.descriptor.path);
  }
  return out;
}

std::optional<std::string> Devices::unit_serial(std::string_view key) const { return fleet_.serial(key); }

std::optional<std::string> Devices::lone_sub() const {
  std::optional<std::string> found;
  for (const auto& key : product_units()) {
    if (fleet_.units.find(key)->second.product->role != product::Role::Sub) continue;
    if (found) return std::nullopt;
    found = key;
  }
  return found;
}

std::vector<std::string> Devices::twin_of(std::string_view key) const {
  std::vector<std::string> out;
  const auto it = fleet_.units.find(key);
  if (it == fleet_.units.end() || !it->second.product) return out;
  for (const auto& other : product_units()) {
    if (other != key && fleet_.units.find(other)->second.product->id == it->second.product->id) out.push_back(other);
  }
  return out;
}

std::optional<Side> Devices::side_of(std::string_view key) const {
  if (lone_sub() == key) return Side::Both;
  const auto it = fleet_.units.find(key);
  const bool sub = it != fleet_.units.end() && it->second.product && it->second.product->role == product::Role::Sub;
  if (placement_->subs_shared() && sub) return Side::Both;
  const auto serial = unit_serial(key);
  if (!serial) return std::nullopt;
  return placement_->side(*serial);
}

void Devices::place(std::string_view key, std::optional<Side> side, Base& base, Wanted& wanted) {
  if (auto refused = base_refusal()) {
    problem_ = std::move(refused);
    return;
  }
  const auto serial = unit_serial(key);
  if (!serial) return;
  placement_->set_side(*serial, side);
  if (side) {
    const auto it = fleet_.units.find(key);
    if (*side != Side::Both && it != fleet_.units.end() && it->second.product) {
      const auto twins = twin_of(key);
      if (twins.size() == 1) {
        if (auto twin_serial = unit_serial(twins.front())) placement_->set_side(*twin_serial, opposite(*side));
      }
    }
  }
  follow_placement(base, wanted, std::nullopt);
}

void Devices::set_subs_shared(bool shared, Base& base, Wanted& wanted) {
  if (shared == placement_->subs_shared() || base_refusal()) return;
  placement_->set_subs_shared(shared);
  follow_placement(base, wanted, std::nullopt);
}

void Devices::follow_placement(Base& base, Wanted& wanted, std::optional<std::string_view> except) {
  if (base_refusal()) {
    listening_->follow_again(true);
    return;
  }
  const auto keys = product_units();
  std::vector<speaker_system::Placed> placed;
  for (const auto& key : keys) {
    if (auto side = side_of(key)) placed.push_back({fleet_.units.find(key)->second.product, *side});
  }
  placement_->set_message(std::nullopt);
  std::optional<SystemRef> next;
  if (!placed.empty() && placed.size() == keys.size()) {
    auto composed = speaker_system::compose(placed);
    if (composed) {
      next = std::make_shared<const speaker_system::System>(std::move(*composed));
    } else {
      placement_->set_message(composed.error());
    }
  } else if (keys.empty()) {
    next = placement_->offline_system();
  }
  if (!placement_->settle(next)) return;

  spdlog::info("system {}", base::debug(placement_->system()->name));
  wanted.set_system(placement_->system());
  placement_->recheck_couplings();
  base.reset();
  wanted.forget_choices();
  writes_.drop();
  reread_except(base, except);
}

Assignment Devices::assignment() const {
  Assignment out;
  const auto keys = product_units();
  const auto refusal_text = [&] { return placement_refusal().value_or(i18n::format(NO_PLACE_IN_SYSTEM)); };
  std::vector<std::pair<product::Role, Side>> seen;
  for (const auto& key : keys) {
    const auto role = fleet_.units.find(key)->second.product->role;
    const auto side = side_of(key);
    if (!side) {
      out.emplace(key, refusal_text());
      continue;
    }
    const auto n = static_cast<std::size_t>(std::count(seen.begin(), seen.end(), std::pair{role, *side}));
    seen.emplace_back(role, *side);
    std::size_t skipped = 0;
    std::optional<std::size_t> found;
    const auto& slots = placement_->system()->slots;
    for (std::size_t s = 0; s < slots.size(); ++s) {
      const auto& slot = slots[s];
      if (!slot.product || slot.product->role != role || slot.side() != *side) continue;
      if (skipped++ == n) {
        found = s;
        break;
      }
    }
    if (found) {
      out.emplace(key, *found);
    } else {
      out.emplace(key, refusal_text());
    }
  }
  return out;
}

std::optional<std::size_t> Devices::slot_of(std::string_view key) const {
  const auto all = assignment();
  const auto it = all.find(key);
  if (it == all.end()) return std::nullopt;
  if (const auto* slot = std::get_if<std::size_t>(&it->second)) return *slot;
  return std::nullopt;
}

Refusal Devices::placement_refusal() const {
  const auto keys = product_units();
  if (keys.empty()) return std::nullopt;
  for (const auto& key : keys) {
    if (!side_of(key)) return identify_first();
  }
  return placement_->message();
}

std::size_t Devices::subs() const {
  std::size_t n = 0;
  for (const auto& key : product_units()) n += fleet_.units.find(key)->second.product->role == product::Role::Sub;
  return n;
}

std::vector<std::tuple<std::string, product::ProductRef, std::string>> Devices::product_serials() const {
  std::vector<std::tuple<std::string, product::ProductRef, std::string>> out;
  for (const auto& key : product_units()) {
    if (auto serial = unit_serial(key)) out.emplace_back(*serial, fleet_.units.find(key)->second.product, key);
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  return out;
}

std::vector<std::tuple<std::string, std::string, std::string>> Devices::system_units() const {
  std::vector<std::tuple<std::string, std::string, std::string>> out;
  for (const auto& [serial, product, key] : product_serials()) out.emplace_back(serial, product->id, key);
  return out;
}

void Devices::set_system_key(std::optional<std::string> key, Base& base, Wanted& wanted) {
  if (placement_->set_system_key(std::move(key))) follow_placement(base, wanted, std::nullopt);
}

void Devices::set_offline_model(models::ModelRef offline, Base& base, Wanted& wanted) {
  if (offline) {
    placement_->open_offline(offline);
    wanted.set_system(placement_->system());
    auto embedded = models::Base::embedded(offline);
    if (embedded) {
      base = std::move(*embedded);
    } else {
      base.reset();
    }
    wanted.forget_choices();
    writes_.drop();
    return;
  }
  const bool was = placement_->close_offline();
  if (was && fleet_.link->state().devices.empty()) {
    placement_->clear_system();
    wanted.set_system(placement_->system());
    base.reset();
  }
}

bool Devices::own_target() const {
  if (placement_->system()->allotment_for(false)) return false;
  const auto& all = product::PRODUCTS.list();
  return all.empty() || std::any_of(all.begin(), all.end(), [](const auto& p) { return !p->rules; });
}

}  // namespace app::device
