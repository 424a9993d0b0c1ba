/*
 * Turns one place of a speaker model into the preset configuration to upload. The install_base
 * template takes the place from slot_of and passes it to install_config, which parses the place's
 * base project, resolves it for one preset and converts the result. The stricter registry_slot
 * answers with four-language messages, while the other two fail with ampwire errors. Both lookups
 * return pointers into the model, which has to outlive them.
 */
#include "link/install.hpp"

#include <algorithm>

#include "design/hfd/base.hpp"
#include "design/hfd/parse.hpp"
#include "link/demo.hpp"
#include "link/install_texts.hpp"
#include "text/i18n_format.hpp"

namespace amplink::worker {

namespace {

using namespace install_texts;

}  // namespace

std::expected<const speaker_system::Slot*, i18n::Message> registry_slot(
    const models::SpeakerModel* model, std::size_t slot, std::uint8_t preset,
    std::optional<speaker_system::DspModel> unit, models::Models registered) {
  // A null model stops here, before anything below dereferences it.
  const bool known = model && std::ranges::any_of(registered, [&](const models::ModelRef& m) {
                       return m.get() == model;
                     });
  if (!known) return std::unexpected(i18n::format(NOT_A_MODEL));
  const auto& slots = model->system.slots;
  if (slot >= slots.size())
    return std::unexpected(i18n::format(NO_SUCH_AMPLIFIER, model->label(), slot));
  const auto& place = slots[slot];
  if (std::ranges::find(place.presets, preset) == place.presets.end()) {
    return std::unexpected(i18n::format(PRESET_NOT_IN_BASE, preset));
  }
  // An empty optional equals no value, so a unit without a known family is refused here too.
  if (unit != place.model)
    return std::unexpected(i18n::format(WRONG_AMPLIFIER, speaker_system::name(place.model)));
  return &place;
}

std::optional<speaker_system::DspModel> unit_dsp_model(
    const std::optional<ampwire::client::Identity>& identity) {
  if (!identity) return std::nullopt;
  return speaker_system::dsp_model_of(identity->variant);
}

ampwire::error::Result<const speaker_system::Slot*> slot_of(const models::SpeakerModel* model,
                                                            std::size_t slot) {
  if (!model || slot >= model->system.slots.size()) {
    return ampwire::error::fail(ampwire::error::Error::invalid_argument("no such slot"));
  }
  return &model->system.slots[slot];
}

ampwire::error::Result<ampwire::iir::PresetConfig> install_config(const speaker_system::Slot& slot,
                                                                  std::uint8_t preset,
                                                                  bool default_eq,
                                                                  bool fir_capable) {
  using ampwire::error::Error;
  using ampwire::error::fail;
  auto project = hfd::parse::parse_bytes(std::span<const std::uint8_t>(slot.base));
  if (!project) return fail(Error::invalid_argument(project.error().en));
  const auto roles = slot.roles();
  // With a source of 2 and a preset of 3, project preset 2 is resolved, although install_base
  // still uploads to preset 3.
  auto base = hfd::base::resolve(*project, slot.source.value_or(preset),
                                 std::span<const model::Role>(roles));
  if (!base) return fail(Error::invalid_argument(base.error().en));
  auto config = demo::hfd_config(*base);
  if (!fir_capable) {
    // Refused rather than dropped: without its FIR filters the preset would no longer be what the
    // base describes.
    if (config.fir)
      return fail(Error::unsupported("the base needs FIR filters, which this unit does not have"));
    config.fir.reset();
  }
  // Replaces whatever equaliser the base gave, so this has to follow the conversion.
  if (default_eq) config.eq = ampwire::eq::InputEq::hfd_default();
  return config;
}

}  // namespace amplink::worker
