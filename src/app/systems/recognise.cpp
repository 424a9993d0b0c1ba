// Recognition of the connected system: waiting for the units to settle, opening the record whose
// serials match, offering a record whose units were partly replaced, recording a new system, and
// the notice that says why measuring waits.
#include <algorithm>
#include <filesystem>

#include <spdlog/spdlog.h>

#include "app/systems/recognise_texts.hpp"
#include "app/systems/systems.hpp"
#include "text/i18n_format.hpp"

namespace app::systems {
namespace {

using namespace recognise_texts;

namespace fs = std::filesystem;
using std::chrono::duration_cast;
using std::chrono::seconds;

// How long the serials and the link count must stay unchanged before a decision. Units appearing
// at 0 s and 2 s are decided on in the first pass at 5 s or later.
constexpr seconds SETTLE{3};
// How long a loss counts towards the notice about an unsteady unit.
constexpr seconds LOSSES_KEPT{30};

// A binary search, so the serials must be in ascending order; in an unsorted list a serial that is
// present could be missed. `sync` passes them in the order `system_units()` gives.
bool contains(std::span<const std::string> sorted, std::string_view serial) {
  return std::binary_search(sorted.begin(), sorted.end(), serial, std::less<>{});
}

std::vector<Connected> connected_units(const device::Devices& devices) {
  std::vector<Connected> out;
  for (auto& [serial, product, key] : devices.system_units()) out.push_back({serial, product, key});
  return out;
}

// The first test guards the second: the system is dereferenced only when there are product units.
bool composed(const device::Devices& devices) {
  return !devices.product_units().empty() && !devices.system()->slots.empty();
}

}  // namespace

// Finds the first record that holds these serials and at least one more. For {A, B} a record of
// {A, B, C} matches and one of {A, B} does not. `std::includes` needs both lists sorted, which
// `Record::serials` ensures for its side.
const Record* Systems::larger(std::span<const std::string> serials) const {
  for (const auto& r : records_) {
    const auto own = r.serials();
    if (own.size() > serials.size() &&
        std::includes(own.begin(), own.end(), serials.begin(), serials.end())) {
      return &r;
    }
  }
  return nullptr;
}

bool Systems::recognising() const {
  // The test for no serials matters: an empty list is included in any record, so `larger` would
  // return the first one with a unit.
  if (decided_ || base_refused_ || last_serials_.empty()) return false;
  return find(last_serials_) != nullptr || larger(last_serials_) != nullptr;
}

// The counterpart of `recognising` after the decision: nothing has taken the units, and a known
// system contains them but has others still missing.
const Record* Systems::awaited() const {
  if (!decided_ || offline_ || current_ || offer_ || serial_less_ || last_serials_.empty()) return nullptr;
  return larger(last_serials_);
}

// One pass, called again and again with the current time; nothing here blocks. It notes a change
// of units, decides once they have settled, and on later passes follows the open record or creates
// one. The decision is taken once for each change, while the last part runs on every pass that
// gets there.
void Systems::sync(device::Devices& devices, device::Devices::Base& base, device::Wanted& wanted,
                   measurement::MeasureSettings& settings, Instant now) {
  save_again(now);
  const auto count = devices.link_state().devices.size();
  // Comes before the comparison below because closing forgets the last serials, which makes the
  // units just linked count as a change.
  if (offline_ && count > 0) close_offline(devices, base, wanted);

  auto refusal = devices.base_refusal();
  base_refused_ = refusal.has_value();
  if (refusal) {
    // A system that already has its key keeps its notice. In both cases the pass ends here, so the
    // remembered units and the settling time stay untouched.
    if (!devices.system_key()) hooks_->set_system_notice(std::move(refusal));
    return;
  }

  const auto units = connected_units(devices);
  std::vector<std::string> serials;
  for (const auto& u : units) serials.push_back(u.serial);

  // The count is compared too because a unit without a serial shows in no other way.
  if (serials != last_serials_ || count != last_count_) {
    // A serial that went or a lower count is a loss; an addition alone is not. From {A, B} to {A,
    // C} counts as one, from {A} to {A, B} does not.
    const bool lost = std::any_of(last_serials_.begin(), last_serials_.end(),
                                  [&](const std::string& s) { return !contains(serials, s); }) ||
                      (serials.empty() && !last_serials_.empty()) || count < last_count_;
    if (lost) losses_.push_back(now);
    last_serials_ = serials;
    last_count_ = count;
    changed_at_ = now;
    decided_ = false;
    if (!offline_) {
      offer_.reset();
      restore_.reset();
      check_eq_ = false;
      // Read before the two members are cleared, since the key is taken back only if a system or
      // the units without serials held it.
      const bool keyed = current_.has_value() || serial_less_;
      serial_less_ = false;
      current_.reset();
      if (keyed) devices.set_system_key(std::nullopt, base, wanted);
    }
  }
  // The cast cuts to whole seconds: a loss 29.9 s old counts as 29 and stays, one of 30 s goes.
  std::erase_if(losses_, [&](Instant t) { return duration_cast<seconds>(now - t) >= LOSSES_KEPT; });

  if (!decided_ && changed_at_ && duration_cast<seconds>(now - *changed_at_) >= SETTLE) {
    decided_ = true;
    if (!serials.empty()) {
      if (const auto* known = find(serials)) {
        // The id is copied because `known` points into the records.
        const std::string id = known->id;
        open_connected(id, devices, base, wanted, settings);
      } else if (std::find(declined_.begin(), declined_.end(), serials) == declined_.end()) {
        // Asked only when no record matches exactly and this very list was not declined before;
        // with one unit more or less the question may come again.
        offer_ = find_replaced(units);
      }
    }
  }

  const bool placeable = composed(devices) && !devices.placement_refusal();
  // Units without serials cannot be matched to a record, so they share one fixed key and are
  // measured without being kept.
  if (decided_ && serials.empty() && !offline_ && !serial_less_ && placeable) {
    spdlog::warn(
        "the amplifiers connected report no serial number: measured, not kept as a system");
    // Under the shared key, measurements of an earlier run may belong to other amplifiers, so the
    // folder is emptied the first time. The flag keeps a reconnection later in the run from
    // deleting what was measured since.
    if (!serial_less_cleared_) {
      serial_less_cleared_ = true;
      if (data_dir_) {
        const auto folder = *data_dir_ / "mesures" / std::string(SERIAL_LESS_KEY);
        std::error_code ec;
        if (fs::exists(folder, ec)) fs::remove_all(folder, ec);
        if (ec)
          spdlog::warn("the measurements of an earlier run without serials stay: {}", ec.message());
      }
    }
    serial_less_ = true;
    devices.set_system_key(std::string(SERIAL_LESS_KEY), base, wanted);
  }

  if (decided_ && !serials.empty() && !offline_) {
    if (current_) {
      const std::string id = *current_;
      if (follow(units, devices, wanted, settings)) save(id);
    } else if (const auto* known = find(serials)) {
      // The record came after the decision (an import while these units waited for their
      // places): it is theirs, and a new one would stand beside it over the same amplifiers.
      const std::string id = known->id;
      open_connected(id, devices, base, wanted, settings);
    } else if (!offer_ && placeable && !larger(serials)) {
      // An open offer or a larger known system holds this back: two amplifiers of a known three
      // wait for the third and do not become a system of their own.
      create_record(units, devices, base, wanted, settings);
    }
  }

  // Comes last, so that the notice reflects the key, offer and decision this pass has just set.
  hooks_->set_system_notice(notice(devices));
}

// Picks one reason, the first that applies, so the order of the tests is the order of importance.
std::optional<i18n::Message> Systems::notice(const device::Devices& devices) const {
  if (devices.link_state().devices.empty() || devices.system_key()) return std::nullopt;
  if (!decided_) {
    // One loss is an ordinary unplugging; the second within the kept time makes the unit unsteady.
    if (losses_.size() < 2) return std::nullopt;
    return i18n::format(UNSTEADY_UNIT);
  }
  if (offline_) return std::nullopt;
  if (offer_) {
    return i18n::format(ANSWER_FIRST);
  }
  if (auto refusal = devices.placement_refusal()) return refusal;
  if (const auto* big = larger(last_serials_)) {
    return i18n::format(CONNECT_OTHERS, big->name);
  }
  // Reached when the units have settled and no offer, placement refusal or larger record explains
  // the missing key.
  return i18n::format(NOT_A_SYSTEM);
}

void Systems::create_record(std::span<const Connected> units, device::Devices& devices,
                            device::Devices::Base& base, device::Wanted& wanted,
                            const measurement::MeasureSettings& settings) {
  std::vector<std::string> serials;
  for (const auto& u : units) serials.push_back(u.serial);

  // A smaller system that was only a first look at these units goes; one that was calibrated,
  // measured or started again keeps its history.
  std::vector<std::string> forgotten;
  // The ids are collected first and removed afterwards, because `remove` must not alter the
  // records while this loop walks them.
  for (const auto& r : records_) {
    const auto own = r.serials();
    // For units {A, B, C} a record of {A, B} goes on to the tests below; {A, D} and {A, B, C} are
    // passed over.
    if (own.size() >= serials.size() ||
        !std::includes(serials.begin(), serials.end(), own.begin(), own.end())) {
      continue;
    }
    if (r.calibrated_unix || !r.history.empty()) continue;
    std::error_code ec;
    if (const auto m = measurements(r.id); m && fs::exists(*m, ec)) continue;
    if (const auto d = dir(r.id); d && fs::exists(*d / HISTORY_FOLDER, ec)) continue;
    forgotten.push_back(r.id);
  }
  for (const auto& id : forgotten) {
    spdlog::info("system {}, a part of the units connected, forgotten", id);
    (void)remove(id);
  }

  const auto now = now_unix();
  Record r;
  r.id = new_id(serials, now);
  std::vector<product::ProductRef> products;
  for (const auto& u : units) {
    if (auto p = catalogue_product(u.product)) products.push_back(std::move(p));
  }
  r.name = default_name(now, products);
  r.created_unix = now;
  r.subs_shared = settings.subs_shared;
  const std::string id = r.id;
  add(std::move(r));
  spdlog::info("new system {}", id);
  // Set before `follow`, which `sync` too calls only with a current record. Its result is not
  // needed here, as the new record is saved in any case.
  current_ = id;
  follow(units, devices, wanted, settings);
  save(id);
  devices.set_system_key(key_of(id), base, wanted);
}

// Looks for a record of the same products in the same numbers in which some serials have changed,
// and pairs each missing unit with a newcomer. The first record that passes is offered.
std::optional<Offer> Systems::find_replaced(std::span<const Connected> connected) const {
  const auto n = connected.size();
  std::vector<std::string> products;
  for (const auto& c : connected) products.push_back(c.product);
  std::sort(products.begin(), products.end());
  const auto is_connected = [&](std::string_view serial) {
    return std::any_of(connected.begin(), connected.end(),
                       [&](const Connected& c) { return c.serial == serial; });
  };

  for (const auto& r : records_) {
    if (r.units.size() != n) continue;
    std::vector<std::string> own;
    for (const auto& u : r.units) own.push_back(u.product);
    std::sort(own.begin(), own.end());
    if (own != products) continue;
    const auto m = static_cast<std::size_t>(
        std::count_if(r.units.begin(), r.units.end(),
                      [&](const UnitRecord& u) { return is_connected(u.serial); }));
    // At least one unit, at least half and not all of them must still be there. With four units
    // two or three known ones qualify, with three it takes two, and a single unit never qualifies.
    if (m < 1 || 2 * m < n || m >= n) continue;

    const auto is_newcomer = [&](const Connected& c) {
      return std::none_of(r.units.begin(), r.units.end(),
                          [&](const UnitRecord& u) { return u.serial == c.serial; });
    };
    // A newcomer that another record already lists is not a replacement bought for this one, so
    // the record is not offered.
    const bool owned_elsewhere =
        std::any_of(connected.begin(), connected.end(), [&](const Connected& c) {
          if (!is_newcomer(c)) return false;
          return std::any_of(records_.begin(), records_.end(), [&](const Record& other) {
            return other.id != r.id &&
                   std::any_of(other.units.begin(), other.units.end(),
                               [&](const UnitRecord& u) { return u.serial == c.serial; });
          });
        });
    if (owned_elsewhere) continue;

    // Each missing unit takes the first free newcomer of its product. Between two alike the
    // pairing is arbitrary, which is why `replace_units` then clears their sides.
    Offer proposal{r.id, {}};
    std::vector<bool> paired(n, false);
    bool all = true;
    for (const auto& u : r.units) {
      if (is_connected(u.serial)) continue;
      bool found = false;
      for (std::size_t i = 0; i < n; ++i) {
        if (paired[i] || !is_newcomer(connected[i]) || connected[i].product != u.product) continue;
        paired[i] = true;
        proposal.replacements.emplace_back(u.serial, connected[i].serial);
        found = true;
        break;
      }
      if (!found) {
        all = false;
        break;
      }
    }
    if (all) return proposal;
  }
  return std::nullopt;
}

void replace_units(Record& record,
                   std::span<const std::pair<std::string, std::string>> replacements) {
  // Filled before any serial changes, because the first replacement must already know whether a
  // second unit of its product follows.
  std::vector<std::string> noted;
  for (const auto& [old_serial, fresh] : replacements) {
    for (const auto& u : record.units) {
      if (u.serial == old_serial) noted.push_back(u.product);
    }
  }
  for (const auto& [old_serial, fresh] : replacements) {
    for (auto& u : record.units) {
      if (u.serial != old_serial) continue;
      u.serial = fresh;
      // Two new units of one product: which stands where is not known until they are placed.
      if (std::count(noted.begin(), noted.end(), u.product) >= 2 &&
          u.side != speaker_system::Side::Both) {
        u.side.reset();
      }
      break;
    }
  }
}

// The offer is moved out first, since `open_connected` clears `offer_` while its contents are
// still in use. If the record cannot be written to, the offer is gone and nothing else changes.
void Systems::accept_offer(device::Devices& devices, device::Devices::Base& base,
                           device::Wanted& wanted, measurement::MeasureSettings& settings) {
  if (!offer_) return;
  auto taken = std::move(*offer_);
  offer_.reset();
  auto* r = writable_record(taken.id);
  if (!r) return;
  replace_units(*r, taken.replacements);
  save(taken.id);
  open_connected(taken.id, devices, base, wanted, settings);
}

// Remembers the exact list of serials, so `sync` does not ask about it again; with the offer gone,
// its next pass may record these units as a new system.
void Systems::decline_offer() {
  if (!offer_) return;
  offer_.reset();
  declined_.push_back(last_serials_);
}

}  // namespace app::systems
