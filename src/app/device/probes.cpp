// The temporary measurement programs (probes) of a session: for each planned unit, the program
// it is to play while measured, journaled before the write guard that lets it through reaches
// the worker, so that a crash at any point leaves a journal naming what the unit may be playing.
#include <algorithm>

#include "align/analysis.hpp"
#include "app/device/device.hpp"
#include "app/device/probes_texts.hpp"
#include "app/device/session.hpp"
#include "link/guard.hpp"
#include "measure/session.hpp"
#include "text/i18n_format.hpp"

namespace app::device {
namespace {

using namespace probes_texts;

// The reasons are short English words in every language, inside the four-language frame.
i18n::Message no_probe(std::string_view reason) { return i18n::format(NO_PROBE, reason); }

// The sub's low-pass lives in a FIR of its own channel: switching that FIR off opens the sub.
bool fir_route(const model::BasePreset& base) {
  const auto subs = base.subs();
  const auto* channels = base.fir.channel_filters();
  if (subs.empty() || !channels) return false;
  return std::all_of(subs.begin(), subs.end(), [&](std::size_t s) { return s < channels->size() && (*channels)[s]; });
}

// Whether the base's first sub output, the one the encoder's probe opens, has a low-pass section.
bool sub_has_low_pass(const align::Encoder& encoder) {
  const auto& subs = encoder.layout().subs;
  return !subs.empty() && !align::low_pass_slots(encoder.base().channels[subs.front()].sections).empty();
}

std::vector<std::uint8_t> numbers_of(std::span<const std::size_t> outputs) {
  std::vector<std::uint8_t> out;
  for (const auto o : outputs) out.push_back(static_cast<std::uint8_t>(o + 1));
  return out;
}

}  // namespace

std::expected<std::vector<measure::session::Probe>, i18n::Message> Sessions::arm_probes(
    const Context& c, std::span<const std::pair<std::size_t, std::string>> targets, Base& base) {
  std::vector<measure::session::Probe> probes;
  for (const auto& [target, key] : targets) {
    const auto* found = c.fleet.snapshot(key);
    if (!found) return std::unexpected(no_probe("unit not connected"));
    const auto snap = *found;
    const auto it = c.fleet.units.find(key);
    if (it == c.fleet.units.end()) return std::unexpected(no_probe("unit unknown"));
    const auto& unit = it->second;
    if (!unit.image || !unit.preset) return std::unexpected(no_probe("unit not read"));
    const auto preset = *unit.preset;
    const auto slot = c.slot_of(key);
    if (!base) return std::unexpected(no_probe("no base configuration"));
    auto got = base->encoder(slot, preset);
    if (!got) return std::unexpected(got.error());
    auto& encoder = got->get();
    const bool route = fir_route(encoder.base());
    const auto sector = ampwire::iir::PresetSector::parse(ampwire::model::Model::Zev3_213, unit.image->bytes());
    auto current = sector ? sector->to_iir_preset() : std::nullopt;
    if (!current) return std::unexpected(no_probe("preset unreadable"));

    const auto& layout = encoder.layout();
    std::optional<ampwire::iir::IirPreset> program;
    std::vector<std::uint8_t> image;
    if (!sub_has_low_pass(encoder) && route) {
      auto unity = align::unity_probe(unit.image->bytes(), layout);
      if (!unity) return std::unexpected(unity.error());
      program = std::move(unity->probe);
      image = std::move(unity->image);
    } else {
      if (!unit.holds) return std::unexpected(no_probe("sub settings unknown"));
      auto made = encoder.probe(*unit.holds);
      if (!made) return std::unexpected(made.error());
      program = std::move(made->preset);
      image = std::move(made->image);
    }
    const auto subs = numbers_of(layout.subs);
    // A preset outside 1…3 reads no flags here; the guard below refuses it.
    const ampwire::status::FirFlags fir_flags =
        preset >= 1 && preset <= snap.status.fir_flags.size() ? snap.status.fir_flags[preset - 1u]
                                                               : ampwire::status::FirFlags{};
    const bool fir_switch =
        route && std::all_of(subs.begin(), subs.end(), [&](std::uint8_t o) { return fir_flags.channel_enabled(o); });

    const auto serial = amplink::trimmed_serial(snap.identity.serial);
    auto guard = guard::GuardRef::create(serial, preset, encoder, *sector);
    if (!guard) return std::unexpected(guard.error());
    // The ordinary guard refuses the measurement program and a sub's FIR switched off; this one
    // lets them through for the session, until `disarm` takes it away.
    guard->measuring = true;
    auto probe_image = journal::Image::make(std::move(image));
    if (!probe_image) return std::unexpected(no_probe("probe image"));
    if (auto refused = record_temporary(c, key, std::move(*probe_image), fir_switch, fir_flags.value)) {
      return std::unexpected(*refused);
    }
    c.fleet.link->set_guard(serial, preset, std::make_shared<const guard::GuardRef>(std::move(*guard)));

    measure::session::Probe probe;
    probe.iir_first = std::make_shared<const ampwire::iir::IirPreset>(std::move(*program));
    probe.iir_second = std::make_shared<const ampwire::iir::IirPreset>(std::move(*current));
    probe.sub_only_firs = subs;
    probe.kept_firs = numbers_of(layout.heads);
    probe.unit = target;
    probe.fir_off = fir_switch;
    probe.preset = preset;
    probes.push_back(std::move(probe));
  }
  return probes;
}

}  // namespace app::device
