// Amplifier upgrades: what is offered, why it cannot start now, which units take part and where,
// the record and its stages, how each finished job advances it, how it stops, and its progress.
#include "app/device/upgrade.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "align/analysis.hpp"
#include "app/device/device.hpp"
#include "app/device/placement.hpp"
#include "app/device/upgrade_texts.hpp"
#include "base/escaped.hpp"
#include "text/i18n_format.hpp"

namespace app::device {

using namespace upgrade_texts;

namespace upgrade {

// The share of a step that is complete, from 0 to 1. A failed step counts as nothing done and one
// that is not needed as complete; a progress that is not a finite number is read as 0.
float Step::value() const {
  switch (kind) {
    case Kind::Waiting:
    case Kind::Failed: return 0.0f;
    case Kind::Running: return std::isfinite(progress) ? std::clamp(progress, 0.0f, 1.0f) : 0.0f;
    case Kind::Done:
    case Kind::NotNeeded: return 1.0f;
  }
  return 0.0f;
}

// A weighted mean over the units: the base weighs its number of presets, the name 0.05 and a
// needed logo 3. One unit with three presets installed, its name and logo still waiting, gives 3 /
// 6.05, about 0.5. Without units the result is 0 rather than a division by zero.
float Upgrading::progress() const {
  constexpr float NAME_WEIGHT = 0.05f, LOGO_WEIGHT = 3.0f;
  float sum = 0.0f, weights = 0.0f;
  for (const auto& u : units) {
    const auto w = static_cast<float>(u.weight);
    sum += w * u.base.value() + NAME_WEIGHT * u.name.value();
    weights += w + NAME_WEIGHT;
    // A logo that is not needed is left out of both sums. Its value is 1, so counting it would
    // show progress before anything had run.
    if (!u.logo.is(Step::Kind::NotNeeded)) {
      sum += LOGO_WEIGHT * u.logo.value();
      weights += LOGO_WEIGHT;
    }
  }
  return weights > 0.0f ? sum / weights : 0.0f;
}

// Null means the key takes no part, and callers use that to ignore results of other units. The
// pointer leads into the vector, so it must not be kept across a change of the list.
UpUnit* Upgrading::unit(std::string_view key) {
  const auto it = std::find_if(units.begin(), units.end(), [&](const UpUnit& u) { return u.key == key; });
  return it == units.end() ? nullptr : &*it;
}

const UpUnit* Upgrading::unit(std::string_view key) const {
  const auto it = std::find_if(units.begin(), units.end(), [&](const UpUnit& u) { return u.key == key; });
  return it == units.end() ? nullptr : &*it;
}

// Searches in unit order and, within a unit, base, then name, then logo. That is not necessarily
// the failure that happened first.
const Step* Upgrading::first_failure() const {
  for (const auto& u : units)
    for (const Step* s : {&u.base, &u.name, &u.logo})
      if (s->is(Step::Kind::Failed)) return s;
  return nullptr;
}

i18n::Message updating() { return i18n::format(UPGRADE_RUNNING); }

i18n::Message wait_for_reads() { return i18n::format(PLEASE_WAIT); }

}  // namespace upgrade

namespace {

using upgrade::Stage;
using upgrade::Step;
using StepKind = Step::Kind;

i18n::Message connect_all(std::size_t places, const std::string& label, std::size_t placed) {
  return i18n::format(CONNECT_ALL_UNITS, places, label, placed);
}

i18n::Message no_such_place(const std::string& label, const std::string& id) {
  return i18n::format(NO_UNIT_WITH_ID, label, id);
}

i18n::Message same_place(const std::string& id) { return i18n::format(SAME_PLACE, id); }

i18n::Message no_place(const std::string& serial, const i18n::Message& why) {
  return i18n::format(NO_PLACE, serial, why);
}

// The units' version compared number by number, a missing number counting as 0.
bool older(const models::Numbers& a, const models::Numbers& b) { return a < b; }

// The project name a place of the new version gives its unit.
std::string place_name(const upgrade::Offer& offer, std::size_t slot) {
  const auto& slots = offer.to->system.slots;
  // A place without a name of its own, or an index past the last place, falls back to the
  // version's canonical name.
  if (slot < slots.size() && slots[slot].name) return *slots[slot].name;
  return offer.to->canonical_name;
}

amplink::Op logo_op(const upgrade::Offer& offer) {
  // The pointer leads to the image but shares ownership of the whole logo, so a queued job keeps
  // the logo alive. The offer must have a logo; callers check this first.
  return amplink::Op::Logo{std::shared_ptr<const ampwire::logo::LogoImage>(offer.logo, &offer.logo->image)};
}

}  // namespace

// ---- the record ----

Upgrades::Sends Upgrades::begin(upgrade::Upgrading record) {
  // Advancing at once matters when every unit's base is already done, as no finished installation
  // would then move the record on. The caller must queue the jobs returned.
  record_ = std::move(record);
  return advance();
}

void Upgrades::stop() {
  if (!record_) return;
  // From the logo stage on, presets and names are in place, so the upgrade counts as done, not
  // stopped. The comparison depends on the order in which the stages are declared.
  record_->stage = record_->stage >= Stage::Logo ? Stage::Done : Stage::Stopped;
  const Step* failed = record_->first_failure();
  spdlog::warn("update of the amplifiers stopped: {}", base::escaped(failed ? failed->message.en : std::string()));
}

void Upgrades::close() {
  // A running upgrade keeps its record; closing then does nothing.
  if (record_ && !record_->runs()) record_.reset();
}

// Marks the step that the finished job belongs to, then returns the jobs of the next stage if this
// was the last step awaited. A key without a part changes nothing.
Upgrades::Sends Upgrades::succeeded(std::string_view key, const amplink::Op& op) {
  upgrade::UpUnit* unit = record_ ? record_->unit(key) : nullptr;
  if (!unit) return {};
  const auto kind = op.kind();
  if (kind == amplink::OpKind::ProjectName) {
    unit->name = Step::done();
  } else if (kind == amplink::OpKind::Logo) {
    unit->logo = Step::done();
  } else if (const auto* install = std::get_if<amplink::Op::InstallBase>(&op.value)) {
    // The list holds the presets still to install. With 1, 2 and 3 listed, the base is done only
    // after the third success empties it.
    std::erase(unit->presets, install->preset);
    if (unit->presets.empty()) unit->base = Step::done();
  }
  return advance();
}

// Records the failure without advancing. A kind that is neither name nor logo is charged to the
// base.
void Upgrades::failed(std::string_view key, amplink::OpKind kind, const i18n::Message& why, bool jobs_left) {
  upgrade::UpUnit* unit = record_ ? record_->unit(key) : nullptr;
  if (!unit) return;
  Step& step = kind == amplink::OpKind::ProjectName ? unit->name : kind == amplink::OpKind::Logo ? unit->logo : unit->base;
  step = Step::failed(why);
  // A failed logo does not stop the upgrade. When it was the last job, no later success would end
  // the stage, so it is ended here.
  if (kind == amplink::OpKind::Logo && !jobs_left) record_->stage = Stage::Done;
}

void Upgrades::progressed(std::string_view key, amplink::OpKind kind, float fraction) {
  upgrade::UpUnit* unit = record_ ? record_->unit(key) : nullptr;
  if (!unit) return;
  if (kind == amplink::OpKind::InstallBase) {
    const auto w = static_cast<float>(unit->weight);
    // Weight less the presets remaining gives the finished ones, to which the running one's
    // fraction is added: weight 3 with two remaining and half of one written gives 1.5 of 3, so
    // 0.5.
    const float done = w - static_cast<float>(unit->presets.size()) + fraction;
    // Held below 1 because only a reported success completes the step. The lower bound on the
    // divisor avoids dividing by zero.
    unit->base = Step::running(std::min(done / std::max(w, 1.0f), 0.99f));
  } else if (kind == amplink::OpKind::Logo) {
    unit->logo = Step::running(std::min(fraction, 0.99f));
  }
}

// True only when an upgrade was running and this unit had a part in it. Steps already finished
// keep their result. The rest are failed before stop() is called, since it logs the first failure
// it finds.
bool Upgrades::lose(std::string_view key) {
  if (!runs()) return false;
  upgrade::UpUnit* unit = record_->unit(key);
  if (!unit) return false;
  const i18n::Message gone = i18n::format(UNIT_DISCONNECTED);
  for (Step* s : {&unit->base, &unit->name, &unit->logo})
    if (!s->finished()) *s = Step::failed(gone);
  stop();
  return true;
}

// Values are owed only once the upgrade is done and the version being played is the one it
// installed.
bool Upgrades::owes_values(const models::ModelRef& playing) const {
  return record_ && record_->stage == Stage::Done && record_->put_back && record_->offer.to == playing;
}

// Needs a record, so owes_values() must be asked first. Clearing the flag makes the values
// available once.
Values Upgrades::take_values() {
  record_->put_back = false;
  return record_->values;
}

// Hands out the offer of a finished upgrade a single time; the handled flag makes later calls
// return nothing.
std::optional<upgrade::Offer> Upgrades::settle() {
  if (!record_ || record_->stage != Stage::Done || record_->handled) return std::nullopt;
  record_->handled = true;
  return record_->offer;
}

// Tells whether a stored sector already fits the version offered to this unit, by analysing it
// with that version's encoder. Any step that cannot be completed answers no.
bool Upgrades::holds_newer_base(const models::SpeakerName& named, std::string_view place, std::uint8_t preset,
                                const ampwire::iir::PresetSector& sector) {
  const auto offer = ::upgrade::offered_in(models_, named);
  if (!offer || !offer->to) return false;
  const auto& slots = offer->to->system.slots;
  // Places are matched by id, because the same place may have another index in the newer version.
  const auto at = std::find_if(slots.begin(), slots.end(), [&](const speaker_system::Slot& s) { return s.id == place; });
  if (at == slots.end()) return false;
  // The newer base is kept between calls and loaded again only when the offered version changes. A
  // failed load clears it, so that a base of another version is not left behind.
  if (!newer_base_ || newer_base_->speaker_model() != offer->to) {
    auto embedded = models::Base::embedded(offer->to);
    if (!embedded) {
      newer_base_.reset();
      return false;
    }
    newer_base_ = std::move(*embedded);
  }
  auto encoder = newer_base_->encoder(static_cast<std::size_t>(at - slots.begin()), preset);
  if (!encoder) return false;
  return align::analyse_sector(encoder->get(), sector).held.has_value();
}

// Moves at most one stage per call and returns the jobs of the stage entered, without queueing
// them. While a step of the current stage is unfinished, nothing changes.
Upgrades::Sends Upgrades::advance() {
  if (!record_) return {};
  auto& units_of = record_->units;
  const auto all = [&](Step upgrade::UpUnit::*step) {
    return std::all_of(units_of.begin(), units_of.end(), [&](const upgrade::UpUnit& u) { return (u.*step).finished(); });
  };
  Sends sends;
  switch (record_->stage) {
    case Stage::Base:
      // No unit is renamed before the base of every unit is finished.
      if (!all(&upgrade::UpUnit::base)) break;
      record_->stage = Stage::Rename;
      for (const auto& u : units_of) sends.emplace_back(u.key, amplink::Op::ProjectName{place_name(record_->offer, u.slot)});
      break;
    case Stage::Rename: {
      if (!all(&upgrade::UpUnit::name)) break;
      spdlog::info("amplifiers renamed {}", base::escaped(record_->offer.to->canonical_name));
      // The logo stage is entered only if the offer has a logo and some unit still waits for one.
      // Otherwise no job would exist to bring that stage to its end.
      const bool logo = record_->offer.logo && std::any_of(units_of.begin(), units_of.end(), [](const upgrade::UpUnit& u) {
                          return u.logo.is(StepKind::Waiting);
                        });
      if (!logo) {
        record_->stage = Stage::Done;
        break;
      }
      record_->stage = Stage::Logo;
      for (const auto& u : units_of)
        if (u.logo.is(StepKind::Waiting)) sends.emplace_back(u.key, logo_op(record_->offer));
      break;
    }
    case Stage::Logo:
      // Failed logos count as ended here, so one failure does not hold up the stage when the
      // others succeed.
      if (std::none_of(units_of.begin(), units_of.end(), [](const upgrade::UpUnit& u) {
            return u.logo.is(StepKind::Waiting) || u.logo.is(StepKind::Running);
          }))
        record_->stage = Stage::Done;
      break;
    case Stage::Done:
    case Stage::Stopped: break;
  }
  return sends;
}

// ---- what is offered and who takes part ----

std::optional<upgrade::Offer> Upgrades::offer(const Fleet& fleet, const models::ModelRef& playing,
                                              bool base_refused) const {
  if (runs() || base_refused) return std::nullopt;
  std::optional<upgrade::Offer> kept;
  std::optional<models::Numbers> kept_version;
  for (const auto& d : fleet.link->state().devices) {
    const auto it = fleet.units.find(d.descriptor.path);
    if (it == fleet.units.end() || !it->second.named || !it->second.named->version) continue;
    auto offered = ::upgrade::offered_in(models_, *it->second.named);
    if (!offered) continue;
    const auto& version = *it->second.named->version;
    // The offer of the oldest version found is kept: with units at 1.2 and 1.0, the one for 1.0
    // wins. Of equal versions, the first listed stays.
    if (kept_version && !older(version, *kept_version)) continue;
    kept = std::move(offered);
    kept_version = version;
  }
  if (kept) return kept;
  // With no newer version to offer, the version being played is offered again if presets are
  // missing. The resume flag makes start() install just those.
  if (playing && lacks_presets()) {
    upgrade::Offer completion;
    completion.from = playing->version;
    completion.to = playing;
    completion.resume = true;
    return completion;
  }
  return std::nullopt;
}

// The reasons are tried in order: an upgrade already running, the caller's refusal, reads still
// under way, and last the places.
Refusal Upgrades::refusal(const upgrade::Offer& offer, const Fleet& fleet, Refusal refused, bool identifying) const {
  if (runs()) return upgrade::updating();
  if (refused) return refused;
  const auto& devices = fleet.link->state().devices;
  // Places are judged only once the queue is idle, units are listed, all of them are read and none
  // is being identified. Before that, a unit not yet recognised would be reported as one to
  // connect.
  if (fleet.queue.idle() && !devices.empty() && !fleet.listed_unread() && !identifying) {
    auto placed = placing(offer, fleet);
    if (!placed) return placed.error();
    return std::nullopt;
  }
  return upgrade::wait_for_reads();
}

// Finds the place each unit takes in the new version. Units are first placed within the version
// nearest to their own, then carried over by place id. It succeeds only when every place of the
// new version has exactly one unit.
std::expected<Upgrades::Placing, i18n::Message> Upgrades::placing(const upgrade::Offer& offer,
                                                                  const Fleet& fleet) const {
  // An offer without a target gives an empty placing, not an error.
  if (!offer.to) return Placing{};
  const auto& to = *offer.to;
  const auto variant = models::Numbers::parse(to.variant);
  // The candidates, grouped by the version they are nearest to, in order of first appearance.
  struct Group {
    models::ModelRef version;
    std::vector<std::string> keys;
    std::vector<speaker_system::Candidate> candidates;
  };
  std::vector<Group> groups;
  for (const auto& d : fleet.link->state().devices) {
    const auto it = fleet.units.find(d.descriptor.path);
    if (it == fleet.units.end() || !it->second.named) continue;
    const auto& named = *it->second.named;
    // Units of another speaker or variant are passed over rather than refused. If the target's
    // variant cannot be parsed, no unit qualifies.
    if (named.speaker != to.name || !variant || !named.variant || !(*named.variant == *variant)) continue;
    auto nearest = named.closest(models_);
    if (!nearest) continue;
    auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.version == nearest; });
    // Inserting may move the vector's contents, so the iterator is taken from the returned value.
    if (g == groups.end()) g = groups.insert(groups.end(), Group{nearest, {}, {}});
    // Keys and candidates grow together; the results of the assignment are matched back to the
    // keys by index.
    g->keys.push_back(d.descriptor.path);
    g->candidates.push_back({configured_names(d), d.identity.variant, Fleet::is_slave(d)});
  }
  Placing placed;
  // Each assignment sees one group only, so units of different versions can end up at the same
  // place. This list catches that across the groups.
  std::vector<bool> taken(to.system.slots.size(), false);
  for (const auto& g : groups) {
    const auto results = speaker_system::assign(g.version->system, g.candidates);
    for (std::size_t i = 0; i < g.keys.size() && i < results.size(); ++i) {
      if (!results[i]) {
        const auto serial = fleet.serial(g.keys[i]).value_or(g.keys[i]);
        return std::unexpected(no_place(serial, results[i].error()));
      }
      const auto& id = g.version->system.slots.at(*results[i]).id;
      const auto& slots = to.system.slots;
      const auto at = std::find_if(slots.begin(), slots.end(), [&](const speaker_system::Slot& s) { return s.id == id; });
      if (at == slots.end()) return std::unexpected(no_such_place(to.label(), id));
      const auto index = static_cast<std::size_t>(at - slots.begin());
      if (taken[index]) return std::unexpected(same_place(id));
      taken[index] = true;
      placed.emplace_back(g.keys[i], index);
    }
  }
  // The indices are distinct by now, so an equal count means that every place is filled.
  if (placed.size() < to.system.slots.size())
    return std::unexpected(connect_all(to.system.slots.size(), to.label(), placed.size()));
  // Sorting by key makes the result independent of the order of the groups.
  std::sort(placed.begin(), placed.end());
  return placed;
}

// ---- the jobs of an upgrade ----

std::expected<void, i18n::Message> Upgrades::start(const Context& context, const upgrade::Offer& offer,
                                                   const Wanted& wanted) {
  // Places are worked out again from the present fleet. An error returns before the queue, the
  // delayed sends or the record are touched.
  auto placed = placing(offer, context.fleet);
  if (!placed) return std::unexpected(placed.error());
  const auto& to = *offer.to;
  spdlog::info(
      "update of the amplifiers to {} ({}{}{})", base::escaped(to.label()),
      offer.from ? fmt::format("v{} \u27a1 v{}", *offer.from, to.version) : fmt::format("\u27a1 v{}", to.version),
      offer.breaking ? ", breaking" : "", offer.logo ? ", new logo" : "");
  // Sends still waiting for their delay are dropped before the installations are queued; the
  // wanted values themselves are saved in the record further down.
  context.debounced.drop();
  context.sessions.set_notice(std::nullopt);

  upgrade::Upgrading record;
  for (const auto& [key, place] : *placed) {
    const auto* snap = context.fleet.snapshot(key);
    // A unit without a snapshot gets neither jobs nor an entry in the record.
    if (!snap) continue;
    std::vector<std::uint8_t> presets;
    // A resumed offer installs only what the unit lacks, possibly nothing; otherwise all presets
    // of its place are installed.
    if (offer.resume) {
      presets = missing_presets(key);
    } else {
      presets = to.system.slots.at(place).presets;
    }
    // One job per preset, so each success strikes one preset off the unit's list.
    for (const auto preset : presets)
      context.fleet.push(key, Job{Job::Kind::Upgrade, 0},
                         amplink::Op::InstallBase{place, offer.to.get(), preset, offer.breaking});
    // The display is a single bit of the flags: 0x13 has it, 0x03 does not.
    const bool has_display = (snap->identity.info.hardware_flags & 0x10) != 0;
    upgrade::UpUnit unit;
    unit.key = key;
    unit.serial = amplink::trimmed_serial(snap->identity.serial);
    // The count must be taken before the list is moved into the unit below. It stays fixed as the
    // weight while the list shrinks.
    unit.weight = presets.size();
    // With nothing to install, no job would ever complete the base, so it starts as done.
    unit.base = presets.empty() ? Step::done() : Step::waiting();
    unit.presets = std::move(presets);
    unit.logo = has_display && offer.logo ? Step::waiting() : Step::not_needed();
    unit.slot = place;
    unit.has_display = has_display;
    record.units.push_back(std::move(unit));
  }
  record.values = wanted.values();
  record.offer = offer;
  // After a breaking upgrade the saved values are not put back.
  record.put_back = !offer.breaking;
  queue(context.fleet, begin(std::move(record)));
  return {};
}

void Upgrades::queue(Fleet& fleet, const Sends& sends) {
  // All these jobs carry the same kind, which is how stopped() and lost() find and drop them.
  for (const auto& [key, op] : sends) fleet.push(key, Job{Job::Kind::Upgrade, 0}, op);
}

void Upgrades::stopped(Fleet& fleet) {
  // Only upgrade jobs are dropped; reads and other queued work stay.
  fleet.queue.drop_if([](const Pending& p) { return p.job.kind == Job::Kind::Upgrade; });
  stop();
}

void Upgrades::retry_logo(Fleet& fleet) {
  if (!record_ || record_->stage != Stage::Done || !record_->offer.logo) return;
  const bool any = std::any_of(record_->units.begin(), record_->units.end(),
                               [](const upgrade::UpUnit& u) { return u.logo.is(StepKind::Failed); });
  // Going back to the logo stage without a job would leave the upgrade running with nothing to end
  // it.
  if (!any) return;
  record_->stage = Stage::Logo;
  Sends sends;
  for (auto& u : record_->units) {
    if (!u.logo.is(StepKind::Failed)) continue;
    // Only failed logos return to waiting; those already shown keep their result and are not sent
    // again.
    u.logo = Step::waiting();
    sends.emplace_back(u.key, logo_op(record_->offer));
  }
  queue(fleet, sends);
}

// Takes the result of one upgrade job. A failure of the base or a name ends the whole upgrade,
// while a failed logo lets the others go on. A success updates the unit's record and queues
// whatever the next stage needs.
void Upgrades::finished(const Context& context, std::string_view key, const amplink::Op& op,
                        const amplink::OpResult& result, Base& base, Wanted& wanted) {
  if (!takes_part(key)) return;
  auto& fleet = context.fleet;
  const auto kind = op.kind();
  const auto record = fleet.units.find(key);
  if (!result) {
    const auto& error = result.error();
    spdlog::warn("update, {} on {}: {}", amplink::name(kind), base::escaped(key), base::escaped(error.detail));
    const Job upgrading{Job::Kind::Upgrade, 0};
    // The step is marked before stopped() runs, so that the log there can name this failure.
    // Whether upgrade jobs remain decides if a failed logo ends its stage.
    failed(key, kind, error.message(), fleet.queue.pending(upgrading));
    if (record != fleet.units.end()) record->second.problem = error.message();
    context.problem = error.message();
    if (error.kind == amplink::ErrorKind::Locked) context.identification.ask(key, false);
    if (kind != amplink::OpKind::Logo) {
      stopped(fleet);
      // Units whose installation succeeded had their read contents forgotten, so they are read
      // again.
      context.reread(base);
    }
    return;
  }
  if (kind == amplink::OpKind::ProjectName) {
    if (record != fleet.units.end()) {
      record->second.problem.reset();
      record->second.interrupted = false;
    }
    // The names held for the unit predate the renaming, so they are read again.
    fleet.push(std::string(key), Job{Job::Kind::ReadNames, 0}, amplink::Op::Refresh{});
  } else if (const auto* install = std::get_if<amplink::Op::InstallBase>(&op.value)) {
    fleet.link->set_guard(record_->unit(key)->serial, install->preset, nullptr);
    if (record_->offer.breaking) {
      // The choices belong to the old version. This goes with put_back being false for a breaking
      // offer.
      wanted.forget_choices();
    }
    if (record != fleet.units.end()) {
      // What was read no longer describes the unit.
      auto& u = record->second;
      u.read = false;
      u.image.reset();
      u.holds.reset();
      u.holds_eq.reset();
      u.eq_block.reset();
      u.problem.reset();
      // Only the temporary warning is lifted by an installation; a reprogrammed or journal warning
      // stays.
      if (u.warning && u.warning->kind == Warning::Kind::Temporary) u.warning.reset();
    }
    context.reassert_mutes(key);
  }
  // Comes last, so that the unit's record is already up to date when the jobs of the next stage
  // are queued.
  queue(fleet, succeeded(key, op));
}

void Upgrades::progress(const JobQueue& queue, std::uint64_t ticket, const ampwire::client::Progress& progress) {
  const auto& running = queue.running();
  // Reports for another ticket or another kind of job are ignored, so a late report cannot move
  // the display.
  if (!running || running->first != ticket || running->second.job.kind != Job::Kind::Upgrade) return;
  // A total of zero counts as no progress and avoids the division.
  const float fraction =
      progress.total == 0 ? 0.0f : static_cast<float>(progress.done) / static_cast<float>(progress.total);
  progressed(running->second.key, running->second.op.kind(), fraction);
}

void Upgrades::lost(const Context& context, std::string_view key) {
  if (!lose(key)) return;
  auto& fleet = context.fleet;
  fleet.queue.drop_if([](const Pending& p) { return p.job.kind == Job::Kind::Upgrade; });
  // The others were forgotten by their base installation: read them again.
  for (const auto& d : fleet.link->state().devices) {
    const auto* unit = fleet.unit_of(d.descriptor.path);
    // The null test is needed because unread() is also true for a unit without a record. The lost
    // unit itself is skipped.
    if (unit && unread(unit) && d.descriptor.path != key) context.queue_reads(d);
  }
}

// Returns the settings saved at the start of the upgrade to the new version.
void Upgrades::put_back(const Context& context, Wanted& wanted) {
  if (!owes_values(context.playing)) return;
  const auto& fleet = context.fleet;
  const auto& devices = fleet.link->state().devices;
  // Leaving here keeps the values owed, so a later call can try again once the units are read and
  // the queue is idle.
  if (devices.empty() || !fleet.queue.idle() || fleet.listed_unread()) return;
  // Taking the values clears the debt, so it must follow the checks above.
  const Values saved = take_values();
  // Read before restore() overwrites them; the comparison below needs both sets.
  const Values current = wanted.values();
  const bool sub_differs = saved.adjustments != current.adjustments || saved.links != current.links ||
                           !std::equal(saved.per_slot.begin(), saved.per_slot.end(), current.per_slot.begin(),
                                       current.per_slot.end(), [](const SlotValues& a, const SlotValues& b) {
                                         return a.adjustments == b.adjustments;
                                       });
  wanted.restore(saved);
  if (sub_differs) {
    spdlog::info("update: the sub settings go back to the units");
    wanted.mark_sub_chosen();
    context.debounced.send_sub_at(fleet.now());
  }
  // Newly installed presets have not received the user's settings, so sub and equaliser are both
  // sent even if the values did not change.
  if (record_->offer.resume && context.all_presets) {
    wanted.mark_sub_chosen();
    wanted.mark_eq_chosen();
    context.debounced.send_sub_at(fleet.now());
    context.debounced.send_eq_at(fleet.now());
    // The presets just installed take the equaliser switch the system plays with.
    const auto master = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return !Fleet::is_slave(d); });
    // The master's switch is used, or the first unit's if all are slaves. The list is known not to
    // be empty here.
    const auto& shown = master != devices.end() ? *master : devices.front();
    context.set_eq_on(shown.status.presets[current_preset(shown.status) - 1u].eq_on());
  }
}

// ---- the manager's side ----

UpgradeContext Devices::upgrade_context() {
  // The callbacks capture this object, so the context must not outlive it.
  return UpgradeContext{
      fleet_, *debounced_, *sessions_, *identification_, problem_, placement_->model(), settings_.all_presets,
      [this](Base& base) { reread_except(base, std::nullopt); },
      [this](std::string_view key) { reassert_mutes(key); },
      [this](const amplink::DeviceSnapshot& snapshot) { queue_reads(snapshot); },
      [this](bool on) { set_eq_on(on); }};
}

std::optional<upgrade::Offer> Devices::upgrade_offer() const {
  // An equaliser-only edition never offers an upgrade.
  if (eq_only_) return std::nullopt;
  return upgrades_->offer(fleet_, model(), base_refusal().has_value());
}

Refusal Devices::upgrade_refusal(const upgrade::Offer& offer) const {
  Refusal refused = refusal();
  // The base's refusal is consulted only if the manager has none of its own.
  if (!refused) refused = base_refusal();
  return upgrades_->refusal(offer, fleet_, std::move(refused), identifying().has_value());
}

std::expected<Devices::Placing, i18n::Message> Devices::upgrade_units(const upgrade::Offer& offer) const {
  return upgrades_->placing(offer, fleet_);
}

std::expected<void, i18n::Message> Devices::start_upgrade(const upgrade::Offer& offer, const Wanted& wanted) {
  // The refusal is asked again at the moment of starting, since the units may have changed after
  // the offer was shown.
  if (auto refused = upgrade_refusal(offer)) return std::unexpected(*refused);
  return upgrades_->start(upgrade_context(), offer, wanted);
}

void Devices::retry_logo() { upgrades_->retry_logo(fleet_); }

void Devices::close_upgrade() { upgrades_->close(); }

std::optional<upgrade::Offer> Devices::settle_upgrade() { return upgrades_->settle(); }

bool Devices::holds_newer_base(std::string_view key, std::uint8_t preset, const ampwire::iir::PresetSector& sector) {
  const auto it = fleet_.units.find(key);
  if (it == fleet_.units.end() || !it->second.named) return false;
  const auto slot = slot_of(key);
  if (!slot || !system() || *slot >= system()->slots.size()) return false;
  // The place is passed on as its id, which can be looked up in the newer version where the index
  // might differ.
  return upgrades_->holds_newer_base(*it->second.named, system()->slots[*slot].id, preset, sector);
}

}  // namespace app::device
