// Making a record the system in use: for its connected amplifiers, or without them to see its
// curves and its equaliser.
#include <spdlog/spdlog.h>

#include <map>
#include <string>

#include "app/systems/opening_texts.hpp"
#include "app/systems/systems.hpp"
#include "base/escaped.hpp"
#include "text/i18n_format.hpp"

namespace app::systems {

using namespace opening_texts;

// Opens a record with no amplifier linked. The refusals all return before the first setter is
// called, so a failed open leaves the system shown, its key and the settings as they were.
std::expected<void, i18n::Message> Systems::open_offline(std::string_view id,
                                                         device::Devices& devices,
                                                         device::Devices::Base& base,
                                                         device::Wanted& wanted,
                                                         measurement::MeasureSettings& settings) {
  if (!devices.link_state().devices.empty()) {
    return std::unexpected(i18n::format(DISCONNECT_FIRST));
  }
  const auto* found = record(id);
  if (!found) return std::unexpected(unknown());
  // A copy, since `found` points into the store and the calls below must not depend on it staying
  // in place.
  const Record r = *found;
  if (r.model) {
    // This edition's catalogue names no model: such a record comes from another edition.
    auto model = devices.speaker_model(*r.model);
    if (!model) return std::unexpected(unknown());
    devices.set_offline_model(std::move(model), base, wanted);
  } else {
    // None when a unit's product is not in the catalogue; the record is then refused whole, not
    // opened in part.
    const auto placed = r.placed();
    if (!placed) return std::unexpected(unknown());
    auto composed = speaker_system::compose(*placed);
    if (!composed) return std::unexpected(composed.error());
    devices.use_offline_system(std::make_shared<const speaker_system::System>(std::move(*composed)));
    devices.follow_placement(base, wanted, std::nullopt);
  }
  hooks_->set_offline_sub_offset(r.sub_offset_db);
  devices.set_system_key(key_of(r.id), base, wanted);
  // Dereferences the system, so it must come after one of the two branches above has put it in
  // place.
  put_eqs(r, *devices.system(), wanted);
  settings.subs_shared = r.subs_shared;
  use_calibration(r, settings);
  // `offline_` is what makes the next `sync` that sees a link close this system again.
  offline_ = r.id;
  current_ = r.id;
  return {};
}

// Does nothing unless a system is open without its amplifiers, so a system of connected units is
// left alone.
void Systems::close_offline(device::Devices& devices, device::Devices::Base& base,
                            device::Wanted& wanted) {
  if (!offline_) return;
  offline_.reset();
  current_.reset();
  devices.use_offline_system(std::nullopt);
  hooks_->set_offline_sub_offset(std::nullopt);
  devices.follow_placement(base, wanted, std::nullopt);
  devices.set_system_key(std::nullopt, base, wanted);
  wanted.forget_eq_choice();
  // With no serials remembered, the comparison in `sync` takes the units now linked for a change
  // and starts the settling wait again.
  last_serials_.clear();
  changed_at_.reset();
  decided_ = false;
}

// Opens a record for the units linked. An unknown id is ignored without a message, as the callers
// pass ids they have just looked up.
void Systems::open_connected(std::string_view id, device::Devices& devices,
                             device::Devices::Base& base, device::Wanted& wanted,
                             measurement::MeasureSettings& settings) {
  const auto* found = record(id);
  if (!found) return;
  const Record r = *found;
  spdlog::info("system {} ({}) connected", r.id, base::escaped(r.name));
  std::map<std::string, speaker_system::Side, std::less<>> sides;
  for (const auto& u : r.units) {
    // A unit on both sides or not yet placed gets no entry, so `take_places` receives left and
    // right places alone.
    if (u.side == speaker_system::Side::Left || u.side == speaker_system::Side::Right) {
      sides.insert_or_assign(u.serial, *u.side);
    }
  }
  devices.take_places(sides, r.subs_shared);
  settings.subs_shared = r.subs_shared;
  devices.follow_placement(base, wanted, std::nullopt);
  use_calibration(r, settings);
  current_ = r.id;
  // An offer or a restore question still open was about the state before this record, so it goes.
  offer_.reset();
  restore_.reset();
  check_eq_ = true;
  devices.set_system_key(key_of(r.id), base, wanted);
}

}  // namespace app::systems
