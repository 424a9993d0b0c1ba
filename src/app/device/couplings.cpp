// Units that feed one driver together must play it identically: the first amplifier place of a
// coupling that is missing, locked or unread, the sentence that asks for it, the comparison of
// what coupled units will play, and why the sub settings cannot be written to a unit.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/device/couplings_texts.hpp"
#include "app/device/device.hpp"
#include "app/device/placement.hpp"
#include "link/gate.hpp"
#include "link/guard.hpp"
#include "response/response.hpp"
#include "text/i18n_format.hpp"

namespace app::device {
namespace {

using namespace couplings_texts;

using Kind = Job::Kind;

// Points of the grid on which the played responses are compared; at least two are needed, since
// the step divides by one less.
constexpr std::size_t GRID_POINTS = 360;
// An output's record starts this many bytes after the one before it, so output 2's record begins
// at byte 512 of the image.
constexpr std::size_t RECORD_STRIDE = 512;
// Only these leading bytes of a record are compared: for output 2, bytes 512 to 815. Differences
// in the rest of the stride go unnoticed.
constexpr std::size_t RECORD_LEN = 304;

// 5 Hz to exactly 20 kHz, evenly on a logarithmic scale.
std::vector<double> comparison_grid() {
  std::vector<double> grid(GRID_POINTS);
  for (std::size_t k = 0; k < GRID_POINTS; ++k) {
    // The exponent runs from 0 to ln 4000, so the first point is 5 Hz and the last 5 × 4000 =
    // 20000 Hz, with equal ratios between neighbours.
    grid[k] = 5.0 * std::exp(static_cast<double>(k) * std::log(4000.0) / static_cast<double>(GRID_POINTS - 1));
  }
  // The exponential can miss 20000 by a rounding error, so the end is set exactly.
  grid.back() = 20000.0;
  return grid;
}

// Turns the assignment round, from place to unit key. Units whose entry is a refusal instead of a
// place are left out, and emplace keeps the first key should two share a place.
std::map<std::size_t, std::string> slot_keys(const Assignment& assignment) {
  std::map<std::size_t, std::string> out;
  for (const auto& [key, entry] : assignment) {
    if (const auto* slot = std::get_if<std::size_t>(&entry)) out.emplace(*slot, key);
  }
  return out;
}

// Gives the filters by output: a global filter is copied to all three, channel filters go one to
// one. Outputs without a filter stay empty, as do all three when the configuration has neither
// kind.
std::array<std::optional<ampwire::fir::FirFilter>, 3> fir_filters(const ampwire::fir::FirConfig& fir) {
  std::array<std::optional<ampwire::fir::FirFilter>, 3> out;
  if (const auto* global = fir.global_filter()) {
    out.fill(*global);
  } else if (const auto* channels = fir.channel_filters()) {
    for (std::size_t i = 0; i < 3 && i < channels->size(); ++i) out[i] = (*channels)[i];
  }
  return out;
}

}  // namespace

// Returns the reason for the lowest coupled place that is not ready, or none when the system has
// no coupling or all coupled units are connected, unlocked and read.
Refusal Placement::coupling_gap(const Fleet& fleet) const {
  const auto couplings = system_->couplings();
  std::vector<std::size_t> coupled;
  for (const auto& c : couplings) {
    for (const auto& o : c.outputs) coupled.push_back(o.slot);
  }
  if (coupled.empty()) return std::nullopt;
  // One unit can appear in several couplings. unique removes only neighbouring duplicates, so the
  // sort must come first; it also fixes which place is reported: slots 2, 0, 2 become 0, 2.
  std::sort(coupled.begin(), coupled.end());
  coupled.erase(std::unique(coupled.begin(), coupled.end()), coupled.end());
  const auto keys = slot_keys(assignment(fleet));

  for (auto slot : coupled) {
    std::optional<i18n::Texts> reason;
    const auto k = keys.find(slot);
    const auto* snap = k == keys.end() ? nullptr : fleet.snapshot(k->second);
    const auto unit = snap ? fleet.units.find(k->second) : fleet.units.end();
    // The order of the tests matters: the later ones use the snapshot and the unit, which are
    // known to exist only once this one has failed.
    if (!snap || unit == fleet.units.end()) {
      reason = NOT_CONNECTED;
    } else if (snap->status.password_set && !snap->status.unlocked) {
      reason = LOCKED_BY_PASSWORD;
    } else if (!unit->second.read || !unit->second.image || !unit->second.eq_block) {
      reason = UNIT_NOT_READ;
    }
    if (!reason) continue;
    const auto module = speaker_system::name(system_->slots[slot].model);
    const auto names = system_->slot_names(slot);
    return i18n::format(UNIT_REASON, module, names, *reason);
  }
  return std::nullopt;
}

// Wraps the gap in the sentence shown to the user, which asks for all the units of the system and
// names the one at fault in brackets.
Refusal Placement::gap_message(const Fleet& fleet) const {
  const auto gap = coupling_gap(fleet);
  if (!gap) return std::nullopt;
  return i18n::format(CONNECT_TO_SET, all_units(system_->slots.size()), system_->name, *gap);
}

// Refuses a change to the given units only if one of them sits in a coupling. The gap need not be
// at that unit: a ready unit is refused too while its partner is missing.
Refusal Placement::gap_refusal(const Fleet& fleet, std::span<const std::string> keys) const {
  const auto couplings = system_->couplings();
  if (couplings.empty()) return std::nullopt;
  for (const auto& key : keys) {
    const auto slot = slot_of(fleet, key);
    if (!slot) continue;
    for (const auto& c : couplings) {
      for (const auto& o : c.outputs) {
        // The message does not depend on the key, so the first coupled unit settles the answer,
        // even when that answer is none.
        if (o.slot == *slot) return gap_message(fleet);
      }
    }
  }
  return std::nullopt;
}

// Compares what coupled units will play once the queue and the given jobs have landed. Without
// `strict` only couplings touched by the jobs are compared; with it, complete ones are too, and
// the stored records must match as well.
Refusal Placement::compare_couplings(const Fleet& fleet, std::span<const Pending> jobs, Base& base, bool strict) const {
  const auto couplings = system_->couplings();
  if (couplings.empty()) return std::nullopt;
  const auto keys = slot_keys(assignment(fleet));
  const auto grid = comparison_grid();

  for (const auto& coupling : couplings) {
    std::vector<std::pair<speaker_system::OutputRef, std::string>> members;
    for (const auto& o : coupling.outputs) {
      if (const auto k = keys.find(o.slot); k != keys.end()) members.emplace_back(o, k->second);
    }
    const bool touched = std::any_of(jobs.begin(), jobs.end(), [&](const Pending& p) {
      return std::any_of(members.begin(), members.end(), [&](const auto& m) { return m.second == p.key; });
    });
    const bool every = members.size() == coupling.outputs.size();
    // One unit alone has nothing to be compared with. In a coupling of three with one absent, the
    // two present are still compared if a job touches one of them.
    if (members.size() < 2 || !(strict ? (every || touched) : touched)) continue;

    struct Member {
      i18n::Message name;
      std::vector<response::C64> response;
      std::vector<std::uint8_t> record;
    };
    std::vector<Member> records;
    for (const auto& [output, key] : members) {
      const auto name = system_->output_name(output.slot, output.output);
      const auto unit = fleet.units.find(key);
      const auto* snap = fleet.snapshot(key);
      std::optional<journal::Image> image;
      std::optional<ampwire::eq::EqBlock> eq;
      if (unit != fleet.units.end()) {
        image = unit->second.image;
        eq = unit->second.eq_block;
      }
      // What each unit will hold once what is on its way and the jobs compared have landed.
      const auto queued_image = fleet.queue.last_on_its_way([&](const Pending& p) -> std::optional<journal::Image> {
        return p.key == key && p.job.kind == Kind::Sub ? p.image : std::nullopt;
      });
      const auto queued_eq = fleet.queue.last_on_its_way([&](const Pending& p) -> std::optional<ampwire::eq::EqBlock> {
        return p.key == key && p.job.kind == Kind::Eq ? p.eq_block : std::nullopt;
      });
      // Later sources win: what was read from the unit, then what is queued or in flight, then the
      // jobs under test. Another order would compare values about to be overwritten.
      if (queued_image) image = queued_image;
      if (queued_eq) eq = queued_eq;
      for (const auto& p : jobs) {
        if (p.key != key) continue;
        if (p.job.kind == Kind::Sub && p.image) image = p.image;
        if (p.job.kind == Kind::Eq && p.eq_block) eq = p.eq_block;
      }
      // A response cannot be computed from half the data, so an unread image or equaliser block
      // refuses instead of passing as equal.
      if (!snap || unit == fleet.units.end() || !image || !eq) {
        return i18n::format(PLAYING_NOT_READ, name);
      }
      std::array<std::optional<ampwire::fir::FirFilter>, 3> firs;
      std::array<bool, 3> played{true, true, true};
      const auto preset = unit->second.preset.value_or(current_preset(snap->status));
      if (base) {
        if (auto enc = base->encoder(output.slot, preset)) {
          const auto& base_preset = enc->get().base();
          // Filters and channel roles come from the base only when the unit is found to hold its
          // FIR filters; otherwise the response is computed without FIR and with all three outputs
          // playing.
          if (models::fir_ready(base_preset, snap->status, preset)) {
            firs = fir_filters(base_preset.fir);
            for (std::size_t i = 0; i < 3; ++i) played[i] = base_preset.channels[i].role.has_value();
          }
        }
      }
      std::vector<response::StoredBiquad> words(eq->words.begin(), eq->words.end());
      auto responses = response::Responses::from_played(image->bytes(), played, firs,
                                                        std::span<const response::StoredBiquad>(words), grid);
      if (!responses) return responses.error();
      // Outputs are numbered from 1, hence the subtraction here and in the record's offset.
      Member m{name, std::move(responses->outputs[output.output - 1]), {}};
      const auto at = RECORD_STRIDE * (output.output - 1);
      const auto bytes = image->bytes();
      // An image too short for the whole record leaves it empty, which keeps the copy within the
      // image.
      if (bytes.size() >= at + RECORD_LEN) m.record.assign(bytes.begin() + at, bytes.begin() + at + RECORD_LEN);
      records.push_back(std::move(m));
    }

    std::vector<speaker_system::CouplingEntry> entries;
    for (const auto& m : records) entries.push_back({m.name, m.response});
    if (auto diff = speaker_system::coupling_difference(coupling.way, grid, entries)) {
      return strict ? diff->mismatch() : diff->refusal();
    }
    // Equal responses do not prove equal settings, so the strict check also compares the stored
    // bytes, each against the first member's.
    if (strict && records.size() >= 2) {
      for (std::size_t i = 1; i < records.size(); ++i) {
        if (records[i].record != records.front().record) {
          return speaker_system::records_differ(coupling.way, records.front().name, records[i].name);
        }
      }
    }
  }
  return std::nullopt;
}

// The checks run from what needs least knowledge to what needs most, and the first that fails
// gives the reason. None means that no reason was found.
Refusal Placement::sub_refusal(const Fleet& fleet, const amplink::DeviceSnapshot& snapshot, Base& base,
                               bool eq_only) const {
  if (eq_only) {
    return i18n::format(EQUALISER_ONLY);
  }
  if (auto refused = amplink::write_refusal_for(snapshot.identity, snapshot.declared)) return refused;
  const auto& key = snapshot.descriptor.path;
  const auto unit = fleet.units.find(key);
  if (unit == fleet.units.end()) return std::nullopt;
  if (!unit->second.recognised) return not_recognised();
  if (unit->second.interrupted) {
    return i18n::format(UPGRADE_INTERRUPTED);
  }
  if (amplink::trimmed_serial(snapshot.identity.serial).empty()) return guard::no_serial();
  // The remaining checks compare the unit with the base configuration, so without one they are
  // passed over.
  if (!base) return std::nullopt;
  if (auto misfit = models::misfit(base->speaker_model(), unit->second.named)) return misfit;
  if (base->project().sha256 == DEMO_BASE_SHA256) {
    return i18n::format(DEMO_BASE);
  }
  const auto assigned = assignment(fleet);
  std::optional<std::size_t> slot;
  if (const auto a = assigned.find(key); a != assigned.end()) {
    // A unit that could not be placed carries its own reason. A unit absent from the assignment
    // goes on with an empty slot, and the encoder decides.
    if (const auto* refused = std::get_if<i18n::Message>(&a->second)) return *refused;
    slot = std::get<std::size_t>(a->second);
  }
  const auto preset = unit->second.preset.value_or(current_preset(snapshot.status));
  auto enc = base->encoder(slot, preset);
  if (!enc) return enc.error();
  if (models::fir_ready(enc->get().base(), snapshot.status, preset)) return std::nullopt;
  return i18n::format(FIR_MISSING);
}

}  // namespace app::device
