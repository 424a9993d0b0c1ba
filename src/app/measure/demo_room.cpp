#include "app/measure/demo_room.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <optional>

#include "app/measure/steps.hpp"
#include "measure/dsp.hpp"
#include "process/edition.hpp"
#include "products/shared_eq.hpp"
#include "response/response.hpp"

namespace app::measurement {

namespace sim = measure::sim;

namespace {

// The master volume at which the room sounds as its speakers were recorded: the units' start-up
// volume. Every dB above or below it is a dB louder or quieter at the microphone, as in a room.
constexpr double ROOM_VOLUME_DB = -40.0;

// How loud each side's subwoofer and heads play: the loudest master volume among the units that
// feed them, −∞ when every one of those units is muted as a whole; none when no unit feeds them.
struct SideVolumes {
  std::optional<double> sub_db;
  std::optional<double> head_db;
};

std::array<SideVolumes, 2> side_volumes(const Amps& amps, const speaker_system::System& system) {
  std::array<SideVolumes, 2> out;
  const auto raise = [](std::optional<double>& v, double db) { v = v ? std::max(*v, db) : db; };
  for (const auto& d : amps.connected()) {
    const auto slot = amps.slot_of(d.descriptor.path);
    if (!amps.unit(d.descriptor.path) || !slot || *slot >= system.slots.size()) continue;
    const auto& place = system.slots[*slot];
    const auto is_sub = [](const speaker_system::Output& o) { return o.way == speaker_system::Way::Sub; };
    const bool feeds_sub = std::any_of(place.outputs.begin(), place.outputs.end(), is_sub);
    const bool feeds_head = !std::all_of(place.outputs.begin(), place.outputs.end(), is_sub);
    const double db = d.status.mute.global ? -std::numeric_limits<double>::infinity() : d.status.master_volume_db;
    for (const std::size_t side : {0u, 1u}) {
      const auto s = place.side();
      if (s != speaker_system::Side::Both && static_cast<std::size_t>(s) != side) continue;
      if (feeds_sub) raise(out[side].sub_db, db);
      if (feeds_head) raise(out[side].head_db, db);
    }
  }
  return out;
}

// What one target's units play: what they make heard, and the level of its heads in dB (their
// preset volume offset and master volume; the subwoofers' are in the subwoofer gain). An accepted
// proposal writes its level changes as offsets, so a room deaf to them would not follow the
// acceptance; a room deaf to the volume would measure the same at any volume.
struct Played {
  Heard heard;
  double head_db = 0.0;
  friend bool operator==(const Played&, const Played&) = default;
};

bool neutral(const Played& p) {
  const auto& [sub_eq, head_eq, adj] = p.heard;
  return sub_eq.is_flat() && head_eq.is_flat() && adj.sub_gain_db == 0.0 && adj.sub_delay_samples == 0 &&
         p.head_db == 0.0;
}

std::vector<Played> played(std::span<const TargetInfo> targets, const Amps& amps,
                            const speaker_system::System& system) {
  const auto offsets = amps.preset_offsets();
  const auto volumes = side_volumes(amps, system);
  const auto heard = hear_units(targets, system);
  std::vector<Played> out;
  for (std::size_t i = 0; i < heard.size(); ++i) {
    const auto side = static_cast<std::size_t>(targets[i].side);
    // Without a subwoofer the speaker's own bass plays the subwoofer's part, at the heads' volume.
    const double head_volume = volumes[side].head_db.value_or(ROOM_VOLUME_DB) - ROOM_VOLUME_DB;
    const double sub_volume = volumes[side].sub_db ? *volumes[side].sub_db - ROOM_VOLUME_DB : head_volume;
    Played p{heard[i], offsets.monitors_db[side].value_or(0.0) + head_volume};
    std::get<2>(p.heard).sub_gain_db += offsets.subs_db[side].value_or(0.0) + sub_volume;
    out.push_back(std::move(p));
  }
  return out;
}

sim::FilterFn through_eq(const eqmodel::EqModel& eq) {
  return [eq](std::span<const double> samples, std::uint32_t rate) {
    return measure::dsp::filtered(samples, rate, [&](std::span<const double> freqs) { return eq.responses(freqs); });
  };
}

// A flat equaliser changes nothing but the level: the driver keeps its filters and its response
// rather than having them baked into a far longer one, which would cost every take its
// convolution.
void pass(sim::Driver& d, const eqmodel::EqModel& eq, double gain_db, std::uint32_t rate) {
  if (eq.is_flat()) {
    d.gain *= std::pow(10.0, gain_db / 20.0);
  } else {
    d.through(rate, through_eq(eq), gain_db);
  }
}

void apply(const Played& p, std::vector<sim::Driver>& drivers, std::uint32_t rate, double lead_s) {
  const auto& [sub_eq, head_eq, adj] = p.heard;
  for (std::size_t i = 0; i < drivers.size(); ++i) {
    auto& d = drivers[i];
    if (d.gain == 0.0) continue;
    if (i == 0) {
      pass(d, sub_eq, adj.sub_gain_db, rate);
      // A subwoofer cannot sound before the acoustic path lets it.
      d.delay_s = std::max(d.delay_s + static_cast<double>(adj.sub_delay_samples) / response::SAMPLE_RATE_HZ, -lead_s);
    } else {
      pass(d, head_eq, p.head_db, rate);
    }
  }
}

// A 2nd-order Butterworth high-pass at 25 Hz, the subsonic filter of the subwoofers.
sim::Biquad subsonic(double rate) {
  const double w = 2.0 * std::numbers::pi * 25.0 / rate;
  const double alpha = std::sin(w) / std::sqrt(2.0);
  const double a0 = 1.0 + alpha;
  sim::Biquad b;
  b.b0 = b.b2 = (1.0 + std::cos(w)) / 2.0 / a0;
  b.b1 = -(1.0 + std::cos(w)) / a0;
  b.a1 = -2.0 * std::cos(w) / a0;
  b.a2 = (1.0 - alpha) / a0;
  return b;
}

// The edition holds each response at the level the microphone recorded it, the two ways of a
// speaker at one scale: played as they are, they keep the balance of the speaker they came from.
std::optional<std::vector<double>> response_at(std::span<const std::uint8_t> bytes, std::uint32_t rate) {
  auto wav = shared_eq::read_wav(bytes);
  if (!wav || wav->sample_rate != rate) return std::nullopt;
  return std::move(wav->samples);
}

// A recorded speaker: its sub and head responses, and a silent third driver.
std::optional<std::vector<sim::Driver>> recorded_speaker(std::span<const std::uint8_t> sub,
                                                         std::span<const std::uint8_t> head, std::uint32_t rate) {
  auto s = response_at(sub, rate);
  auto h = response_at(head, rate);
  if (!s || !h) return std::nullopt;
  std::vector<sim::Driver> drivers(3);
  drivers[0].ir = std::make_shared<const std::vector<double>>(std::move(*s));
  drivers[1].ir = std::make_shared<const std::vector<double>>(std::move(*h));
  drivers[0].gain = drivers[1].gain = 10.0;
  drivers[0].delay_s = drivers[1].delay_s = 0.0;
  drivers[2].gain = 0.0;
  return drivers;
}

}  // namespace

std::vector<Heard> hear_units(std::span<const TargetInfo> targets, const speaker_system::System& system) {
  std::optional<std::size_t> sub_group, head_group;
  for (std::size_t g = 0; g < system.eq_groups.size(); ++g) {
    const bool has_sub = std::any_of(system.slots.begin(), system.slots.end(), [&](const auto& slot) {
      return slot.eq_group.value_or(0) == g &&
             std::any_of(slot.outputs.begin(), slot.outputs.end(),
                         [](const auto& o) { return o.way == speaker_system::Way::Sub; });
    });
    if (has_sub && !sub_group) sub_group = g;
    if (!has_sub && !head_group) head_group = g;
  }
  const auto entry = [](const TargetInfo& t, std::optional<std::size_t> g) {
    if (g && *g < t.held_eqs.size() && t.held_eqs[*g]) return *t.held_eqs[*g];
    return eqmodel::EqModel::hfd_default();
  };
  std::vector<Heard> out;
  for (const auto& t : targets) {
    const auto adj = t.held.value_or(model::Adjustments{0.0, 0});
    if (!system.eq_groups.empty()) {
      out.emplace_back(entry(t, sub_group), entry(t, head_group), adj);
    } else {
      out.emplace_back(eqmodel::EqModel::hfd_default(), t.held_eq.value_or(eqmodel::EqModel::hfd_default()), adj);
    }
  }
  return out;
}

RoomSources edition_sources() {
  RoomSources s;
  for (std::size_t i = 0; i < 4; ++i) s.responses[i] = EDITION.demo_rooms[i];
  s.subs_summed = std::getenv(SUBS_SUMMED_VARIABLE) != nullptr;
  return s;
}

sim::SimConfig demo_room(std::uint64_t seed, std::span<const TargetInfo> targets, const Amps& amps,
                         const speaker_system::System& system, const RoomSources& sources) {
  auto c = sim::SimConfig::speaker(seed);
  c.other_gain = 2.0;
  c.first_gain = sources.subs_summed && !amps.subs_shared() && amps.subs() >= 2 ? 4.0 : 2.0;
  const bool subs_only = all_subs(system);
  if (subs_only) {
    for (std::size_t i = 1; i < c.drivers.size(); ++i) c.drivers[i].gain = 0.0;
    if (const auto f = amps.subs_lowpass_hz(); f && !c.drivers.empty()) {
      c.drivers[0].filters = sim::lr4(false, c.out_rate, *f);
      c.drivers[0].filters.push_back(subsonic(c.out_rate));
    }
    c.in_a_room();
  } else {
    auto left = recorded_speaker(sources.responses[0], sources.responses[1], c.out_rate);
    auto right = recorded_speaker(sources.responses[2], sources.responses[3], c.out_rate);
    if (left && right) {
      for (const auto& t : targets) c.targets.push_back(t.side == Side::Right ? *right : *left);
      c.drivers = std::move(*left);
      c.first_gain = c.other_gain = 1.0;
    } else {
      c.in_a_room();
    }
  }

  const auto heard = played(targets, amps, system);
  if (heard.empty() || std::all_of(heard.begin(), heard.end(), neutral)) return c;
  if (std::all_of(heard.begin(), heard.end(), [&](const Played& h) { return h == heard.front(); })) {
    if (c.targets.empty()) {
      apply(heard.front(), c.drivers, c.out_rate, c.distance_s);
    } else {
      for (auto& list : c.targets) apply(heard.front(), list, c.out_rate, c.distance_s);
    }
    return c;
  }
  if (c.targets.empty()) {
    c.targets.assign(heard.size(), c.drivers);
    // The bass check sums every list, so each list carries its share of the loudness.
    c.first_gain /= static_cast<double>(heard.size());
    c.other_gain /= static_cast<double>(heard.size());
  }
  for (std::size_t i = 0; i < std::min(heard.size(), c.targets.size()); ++i) {
    apply(heard[i], c.targets[i], c.out_rate, c.distance_s);
  }
  return c;
}

}  // namespace app::measurement
