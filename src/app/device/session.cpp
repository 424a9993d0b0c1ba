// The manager's measurement sessions: the refusals checked before one starts, the journal of
// every unit saved before anything changes, the temporary programs journaled before they can
// reach a unit, the end of a session, the hot-plug scan paused while measuring, the urgent
// mutes that go straight to the worker, the mutes lifted at the start, the journals removed once
// their time has come, and the manager's session actions that hand its context over.
#include <algorithm>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/device/device.hpp"
#include "app/device/identification.hpp"
#include "app/device/listening.hpp"
#include "app/device/placement.hpp"
#include "app/device/session.hpp"
#include "app/device/session_texts.hpp"
#include "app/device/upgrade.hpp"
#include "base/escaped.hpp"
#include "link/gate.hpp"
#include "measure/session.hpp"
#include "text/i18n_format.hpp"

namespace app::device {
namespace {

using namespace session_texts;

// Presets count from 1 but their array from 0, so preset 3 reads presets[2]. A number outside 1 to
// 3 gives false instead of reading past the array.
bool eq_on_in(const ampwire::status::StatusReport& status, std::uint8_t preset) {
  return preset >= 1 && preset <= 3 && status.presets[preset - 1].eq_on();
}

// "No measurement: speaker {} {}." with the reason in each language.
i18n::Message unit_refusal(const std::string& serial, const i18n::Message& why) {
  return i18n::format(UNIT_REFUSAL, serial, why);
}

}  // namespace

// Shared by save() and Sessions::begin, so both refuse a missing store in the same words.
i18n::Message no_journal_folder() { return i18n::format(NO_JOURNAL_FOLDER); }

// The store holds either a folder, where the journal is written as a file, or something else,
// where keep() takes it. When keep() declines, the caller gets the folder refusal and must not go
// on as if the journal existed.
std::expected<void, i18n::Message> Journals::save(const journal::Journal& j) {
  if (const auto* folder = std::get_if<std::filesystem::path>(&store_)) return journal::save(*folder, j);
  if (keep(j)) return {};
  return std::unexpected(no_journal_folder());
}

// With a folder, only the error of journal::archive is passed on; what it returns on success is
// dropped. Without one there is nowhere to archive to, so the journal is simply removed.
std::expected<void, i18n::Message> Journals::archive(std::string_view serial) {
  if (const auto* folder = std::get_if<std::filesystem::path>(&store_)) {
    auto archived = journal::archive(*folder, serial);
    if (!archived) return std::unexpected(archived.error());
    return {};
  }
  return remove(serial);
}

// Runs in three stages: check each unit and build its journal in memory, save the journals, then
// change units and state. A refusal in the first stage therefore leaves no trace, and one in the
// second takes back what was saved. An empty result means that the session has begun.
Refusal Sessions::begin(const Context& c) {
  if (state() != Session::Idle) {
    return i18n::format(ALREADY_MEASURING);
  }
  if (!c.journals.available()) return no_journal_folder();
  const auto& devices = c.fleet.link->state().devices;
  if (devices.empty()) {
    return i18n::format(NO_SPEAKER);
  }
  // The journals are built from what was last read of the units. A read or write still waiting
  // would make those values stale before they are saved, so the session waits for all of them.
  if (!c.fleet.queue.idle() || c.debounced.waiting() || c.fleet.units.empty() || c.fleet.listed_unread() ||
      c.identification.identifying()) {
    return i18n::format(STILL_BUSY);
  }
  // A coupled place that is missing, locked or unread stops the session, and the gap's own message
  // goes into the last placeholder.
  if (const auto gap = c.coupling_gap()) {
    return i18n::format(CONNECT_ALL, all_units(c.system->slots.size()), c.system->name, *gap);
  }

  // Journals are gathered here first, so a refusal for the last unit does not leave the earlier
  // ones with saved journals.
  std::vector<std::pair<std::string, journal::Journal>> collected;
  for (const auto& d : devices) {
    const auto& key = d.descriptor.path;
    const auto serial = amplink::trimmed_serial(d.identity.serial);
    // Units that are only observed skip the checks below and cannot block the session. They get no
    // journal, so record_temporary later refuses them.
    if (d.observe_only()) {
      spdlog::info("measurement session: unit {} measured without writes (firmware {})", base::escaped(serial),
                   d.identity.info.bundle.display());
      continue;
    }
    const auto it = c.fleet.units.find(key);
    if (it == c.fleet.units.end()) continue;
    const auto& unit = it->second;
    // The serial is what finds a journal again, for its removal as for its restore, so a unit
    // without one cannot be journaled.
    if (serial.empty()) {
      return i18n::format(NO_SERIAL_NUMBER);
    }
    if (!unit.recognised) {
      return unit_refusal(serial, i18n::format(NOT_RECOGNISED));
    }
    // A unit without a known name passes here; only a named one that does not fit the chosen model
    // is refused.
    if (unit.named && models::misfit(c.model, unit.named)) {
      const auto label = unit.named->label();
      return unit_refusal(serial, i18n::format(NOT_TUNED, label));
    }
    if (auto refused = amplink::write_refusal_for(d.identity, d.declared)) return *refused;
    const auto& st = d.status;
    using ampwire::status::ProtectedItem;
    // A password does not stop a session that writes only the input equaliser, provided that the
    // unit's protection mask allows both the mutes and the equaliser. If either is protected, the
    // unit must be unlocked first.
    const bool policy_lets_through = c.eq_only && st.protection_mask.allows(ProtectedItem::VolumeMute) &&
                                     st.protection_mask.allows(ProtectedItem::Equalizer);
    if (st.password_set && !st.unlocked && !policy_lets_through) {
      return unit_refusal(serial, i18n::format(LOCKED));
    }
    // Any of these means that the unit may still hold values from an earlier measurement. A
    // journal taken now would record them as the user's own settings.
    if (unit.journal || unit.restore || (unit.warning && unit.warning->kind == Warning::Kind::Journal)) {
      return unit_refusal(serial, i18n::format(NOT_RESTORED));
    }
    if (unit.warning && unit.warning->kind == Warning::Kind::Temporary) {
      return unit_refusal(serial, i18n::format(PLAYS_TEMPORARY));
    }
    // The values read belong to the preset that played at that time. If preset 1 was read and the
    // unit now plays 2, the image and equaliser block would be journaled under the wrong number,
    // so the unit counts as unread.
    const auto preset = current_preset(st);
    if (!unit.preset || *unit.preset != preset || !unit.eq_block) return unit_refusal(serial, i18n::format(NOT_READ));
    // Stays empty when the image is missing or incomplete, which is accepted only while nothing
    // but the input equaliser is written. Otherwise the full image is needed to put the preset
    // back, and the unit is refused.
    std::optional<journal::Image> original;
    if (!unit.image) {
      if (!c.eq_only) return unit_refusal(serial, i18n::format(NOT_READ));
    } else {
      const auto sector = ampwire::iir::PresetSector::parse(ampwire::model::Model::Zev3_213, unit.image->bytes());
      if (sector && sector->is_complete()) {
        original = unit.image;
      } else if (!c.eq_only) {
        return unit_refusal(serial, i18n::format(INCOMPLETE_PRESET));
      }
    }
    journal::Journal j;
    j.serial = serial;
    j.preset = preset;
    j.created_unix_s = journal::now_unix_s();
    j.volume_db = st.master_volume_db;
    j.input = st.forced_input;
    j.eq_active = eq_on_in(st, preset);
    j.channel_mutes = channel_mutes(st);
    j.global_mute = st.mute.global;
    j.original = std::move(original);
    j.input_eq = unit.eq_block;
    // Values kept before a raw measurement win: the journal then holds the user's settings, not
    // the neutral ones the raw measurement wrote.
    if (const auto& before = before_raw()) {
      // The kept values apply only to the same preset: kept for preset 2 while the unit now plays
      // 3, they are ignored and the present values stand.
      if (const auto kept = before->find(serial); kept != before->end() && kept->second.preset == preset) {
        if (j.original != kept->second.image) j.original = kept->second.image;
        j.eq_active = kept->second.eq_on;
      }
    }
    collected.emplace_back(key, std::move(j));
  }

  // Saving comes before any change to the units. If the third of three journals fails, i is 2 and
  // journals 0 and 1 are removed again. A removal that fails is only logged, and the caller still
  // gets the error of the save.
  for (std::size_t i = 0; i < collected.size(); ++i) {
    auto saved = c.journals.save(collected[i].second);
    if (saved) continue;
    // Nothing has been changed yet: every journal of this call goes again, so none describes a
    // session that never began.
    for (std::size_t k = 0; k < i; ++k) {
      if (auto removed = c.journals.remove(collected[k].second.serial); !removed) spdlog::warn("{}", base::escaped(removed.error().en));
    }
    return saved.error();
  }
  for (auto& [key, j] : collected) {
    spdlog::info("measurement session: unit {} journaled", base::escaped(j.serial));
    // An earlier restore may have set this serial's journal to be removed at a later time. Without
    // this call, that removal would delete the journal just saved.
    keep_journal(j.serial);
    auto& unit = c.fleet.units.at(key);
    // The new journal describes the unit as it is now, so the warning about its reprogramming has
    // no more use. The other journal and temporary warnings were refused above.
    if (unit.warning && unit.warning->kind == Warning::Kind::Reprogrammed) unit.warning.reset();
    unit.journal = std::move(j);
  }
  // The state must change first, because follow_scan reads it to decide whether to pause the scan.
  enter(Session::Measuring);
  follow_scan(c.fleet);
  return std::nullopt;
}

// Works on a copy of the unit's journal and replaces the one in memory only after the copy is
// saved. If saving fails, memory and store still agree on the old journal, and the caller must not
// send the program.
Refusal Sessions::record_temporary(const Context& c, std::string_view key, std::optional<journal::Image> image, bool fir_switch,
                                  std::uint8_t fir_flags) {
  if (state() != Session::Measuring) {
    return i18n::format(NOT_MEASURING);
  }
  const auto it = c.fleet.units.find(key);
  if (it == c.fleet.units.end() || !it->second.journal) {
    return i18n::format(NOT_IN_MEASUREMENT);
  }
  auto copy = *it->second.journal;
  copy.temporary = std::move(image);
  // Flags count only together with the switch. Flags of 0 with the switch set are stored as 0,
  // which stays distinct from no switch at all.
  copy.fir_flags = fir_switch ? std::optional<std::uint8_t>(fir_flags) : std::nullopt;
  if (auto saved = c.journals.save(copy); !saved) return saved.error();
  it->second.journal = std::move(copy);
  return std::nullopt;
}

// Lists connected units that have a journal, masters before slaves and otherwise in the order of
// the devices: S1, M1, S2, M2 becomes M1, M2, S1, S2. The journals are copies, so a caller may
// start restores while it walks the list. Units already being restored appear only on request.
std::vector<std::pair<std::string, journal::Journal>> Sessions::journaled(const Fleet& fleet, bool with_restoring) {
  std::vector<std::pair<std::string, journal::Journal>> masters;
  std::vector<std::pair<std::string, journal::Journal>> slaves;
  for (const auto& d : fleet.link->state().devices) {
    const auto it = fleet.units.find(d.descriptor.path);
    if (it == fleet.units.end() || !it->second.journal) continue;
    if (it->second.restore && !with_restoring) continue;
    (Fleet::is_slave(d) ? slaves : masters).emplace_back(d.descriptor.path, *it->second.journal);
  }
  masters.insert(masters.end(), std::make_move_iterator(slaves.begin()), std::make_move_iterator(slaves.end()));
  return masters;
}

// The first call wins until forget_before_raw(), even if it found no unit to keep; a second call
// after the raw writes would record the neutral values instead. It must therefore run before those
// writes, and begin() later puts the kept values into the journals.
void Sessions::keep_before_raw(const Fleet& fleet) {
  if (before_raw()) return;
  Sessions::Kept kept;
  for (const auto& d : fleet.link->state().devices) {
    const auto it = fleet.units.find(d.descriptor.path);
    if (it == fleet.units.end()) continue;
    const auto serial = amplink::trimmed_serial(d.identity.serial);
    const auto& unit = it->second;
    // An image read from another preset than the one playing is left out, since it would be stored
    // under the wrong preset.
    if (serial.empty() || !unit.image || !unit.preset || *unit.preset != current_preset(d.status)) continue;
    kept.emplace(serial, BeforeRaw{*unit.preset, *unit.image, eq_on_in(d.status, *unit.preset)});
  }
  before_raw_ = std::move(kept);
}

// Does nothing unless measuring, so a second call starts no second round of restores. The guards
// go before the restores begin their own writes. The closing progress() moves straight on to Idle
// when no unit has to be waited for.
void Sessions::end(const Context& c) {
  if (state() != Session::Measuring) return;
  enter(Session::Ending);
  disarm(c.fleet);
  for (auto& [key, j] : journaled(c.fleet, false)) start_restore(c, key, std::move(j), Cause::End);
  progress(c);
}

// The mutes are handed to the worker before end() starts the restores, so that the sound stops
// first. The keys are gathered beforehand because end() works through the journaled units itself.
void Sessions::end_muted(const Context& c) {
  if (state() != Session::Measuring) return;
  std::vector<std::string> keys;
  for (const auto& entry : journaled(c.fleet, false)) keys.push_back(entry.first);
  urgent_mute(c, keys);
  end(c);
}

// The serial and preset of each guard come from the unit's journal, so this must run while the
// journals are still in place.
void Sessions::disarm(Fleet& fleet) {
  for (const auto& [key, unit] : fleet.units) {
    if (unit.journal) fleet.link->set_guard(unit.journal->serial, unit.journal->preset, nullptr);
  }
}

// Ending becomes Idle and Stopping becomes SoundCut once no restore with the matching cause is
// left. A restore marked as locked does not count, so one locked unit cannot hold the session
// forever. In the other states nothing happens, which makes repeated calls harmless.
void Sessions::progress(const Context& c) {
  const auto waiting_for = [&](Cause cause) {
    return std::any_of(c.fleet.units.begin(), c.fleet.units.end(), [&](const auto& u) {
      return u.second.restore && u.second.restore->cause == cause && !u.second.restore->locked;
    });
  };
  if (state() == Session::Ending && !waiting_for(Cause::End)) {
    enter(Session::Idle);
    c.listening.follow_presets_later();
    clear_refusal(c);
  } else if (state() == Session::Stopping && !waiting_for(Cause::Stop)) {
    enter(Session::SoundCut);
  }
}

// Goes through the units twice, first without and then with confirmation: units A and B get A, B,
// A, B. Each unit thus has its first mute on the way before any confirmation is asked for. A
// failed send is logged and the loop goes on, and `problem` keeps the last error.
void Sessions::urgent_mute(const Context& c, std::span<const std::string> keys) {
  for (const bool confirm : {false, true}) {
    for (const auto& key : keys) {
      const auto* snap = c.fleet.snapshot(key);
      const auto unit = c.fleet.units.find(key);
      // The unlock is sent once, in the first pass and ahead of the unit's mute. It is tried only
      // when a password is known, and the mute follows even if the unlock could not be sent.
      if (!confirm && !c.eq_only && snap && snap->status.password_set && !snap->status.unlocked) {
        const auto serial = amplink::trimmed_serial(snap->identity.serial);
        if (const auto* pw = c.identification.password(serial.empty() ? key : std::string_view(serial))) {
          if (auto sent = c.fleet.link->run_urgent(key, amplink::Op::Unlock{*pw}); !sent) {
            spdlog::error("urgent unlock of {} not sent: {}", base::escaped(key), base::escaped(sent.error().detail));
          }
        }
      }
      const bool journaled_unit = unit != c.fleet.units.end() && unit->second.journal;
      amplink::Op mute = amplink::Op::Mutes{{true, true, true}, confirm, journaled_unit ? std::optional(true) : std::nullopt};
      auto sent = c.fleet.link->run_urgent(key, std::move(mute));
      if (sent) {
        c.listening.urgent_mute_sent(*sent);
      } else {
        spdlog::error("emergency mute of {} not sent: {}", base::escaped(key), base::escaped(sent.error().detail));
        c.problem = sent.error().message();
      }
    }
  }
}

void Sessions::follow_scan(Fleet& fleet) const {
  // The scan for new units pauses while measuring: a unit appearing then must not be opened.
  const auto sent = fleet.link->activity();
  // The three flags are sent together, so the second is passed on as it was last sent, or as true
  // when nothing was sent before.
  const bool poll = sent ? (*sent)[1] : true;
  const bool scan = state() != Session::Measuring;
  // Nothing is sent when the activity is already on and the scan already stands as wanted, so this
  // can be called at every pass.
  if (sent && (*sent)[0] && (*sent)[2] == scan) return;
  if (!sent && scan) return;  // a placeholder never switched on stays as it is
  if (!sent || (*sent)[2] != scan) {
    spdlog::info(scan ? "[zev3] hot-plug enumeration resumed" : "[zev3] hot-plug enumeration paused for the measurement");
  }
  fleet.link->set_activity(true, poll, scan);
}

// A unit skipped by the checks is not marked, so a later call looks at it again once it is read
// and recognised. After its mark it is left alone, and a mute the user sets later stays.
void Sessions::unmute_at_start(const Context& c) {
  for (const auto& d : c.fleet.link->state().devices) {
    if (!d.writable()) continue;
    const auto& key = d.descriptor.path;
    const auto it = c.fleet.units.find(key);
    if (it == c.fleet.units.end()) continue;
    auto& unit = it->second;
    // A unit with a journal or a restore is left out, because its mutes are put back from the
    // journal.
    if (!unit.recognised || !unit.read || unit.journal || unit.restore) continue;
    if (unit.warning && unit.warning->kind != Warning::Kind::Reprogrammed) continue;
    const auto serial = amplink::trimmed_serial(d.identity.serial);
    const auto name = serial.empty() ? key : serial;
    if (c.listening.unmuted(name)) continue;
    // Early firmware does not keep its mutes reliably across a restart: such a unit is always
    // cleared once.
    const bool marked = d.identity.model == ampwire::model::Model::Zev3_213 && d.identity.info.protocol.app < 5;
    // Channels the status does not list count as not muted, and those beyond the third are
    // ignored.
    std::array<bool, 3> found{};
    for (std::size_t i = 0; i < 3 && i < d.status.mute.channels.size(); ++i) found[i] = d.status.mute.channels[i];
    const bool muted = found[0] || found[1] || found[2] || d.status.mute.global;
    if (muted || marked) {
      spdlog::info("unit {}: its mutes lifted at the start (found [{}], global {})", base::escaped(name), fmt::join(found, ", "),
                   d.status.mute.global);
      unit.mutes_set = true;
      c.fleet.push(key, Job{Job::Kind::Mutes, 0}, amplink::Op::Mutes{{false, false, false}, false, false});
    }
    c.listening.mark_unmuted(name);
  }
}

// Due serials leave the waiting list before the removal is tried, so a failure is not retried
// here. It becomes a warning on the unit, if that is connected, and the manager's problem in
// either case.
void Sessions::remove_due_journals(const Context& c) {
  const auto t = c.fleet.now();
  for (const auto& serial : take_due_journals(t)) {
    auto removed = c.journals.remove(serial);
    if (removed) continue;
    spdlog::warn("{}", base::escaped(removed.error().en));
    for (const auto& d : c.fleet.link->state().devices) {
      if (amplink::trimmed_serial(d.identity.serial) != serial) continue;
      if (auto it = c.fleet.units.find(d.descriptor.path); it != c.fleet.units.end()) it->second.warn(Warning::of_journal(removed.error()));
      break;
    }
    c.problem = removed.error();
  }
}

// ---- the manager's session actions ----

SessionContext Devices::session_context() {
  // The values follow the order of the fields in SessionContext, so a field added there needs its
  // value at the same place here. The context refers to the manager's members and its functions
  // capture the manager, so it must not outlive it. Building it anew for each action picks up the
  // present system and model.
  return SessionContext{
      fleet_, journals_, *debounced_, *listening_, *identification_, problem_, eq_only_, placement_->system(),
      placement_->model(),
      [this] { return refusal(); },
      [this] { return coupling_gap(); },
      [this](std::string_view key) { return slot_of(key); },
      [this](const amplink::DeviceSnapshot& snapshot) { queue_reads(snapshot); },
      [this](std::string_view key, std::uint8_t preset, Base& base) { install_guard_of(key, preset, base); }};
}

// The check for an update stands here because the context gives Sessions no access to the
// upgrades.
Refusal Devices::begin_session() {
  // An update rewrites the units' presets: a journal taken now would put back a half-written one.
  if (upgrades_->runs()) return upgrade::updating();
  return sessions_->begin(session_context());
}

std::expected<std::vector<measure::session::Probe>, i18n::Message> Devices::arm_probes(
    std::span<const std::pair<std::size_t, std::string>> targets, Base& base) {
  return sessions_->arm_probes(session_context(), targets, base);
}

Refusal Devices::record_temporary(std::string_view key, std::optional<journal::Image> image, bool fir_switch,
                                  std::uint8_t fir_flags) {
  return sessions_->record_temporary(session_context(), key, std::move(image), fir_switch, fir_flags);
}

// Needs only the fleet, so it works without a context and can stay const.
std::vector<std::pair<std::string, journal::Journal>> Devices::journaled(bool with_restoring) const {
  return Sessions::journaled(fleet_, with_restoring);
}

void Devices::keep_before_raw() { sessions_->keep_before_raw(fleet_); }
void Devices::forget_before_raw() { sessions_->forget_before_raw(); }
void Devices::end_session() { sessions_->end(session_context()); }
void Devices::end_session_muted() { sessions_->end_muted(session_context()); }
void Devices::emergency_stop() { sessions_->emergency_stop(session_context()); }
void Devices::restore_sound() { sessions_->restore_sound(session_context()); }
void Devices::clear_refusal() { Sessions::clear_refusal(session_context()); }
void Devices::set_notice(std::optional<i18n::Message> notice) { sessions_->set_notice(std::move(notice)); }
// Sets a flag that take_restore_tones() clears as it reads it, so one request counts once.
void Devices::restore_tones_next() { sessions_->restore_tones_next(); }

}  // namespace app::device
