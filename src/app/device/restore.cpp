// Putting units back from their session journals: the emergency stop, the start of a restore,
// its reads and its ordered plan of writes, its end (the journal removed once the unit's
// settings have settled), a unit found reprogrammed, a failed restore, the sound restored after
// a stop, the refusals of changes meanwhile, and the close of the manager at exit.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "app/device/device.hpp"
#include "app/device/listening.hpp"
#include "app/device/restore_texts.hpp"
#include "app/device/identification.hpp"
#include "app/device/session.hpp"
#include "base/escaped.hpp"
#include "link/gate.hpp"
#include "link/guard.hpp"
#include "text/i18n_format.hpp"

namespace app::device {
namespace {

using namespace restore_texts;

using Kind = Job::Kind;
using amplink::Op;

std::string_view cause_name(Cause cause) {
  switch (cause) {
    case Cause::Attach: return "Attach";
    case Cause::End: return "End";
    case Cause::Stop: return "Stop";
    case Cause::Sound: return "Sound";
  }
  return "?";
}

i18n::Message incomplete_program() { return i18n::format(JOURNAL_INCOMPLETE); }

// What a close's deadline cut short, once per unit: support reads from the log what a unit may
// not hold. The one in flight may still land while the link shuts down.
void log_writes_left(const Devices& devices) {
  for (const auto& [unit, writes] : devices.writes_left()) {
    spdlog::warn("the close leaves {} write(s) to unit {} unsent: {}", writes.size(), unit, fmt::join(writes, ", "));
  }
}

i18n::Message interrupted_notice() { return i18n::format(INTERRUPTED_RESTORED); }

// An interrupted write leaves the start of the image in place and the rest erased.
bool erased_after_prefix(std::span<const std::uint8_t> read, std::span<const std::uint8_t> reference) {
  if (read.size() != reference.size()) return false;
  const auto first_difference = std::mismatch(read.begin(), read.end(), reference.begin()).first;
  return std::all_of(first_difference, read.end(), [](std::uint8_t b) { return b == 0xFF; });
}

std::optional<ampwire::iir::PresetSector> sector_of(const journal::Image& image) {
  auto sector = ampwire::iir::PresetSector::parse(ampwire::model::Model::Zev3_213, image.bytes());
  if (!sector) return std::nullopt;
  return std::move(*sector);
}

bool same_block(const ampwire::eq::EqBlock& a, const ampwire::eq::EqBlock& b) {
  return journal::block_bytes(a) == journal::block_bytes(b);
}

// The guard of the journal's preset: from the base in use, else from the first embedded model
// whose places give one.
std::expected<std::shared_ptr<const guard::GuardRef>, i18n::Message> restore_guard(
    const journal::Journal& j, std::optional<std::size_t> slot, std::optional<models::Base>& base) {
  if (!j.original) return std::unexpected(guard::missing(j.serial, j.preset));
  const auto original = sector_of(*j.original);
  if (!original) return std::unexpected(guard::missing(j.serial, j.preset));
  auto made = [&](align::Encoder& encoder) -> std::shared_ptr<const guard::GuardRef> {
    auto g = guard::GuardRef::create(j.serial, j.preset, encoder, *original);
    if (!g) return nullptr;
    return std::make_shared<const guard::GuardRef>(std::move(*g));
  };
  if (base) {
    auto encoder = base->encoder(slot, j.preset);
    if (!encoder) return std::unexpected(encoder.error());
    if (auto g = made(encoder->get())) return g;
    return std::unexpected(guard::missing(j.serial, j.preset));
  }
  for (const auto& m : models::MODELS) {
    auto embedded = models::Base::embedded(m);
    if (!embedded) continue;
    for (std::size_t place = 0; place < m->system.slots.size(); ++place) {
      auto encoder = embedded->encoder(place, j.preset);
      if (!encoder) continue;
      if (auto g = made(encoder->get())) return g;
    }
  }
  return std::unexpected(guard::missing(j.serial, j.preset));
}

// Ends a unit's restore where it stands: its queued steps dropped, its record taken out.
template <class Units>
std::optional<Restore> give_up(JobQueue& queue, Units& units, std::string_view key) {
  queue.drop_if([&](const Pending& p) { return p.key == key && p.job.kind == Kind::Restore; });
  const auto it = units.find(key);
  if (it == units.end() || !it->second.restore) return std::nullopt;
  auto taken = std::move(it->second.restore);
  it->second.restore.reset();
  return taken;
}

}  // namespace

void Sessions::emergency_stop(const Context& c) {
  // The mutes come first: nothing else the stop does may delay them, however long the queue.
  std::vector<const amplink::DeviceSnapshot*> ordered;
  for (const auto& d : c.fleet.link->state().devices) ordered.push_back(&d);
  std::stable_partition(ordered.begin(), ordered.end(), [&](const auto* d) { return !Fleet::is_slave(*d); });
  std::vector<std::string> keys;
  for (const auto* d : ordered) {
    if (amplink::write_refusal_for(d->identity, d->declared)) continue;
    const auto it = c.fleet.units.find(d->descriptor.path);
    if (it == c.fleet.units.end() || !(it->second.recognised || it->second.journal)) continue;
    keys.push_back(d->descriptor.path);
  }
  urgent_mute(c, keys);
  spdlog::warn("emergency stop: {} unit(s) muted", keys.size());

  c.fleet.queue.drop_if([](const Pending& p) {
    return p.job.kind != Kind::ReadSub && p.job.kind != Kind::ReadEq && p.job.kind != Kind::Unlock;
  });
  c.debounced.drop();
  disarm(c.fleet);
  enter(Session::Stopping);
  for (auto& [key, j] : journaled(c.fleet, true)) start_restore(c, key, std::move(j), Cause::Stop);
  progress(c);
}

void Sessions::start_restore(const Context& c, std::string_view key, journal::Journal journal, Cause cause) {
  const auto* snap = c.fleet.snapshot(key);
  const auto it = c.fleet.units.find(key);
  if (!snap || it == c.fleet.units.end()) return;  // the journal stays in the store for its next connection
  const bool locked = cause != Cause::Sound && !c.eq_only && snap->status.password_set && !snap->status.unlocked;
  c.fleet.queue.drop_if([&](const Pending& p) { return p.key == key && p.job.kind == Kind::Restore; });
  const auto id = next_restore();
  auto& unit = it->second;
  unit.journal = journal;
  unit.restore = Restore{id, cause, std::move(journal), locked, std::nullopt, std::nullopt, cause == Cause::Sound};
  if (cause == Cause::Sound) {
    c.fleet.push(std::string(key), Job{Kind::Restore, id}, Op::Mutes{{false, false, false}, false, false});
    return;
  }
  if (!locked) restore_reads(c, key);
}

void Sessions::restore_reads(const Context& c, std::string_view key) {
  const auto it = c.fleet.units.find(key);
  if (it == c.fleet.units.end() || !it->second.restore) return;
  const auto& r = *it->second.restore;
  const auto p = r.journal.preset;
  const bool sector = ((r.cause == Cause::End || r.cause == Cause::Stop) && r.journal.temporary) ||
                      (r.cause == Cause::Attach && r.journal.original);
  if (sector) c.fleet.push(std::string(key), Job{Kind::Restore, r.id}, Op::ReadPresetIir{p});
  c.fleet.push(std::string(key), Job{Kind::Restore, r.id}, Op::ReadInputEq{p});
}

void Sessions::restore_result(const Context& c, Pending& done, const amplink::OpResult& result, Base& base) {
  const auto it = c.fleet.units.find(done.key);
  if (it == c.fleet.units.end()) return;
  auto& unit = it->second;
  const auto kind = done.op.kind();
  if (result && (kind == amplink::OpKind::Volume || kind == amplink::OpKind::Input || kind == amplink::OpKind::EqActive)) {
    unit.settings_at = c.fleet.now();
  }
  if (!unit.restore || unit.restore->id != done.job.restore) return;  // a step of an earlier restore
  if (!result) {
    spdlog::warn("restoration of {}: {}", base::escaped(done.key), base::escaped(result.error().detail));
    restore_failed(c, done.key, result.error().message(), base);
    return;
  }
  auto& r = *unit.restore;
  if (const auto* eq = std::get_if<amplink::OpOutput::InputEq>(&result->value); eq && eq->block) r.eq = *eq->block;
  if (const auto* iir = std::get_if<amplink::OpOutput::PresetIir>(&result->value); iir && iir->sector) {
    r.sector = *iir->sector;
  }
  const bool more = c.fleet.queue.has_on(done.key, done.job);
  if (more) return;
  if (!r.writing) {
    plan_writes(c, done.key, base);
  } else {
    restore_done(c, done.key, base);
  }
}

void Sessions::plan_writes(const Context& c, std::string_view key, Base& base) {
  const auto* snap = c.fleet.snapshot(key);
  const auto it = c.fleet.units.find(key);
  if (!snap || it == c.fleet.units.end() || !it->second.restore) return;
  auto& r = *it->second.restore;
  const auto& j = r.journal;
  const auto p = j.preset;
  const auto& status = snap->status;

  std::optional<Op> sector_step;
  if (r.sector && j.original) {
    const auto original = sector_of(*j.original);
    if (original && original->channels == r.sector->channels) {
      // The unit holds its own program: it only has to play it again when a probe may have been
      // loaded. Under the equaliser-only policy no probe can have reached it, and the link would
      // refuse the reload, failing a restore that has nothing to do.
      if (current_preset(status) == p && j.temporary && !c.eq_only) sector_step = Op::Reload{p};
    } else {
      const auto read = std::span<const std::uint8_t>(r.sector->image);
      bool upload = erased_after_prefix(read, j.original->bytes());
      if (j.temporary) {
        const auto temporary = sector_of(*j.temporary);
        upload = upload || erased_after_prefix(read, j.temporary->bytes()) ||
                 (temporary && temporary->channels == r.sector->channels);
      }
      if (!upload && r.sector->is_complete()) {
        reprogrammed(c, key, base);
        return;
      }
      auto preset = original ? original->to_iir_preset() : std::nullopt;
      if (!preset) {
        restore_failed(c, key, incomplete_program(), base);
        return;
      }
      Op::Upload up;
      up.iir = std::make_shared<const ampwire::iir::IirPreset>(std::move(*preset));
      up.preset = p;
      sector_step = up;
    }
  }
  std::optional<Op> eq_step;
  if (r.eq && j.input_eq && !same_block(*r.eq, *j.input_eq)) eq_step = Op::WriteInputEq{j.input_eq->to_input_eq(), p};

  auto guard = restore_guard(j, c.slot_of(key), base);
  if (guard) {
    c.fleet.link->set_guard(j.serial, p, std::move(*guard));
  } else if (!sector_step) {
    // Under the equaliser-only policy no program can be written, so a restore without a program
    // to put back has nothing for a guard to check: without a base configuration (and this
    // edition embeds no speaker model) that is the normal road, not a warning.
    if (c.eq_only) {
      spdlog::debug("no guard to restore unit {}: {}", base::escaped(j.serial), base::escaped(guard.error().en));
    } else {
      spdlog::warn("no guard to restore unit {}: {}", base::escaped(j.serial), base::escaped(guard.error().en));
    }
  } else {
    restore_failed(c, key, guard.error(), base);
    return;
  }

  std::vector<Op> ops;
  if (j.fir_flags) {
    const auto flags = status.fir_flags[p - 1];
    for (std::uint8_t channel = 1; channel <= 3; ++channel) {
      const bool wanted_on = (*j.fir_flags >> (channel - 1)) & 1;
      if (wanted_on && (channel == 1 || !flags.channel_enabled(channel))) ops.push_back(Op::FirEnabled{true, p, channel});
    }
  }
  if (sector_step) ops.push_back(std::move(*sector_step));
  if (r.cause == Cause::Stop) ops.push_back(Op::Mutes{{true, true, true}, true, true});
  if (eq_step) ops.push_back(std::move(*eq_step));

  const auto& devices = c.fleet.link->state().devices;
  const bool follows = Fleet::is_slave(*snap) && std::any_of(devices.begin(), devices.end(), [&](const auto& d) {
                         return d.descriptor.path != key && !Fleet::is_slave(d);
                       });
  const auto current = status.presets[current_preset(status) - 1];
  const auto of_p = status.presets[p - 1];
  if (std::abs(j.volume_db - status.master_volume_db) > 1e-9 && !(follows && !current.lock_volume())) {
    ops.push_back(Op::Volume{j.volume_db});
  }
  if (!(of_p.source() == j.input) && !(follows && !of_p.lock_source())) ops.push_back(Op::Input{p, j.input});
  if (j.eq_active != of_p.eq_on()) ops.push_back(Op::EqActive{j.eq_active, p});
  if (r.cause == Cause::Attach) {
    ops.push_back(Op::Mutes{{false, false, false}, true, false});
  } else if (r.cause != Cause::Stop) {
    ops.push_back(Op::Mutes{j.channel_mutes, true, j.global_mute});
  }

  r.writing = true;
  const Job job{Kind::Restore, r.id};
  for (auto& op : ops) c.fleet.push(std::string(key), job, std::move(op));
}

void Sessions::restore_done(const Context& c, std::string_view key, Base& base) {
  const auto it = c.fleet.units.find(key);
  if (it == c.fleet.units.end() || !it->second.restore) return;
  auto& unit = it->second;
  auto r = std::move(*unit.restore);
  unit.restore.reset();
  spdlog::info("unit {} put back ({})", base::escaped(r.journal.serial), cause_name(r.cause));
  if (r.cause == Cause::Stop) {
    if (state() == Session::Idle) {
      start_restore(c, key, std::move(r.journal), Cause::Sound);
      return;
    }
    after_restore(c, key, base);
    return;
  }
  const auto& serial = r.journal.serial;
  const auto t = c.fleet.now();
  const auto at = unit.settings_at ? *unit.settings_at + JOURNAL_DELAY : t;
  keep_journal(serial);
  if (at > t) {
    unit.journal.reset();
    remove_journal_at(serial, at);
  } else if (auto removed = c.journals.remove(serial); !removed) {
    spdlog::warn("{}", base::escaped(removed.error().en));
    unit.warn(Warning::of_journal(removed.error()));
  } else {
    unit.journal.reset();
  }
  if (r.cause == Cause::Attach) set_notice(interrupted_notice());
  after_restore(c, key, base);
}

void Sessions::reprogrammed(const Context& c, std::string_view key, Base& base) {
  const auto r = give_up(c.fleet.queue, c.fleet.units, key);
  if (!r) return;
  auto& unit = c.fleet.units.find(key)->second;
  spdlog::warn("unit {}: preset {} holds another program than its journal's, nothing written", base::escaped(r->journal.serial),
               r->journal.preset);
  auto archived = c.journals.archive(r->journal.serial);
  unit.warn(Warning::reprogrammed());
  if (!archived) {
    spdlog::warn("{}", base::escaped(archived.error().en));
    c.problem = archived.error();
  } else {
    unit.journal.reset();
  }
  after_restore(c, key, base);
}

void Sessions::restore_failed(const Context& c, std::string_view key, const i18n::Message& why, Base& base) {
  const auto r = give_up(c.fleet.queue, c.fleet.units, key);
  if (!r) return;
  auto& unit = c.fleet.units.find(key)->second;
  spdlog::warn("unit {} not put back ({}): {}", base::escaped(r->journal.serial), cause_name(r->cause),
               base::escaped(why.en));
  unit.warn(Warning::of_journal(i18n::format(PUT_BACK_FAILED, without_full_stops(why))));
  after_restore(c, key, base);
}

void Sessions::after_restore(const Context& c, std::string_view key, Base& base) {
  const auto it = c.fleet.units.find(key);
  if (it != c.fleet.units.end() && it->second.read && it->second.preset) {
    c.install_guard_of(key, *it->second.preset, base);
  } else if (const auto* snap = c.fleet.snapshot(key)) {
    c.queue_reads(amplink::DeviceSnapshot(*snap));
  }
  progress(c);
  clear_refusal(c);
}

void Sessions::restore_sound(const Context& c) {
  if (state() != Session::SoundCut) return;
  enter(Session::Idle);
  c.listening.follow_presets_later();
  clear_refusal(c);
  c.listening.select(Listen::All);
  for (const auto& d : c.fleet.link->state().devices) {
    if (!d.writable()) continue;
    const auto& key = d.descriptor.path;
    const auto it = c.fleet.units.find(key);
    if (it == c.fleet.units.end() || it->second.restore) continue;
    auto& unit = it->second;
    if (unit.warning && unit.warning->kind != Warning::Kind::Reprogrammed) continue;  // left muted
    if (unit.journal) {
      start_restore(c, key, *unit.journal, Cause::Sound);
    } else if (unit.recognised) {
      unit.mutes_set = true;
      c.fleet.push(key, Job{Kind::Mutes, 0}, Op::Mutes{{false, false, false}, false, false});
    }
  }
}

void Sessions::clear_refusal(const Context& c) {
  if (c.refusal() || !c.problem) return;
  if (*c.problem == measuring() || *c.problem == sound_cut() || *c.problem == restoring()) c.problem.reset();
}

void Devices::close(Devices devices, Base& base, const Wanted& wanted, std::chrono::nanoseconds deadline,
                    const CloseWatch& watch) {
  auto& d = devices;
  const auto until = d.now() + deadline;
  // Reads would serve only this run: a close that waited for them would keep the program for
  // seconds after the units hold all they were sent. Those a unit connecting meanwhile asks for go
  // the same way, and the close waits for no read in flight, only for what is still to be written.
  d.leave_reads(true);
  d.stop_identify();
  auto copy = wanted;
  d.end_session_muted();
  const auto pass = [&] {
    if (watch.each_pass) watch.each_pass(d);
    d.pump(base, copy);
    d.fleet_.clock->sleep_for(CLOSE_PASS);
  };
  while (d.now() < until && d.putting_back()) pass();
  if (d.sessions_->state() == Session::Idle) {
    if (d.debounced_->flush_sub()) d.queue_sub(base, copy);
    if (d.debounced_->flush_eq()) d.queue_eq(base, copy);
    // The power-on volume follows a volume change once the user has left it a moment: a close
    // within that moment still leaves the units starting at the volume they were last set to.
    if (auto edit = d.listening_->take_volume_edit()) d.follow_startup_volume(*edit);
    // Outputs the listener muted to listen to part of the system play again after the exit.
    for (const auto& snap : d.fleet_.link->state().devices) {
      const auto& m = snap.status.mute.channels;
      if (!snap.writable() || std::none_of(m.begin(), m.end(), [](bool b) { return b; })) continue;
      const auto it = d.fleet_.units.find(snap.descriptor.path);
      if (it == d.fleet_.units.end()) continue;
      const auto& unit = it->second;
      if (!unit.recognised || unit.journal || unit.restore) continue;
      if (unit.warning && (unit.warning->kind == Warning::Kind::Temporary || !unit.mutes_set)) continue;
      d.push(snap.descriptor.path, Job{Kind::Mutes, 0}, Op::Mutes{{false, false, false}, false, std::nullopt});
    }
  }
  while (d.now() < until && d.fleet_.queue.sending()) pass();
  if (const auto reads = d.fleet_.queue.reads_left().size(); reads > 0) {
    spdlog::info("the close leaves {} read(s) of the amplifiers unsent", reads);
  }
  log_writes_left(d);
  if (watch.link_closing) watch.link_closing();
  d.fleet_.link->shutdown(LINK_SHUTDOWN);
  for (const auto& serial : d.sessions_->take_due_journals(std::nullopt)) {
    if (auto removed = d.journals_.remove(serial); !removed) spdlog::warn("{}", base::escaped(removed.error().en));
  }
}

std::vector<Devices::WritesLeft> Devices::writes_left() const {
  std::vector<WritesLeft> units;
  std::vector<std::string> keys;
  const auto note = [&](const Pending& p, bool in_flight) {
    if (Job::only_reads(p.job.kind)) return;
    auto at = std::ranges::find(keys, p.key);
    if (at == keys.end()) {
      const auto serial = fleet_.serial(p.key);
      keys.push_back(p.key);
      units.push_back({serial ? fmt::format("{} ({})", base::escaped(*serial), base::escaped(p.key)) : base::escaped(p.key), {}});
      at = keys.end() - 1;
    }
    units[static_cast<std::size_t>(at - keys.begin())].writes.push_back(
        in_flight ? fmt::format("{} (in flight)", p.job.name()) : p.job.name());
  };
  if (const auto& running = fleet_.queue.running()) note(running->second, true);
  for (const auto& p : fleet_.queue.waiting()) note(p, false);
  return units;
}

}  // namespace app::device
