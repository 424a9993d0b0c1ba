// Placing the units: the side chosen for each amplifier (kept by serial, so it survives a
// reconnection), the system the product units compose or the speaker model they name, the record
// opened without its amplifiers, and the place each unit takes in the system.
#include <algorithm>

#include <spdlog/spdlog.h>

#include "app/device/debounce.hpp"
#include "app/device/device.hpp"
#include "app/device/listening.hpp"
#include "app/device/placement.hpp"
#include "app/device/placement_texts.hpp"
#include "app/device/writes.hpp"
#include "base/escaped.hpp"
#include "text/i18n_format.hpp"

namespace app::device {
namespace {

using namespace placement_texts;

using speaker_system::Side;

// Both would turn into Left here, so place() rules it out before calling.
Side opposite(Side side) { return side == Side::Left ? Side::Right : Side::Left; }

// Compares slots in order by id and product id. The system's name isn't compared, so two systems
// that differ only in name count as the same.
bool same_places(const speaker_system::System& a, const speaker_system::System& b) {
  if (a.slots.size() != b.slots.size()) return false;
  for (std::size_t i = 0; i < a.slots.size(); ++i) {
    const auto& x = a.slots[i];
    const auto& y = b.slots[i];
    // Once presence is known to match, testing x.product alone is enough before both product ids
    // are read on the next line.
    if (x.id != y.id || static_cast<bool>(x.product) != static_cast<bool>(y.product)) return false;
    if (x.product && x.product->id != y.product->id) return false;
  }
  return true;
}

i18n::Message identify_first() { return i18n::format(IDENTIFY_FIRST); }

}  // namespace

// Returns whether the caller must run follow_placement. When the model already describes the
// current places, only its canonical name changes, and the base configuration and waiting writes
// stay untouched.
bool Placement::set_system_key(std::optional<std::string> key) {
  if (key == system_key_) return false;
  system_key_ = std::move(key);
  if (model_ && model_->system.slots.size() == system_->slots.size() && same_places(model_->system, *system_)) {
    // The model is copied, not altered in place, so whoever still holds the old pointer keeps
    // seeing the old name.
    auto renamed = std::make_shared<models::SpeakerModel>(*model_);
    renamed->canonical_name = system_key_.value_or("");
    model_ = std::move(renamed);
    return false;
  }
  return true;
}

// Makes `next` the current system, or the empty one without it, and returns false if nothing
// changed. follow_placement relies on that result to avoid dropping the base and the user's
// choices on every pass.
bool Placement::settle(const std::optional<SystemRef>& next) {
  const auto& chosen = next ? *next : empty_system();
  const auto key_text = system_key_.value_or("");
  // Three things must agree: the places, whether a model exists, and the model's name with the
  // current key. A model left over when `next` is empty therefore counts as a change, even if the
  // places are equal.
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
  // The system is copied out before the next line moves the model away; the reverse order would
  // read a null pointer.
  system_ = std::make_shared<const speaker_system::System>(model->system);
  model_ = std::move(model);
}

void Placement::clear_system() {
  model_.reset();
  system_ = empty_system();
}

void Placement::open_offline(models::ModelRef model) {
  auto sys = std::make_shared<const speaker_system::System>(model->system);
  // Remembered apart from system_, so that follow_placement can return to it when no product unit
  // is connected.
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

// Merges into the stored sides: a serial that `sides` doesn't mention keeps the side it had.
void Placement::take_places(const Sides& sides, bool subs_shared) {
  for (const auto& [serial, side] : sides) sides_.insert_or_assign(serial, side);
  subs_shared_ = subs_shared;
}

// Keys come in the link's device order, which assignment() relies on to hand out slots. Each key
// returned has an entry in fleet.units with a product, which is why callers dereference the lookup
// without testing it.
std::vector<std::string> Placement::product_units(const Fleet& fleet) const {
  std::vector<std::string> out;
  for (const auto& d : fleet.link->state().devices) {
    const auto it = fleet.units.find(d.descriptor.path);
    if (it != fleet.units.end() && it->second.product) out.push_back(d.descriptor.path);
  }
  return out;
}

std::optional<std::string> Placement::lone_sub(const Fleet& fleet) const {
  std::optional<std::string> found;
  for (const auto& key : product_units(fleet)) {
    if (fleet.units.find(key)->second.product->role != product::Role::Sub) continue;
    // A second subwoofer means none is alone, so the answer is none and not the first one found.
    if (found) return std::nullopt;
    found = key;
  }
  return found;
}

std::vector<std::string> Placement::twin_of(const Fleet& fleet, std::string_view key) const {
  std::vector<std::string> out;
  const auto it = fleet.units.find(key);
  if (it == fleet.units.end() || !it->second.product) return out;
  for (const auto& other : product_units(fleet)) {
    if (other != key && fleet.units.find(other)->second.product->id == it->second.product->id) out.push_back(other);
  }
  return out;
}

// The order of the tests matters: a lone subwoofer plays for both sides whatever side is stored
// for it, then the shared setting decides for several subwoofers, and only then does the stored
// side count. The stored side isn't erased, so it applies again once neither rule holds.
std::optional<Side> Placement::side_of(const Fleet& fleet, std::string_view key) const {
  if (lone_sub(fleet) == key) return Side::Both;
  const auto it = fleet.units.find(key);
  const bool sub = it != fleet.units.end() && it->second.product && it->second.product->role == product::Role::Sub;
  if (subs_shared() && sub) return Side::Both;
  const auto serial = fleet.serial(key);
  if (!serial) return std::nullopt;
  return side(*serial);
}

void Placement::place(const Context& c, std::string_view key, std::optional<Side> side, Base& base, Wanted& wanted) {
  const auto& fleet = c.fleet;
  auto refused = c.base_refusal();
  // Read before the refusal is moved into say_refusal, since its state can't be relied on
  // afterwards. say_refusal is called even without a refusal.
  const bool go = !refused;
  say_refusal(c.problem, c.said, std::move(refused));
  if (!go) return;
  const auto serial = fleet.serial(key);
  // Sides are stored by serial, so a unit without one can't be given a side.
  if (!serial) return;
  set_side(*serial, side);
  if (side) {
    const auto it = fleet.units.find(key);
    if (*side != Side::Both && it != fleet.units.end() && it->second.product) {
      const auto twins = twin_of(fleet, key);
      // With exactly one other unit of the same product, choosing Left for this one puts the other
      // on Right. With two or more it would be unclear which to move, so none is. Choosing Both,
      // or clearing the side, leaves the twin as it was.
      if (twins.size() == 1) {
        if (auto twin_serial = fleet.serial(twins.front())) set_side(*twin_serial, opposite(*side));
      }
    }
  }
  follow_placement(c, base, wanted, std::nullopt);
}

void Placement::set_subs_shared(const Context& c, bool shared, Base& base, Wanted& wanted) {
  if (shared == subs_shared() || c.base_refusal()) return;
  set_subs_shared(shared);
  follow_placement(c, base, wanted, std::nullopt);
}

// Composes the system again from the sides now in force. If it really changed, everything that
// depended on the old one is dropped: the base configuration, the choices and the writes still
// waiting.
void Placement::follow_placement(const Context& c, Base& base, Wanted& wanted,
                                 std::optional<std::string_view> except) {
  const auto& fleet = c.fleet;
  if (c.base_refusal()) {
    // The change can't be made now, so the flag records that placement is still owed; the stored
    // sides are already up to date for that later pass.
    c.listening.follow_again(true);
    return;
  }
  const auto keys = product_units(fleet);
  std::vector<speaker_system::Placed> placed;
  for (const auto& key : keys) {
    if (auto side = side_of(fleet, key)) placed.push_back({fleet.units.find(key)->second.product, *side});
  }
  set_message(std::nullopt);
  std::optional<SystemRef> next;
  // A system is composed only when every product unit has a side. With two of three placed, `next`
  // stays empty and settle() falls back to the empty system.
  if (!placed.empty() && placed.size() == keys.size()) {
    auto composed = speaker_system::compose(placed);
    if (composed) {
      next = std::make_shared<const speaker_system::System>(std::move(*composed));
    } else {
      // Kept as the message that placement_refusal() returns once every unit has a side.
      set_message(composed.error());
    }
  } else if (keys.empty()) {
    next = offline_system();
  }
  if (!settle(next)) return;

  // Without a composed system there is no name to give, and an empty one reads as a fault.
  if (next) {
    spdlog::info("system {}", base::debug(system_->name));
  } else if (keys.empty()) {
    spdlog::info("no system: no amplifier connected");
  } else if (placed.size() == keys.size()) {
    spdlog::info("no system: the amplifiers placed make none");
  } else {
    spdlog::info("no system yet: {} of {} amplifier(s) placed", placed.size(), keys.size());
  }
  // The new system has to reach `wanted` before its choices are forgotten, and the waiting writes
  // are dropped before the units are read again, so none prepared for the old system goes out.
  wanted.set_system(system_);
  recheck_couplings();
  base.reset();
  wanted.forget_choices();
  c.debounced.drop();
  c.reread_except(base, except);
}

// Gives each product unit a slot index or the reason it has none. The nth unit with a given role
// and side takes the nth slot with that role and side, so the result depends on the order of
// product_units().
Assignment Placement::assignment(const Fleet& fleet) const {
  Assignment out;
  const auto keys = product_units(fleet);
  const auto refusal_text = [&] { return placement_refusal(fleet).value_or(i18n::format(NO_PLACE_IN_SYSTEM)); };
  std::vector<std::pair<product::Role, Side>> seen;
  for (const auto& key : keys) {
    const auto role = fleet.units.find(key)->second.product->role;
    const auto side = side_of(fleet, key);
    if (!side) {
      out.emplace(key, refusal_text());
      continue;
    }
    // Counted before this unit is added, so the first left subwoofer gets n = 0 and the second n =
    // 1.
    const auto n = static_cast<std::size_t>(std::count(seen.begin(), seen.end(), std::pair{role, *side}));
    seen.emplace_back(role, *side);
    std::size_t skipped = 0;
    std::optional<std::size_t> found;
    const auto& slots = system_->slots;
    for (std::size_t s = 0; s < slots.size(); ++s) {
      const auto& slot = slots[s];
      if (!slot.product || slot.product->role != role || slot.side() != *side) continue;
      // The count rises after the comparison: for n = 1 the first matching slot compares 0 and is
      // passed over, and the second compares 1 and is taken.
      if (skipped++ == n) {
        found = s;
        break;
      }
    }
    if (found) {
      out.emplace(key, *found);
    } else {
      // More units than matching slots ends here, as does a placement that composes to no system.
      out.emplace(key, refusal_text());
    }
  }
  return out;
}

// Works out the whole assignment on each call, so a caller that needs several units does better
// with assignment() once. A refused unit and an unknown key both give none.
std::optional<std::size_t> Placement::slot_of(const Fleet& fleet, std::string_view key) const {
  const auto all = assignment(fleet);
  const auto it = all.find(key);
  if (it == all.end()) return std::nullopt;
  if (const auto* slot = std::get_if<std::size_t>(&it->second)) return *slot;
  return std::nullopt;
}

Refusal Placement::placement_refusal(const Fleet& fleet) const {
  const auto keys = product_units(fleet);
  if (keys.empty()) return std::nullopt;
  for (const auto& key : keys) {
    // A unit without a side comes before the stored message, because composition isn't attempted
    // until all are placed.
    if (!side_of(fleet, key)) return identify_first();
  }
  return message();
}

std::size_t Placement::subs(const Fleet& fleet) const {
  std::size_t n = 0;
  for (const auto& key : product_units(fleet)) n += fleet.units.find(key)->second.product->role == product::Role::Sub;
  return n;
}

std::vector<std::tuple<std::string, product::ProductRef, std::string>> Placement::product_serials(const Fleet& fleet) const {
  std::vector<std::tuple<std::string, product::ProductRef, std::string>> out;
  for (const auto& key : product_units(fleet)) {
    if (auto serial = fleet.serial(key)) out.emplace_back(*serial, fleet.units.find(key)->second.product, key);
  }
  // Sorting by serial makes the list independent of the order in which the link reports the units.
  // Units without a serial are left out.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  return out;
}

std::vector<std::tuple<std::string, std::string, std::string>> Placement::system_units(const Fleet& fleet) const {
  std::vector<std::tuple<std::string, std::string, std::string>> out;
  for (const auto& [serial, product, key] : product_serials(fleet)) out.emplace_back(serial, product->id, key);
  return out;
}

void Placement::set_system_key(const Context& c, std::optional<std::string> key, Base& base, Wanted& wanted) {
  if (set_system_key(std::move(key))) follow_placement(c, base, wanted, std::nullopt);
}

// The first master that names a model decides, wherever it stands in the list. A slave's model is
// used only when no master names one, and then the first such slave counts.
models::ModelRef Placement::named_model(const Fleet& fleet) {
  models::ModelRef first;
  for (const auto& d : fleet.link->state().devices) {
    const auto it = fleet.units.find(d.descriptor.path);
    if (it == fleet.units.end() || !it->second.recognised || !it->second.named) continue;
    auto closest = it->second.named->closest();
    if (!closest) continue;
    if (!Fleet::is_slave(d)) return closest;
    if (!first) first = closest;
  }
  return first;
}

void Placement::follow_model(const Context& c, Base& base, Wanted& wanted, std::optional<std::string_view> except) {
  // Cleared first, because this pass settles what was owed; a refusal further down sets it again.
  c.listening.follow_again(false);
  auto named = named_model(c.fleet);
  if (!named) return;
  // A base that came from a file outlives a change of model, as does one already belonging to the
  // named model.
  const bool stays = base && (base->file() || base->speaker_model() == named);
  if (model_ == named && stays) return;
  // Asked only after the check for no change, so a pass with nothing to do never leaves a
  // follow-up owed.
  if (c.base_refusal()) {
    c.listening.follow_again(true);
    return;
  }
  spdlog::info("speaker model {}", base::escaped(named->label()));
  take_model(named);
  wanted.set_system(system_);
  recheck_couplings();
  // With the base kept, the choices and waiting writes made on it are kept too; only the system
  // and couplings were renewed.
  if (stays) return;
  auto embedded = models::Base::embedded(named);
  if (embedded) {
    base = std::move(*embedded);
  } else {
    spdlog::warn("base configuration of {}: {}", base::escaped(named->label()), base::escaped(embedded.error().en));
    // The model stays in place although its base couldn't be built: the reason goes to the
    // manager's problem and the base is left empty.
    c.problem = embedded.error();
    base.reset();
  }
  wanted.forget_choices();
  c.debounced.drop();
  c.reread_except(base, except);
}

// With a model, opens it offline and replaces the base, dropping choices and waiting writes. With
// null, closes the offline system.
void Placement::set_offline_model(const Context& c, models::ModelRef offline, Base& base, Wanted& wanted) {
  const auto& fleet = c.fleet;
  if (offline) {
    open_offline(offline);
    wanted.set_system(system_);
    auto embedded = models::Base::embedded(offline);
    if (embedded) {
      base = std::move(*embedded);
    } else {
      base.reset();
    }
    wanted.forget_choices();
    c.debounced.drop();
    return;
  }
  const bool was = close_offline();
  // The system is cleared only if one was open offline and no unit is connected; connected units
  // keep the system they have.
  if (was && fleet.link->state().devices.empty()) {
    clear_system();
    wanted.set_system(system_);
    base.reset();
  }
}

bool Placement::own_target() const {
  if (system_->allotment_for(false)) return false;
  const auto& all = product::PRODUCTS.list();
  // The empty list needs its own test, since any_of gives false on an empty range.
  return all.empty() || std::any_of(all.begin(), all.end(), [](const auto& p) { return !p->rules; });
}

// ---- the manager's placement ----

PlacementContext Devices::placement_context() {
  // The lambdas capture `this`, so a context must not outlive the manager. It is built anew for
  // each call and not stored here.
  return PlacementContext{fleet_,
                          *debounced_,
                          *listening_,
                          problem_,
                          said_->place,
                          [this] { return base_refusal(); },
                          [this](Base& base, std::optional<std::string_view> except) { reread_except(base, except); },
                          [this](const amplink::DeviceSnapshot& snapshot) { queue_reads(snapshot); }};
}

// From here on the manager only forwards to the placement, adding its own fleet or context, so the
// placement rules live in one class. `base` and `wanted` belong to the caller and are changed in
// place.
std::vector<std::string> Devices::product_units() const { return placement_->product_units(fleet_); }
std::optional<std::string> Devices::unit_serial(std::string_view key) const { return fleet_.serial(key); }
std::optional<std::string> Devices::lone_sub() const { return placement_->lone_sub(fleet_); }
std::optional<Side> Devices::side_of(std::string_view key) const { return placement_->side_of(fleet_, key); }
Assignment Devices::assignment() const { return placement_->assignment(fleet_); }
std::optional<std::size_t> Devices::slot_of(std::string_view key) const { return placement_->slot_of(fleet_, key); }
Refusal Devices::placement_refusal() const { return placement_->placement_refusal(fleet_); }
std::size_t Devices::subs() const { return placement_->subs(fleet_); }
std::vector<std::tuple<std::string, std::string, std::string>> Devices::system_units() const {
  return placement_->system_units(fleet_);
}
bool Devices::own_target() const { return placement_->own_target(); }

void Devices::place(std::string_view key, std::optional<Side> side, Base& base, Wanted& wanted) {
  placement_->place(placement_context(), key, side, base, wanted);
}
void Devices::set_subs_shared(bool shared, Base& base, Wanted& wanted) {
  placement_->set_subs_shared(placement_context(), shared, base, wanted);
}
void Devices::set_system_key(std::optional<std::string> key, Base& base, Wanted& wanted) {
  placement_->set_system_key(placement_context(), std::move(key), base, wanted);
}
void Devices::follow_placement(Base& base, Wanted& wanted, std::optional<std::string_view> except) {
  placement_->follow_placement(placement_context(), base, wanted, except);
}
void Devices::follow_model(Base& base, Wanted& wanted, std::optional<std::string_view> except) {
  placement_->follow_model(placement_context(), base, wanted, except);
}
void Devices::set_offline_model(models::ModelRef model, Base& base, Wanted& wanted) {
  placement_->set_offline_model(placement_context(), std::move(model), base, wanted);
}

Refusal Devices::coupling_gap() const { return placement_->coupling_gap(fleet_); }
Refusal Devices::gap_message() const { return placement_->gap_message(fleet_); }
Refusal Devices::gap_refusal(std::span<const std::string> keys) const { return placement_->gap_refusal(fleet_, keys); }
Refusal Devices::compare_couplings(std::span<const Pending> jobs, Base& base, bool strict) const {
  return placement_->compare_couplings(fleet_, jobs, base, strict);
}
Refusal Devices::sub_refusal(const amplink::DeviceSnapshot& snapshot, Base& base) const {
  return placement_->sub_refusal(fleet_, snapshot, base, eq_only_);
}

std::vector<std::uint8_t> Devices::ready_presets(std::string_view key, const Base&) const {
  return placement_->ready_presets(fleet_, key);
}
std::array<bool, 3> Devices::presets_ready(const Base&) const { return placement_->presets_ready(fleet_); }

}  // namespace app::device
