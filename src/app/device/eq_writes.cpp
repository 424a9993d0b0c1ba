// Equaliser writes: when the writes that wait go out, the change gate every write asks first, the
// wanted equalisers turned into one block per unit and preset (within the limits, with the
// product's reserved, tone and bass-shelf bands kept as the preset needs them), batches queued
// all or none, the equaliser switch and the resynchronisation on the main amplifier.
#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/device/device.hpp"
#include "app/device/eq_writes_texts.hpp"
#include "app/device/places.hpp"
#include "app/device/session.hpp"
#include "app/device/writes.hpp"
#include "base/escaped.hpp"
#include "products/eqlimits.hpp"
#include "text/i18n_format.hpp"

namespace app::device {
namespace {

using namespace eq_writes_texts;

using Kind = Job::Kind;

i18n::Message eq_not_sent(const i18n::Message& reason) {
  return i18n::format(EQ_NOT_SENT, reason);
}

i18n::Message bass_not_kept(std::uint8_t preset) { return i18n::format(BASS_NOT_KEPT, preset); }

i18n::Message reserved_not_kept(std::uint8_t preset) { return i18n::format(RESERVED_NOT_KEPT, preset); }

// Products whose three presets are designs of their own do not share one equaliser across them.
bool own_preset_kinds(const product::ProductRef& product) {
  return product && product->presets.kind == product::Presets::Kind::Modes;
}

// The block encoded and read back, as the unit will hold it; nothing when either step fails.
std::optional<ampwire::eq::EqBlock> parsed_back(const ampwire::eq::InputEq& eq) {
  auto bytes = eq.to_block();
  if (!bytes) return std::nullopt;
  auto block = ampwire::eq::EqBlock::parse(*bytes);
  if (!block) return std::nullopt;
  return std::move(*block);
}

// What the product asks of every block written to one unit.
struct ProductBands {
  const product::Tone* tone = nullptr;
  const product::BassShelf* shelf = nullptr;
  std::optional<eqmodel::Band> shelf_band;  // the wanted shelf
  std::vector<std::uint8_t> keep;           // reserved bands taken back from the preset
  bool shared = false;                      // tone and shelf use one band
};

ProductBands product_bands(const product::ProductRef& product, const Wanted& wanted) {
  ProductBands out;
  if (!product) return out;
  if (product->tone) out.tone = &*product->tone;
  if (product->bass_shelf) {
    out.shelf = &*product->bass_shelf;
    out.shelf_band = wanted.bass_shelf_of(product.get());
  }
  for (auto n : product->reserved_bands) {
    if (n < 1 || n > eqmodel::BANDS) continue;
    if (out.tone && n == out.tone->band) continue;
    if (out.shelf && n == out.shelf->band) continue;
    out.keep.push_back(n);
  }
  out.shared = out.tone && out.shelf && out.tone->band == out.shelf->band;
  return out;
}

}  // namespace

void Writes::fire(const Context& context, Base& base, Wanted& wanted) {
  const auto t = context.fleet.now();
  const auto busy = [&](Job::Kind kind) {
    return context.fleet.queue.pending(Job{kind, 0}) || context.typing;
  };
  if (context.debounced.sub_due(t, busy(Job::Kind::Sub))) queue_sub(context, base, wanted);
  if (context.debounced.eq_due(t, busy(Job::Kind::Eq))) queue_eq(context, base, wanted);
}

bool Writes::accept_change(const Context& context) {
  auto reason = context.refusal();
  if (!reason) {
    context.sessions.set_notice(std::nullopt);
    return true;
  }
  spdlog::info("change not sent: {}", base::escaped(reason->en));
  context.problem = std::move(reason);
  return false;
}

std::vector<std::uint8_t> Writes::other_presets(const Context& context, std::string_view key, const Base& base) {
  if (!context.all_presets) return {};
  const auto& units = context.fleet.units;
  if (const auto it = units.find(key); it != units.end() && own_preset_kinds(it->second.product)) return {};
  auto out = context.ready_presets(key, base);
  if (const auto* snap = context.fleet.snapshot(key)) std::erase(out, snap->status.preset);
  return out;
}

double Writes::volume_offset_soon(const Fleet& fleet, std::string_view key, std::uint8_t preset) {
  const auto queued = fleet.queue.last_on_its_way([&](const Pending& p) -> std::optional<double> {
    const auto* op = std::get_if<amplink::Op::VolumeOffset>(&p.op.value);
    if (p.key != key || !op || op->preset != preset) return std::nullopt;
    return op->db;
  });
  if (queued) return *queued;
  const auto* snap = fleet.snapshot(key);
  if (!snap || preset < 1 || preset > 3) return 0.0;
  return snap->status.volume_offsets_db[preset - 1u];
}

std::optional<eqmodel::EqModel> Writes::eq_soon(const Fleet& fleet, std::string_view key, std::uint8_t preset,
                                                std::optional<eqmodel::EqModel> held) {
  // A write on its way lands after anything compared now: the last one queued says what stays.
  // One that does not say what it writes (a restore's) leaves the preset unknown.
  const auto queued =
      fleet.queue.last_on_its_way([&](const Pending& p) -> std::optional<std::optional<eqmodel::EqModel>> {
        const auto* op = std::get_if<amplink::Op::WriteInputEq>(&p.op.value);
        if (p.key != key || !op || op->preset != preset) return std::nullopt;
        return p.holds_eq;
      });
  return queued ? *queued : held;
}

void say_refusal(std::optional<i18n::Message>& shown, std::optional<i18n::Message>& said, Refusal why) {
  if (why) {
    shown = why;
    said = std::move(why);
    return;
  }
  if (said && shown == said) shown.reset();
  said.reset();
}

void Writes::queue_eq(const Context& context, Base& base, Wanted& wanted) {
  if (!accept_change(context)) return;
  say_refusal(context.problem, context.said.eq, send_eq(context, base, wanted));
}

Refusal Writes::send_eq(const Context& context, Base& base, Wanted& wanted) {
  auto& fleet = context.fleet;
  // The last refusal met: a preset refused leaves the others to be written.
  Refusal refused;
  const auto places = context.places();
  const auto& system = places.system;

  // An equaliser over the limits is not sent at all, unless the unit already holds one as far
  // over: what the user keeps from the amplifier is not refused.
  if (const auto allotment = system->allotment_for(context.dry)) {
    const auto limits = eqlimits::Limits::of_allotment(*allotment, system->no_boost_below_hz);
    for (const auto& d : fleet.link->state().devices) {
      const auto& key = d.descriptor.path;
      const auto unit = fleet.units.find(key);
      const auto slot = places.slot_of(key);
      if (!d.writable() || unit == fleet.units.end() || !slot) continue;
      const auto& place = system->slots[*slot];
      const auto group = place.eq_group.value_or(0);
      const auto& limit = group < limits.size() ? limits[group] : limits.front();
      double give_back = 0.0;
      if (place.product && place.product->role == product::Role::Sub) {
        give_back = std::max(-volume_offset_soon(fleet, key, current_preset(d.status)), 0.0);
      }
      double allowance = 0.5;
      if (unit->second.holds_eq) allowance += std::max(limit.excess_given(*unit->second.holds_eq, give_back).excess_db, 0.0);
      const auto excess = limit.excess_given(wanted.of(*slot).eq, give_back);
      if (excess.excess_db > allowance) {
        const auto reason = excess.no_boost ? eqlimits::Reason::no_boost_below(excess.value)
                                            : eqlimits::Reason::boost_limited(excess.value);
        return eq_not_sent(reason.message());
      }
    }
  }

  const bool tones = context.sessions.take_restore_tones();
  std::vector<Pending> jobs;
  const auto devices = fleet.link->state().devices;
  for (const auto& d : devices) {
    const auto& key = d.descriptor.path;
    const auto found = fleet.units.find(key);
    const auto slot = places.slot_of(key);
    if (found == fleet.units.end() || !slot) continue;
    const auto& unit = found->second;
    const auto wanted_eq = wanted.of(*slot).eq.snapped();
    if (!d.writable()) continue;

    const auto p0 = current_preset(d.status);
    std::vector<std::pair<std::uint8_t, std::optional<eqmodel::EqModel>>> targets{
        {p0, eq_soon(fleet, key, p0, unit.holds_eq)}};
    for (auto p : other_presets(context, key, base)) {
      const auto held = unit.others.find(p);
      targets.emplace_back(p, eq_soon(fleet, key, p, held == unit.others.end() ? std::nullopt : held->second.holds_eq));
    }
    const auto& product = system->slots[*slot].product;
    const auto bands = product_bands(product, wanted);

    for (const auto& [p, held] : targets) {
      auto result = wanted_eq;
      std::optional<ampwire::eq::EqBlock> block;
      if (unit.preset == p) {
        block = unit.eq_block;
      } else if (const auto other = unit.others.find(p); other != unit.others.end()) {
        block = other->second.eq_block;
      }
      std::optional<eqmodel::EqModel> stored;
      if (block) stored = eqmodel::from_block(*block).model;

      // Where the tone band doubles as the listener's shelf, the preset played now takes the
      // wanted shelf, another one keeps the shelf it holds, and the rest play their tone.
      product::PresetPlay play{p, bands.shelf_band, bands.shared && tones};
      bool kept_shelf = false;
      if (bands.shared && !tones && p != p0) {
        if (!stored) {
          refused = bass_not_kept(p);
          continue;
        }
        const auto there = stored->bands[bands.shelf->band - 1u].snapped();
        if (bands.shelf->holds(there)) {
          kept_shelf = true;
          play.shelf = there;
        } else {
          play.tone_over_shelf = true;
        }
      }
      if (!bands.keep.empty()) {
        if (!stored) {
          refused = reserved_not_kept(p);
          continue;
        }
        for (auto n : bands.keep) result.bands[n - 1u] = stored->bands[n - 1u];
      }
      const bool tone_applied = bands.tone && (!bands.shared || play.tone_over_shelf);
      result = product::as_played(product.get(), std::move(result), play);

      if (held && *held == result) continue;
      auto eq = result.to_input_eq(std::nullopt);
      if (!eq) {
        refused = eq.error();
        continue;
      }
      // Bands the preset keeps are written back with their stored coefficients, bit for bit.
      if (block && (!bands.keep.empty() || kept_shelf)) {
        const auto raw = block->to_input_eq();
        for (auto n : bands.keep) eq->sections[n - 1u] = raw.sections[n - 1u];
        if (kept_shelf) eq->sections[bands.shelf->band - 1u] = raw.sections[bands.shelf->band - 1u];
      }
      if (tone_applied) eq->sections[bands.tone->band - 1u] = bands.tone->presets[p - 1u];
      auto parsed = parsed_back(*eq);
      jobs.push_back(Pending{key, Job{p == p0 ? Kind::Eq : Kind::EqOther, 0}, amplink::Op::WriteInputEq{*eq, p}, {}, {},
                             result, std::move(parsed)});
    }

    // Presets of their own share only the listener's bass shelf, written where it differs.
    if (!bands.shelf_band || bands.shared || !own_preset_kinds(unit.product)) continue;
    const auto n = bands.shelf->band;
    for (std::uint8_t q = 1; q <= 3; ++q) {
      if (q == p0) continue;
      const auto other = unit.others.find(q);
      if (other == unit.others.end() || !other->second.eq_block) continue;
      const auto& block = *other->second.eq_block;
      auto decoded = eqmodel::from_block(block).model;
      const auto there = decoded.bands[n - 1u].snapped();
      if (bands.shelf->holds(there) && bands.shelf->gain_of(there) == bands.shelf_band->gain_db &&
          bands.shelf->freq_of(there) == bands.shelf->freq_of(*bands.shelf_band)) {
        continue;
      }
      decoded.bands[n - 1u] = *bands.shelf_band;
      auto eq = decoded.to_input_eq(std::nullopt);
      if (!eq) {
        refused = eq.error();
        continue;
      }
      const auto raw = block.to_input_eq();
      for (std::size_t i = 0; i < eqmodel::BANDS; ++i) {
        if (i != n - 1u) eq->sections[i] = raw.sections[i];
      }
      auto parsed = parsed_back(*eq);
      jobs.push_back(Pending{key, Job{Kind::EqOther, 0}, amplink::Op::WriteInputEq{*eq, q}, {}, {}, decoded,
                             std::move(parsed)});
    }
  }
  if (auto batch = checked_refusal(context, std::move(jobs), base)) return batch;
  return refused;
}

Refusal Writes::checked_refusal(const Context& context, std::vector<Pending> jobs, Base& base) {
  if (jobs.empty()) return std::nullopt;
  std::vector<std::string> keys;
  for (const auto& j : jobs) keys.push_back(j.key);
  auto refused = context.gap_refusal(keys);
  if (!refused) refused = context.compare_couplings(jobs, base);
  if (refused) {
    spdlog::info("not sent: {}", base::escaped(refused->en));
    return refused;
  }
  for (auto& j : jobs) context.fleet.queue.push(std::move(j));
  return std::nullopt;
}

void Writes::set_eq_on(const Context& context, bool on) {
  if (!accept_change(context)) return;
  auto& fleet = context.fleet;
  std::vector<std::pair<std::string, std::uint8_t>> targets;
  std::vector<std::string> keys;
  for (const auto& d : fleet.link->state().devices) {
    const auto unit = fleet.units.find(d.descriptor.path);
    if (!d.writable() || unit == fleet.units.end() || !unit->second.recognised) continue;
    targets.emplace_back(d.descriptor.path, current_preset(d.status));
    keys.push_back(d.descriptor.path);
  }
  auto refused = context.gap_refusal(keys);
  const bool go = !refused;
  say_refusal(context.problem, context.said.eq_on, std::move(refused));
  if (!go) return;
  for (const auto& [key, p] : targets) {
    fleet.push(key, Job{Kind::EqOn, 0}, amplink::Op::EqActive{on, p});
    const auto& unit = fleet.units.find(key)->second;
    if (!context.all_presets || own_preset_kinds(unit.product)) continue;
    for (const auto& [k, held] : unit.others) {
      // Without a base nothing tells what a preset holds besides its equaliser: under the
      // equaliser-only policy the block read is enough for the switch to follow.
      const bool known = held.eq_block && (context.eq_only || held.holds);
      if (known) fleet.push(key, Job{Kind::EqOnOther, 0}, amplink::Op::EqActive{on, k});
    }
  }
}

void Writes::resync(const Context& context, Wanted& wanted) {
  auto& fleet = context.fleet;
  const auto* main = fleet.main_unit();
  if (!main) return;
  const auto& main_key = main->descriptor.path;
  const auto main_unit_it = fleet.units.find(main_key);
  if (main_unit_it == fleet.units.end()) return;
  wanted.set_sub_values(main_unit_it->second.holds.value_or(model::Adjustments{0.0, 0}));

  const auto places = context.places();
  const auto& system = places.system;
  std::optional<std::size_t> main_slot;
  if (const auto a = places.slots.find(main_key); a != places.slots.end()) main_slot = a->second;
  std::vector<std::size_t> speaker;
  if (main_slot) speaker = system->speaker_of(*main_slot);
  for (const auto& [key, entry] : places.slots) {
    const auto* slot = &entry;
    const auto unit = fleet.units.find(key);
    if (unit == fleet.units.end() || !unit->second.eq_block) continue;
    const bool in_speaker =
        !system->eq_groups.empty() && std::find(speaker.begin(), speaker.end(), *slot) != speaker.end();
    if (key != main_key && !in_speaker) continue;
    wanted.edit_eq(wanted.group_of(*slot), eqmodel::from_block(*unit->second.eq_block).model);
  }
  if (!main_slot && main_unit_it->second.eq_block) {
    wanted.edit_eq(0, eqmodel::from_block(*main_unit_it->second.eq_block).model);
  }
  wanted.set_links({Link::Same, Link::Same, Link::Same});
  wanted.mark_sub_chosen();
  wanted.mark_eq_chosen();
  for (auto& [key, unit] : fleet.units) {
    unit.holds.reset();
    unit.holds_eq.reset();
  }
  context.debounced.send_sub_at(fleet.now());
  context.debounced.send_eq_at(fleet.now());
}

}  // namespace app::device
