// Subwoofer writes: the wanted sub level and delay turned into whole preset programs, one per
// unit and preset, with the units that feed one sub driver given one common delay; and the small
// questions asked around subwoofers (their low-pass, the output delays of a stored image).
#include <algorithm>
#include <limits>
#include <map>
#include <string>

#include "app/device/writes.hpp"
#include "app/device/device.hpp"
#include "app/device/places.hpp"

namespace app::device {
namespace {

using Kind = Job::Kind;

// Parses with one fixed model, and any parse failure becomes an empty result, so callers treat
// unreadable bytes as contents that are not known.
std::optional<ampwire::iir::PresetSector> sector_of(std::span<const std::uint8_t> bytes) {
  auto parsed = ampwire::iir::PresetSector::parse(ampwire::model::Model::Zev3_213, bytes);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

// The pointer leads into the given sector, so it holds only as long as that sector does. An index
// past the end and a channel without a record both give null.
const ampwire::iir::ChannelRecord* record_of(const ampwire::iir::PresetSector& sector, std::size_t index) {
  if (index >= sector.channels.size() || !sector.channels[index]) return nullptr;
  return &*sector.channels[index];
}

// The first coupling that joins the request's first output to another place's output.
std::optional<std::size_t> coupling_of(const SubRequest& request, std::span<const speaker_system::Coupling> couplings) {
  for (std::size_t c = 0; c < couplings.size(); ++c) {
    const auto& outputs = couplings[c].outputs;
    // Outputs are numbered from 1 here, while the channel records elsewhere are indexed from 0.
    const bool holds = std::any_of(outputs.begin(), outputs.end(), [&](const auto& o) {
      return o.slot == request.slot && o.output == 1;
    });
    // A coupling whose outputs all sit on the request's own slot is not shared. Slot 0 output 1
    // with slot 1 output 1 counts; slot 0 output 1 with slot 0 output 2 does not.
    const bool shared = std::any_of(outputs.begin(), outputs.end(), [&](const auto& o) { return o.slot != request.slot; });
    if (holds && shared) return c;
  }
  return std::nullopt;
}

}  // namespace

// All three delays or nothing: one absent channel record empties the whole answer, so a caller
// never sees a zero standing in for a delay that was not read.
std::optional<std::array<std::uint32_t, 3>> delays_of(const journal::Image& image) {
  const auto sector = sector_of(image.bytes());
  if (!sector) return std::nullopt;
  std::array<std::uint32_t, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto* record = record_of(*sector, i);
    if (!record) return std::nullopt;
    out[i] = record->delay_samples;
  }
  return out;
}

// Results line up with the requests by index. Every encoder is fetched before anything is
// composed, and the first error ends the call, so a partial list is never returned.
std::expected<std::vector<align::Program>, i18n::Message> sub_programs(std::span<const SubRequest> requests,
                                                                       bool coupled, models::Base& base) {
  std::vector<std::reference_wrapper<align::Encoder>> encoders;
  for (const auto& r : requests) {
    auto encoder = base.encoder(r.slot, r.preset);
    if (!encoder) return std::unexpected(encoder.error());
    encoders.push_back(*encoder);
  }
  std::vector<align::Program> out;
  if (!coupled) {
    for (std::size_t i = 0; i < requests.size(); ++i) {
      const auto& a = requests[i].adjustments;
      auto program = encoders[i].get().compose(a.sub_delay_samples, align::SubKind::Normal, a.sub_gain_db);
      if (!program) return std::unexpected(program.error());
      out.push_back(std::move(*program));
    }
    return out;
  }
  // One sub driver fed by several units: one sub delay for all, each head moved so that every
  // speaker keeps the alignment asked for it.
  std::vector<align::CoupledSpeaker> speakers;
  // The common delay has to fit the most limited unit, so the smallest maximum wins: limits of 480
  // and 960 samples give a ceiling of 480.
  std::uint32_t ceiling = std::numeric_limits<std::uint32_t>::max();
  for (std::size_t i = 0; i < requests.size(); ++i) {
    // Speakers are pushed in request order, which is what lets head_shifts[i] be used for
    // requests[i] below.
    speakers.push_back({encoders[i].get().base_delays(), requests[i].adjustments.sub_delay_samples});
    ceiling = std::min(ceiling, encoders[i].get().layout().max_delay);
  }
  auto common = align::coupled_delays(speakers, ceiling);
  if (!common) return std::unexpected(common.error());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    auto program =
        encoders[i].get().program_at(common->sub_delay, common->head_shifts[i], requests[i].adjustments.sub_gain_db);
    if (!program) return std::unexpected(program.error());
    out.push_back(std::move(*program));
  }
  return out;
}

// Works in three passes: check the units and collect one request per unit and preset, split the
// requests into groups that need a common delay, then turn each group into jobs. Refusals are
// gathered along the way and said only at the end, because a unit that passed its checks can still
// be refused when its program is made.
void Writes::queue_sub(const Context& context, Base& base, Wanted& wanted) {
  // This edition writes the input equaliser only: the sub's level reaches the units as preset
  // volume offsets instead.
  if (context.eq_only || !accept_change(context)) return;
  auto& fleet = context.fleet;
  const auto places = context.places();
  std::vector<SubRequest> requests;
  // Each unit checked, with what its checks refused; a unit whose checks pass takes back what
  // they said before.
  std::map<std::string, Refusal, std::less<>> verdicts;
  const auto devices = fleet.link->state().devices;
  for (const auto& d : devices) {
    const auto& key = d.descriptor.path;
    const auto unit = fleet.units.find(key);
    if (unit == fleet.units.end()) continue;
    // Indexing creates an empty verdict even when nothing is refused, so the last loop also visits
    // the units that passed.
    auto& verdict = verdicts[key];
    if (auto refused = context.sub_refusal(d, base)) {
      verdict = std::move(refused);
      continue;
    }
    const auto a = places.slots.find(key);
    const auto* slot = a == places.slots.end() ? nullptr : &a->second;
    // A unit without a place adds no request, but its empty verdict stays.
    if (!slot) continue;
    const auto adjustments = wanted.of(*slot).adjustments;
    // The other presets are requested before the one being played, and the grouping below keeps
    // that relative order.
    for (auto p : other_presets(context, key, base)) requests.push_back({key, *slot, p, adjustments});
    requests.push_back({key, *slot, current_preset(d.status), adjustments});
  }

  const auto couplings = places.system->couplings();
  std::vector<Pending> jobs;
  // Each turn takes the front request and its partners out, so the list shrinks until it is empty.
  // With A and B coupled, A1 A2 B1 B2 gives the group A1 B1, then A2 B2. Presets never mix in a
  // group, since each preset is a program of its own.
  while (!requests.empty()) {
    const auto coupling = coupling_of(requests.front(), couplings);
    std::vector<SubRequest> group{requests.front()};
    std::vector<SubRequest> rest;
    for (std::size_t i = 1; i < requests.size(); ++i) {
      const bool joins = coupling && coupling_of(requests[i], couplings) == coupling &&
                         requests[i].preset == requests.front().preset;
      (joins ? group : rest).push_back(std::move(requests[i]));
    }
    requests = std::move(rest);
    // Without a base the requests are used up without making jobs, and the verdicts are still
    // reported below.
    if (!base) continue;

    auto programs = sub_programs(group, coupling.has_value(), *base);
    if (!programs) {
      // The group shares one result, so an error is noted against every unit in it.
      for (const auto& r : group) verdicts[r.key] = programs.error();
      continue;
    }
    for (std::size_t i = 0; i < group.size(); ++i) {
      // The programs follow the order of the group. A unit that already holds its program gives no
      // job, even when its partners need one.
      if (auto job = sub_job(fleet, group[i], (*programs)[i], coupling.has_value(), *base))
        jobs.push_back(std::move(*job));
    }
  }
  for (auto& [key, verdict] : verdicts) {
    const auto unit = fleet.units.find(key);
    if (unit == fleet.units.end()) continue;
    auto& said = context.said.sub_units[key];
    say_refusal(unit->second.problem, said, std::move(verdict));
    // Only units with something said keep an entry.
    if (!said) context.said.sub_units.erase(key);
  }
  say_refusal(context.problem, context.said.sub, checked_refusal(context, std::move(jobs), base));
}

// Gives no job when the write would change nothing. The recorded adjustments are compared first,
// then the stored image against the new program.
std::optional<Pending> Writes::sub_job(const Fleet& fleet, const SubRequest& request, const align::Program& program,
                                          bool coupled, models::Base& base) {
  const auto unit = fleet.units.find(request.key);
  if (unit == fleet.units.end()) return std::nullopt;
  const auto& entry = unit->second;
  std::optional<model::Adjustments> held;
  std::optional<journal::Image> held_image;
  Kind kind = Kind::Sub;
  // The preset the record describes is held in the unit itself, the others in its map. A preset
  // found in neither has nothing to compare with and gets no job.
  if (entry.preset == request.preset) {
    held = entry.holds;
    held_image = entry.image;
  } else {
    const auto other = entry.others.find(request.preset);
    if (other == entry.others.end()) return std::nullopt;
    held = other->second.holds;
    held_image = other->second.image;
    kind = Kind::SubOther;
  }

  const auto held_sector = held_image ? sector_of(held_image->bytes()) : std::nullopt;
  bool delays_differ = false;
  // For coupled units, equal adjustments are not enough: when a partner asks for another sub
  // delay, the common delay can move this unit's outputs although its own request is unchanged.
  // The stored delays are therefore compared too.
  if (coupled) {
    // An unreadable or absent image counts as different. That also keeps the loop from running, so
    // held_sector is not dereferenced while empty.
    delays_differ = !held_sector;
    for (std::size_t i = 0; i < 3 && !delays_differ; ++i) {
      const auto* record = record_of(*held_sector, i);
      delays_differ = !record || record->delay_samples != program.aligned.delays[i];
    }
  }
  if (held && held->sub_gain_db == request.adjustments.sub_gain_db &&
      held->sub_delay_samples == request.adjustments.sub_delay_samples && !delays_differ) {
    return std::nullopt;
  }
  if (held_image) {
    // An image that already plays the program on every used output is not written again.
    const auto next = sector_of(program.image);
    auto encoder = base.encoder(request.slot, request.preset);
    // When the layout has no subs, only the delays are compared; otherwise the whole channel
    // record must match byte for byte.
    const bool delays_only = encoder && encoder->get().layout().subs.empty();
    // If either sector cannot be parsed, the images count as different and the job is made.
    bool same = held_sector && next;
    for (std::size_t i = 0; i < 3 && same; ++i) {
      // Outputs the program does not use are left out, so a difference there causes no write.
      if (!program.outputs[i]) continue;
      const auto* a = record_of(*held_sector, i);
      const auto* b = record_of(*next, i);
      same = a && b && (delays_only ? a->delay_samples == b->delay_samples : a->to_bytes() == b->to_bytes());
    }
    if (same) return std::nullopt;
  }

  std::optional<journal::Image> image;
  // A failure here only leaves the job without an image; the upload is still made.
  if (auto made = journal::Image::make(program.image)) image = std::move(*made);
  // Only a write to the preset the unit is recorded as playing asks for a reload.
  const auto activation = kind == Kind::Sub ? ampwire::iir::Activation::Reload : ampwire::iir::Activation::Keep;
  return Pending{request.key,
                 Job{kind, 0},
                 amplink::Op::Upload{std::nullopt, std::make_shared<const ampwire::iir::IirPreset>(program.preset),
                                     activation, request.preset},
                 request.adjustments,
                 std::move(image),
                 {},
                 {}};
}

// The lowest low-pass among the recognised subs with mode presets, each taken at its current
// preset: 80 Hz and 120 Hz give 80 Hz. Empty when no unit qualifies.
std::optional<double> Writes::subs_lowpass_hz(const Fleet& fleet) {
  std::optional<double> out;
  for (const auto& d : fleet.link->state().devices) {
    const auto unit = fleet.units.find(d.descriptor.path);
    if (unit == fleet.units.end() || !unit->second.product) continue;
    const auto& product = *unit->second.product;
    if (product.role != product::Role::Sub || product.presets.kind != product::Presets::Kind::Modes ||
        !product.presets.lowpass_hz) {
      continue;
    }
    // Presets count from 1 and the array from 0.
    const double hz = (*product.presets.lowpass_hz)[current_preset(d.status) - 1u];
    out = out ? std::min(*out, hz) : hz;
  }
  return out;
}

}  // namespace app::device
