// The results of the manager's jobs: what a read makes the unit hold, what a confirmed write
// makes it hold, and how a failure shows beside the unit.
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "align/analysis.hpp"
#include "app/device/device.hpp"
#include "app/device/identification.hpp"
#include "app/device/placement.hpp"
#include "app/device/results_texts.hpp"
#include "app/device/session.hpp"
#include "app/device/upgrade.hpp"
#include "base/escaped.hpp"
#include "text/i18n_format.hpp"

namespace app::device {
namespace {

using namespace results_texts;

using Kind = Job::Kind;
using Out = amplink::OpOutput;

// The sub and equaliser jobs on the preset the unit is playing. When one of them succeeds,
// current_result has the couplings checked again; the jobs on other presets go to other_result and
// don't count here.
bool current_kind(Kind k) {
  return k == Kind::ReadSub || k == Kind::ReadEq || k == Kind::Sub || k == Kind::Eq;
}

// What an equaliser or subwoofer write is, in the log; none for the other jobs.
std::optional<std::string_view> written_item(Kind k) {
  switch (k) {
    case Kind::Eq:
    case Kind::EqOther: return "equaliser";
    case Kind::Sub:
    case Kind::SubOther: return "sub settings";
    default: return std::nullopt;
  }
}

// Gives nothing when the journal refuses the bytes. Callers assign the result as it is, so a
// refused image clears the earlier one instead of leaving it beside a newer sector.
std::optional<journal::Image> image_of(const ampwire::iir::PresetSector& sector) {
  auto made = journal::Image::make(sector.image);
  if (!made) return std::nullopt;
  return std::move(*made);
}

}  // namespace

// A journal warning carries its finished text, while the other two are formatted from their tables
// at each call.
i18n::Message Warning::message() const {
  switch (kind) {
    case Kind::Journal: return journal;
    case Kind::Temporary:
      return i18n::format(TEMPORARY_WITHOUT_JOURNAL);
    case Kind::Reprogrammed:
      return i18n::format(REPROGRAMMED_SINCE);
  }
  // Reached only by a kind the switch doesn't list; it then gives an empty message.
  return {};
}

// Runs for each finished job before its result is looked at, so a read that failed counts as
// finished too. Jobs that write, or that concern no preset, are passed over.
void Devices::note_read(const Pending& done) {
  const auto preset = done.op.preset();
  const auto it = fleet_.units.find(done.key);
  if (!Job::only_reads(done.job.kind) || !preset || it == fleet_.units.end()) return;
  // The sectors and the equaliser of a preset are read apart: it is read once both are in.
  const bool more = fleet_.queue.any_job(
      [&](const Pending& p) { return p.key == done.key && Job::only_reads(p.job.kind) && p.op.preset() == preset; });
  // Presets count from 1 and the bits from 0: preset 2 sets bit 1. The lower bound keeps preset 0
  // from wrapping round in the subtraction, the upper one keeps the index inside the set.
  if (!more && *preset >= 1 && *preset <= it->second.read_once.size()) it->second.read_once.set(*preset - 1u);
}

// Logs writes first, then hands the job to the one handler for its kind. The parameter base hides
// the namespace of the same name, hence the leading :: in ::base::escaped.
void Devices::finished(Pending done, const amplink::OpResult& result, Base& base, Wanted& wanted) {
  note_read(done);
  // Support reads from the log what reached the amplifiers, as it does for volume and mutes.
  if (const auto item = written_item(done.job.kind)) {
    // A unit without a snapshot is still logged, with an empty serial; its key identifies it.
    const auto* snap = snapshot(done.key);
    const auto serial = snap ? amplink::trimmed_serial(snap->identity.serial) : std::string();
    const auto preset = done.op.preset();
    const auto preset_text = preset ? fmt::format("{}", *preset) : std::string("?");
    if (result) {
      spdlog::info("{} written: unit {} ({}), preset {}", *item, ::base::escaped(serial), done.key, preset_text);
    } else {
      spdlog::info("{} not written: unit {} ({}), preset {}: {}", *item, ::base::escaped(serial), done.key, preset_text,
                   ::base::escaped(result.error().detail));
    }
  }
  switch (done.job.kind) {
    case Kind::Upgrade: upgrades_->finished(upgrade_context(), done.key, done.op, result, base, wanted); return;
    case Kind::Restore: sessions_->restore_result(session_context(), done, result, base); return;
    case Kind::ReadOther:
    case Kind::SubOther:
    case Kind::EqOther:
    case Kind::EqOnOther: other_result(done, result, base); return;
    default: current_result(done, result, base, wanted); return;
  }
}

// Shows the same message in two places, on the unit and as the manager's own problem. The unit may
// have left the fleet meanwhile; the manager's problem is set even then.
void Devices::failed(const Pending& job, const amplink::LinkError& error) {
  spdlog::warn("{} on {}: {}", job.job.name(), ::base::escaped(job.key), ::base::escaped(error.detail));
  auto message = error.message();
  auto it = fleet_.units.find(job.key);
  // A failed read of the current preset still ends the wait for it: the unit counts as read,
  // though no values came in.
  if (it != fleet_.units.end() && (job.job.kind == Kind::ReadSub || job.job.kind == Kind::ReadEq)) {
    it->second.read = true;
  }
  // With eq_only_ set no password is asked for: the message names the locked item instead, the
  // equaliser when the error names none.
  if (error.kind == amplink::ErrorKind::Locked) {
    if (eq_only_) {
      message = locked_item(error.item.value_or(ampwire::status::ProtectedItem::Equalizer));
    } else {
      ask_password(job.key, false);
    }
  }
  // The unit takes its copy first, because the next line moves the message away.
  if (it != fleet_.units.end()) it->second.problem = message;
  problem_ = std::move(message);
}

// Stores what a job on the current preset brought back. The type of the output, more than the
// job's kind, picks the branch, and an output type without a branch changes nothing.
void Devices::current_result(Pending& p, const amplink::OpResult& result, Base& base, Wanted& wanted) {
  const auto* main = main_unit();
  const bool is_main = main && main->descriptor.path == p.key;
  const auto main_slot = main ? slot_of(main->descriptor.path) : std::nullopt;
  const auto slot = slot_of(p.key);
  if (result && current_kind(p.job.kind)) placement_->recheck_couplings();
  auto it = fleet_.units.find(p.key);
  if (it == fleet_.units.end()) return;
  if (!result) {
    failed(p, result.error());
    return;
  }
  auto& unit = it->second;
  std::visit(
      [&](const auto& out) {
        using T = std::decay_t<decltype(out)>;
        if constexpr (std::is_same_v<T, Out::Snapshot>) {
          if (p.job.kind == Kind::ReadNames && out) {
            Identification::names_read(identification_context(), *out, base, wanted);
          }
        } else if constexpr (std::is_same_v<T, Out::Unlocked>) {
          // A refused password is asked for again. An accepted one resumes a restore that was
          // waiting on the lock; the flag is cleared before its reads are started.
          if (!out.accepted) {
            ask_password(p.key, true);
          } else if (unit.restore && unit.restore->locked) {
            unit.restore->locked = false;
            Sessions::restore_reads(session_context(), p.key);
          }
        } else if constexpr (std::is_same_v<T, Out::InputEq>) {
          if (!out.block) return;
          // A preset change forgets every value of the old preset at once.
          if (unit.preset != out.preset) unit.forget_preset();
          // Stored only after forget_preset, which would otherwise wipe the values just read. The
          // raw block is kept beside the model derived from it.
          unit.preset = out.preset;
          unit.eq_block = *out.block;
          auto back = eqmodel::from_block(*out.block);
          unit.holds_eq = back.model;
          unit.eq_notes = std::move(back.notes);
          unit.read = true;
          wanted.read_eq(slot, back.model, is_main, main_slot);
          Identification::install_guard(identification_context(), p.key, base);
        } else if constexpr (std::is_same_v<T, Out::PresetIir>) {
          if (!out.sector) return;
          if (unit.preset != out.preset) unit.forget_preset();
          unit.preset = out.preset;
          unit.image = image_of(*out.sector);
          std::optional<align::SectorAnalysis> analysis;
          // The sector can be interpreted only with a base whose speaker model suits the unit and
          // that has an encoder for this slot and preset. Failing any of these, analysis stays
          // empty and the unit's adjustments become unknown.
          if (base && !models::misfit(base->speaker_model(), unit.named)) {
            if (auto enc = base->encoder(slot, out.preset)) analysis = align::analyse_sector(enc->get(), *out.sector);
          }
          // Only a temporary warning is ever lifted here. One about the journal or a reprogrammed
          // amplifier stays, and also keeps the temporary warning from replacing it, as does a
          // journal that is present.
          const bool temporary_on = unit.warning && unit.warning->kind == Warning::Kind::Temporary;
          if (!analysis) {
            unit.holds.reset();
            if (temporary_on) unit.warning.reset();
          } else {
            unit.holds = analysis->held;
            if (analysis->temporary()) {
              if (!unit.warning && !unit.journal) unit.warn(Warning::temporary());
            } else if (temporary_on) {
              unit.warning.reset();
            }
          }
          wanted.read_sub(slot, unit.holds.value_or(model::Adjustments{}), is_main);
          // Looked into only when the adjustments are unknown, so a sector that was understood
          // never marks the unit as interrupted.
          unit.interrupted = !unit.holds && holds_newer_base(p.key, out.preset, *out.sector);
          Identification::install_guard(identification_context(), p.key, base);
        } else if constexpr (std::is_same_v<T, Out::EqWritten>) {
          unit.holds_eq = p.holds_eq;
          const auto* write = std::get_if<amplink::Op::WriteInputEq>(&p.op.value);
          // The block belongs to the preset that was written. If a write to preset 1 ends when the
          // unit is already on preset 2, eq_block keeps what was read for preset 2. The image
          // after an upload follows the same rule.
          if (write && p.eq_block && unit.preset == write->preset) unit.eq_block = p.eq_block;
          unit.eq_notes.clear();
          unit.problem.reset();
          problem_.reset();
        } else if constexpr (std::is_same_v<T, Out::Uploaded>) {
          unit.holds = p.holds;
          const auto* upload = std::get_if<amplink::Op::Upload>(&p.op.value);
          if (upload && p.image && unit.preset == upload->preset) unit.image = p.image;
          unit.problem.reset();
          if (unit.warning && unit.warning->kind == Warning::Kind::Temporary) unit.warning.reset();
          problem_.reset();
          reassert_mutes(p.key);
        } else if constexpr (std::is_same_v<T, Out::ProjectName>) {
          unit.problem.reset();
          problem_.reset();
          // The new name isn't taken from the job: the names are read again, and that result comes
          // back through the Snapshot branch above.
          push(p.key, Job{Kind::ReadNames, 0}, amplink::Op::Refresh{});
        }
      },
      result->value);
}

// Stores results for a preset the unit isn't playing. If the unit has switched to it meanwhile,
// the result is dropped, failure included: a read of preset 3 that ends once preset 3 is current
// changes nothing here.
void Devices::other_result(Pending& p, const amplink::OpResult& result, Base& base) {
  const auto preset = p.op.preset();
  if (!preset) return;
  auto it = fleet_.units.find(p.key);
  if (it == fleet_.units.end() || it->second.preset == *preset) return;
  if (!result) {
    spdlog::warn("{} preset {} on {}: {}", p.job.name(), *preset, ::base::escaped(p.key),
                 ::base::escaped(result.error().detail));
    it->second.problem = result.error().message();
    problem_ = result.error().message();
    return;
  }
  auto& unit = it->second;
  const bool fits = base && !models::misfit(base->speaker_model(), unit.named);
  auto& held = unit.others[*preset];
  std::visit(
      [&](const auto& out) {
        using T = std::decay_t<decltype(out)>;
        if constexpr (std::is_same_v<T, Out::PresetIir>) {
          if (!out.sector) return;
          held.image = image_of(*out.sector);
          // Cleared first, so that without a fitting base or an encoder the adjustments read as
          // unknown, not as those of the previous image.
          held.holds.reset();
          if (fits) {
            if (auto enc = base->encoder(slot_of(p.key), *preset)) {
              held.holds = align::analyse_sector(enc->get(), *out.sector).held;
            }
          }
          install_guard_of(p.key, *preset, base);
        } else if constexpr (std::is_same_v<T, Out::Uploaded>) {
          held.holds = p.holds;
          // A job that carries no image leaves the stored one in place.
          if (p.image) held.image = p.image;
        } else if constexpr (std::is_same_v<T, Out::InputEq>) {
          if (!out.block) return;
          held.eq_block = *out.block;
          held.holds_eq = eqmodel::from_block(*out.block).model;
          install_guard_of(p.key, *preset, base);
        } else if constexpr (std::is_same_v<T, Out::EqWritten>) {
          held.holds_eq = p.holds_eq;
          if (p.eq_block) held.eq_block = p.eq_block;
        }
      },
      result->value);
}

// Sends the mutes again after an upload to the current preset, but only while no measurement
// session is running and the unit is recognised.
void Devices::reassert_mutes(std::string_view key) {
  if (sessions_->state() != Session::Idle) return;
  auto it = fleet_.units.find(key);
  if (it == fleet_.units.end() || !it->second.recognised) return;
  // A mute job already waiting is marked to reassert instead of queueing a second one, so the
  // channels it was asked to set are kept.
  if (auto* queued = fleet_.queue.waiting_on(key, Job{Kind::Mutes, 0})) {
    if (auto* mutes = std::get_if<amplink::Op::Mutes>(&queued->op.value)) {
      mutes->reassert = true;
      return;
    }
  }
  const auto* snap = snapshot(key);
  if (!snap) return;
  std::array<bool, 3> channels{};
  // Channels the snapshot doesn't report count as unmuted: two channels, muted and open, give
  // true, false, false. With none muted, nothing is sent.
  for (std::size_t i = 0; i < 3 && i < snap->status.mute.channels.size(); ++i) channels[i] = snap->status.mute.channels[i];
  if (!channels[0] && !channels[1] && !channels[2]) return;
  push(std::string(key), Job{Kind::Mutes, 0}, amplink::Op::Mutes{channels, true, std::nullopt});
}

}  // namespace app::device
