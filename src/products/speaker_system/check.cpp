// Whether a system is usable: every place has its amplifier's outputs, keys and names are unique,
// outputs sharing a driver play the same way, product places carry nothing of a speaker model, and
// every speaker-model place has a base configuration that reads, offers its presets, resolves for
// its outputs and encodes. The verdict is an English text; the composer shows it in every language
// and the speaker-model loader refuses the model with it.
#include <algorithm>

#include <fmt/format.h>

#include "align/encoder.hpp"
#include "ampwire/packet.hpp"
#include "base/numbers.hpp"
#include "design/hfd/base.hpp"
#include "design/hfd/parse.hpp"
#include "products/speaker_system/speaker_system.hpp"

namespace speaker_system {

namespace {

// The faults of a place of a speaker model, or nothing.
std::optional<std::string> model_slot_fault(const System& system, const Slot& slot) {
  auto project = hfd::parse::parse_bytes(std::span<const std::uint8_t>(slot.base));
  if (!project) return project.error().en;

  const auto configured = hfd::base::configured_presets(*project);
  for (std::uint8_t preset : slot.presets) {
    const std::uint8_t from = slot.source.value_or(preset);
    if (std::find(configured.begin(), configured.end(), from) == configured.end())
      return fmt::format("{}: preset {} not in its base", slot.id, from);
  }
  if (std::find(slot.presets.begin(), slot.presets.end(), slot.preset) == slot.presets.end())
    return fmt::format("{}: preset {} not set up for the tool", slot.id, slot.preset);

  const auto roles = slot.roles();
  auto base = hfd::base::resolve(*project, slot.source.value_or(slot.preset), std::span<const model::Role>(roles));
  if (!base) return fmt::format("{}: {}", slot.id, base.error().en);
  // Only whether it encodes matters here; no firmware is known yet, so no global delay.
  if (auto encoder = align::Encoder::with_firmware(std::move(*base), false); !encoder)
    return fmt::format("{}: {}", slot.id, encoder.error().en);

  if (slot.name) {
    if (!ampwire::packet::project_name_write(*slot.name))
      return fmt::format("{}: {} is not a project name", slot.id, base::debug(std::string_view(*slot.name)));
    const std::string mine = normalised(*slot.name);
    const auto same = std::count_if(system.slots.begin(), system.slots.end(),
                                    [&](const Slot& s) { return s.name && normalised(*s.name) == mine; });
    if (same >= 2) return fmt::format("{}: unit name {} twice", system.name, *slot.name);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> System::check() const {
  if (slots.empty()) return fmt::format("{}: no unit", name);

  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Slot& s = slots[i];
    if (s.outputs.size() != outputs(s.model))
      return fmt::format("{}: {} outputs on the {} {}", name, s.outputs.size(), speaker_system::name(s.model), s.id);
    for (std::size_t j = 0; j < i; ++j)
      if (slots[j].id == s.id) return fmt::format("{}: slot key {} twice", name, s.id);
  }

  for (const Coupling& c : couplings())
    for (const OutputRef& o : c.outputs)
      if (slots[o.slot].outputs[o.output - 1u].way != c.way) return fmt::format("{}: driver {} of two ways", name, c.driver);

  for (const Slot& s : slots) {
    if (s.product) {
      if (!s.base.empty() || s.name) return fmt::format("{}: {}: a product has no base and no name", name, s.id);
      continue;
    }
    if (auto fault = model_slot_fault(*this, s)) return fault;
  }

  if (std::count_if(slots.begin(), slots.end(), [](const Slot& s) { return s.master; }) > 1)
    return fmt::format("{}: more than one master", name);
  const auto named = std::count_if(slots.begin(), slots.end(), [](const Slot& s) { return s.name.has_value(); });
  if (named > 0 && static_cast<std::size_t>(named) != slots.size())
    return fmt::format("{}: some slots named, others not", name);
  return std::nullopt;
}

}  // namespace speaker_system
