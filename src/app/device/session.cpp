// The manager's measurement sessions: the refusals checked before one starts, the journal of
// every unit saved before anything changes, the temporary programs journaled before they can
// reach a unit, the end of a session, the hot-plug scan paused while measuring, and the urgent
// mutes that go straight to the worker.
#include <algorithm>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/device/device.hpp"
#include "app/device/identification.hpp"
#include "app/device/listening.hpp"
#include "app/device/session.hpp"
#include "app/device/session_texts.hpp"
#include "base/escaped.hpp"
#include "link/gate.hpp"
#include "text/i18n_format.hpp"

namespace app::device {
namespace {

using namespace session_texts;

bool eq_on_in(const ampwire::status::StatusReport& status, std::uint8_t preset) {
  return preset >= 1 && preset <= 3 && status.presets[preset - 1].eq_on();
}

// "No measurement: speaker {} {}." with the reason in each language.
i18n::Message unit_refusal(const std::string& serial, const i18n::Message& why) {
  return i18n::format(UNIT_REFUSAL, serial, why);
}

}  // namespace

i18n::Message no_journal_folder() { return i18n::format(NO_JOURNAL_FOLDER); }

std::expected<void, i18n::Message> Journals::save(const journal::Journal& j) {
  if (const auto* folder = std::get_if<std::filesystem::path>(&store_)) return journal::save(*folder, j);
  if (keep(j)) return {};
  return std::unexpected(no_journal_folder());
}

std::expected<void, i18n::Message> Journals::archive(std::string_view serial) {
  if (const auto* folder = std::get_if<std::filesystem::path>(&store_)) {
    auto archived = journal::archive(*folder, serial);
    if (!archived) return std::unexpected(archived.error());
    return {};
  }
  return remove(serial);
}

Refusal Devices::begin_session() {
  if (sessions_->state() != Session::Idle) {
    return i18n::format(ALREADY_MEASURING);
  }
  if (!journals_.available()) return no_journal_folder();
  const auto& devices = fleet_.link->state().devices;
  if (devices.empty()) {
    return i18n::format(NO_SPEAKER);
  }
  const bool unread = std::any_of(devices.begin(), devices.end(), [&](const amplink::DeviceSnapshot& d) {
    const auto it = fleet_.units.find(d.descriptor.path);
    return it == fleet_.units.end() || !it->second.read;
  });
  if (!fleet_.queue.idle() || writes_.waiting() || fleet_.units.empty() || unread || identifying()) {
    return i18n::format(STILL_BUSY);
  }
  if (const auto gap = coupling_gap()) {
    return i18n::format(CONNECT_ALL, all_units(system()->slots.size()), system()->name, *gap);
  }

  std::vector<std::pair<std::string, journal::Journal>> collected;
  for (const auto& d : devices) {
    const auto& key = d.descriptor.path;
    const auto serial = amplink::trimmed_serial(d.identity.serial);
    if (d.observe_only()) {
      spdlog::info("measurement session: unit {} measured without writes (firmware {})", base::escaped(serial),
                   d.identity.info.bundle.display());
      continue;
    }
    const auto it = fleet_.units.find(key);
    if (it == fleet_.units.end()) continue;
    const auto& unit = it->second;
    if (serial.empty()) {
      return i18n::format(NO_SERIAL_NUMBER);
    }
    if (!unit.recognised) {
      return unit_refusal(serial, i18n::format(NOT_RECOGNISED));
    }
    if (unit.named && models::misfit(model(), unit.named)) {
      const auto label = unit.named->label();
      return unit_refusal(serial, i18n::format(NOT_TUNED, label));
    }
    if (auto refused = amplink::write_refusal_for(d.identity, d.declared)) return *refused;
    const auto& st = d.status;
    using ampwire::status::ProtectedItem;
    const bool policy_lets_through = eq_only_ && st.protection_mask.allows(ProtectedItem::VolumeMute) &&
                                     st.protection_mask.allows(ProtectedItem::Equalizer);
    if (st.password_set && !st.unlocked && !policy_lets_through) {
      return unit_refusal(serial, i18n::format(LOCKED));
    }
    if (unit.journal || unit.restore || (unit.warning && unit.warning->kind == Warning::Kind::Journal)) {
      return unit_refusal(serial, i18n::format(NOT_RESTORED));
    }
    if (unit.warning && unit.warning->kind == Warning::Kind::Temporary) {
      return unit_refusal(serial, i18n::format(PLAYS_TEMPORARY));
    }
    const auto preset = current_preset(st);
    if (!unit.preset || *unit.preset != preset || !unit.eq_block) return unit_refusal(serial, i18n::format(NOT_READ));
    std::optional<journal::Image> original;
    if (!unit.image) {
      if (!eq_only_) return unit_refusal(serial, i18n::format(NOT_READ));
    } else {
      const auto sector = ampwire::iir::PresetSector::parse(ampwire::model::Model::Zev3_213, unit.image->bytes());
      if (sector && sector->is_complete()) {
        original = unit.image;
      } else if (!eq_only_) {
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
    if (const auto& before = sessions_->before_raw()) {
      if (const auto kept = before->find(serial); kept != before->end() && kept->second.preset == preset) {
        if (j.original != kept->second.image) j.original = kept->second.image;
        j.eq_active = kept->second.eq_on;
      }
    }
    collected.emplace_back(key, std::move(j));
  }

  for (std::size_t i = 0; i < collected.size(); ++i) {
    auto saved = journals_.save(collected[i].second);
    if (saved) continue;
    // Nothing has been changed yet: every journal of this call goes again, so none describes a
    // session that never began.
    for (std::size_t k = 0; k < i; ++k) {
      if (auto removed = journals_.remove(collected[k].second.serial); !removed) spdlog::warn("{}", base::escaped(removed.error().en));
    }
    return saved.error();
  }
  for (auto& [key, j] : collected) {
    spdlog::info("measurement session: unit {} journaled", base::escaped(j.serial));
    sessions_->keep_journal(j.serial);
    auto& unit = fleet_.units.at(key);
    if (unit.warning && unit.warning->kind == Warning::Kind::Reprogrammed) unit.warning.reset();
    unit.journal = std::move(j);
  }
  sessions_->enter(Session::Measuring);
  follow_session_scan();
  return std::nullopt;
}

Refusal Devices::record_temporary(std::string_view key, std::optional<journal::Image> image, bool fir_switch,
                                  std::uint8_t fir_flags) {
  if (sessions_->state() != Session::Measuring) {
    return i18n::format(NOT_MEASURING);
  }
  const auto it = fleet_.units.find(key);
  if (it == fleet_.units.end() || !it->second.journal) {
    return i18n::format(NOT_IN_MEASUREMENT);
  }
  auto copy = *it->second.journal;
  copy.temporary = std::move(image);
  copy.fir_flags = fir_switch ? std::optional<std::uint8_t>(fir_flags) : std::nullopt;
  if (auto saved = journals_.save(copy); !saved) return saved.error();
  it->second.journal = std::move(copy);
  return std::nullopt;
}

std::vector<std::pair<std::string, journal::Journal>> Devices::journaled(bool with_restoring) const {
  std::vector<std::pair<std::string, journal::Journal>> masters;
  std::vector<std::pair<std::string, journal::Journal>> slaves;
  for (const auto& d : fleet_.link->state().devices) {
    const auto it = fleet_.units.find(d.descriptor.path);
    if (it == fleet_.units.end() || !it->second.journal) continue;
    if (it->second.restore && !with_restoring) continue;
    (is_slave(d) ? slaves : masters).emplace_back(d.descriptor.path, *it->second.journal);
  }
  masters.insert(masters.end(), std::make_move_iterator(slaves.begin()), std::make_move_iterator(slaves.end()));
  return masters;
}

void Devices::keep_before_raw() {
  if (sessions_->before_raw()) return;
  Sessions::Kept kept;
  for (const auto& d : fleet_.link->state().devices) {
    const auto it = fleet_.units.find(d.descriptor.path);
    if (it == fleet_.units.end()) continue;
    const auto serial = amplink::trimmed_serial(d.identity.serial);
    const auto& unit = it->second;
    if (serial.empty() || !unit.image || !unit.preset || *unit.preset != current_preset(d.status)) continue;
    kept.emplace(serial, BeforeRaw{*unit.preset, *unit.image, eq_on_in(d.status, *unit.preset)});
  }
  sessions_->keep_before_raw(std::move(kept));
}

void Devices::end_session() {
  if (sessions_->state() != Session::Measuring) return;
  sessions_->enter(Session::Ending);
  disarm();
  for (auto& [key, j] : journaled(false)) start_restore(key, std::move(j), Cause::End);
  session_progress();
}

void Devices::end_session_muted() {
  if (sessions_->state() != Session::Measuring) return;
  std::vector<std::string> keys;
  for (const auto& entry : journaled(false)) keys.push_back(entry.first);
  urgent_mute(keys);
  end_session();
}

void Devices::disarm() {
  for (const auto& [key, unit] : fleet_.units) {
    if (unit.journal) fleet_.link->set_guard(unit.journal->serial, unit.journal->preset, nullptr);
  }
}

void Devices::session_progress() {
  const auto waiting_for = [&](Cause cause) {
    return std::any_of(fleet_.units.begin(), fleet_.units.end(), [&](const auto& u) {
      return u.second.restore && u.second.restore->cause == cause && !u.second.restore->locked;
    });
  };
  if (sessions_->state() == Session::Ending && !waiting_for(Cause::End)) {
    sessions_->enter(Session::Idle);
    listening_->follow_presets_later();
    clear_refusal();
  } else if (sessions_->state() == Session::Stopping && !waiting_for(Cause::Stop)) {
    sessions_->enter(Session::SoundCut);
  }
}

void Devices::urgent_mute(std::string_view key) {
  const std::string one(key);
  urgent_mute(std::span<const std::string>(&one, 1));
}

void Devices::urgent_mute(std::span<const std::string> keys) {
  for (const bool confirm : {false, true}) {
    for (const auto& key : keys) {
      const auto* snap = snapshot(key);
      const auto unit = fleet_.units.find(key);
      if (!confirm && !eq_only_ && snap && snap->status.password_set && !snap->status.unlocked) {
        const auto serial = amplink::trimmed_serial(snap->identity.serial);
        if (const auto* pw = identification_->password(serial.empty() ? key : std::string_view(serial))) {
          if (auto sent = fleet_.link->run_urgent(key, amplink::Op::Unlock{*pw}); !sent) {
            spdlog::error("urgent unlock of {} not sent: {}", key, sent.error().detail);
          }
        }
      }
      const bool journaled_unit = unit != fleet_.units.end() && unit->second.journal;
      amplink::Op mute = amplink::Op::Mutes{{true, true, true}, confirm, journaled_unit ? std::optional(true) : std::nullopt};
      auto sent = fleet_.link->run_urgent(key, std::move(mute));
      if (sent) {
        listening_->urgent_mute_sent(*sent);
      } else {
        spdlog::error("emergency mute of {} not sent: {}", key, sent.error().detail);
        problem_ = sent.error().message();
      }
    }
  }
}

void Devices::follow_session_scan() {
  // The scan for new units pauses while measuring: a unit appearing then must not be opened.
  const auto sent = fleet_.link->activity();
  const bool poll = sent ? (*sent)[1] : true;
  const bool scan = sessions_->state() != Session::Measuring;
  if (sent && (*sent)[0] && (*sent)[2] == scan) return;
  if (!sent && scan) return;  // a placeholder never switched on stays as it is
  if (!sent || (*sent)[2] != scan) {
    spdlog::info(scan ? "[zev3] hot-plug enumeration resumed" : "[zev3] hot-plug enumeration paused for the measurement");
  }
  fleet_.link->set_activity(true, poll, scan);
}


}  // namespace app::device
