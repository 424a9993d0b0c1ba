// Listening controls: the preset the system plays, its master volume and input, which outputs
// play, device settings, the global mutes lifted before a measurement, and whether units meant to
// play alike hold different values. Masters are written before slaves; a slave hears volume and
// input through its master.
#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/device/debounce.hpp"
#include "app/device/device.hpp"
#include "app/device/listen_texts.hpp"
#include "app/device/listening.hpp"
#include "app/device/places.hpp"
#include "app/device/session.hpp"
#include "base/escaped.hpp"
#include "base/numbers.hpp"
#include "text/i18n_format.hpp"

namespace app::device {
namespace {

using namespace listen_texts;

using Kind = Job::Kind;

// The limits apply to each unit after its offset is added. With an offset of +12 dB, a volume of
// 10 dB is sent as 18, not 22; the stored offset stays +12, so going back to 0 dB sends 12 and the
// distance between units survives.
constexpr double VOLUME_MIN_DB = -96.0;
constexpr double VOLUME_MAX_DB = 18.0;
// How long the offsets of one volume edit stay in use after the latest call to set_volume; each
// call renews the period.
constexpr std::chrono::seconds VOLUME_EDIT_FOR{3};

i18n::Message still_sending() { return i18n::format(STILL_SENDING); }

// Subwoofers whose presets are low-pass modes keep their own preset choice.
bool modes(const Unit* unit) {
  // A unit that is null or has no known product counts as not having modes, so it follows the
  // system's preset.
  return unit && unit->product && unit->product->presets.kind == product::Presets::Kind::Modes;
}

}  // namespace

// Refused while writes are pending, because both the preset a unit plays and the input copied
// below are read from its status, which those writes may still change.
void Listening::select_preset(const Context& context, std::uint8_t chosen) {
  if (!context.accept_change()) return;
  auto& fleet = context.fleet;
  if (writes_on_their_way(context.debounced, fleet.queue)) {
    context.problem = still_sending();
    return;
  }
  // These pointers refer to entries of the link's device list and must not be kept beyond this
  // call.
  std::vector<const amplink::DeviceSnapshot*> candidates;
  for (const auto& d : fleet.link->state().devices) {
    const auto* unit = fleet.unit_of(d.descriptor.path);
    if (d.writable() && unit && unit->recognised) candidates.push_back(&d);
  }
  // Mode subwoofers are dropped only when some other candidate follows the choice. If every
  // candidate is one, they all take the preset, otherwise the choice would reach no unit.
  const bool some_follow = std::any_of(candidates.begin(), candidates.end(),
                                       [&](const auto* d) { return !modes(fleet.unit_of(d->descriptor.path)); });
  if (some_follow) std::erase_if(candidates, [&](const auto* d) { return modes(fleet.unit_of(d->descriptor.path)); });
  // The stable sort puts masters first and keeps the link's order within masters and within
  // slaves.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](const auto* a, const auto* b) { return !Fleet::is_slave(*a) && Fleet::is_slave(*b); });
  for (const auto* d : candidates) {
    if (d->status.preset == chosen) continue;
    // The new preset plays the input the unit plays now.
    const auto source = d->status.presets[current_preset(d->status) - 1u].source();
    // The input is queued ahead of the preset change, so that the chosen preset already has the
    // right source when it starts to play. Preset numbers start at 1 and the array at 0: a unit on
    // preset 2 has its source read from index 1.
    fleet.push(d->descriptor.path, Job{Kind::Input, 0}, amplink::Op::Input{chosen, source});
    fleet.push(d->descriptor.path, Job{Kind::Preset, 0}, amplink::Op::SelectPreset{chosen});
  }
}

// Picks one unit to speak for the system, in falling preference: a master that follows the
// system's preset, any unit that follows it, any master, the first device. The result is empty
// only when no device is connected.
std::optional<std::uint8_t> Listening::preset(const Fleet& fleet) {
  const auto& devices = fleet.link->state().devices;
  if (devices.empty()) return std::nullopt;
  auto first = [&](auto&& pred) -> const amplink::DeviceSnapshot* {
    const auto it = std::find_if(devices.begin(), devices.end(), pred);
    return it == devices.end() ? nullptr : &*it;
  };
  auto follows = [&](const amplink::DeviceSnapshot& d) { return !modes(fleet.unit_of(d.descriptor.path)); };
  const auto* found = first([&](const auto& d) { return !Fleet::is_slave(d) && follows(d); });
  if (!found) found = first(follows);
  if (!found) found = first([&](const auto& d) { return !Fleet::is_slave(d); });
  if (!found) found = &devices.front();
  return current_preset(found->status);
}

// Slaves are addressed only when no master is connected. A master that is not writable still
// counts as one, so its slaves are not written directly in its place.
std::vector<std::string> Listening::relay_targets(std::span<const amplink::DeviceSnapshot> connected) {
  const bool any_master =
      std::any_of(connected.begin(), connected.end(), [&](const auto& d) { return !Fleet::is_slave(d); });
  std::vector<std::string> out;
  for (const auto& d : connected) {
    if (d.writable() && (!any_master || !Fleet::is_slave(d))) out.push_back(d.descriptor.path);
  }
  return out;
}

// Each offset is the unit's volume minus the reference's: with the reference at -20 dB, a unit at
// -23 gets -3. Every device is listed, slaves and units that are not writable included; set_volume
// looks up the ones it writes.
std::vector<std::pair<std::string, double>> Listening::volume_offsets(const Fleet& fleet,
                                                                      const amplink::DeviceSnapshot* reference) {
  std::vector<std::pair<std::string, double>> out;
  for (const auto& d : fleet.link->state().devices) {
    out.emplace_back(d.descriptor.path, reference ? d.status.master_volume_db - reference->status.master_volume_db : 0.0);
  }
  return out;
}

// The volume given is the one for the reference unit; the others follow at their offsets. The
// running edit is taken out here and handed back at the end, so a return added in between would
// lose it.
void Listening::set_volume(const Context& context, double volume_db) {
  if (!context.accept_change()) return;
  auto& fleet = context.fleet;
  auto edit = take_volume_edit();
  const auto t = fleet.now();
  // Within a running edit the offsets are not measured again: statuses may lag behind the writes,
  // and a volume held at a limit would shorten its distance for good.
  if (!edit || t >= edit->until) {
    // A new edit: the units keep the distances they have now while the listener moves the volume.
    const auto* reference = volume_reference(fleet, context.places());
    auto offsets = volume_offsets(fleet, reference);
    std::vector<std::string> listed;
    for (const auto& [key, offset] : offsets) listed.push_back(fmt::format("({}, {})", base::debug(key), base::debug(offset)));
    spdlog::info("volume to {:.1f} dB, from {}, offsets [{}]", volume_db,
                 reference ? fmt::format("Some({})", base::debug(reference->descriptor.path)) : std::string("None"),
                 fmt::join(listed, ", "));
    edit = VolumeEdit{std::move(offsets), t, volume_db};
  }
  for (const auto& key : relay_targets(fleet.link->state().devices)) {
    // A unit that was not connected when the edit began has no offset and gets the volume as
    // given.
    const auto it = std::find_if(edit->offsets.begin(), edit->offsets.end(), [&](const auto& o) { return o.first == key; });
    const double offset = it == edit->offsets.end() ? 0.0 : it->second;
    fleet.push(key, Job{Kind::Volume, 0},
               amplink::Op::Volume{std::clamp(volume_db + offset, VOLUME_MIN_DB, VOLUME_MAX_DB)});
  }
  edit->until = t + VOLUME_EDIT_FOR;
  edit->volume_db = volume_db;
  keep_volume_edit(std::move(*edit));
}

// Writes the source to all three presets of each target, so that a later preset change does not
// bring back another input. With preset 2 playing, the pushes are the one without a number, then 1
// and 3.
void Listening::set_input(const Context& context, ampwire::status::Source source) {
  if (!context.accept_change()) return;
  auto& fleet = context.fleet;
  const auto& devices = fleet.link->state().devices;
  for (const auto& key : relay_targets(devices)) {
    fleet.push(key, Job{Kind::Input, 0}, amplink::Op::Input{std::nullopt, source});
    const auto* snap = fleet.snapshot(key);
    // No preset is numbered 0, so without a snapshot the loop skips none and writes all three.
    const std::uint8_t playing = snap ? snap->status.preset : 0;
    for (std::uint8_t p = 1; p <= 3; ++p) {
      if (p != playing) fleet.push(key, Job{Kind::Input, 0}, amplink::Op::Input{p, source});
    }
  }
}

// The selection is stored before any unit is looked at, so it holds even if nothing is sent. Units
// with a journal or a restore keep their mutes as they are.
void Listening::set_listen(const Context& context, Listen selection) {
  if (!context.accept_change()) return;
  auto& fleet = context.fleet;
  select(selection);
  const auto places = context.places();
  const Job mutes_job{Kind::Mutes, 0};
  for (const auto& d : fleet.link->state().devices) {
    const auto& key = d.descriptor.path;
    const auto it = fleet.units.find(key);
    if (!d.writable() || it == fleet.units.end() || !it->second.recognised || it->second.journal || it->second.restore)
      continue;
    // Set even when the mutes already match and nothing is pushed.
    it->second.mutes_set = true;
    const auto mutes = listen_mutes(places, key, selection);
    // While a mute of the unit is still on its way the status lags: the last wish is sent anyway.
    if (channel_mutes(d.status) == mutes && !fleet.queue.pending_on(key, mutes_job)) continue;
    fleet.push(key, mutes_job, amplink::Op::Mutes{mutes, false, std::nullopt});
  }
}

// True means muted. Outputs beyond those the slot lists stay unmuted.
std::array<bool, 3> Listening::listen_mutes(const Places& places, std::string_view key, Listen selection) {
  std::array<bool, 3> out{};
  if (selection == Listen::All) return out;
  const auto slot = places.slot_of(key);
  // Without a slot the ways are unknown, and the first output is taken for the subwoofer: SubsOnly
  // mutes the second and third, the other selection only the first.
  if (!slot) {
    if (selection == Listen::SubsOnly) return {false, true, true};
    return {true, false, false};
  }
  const auto& outputs = places.system->slots[*slot].outputs;
  for (std::size_t i = 0; i < 3 && i < outputs.size(); ++i) {
    const bool sub = outputs[i].way == speaker_system::Way::Sub;
    out[i] = selection == Listen::SubsOnly ? !sub : sub;
  }
  return out;
}

// Does nothing outside an idle session. A unit under global mute also has its three channel mutes
// cleared; units without it are not written.
void Listening::unmute_global_muted(const Context& context) {
  if (context.session != Session::Idle) return;
  auto& fleet = context.fleet;
  for (const auto& d : fleet.link->state().devices) {
    const auto it = fleet.units.find(d.descriptor.path);
    if (!d.writable() || !d.status.mute.global || it == fleet.units.end() || !it->second.recognised) continue;
    spdlog::info("unit at {}: its global mute lifted before the measurement", base::escaped(d.descriptor.path));
    it->second.mutes_set = true;
    fleet.push(d.descriptor.path, Job{Kind::Mutes, 0}, amplink::Op::Mutes{{false, false, false}, false, false});
  }
}

// A password blocks the settings only while the unit is locked and its protection mask does not
// allow them.
bool Listening::settings_writable(const amplink::DeviceSnapshot& d) {
  const auto& status = d.status;
  return d.writable() &&
         (!status.password_set || status.unlocked || status.protection_mask.allows(ampwire::status::ProtectedItem::DeviceSettings));
}

// Unlike volume and input, settings go to slaves as well, since each unit is written directly.
// Every job owns its copy of the update, so the caller's may go away once this returns.
void Listening::write_settings(const Context& context, const ampwire::settings::SettingsUpdate& update) {
  if (!context.accept_change()) return;
  for (const auto& d : context.fleet.link->state().devices) {
    if (!settings_writable(d)) continue;
    context.fleet.push(d.descriptor.path, Job{Kind::Settings, 0},
                       amplink::Op::Settings{std::make_shared<const ampwire::settings::SettingsUpdate>(update)});
  }
}

void Listening::write_unit_settings(const Context& context, std::string_view key,
                                    const ampwire::settings::SettingsUpdate& update) {
  const auto* d = context.fleet.snapshot(key);
  if (!d || !settings_writable(*d) || !context.accept_change()) return;
  context.fleet.push(std::string(key), Job{Kind::Settings, 0},
                     amplink::Op::Settings{std::make_shared<const ampwire::settings::SettingsUpdate>(update)});
}

// Reduces each comparable unit to an Entry and reports whether two entries of the same group are
// unequal. Sub levels of -3, -3 and -4.5 dB in one group differ; with the third unit alone in
// another group they do not.
bool Listening::settings_differ(const Fleet& fleet, const Places& places, const Wanted& wanted, const Base& base) {
  struct Entry {
    std::size_t group = 0;
    // A value stays empty when its link is not Same, which takes it out of the comparison. An
    // empty value equals only another empty one.
    std::optional<double> sub_level;
    std::optional<std::int64_t> sub_delay;
    std::optional<eqmodel::EqModel> eq;
    bool eq_on = false;
    bool operator==(const Entry&) const = default;
  };
  std::vector<Entry> entries;
  for (const auto& d : fleet.link->state().devices) {
    const auto* unit = fleet.unit_of(d.descriptor.path);
    // Units not yet read, not recognised, misfitting the base's speaker model or without a slot
    // are left out, so they can never cause a difference.
    if (!unit || !unit->read || !unit->recognised) continue;
    if (base && models::misfit(base->speaker_model(), unit->named)) continue;
    const auto slot = places.slot_of(d.descriptor.path);
    if (!slot) continue;
    Entry e;
    e.group = wanted.group_of(*slot);
    if (unit->holds && wanted.links()[SUB_LEVEL] == Link::Same) e.sub_level = unit->holds->sub_gain_db;
    if (unit->holds && wanted.links()[SUB_DELAY] == Link::Same) e.sub_delay = unit->holds->sub_delay_samples;
    if (unit->holds_eq && wanted.links()[EQUALISER] == Link::Same) {
      // Bands the product keeps to itself may differ from unit to unit; the bass shelf may not.
      e.eq = unit->holds_eq;
      const auto& product = places.system->slots[*slot].product;
      if (product) {
        const auto defaults = eqmodel::EqModel::hfd_default();
        // Reserved bands are set to the same defaults in this copy, so they compare equal. With
        // bands 1 and 9 reserved and the shelf on 9, only band 1 (index 0) is overwritten.
        for (auto n : product->reserved_bands) {
          if (n < 1 || n > eqmodel::BANDS || (product->bass_shelf && product->bass_shelf->band == n)) continue;
          e.eq->bands[n - 1u] = defaults.bands[n - 1u];
        }
      }
    }
    // Compared whatever the links say: units of a group must agree on whether the playing preset's
    // equaliser is on.
    e.eq_on = d.status.presets[current_preset(d.status) - 1u].eq_on();
    entries.push_back(std::move(e));
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    for (std::size_t j = i + 1; j < entries.size(); ++j) {
      if (entries[i].group == entries[j].group && !(entries[i] == entries[j])) return true;
    }
  }
  return false;
}

}  // namespace app::device
