/*
 * Turns a speaker model or a single project file into preset encoders, one for each place and
 * preset asked for. The factories parse the projects once; encoder() then reduces the request to a
 * key, looks it up and calls resolve() only when the key is new. Refusals are kept in the same map
 * as encoders, so a repeated question gets the same answer. Changing the global-delay setting
 * empties that map, and with it goes every encoder reference handed out before.
 */
#include "products/models/base.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "design/hfd/base.hpp"
#include "design/hfd/parse.hpp"
#include "products/models/base_texts.hpp"
#include "text/i18n_format.hpp"

namespace models {

namespace {

using namespace base_texts;

i18n::Message not_in_base(std::uint8_t preset) { return i18n::format(NOT_IN_BASE, preset); }

// With one meant preset the text names it twice, hence meant[0] on both sides of the model name.
// With several they are joined: played 3 and meant {1, 2} gives "1, 2".
i18n::Message other_preset(std::uint8_t played, std::span<const std::uint8_t> meant, const std::string& model) {
  if (meant.size() == 1) return i18n::format(OTHER_PRESET, played, meant[0], model, meant[0]);
  const std::string list = fmt::format("{}", fmt::join(meant, ", "));
  return i18n::format(OTHER_PRESETS, played, list, model);
}

bool configured(const hfd::HfdProject& project, std::uint8_t preset) {
  const auto presets = hfd::base::configured_presets(project);
  return std::find(presets.begin(), presets.end(), preset) != presets.end();
}

bool among(std::span<const std::uint8_t> presets, std::uint8_t preset) {
  return std::find(presets.begin(), presets.end(), preset) != presets.end();
}

}  // namespace

// Places whose bases hold the same bytes share one parsed project: bases A, B, A give distinct {A,
// B} and slot_bases {0, 1, 0}. The first distinct base becomes project_ and the later ones
// others_.
std::expected<Base, i18n::Message> Base::embedded(ModelRef model) {
  const auto& slots = model->system.slots;
  // Distinct bases by content, in the order the places first use them.
  std::vector<const std::vector<std::uint8_t>*> distinct;
  std::vector<std::size_t> slot_bases;
  for (const auto& slot : slots) {
    auto found = std::find_if(distinct.begin(), distinct.end(), [&](const auto* bytes) { return *bytes == slot.base; });
    // insert returns an iterator to the new element, so the subtraction below holds even when the
    // vector has grown and moved.
    if (found == distinct.end()) found = distinct.insert(distinct.end(), &slot.base);
    slot_bases.push_back(static_cast<std::size_t>(found - distinct.begin()));
  }
  // Must come before distinct.front(), which needs at least one place.
  if (slots.empty()) return std::unexpected(NO_AMPLIFIER);
  auto first = hfd::parse::parse_bytes(std::span<const std::uint8_t>(*distinct.front()));
  if (!first) return std::unexpected(first.error());
  Base out(std::move(*first));
  for (std::size_t i = 1; i < distinct.size(); ++i) {
    auto project = hfd::parse::parse_bytes(std::span<const std::uint8_t>(*distinct[i]));
    if (!project) return std::unexpected(project.error());
    out.others_.push_back(std::move(*project));
  }
  out.slot_bases_ = std::move(slot_bases);
  out.speaker_model_ = std::move(model);
  return out;
}

std::expected<Base, i18n::Message> Base::from_file(const std::filesystem::path& path) {
  auto project = hfd::parse::parse_file(path);
  if (!project) return std::unexpected(project.error());
  Base out(std::move(*project));
  out.file_ = path;
  return out;
}

void Base::set_firmware_global_delay(bool on) {
  if (on == firmware_global_delay_) return;
  firmware_global_delay_ = on;
  // The kept encoders were built with the old setting. Clearing destroys them, so callers must ask
  // for their encoder again; the early return above spares them this when nothing changes.
  encoders_.clear();
}

const hfd::HfdProject& Base::project_of(std::size_t slot) const {
  // Index 0 is project_ and k is others_[k - 1]. A file base has no slot_bases_, so it ends here
  // for whatever slot.
  if (slot >= slot_bases_.size() || slot_bases_[slot] == 0) return project_;
  return others_[slot_bases_[slot] - 1];
}

std::expected<std::reference_wrapper<align::Encoder>, i18n::Message> Base::encoder(std::optional<std::size_t> slot,
                                                                                   std::uint8_t preset) {
  // For a file base the slot stays out of the key, so all places share one answer per preset.
  Key key{std::nullopt, preset};
  if (speaker_model_) {
    // With one base, slot 5 of a two-place model becomes 0. With several, the slot is kept as
    // given and resolve() refuses an absent or unknown one.
    const std::size_t count = speaker_model_->system.slots.size();
    // With one base every place plays the same design, so a unit whose place is not known is
    // answered as the first place.
    if (others_.empty())
      key.first = slot && *slot < count ? *slot : 0;
    else
      key.first = slot;
  }
  auto kept = encoders_.find(key);
  // A std::map never moves its elements on insertion, so references returned earlier survive later
  // calls.
  if (kept == encoders_.end()) kept = encoders_.emplace(key, resolve(key.first, preset)).first;
  if (!kept->second) return std::unexpected(kept->second.error());
  return std::ref(*kept->second);
}

std::expected<align::Encoder, i18n::Message> Base::resolve(std::optional<std::size_t> slot_index,
                                                           std::uint8_t preset) const {
  if (!speaker_model_) {
    if (!configured(project_, preset)) return std::unexpected(not_in_base(preset));
    auto base = hfd::base::resolve(project_, preset, std::nullopt);
    if (!base) return std::unexpected(base.error());
    return align::Encoder::with_firmware(std::move(*base), firmware_global_delay_);
  }

  const speaker_system::System& system = speaker_model_->system;
  if (!slot_index) return std::unexpected(i18n::format(NO_PLACE, system.name));
  const std::size_t s = *slot_index;
  if (s >= system.slots.size()) return std::unexpected(i18n::format(UNKNOWN_SLOT, s));
  const speaker_system::Slot& slot = system.slots[s];
  if (!among(slot.presets, preset)) return std::unexpected(other_preset(preset, slot.presets, speaker_model_->name));

  const hfd::HfdProject& project = project_of(s);
  // The preset played and the preset of the design it is built from can differ: with source 1 and
  // played 2, the check above tests 2 and everything below reads 1.
  const std::uint8_t source = slot.source.value_or(preset);
  if (!configured(project, source)) return std::unexpected(not_in_base(source));
  const auto roles = slot.roles();
  auto base = hfd::base::resolve(project, source, std::span<const model::Role>(roles));
  if (!base) return std::unexpected(base.error());
  auto encoder = align::Encoder::with_firmware(std::move(*base), firmware_global_delay_);
  if (!encoder || !encoder->layout().subs.empty()) return encoder;

  // A place without a sub of its own counts its offset from the sub of its side elsewhere.
  const speaker_system::Side side = slot.side();
  for (std::size_t i = 0; i < system.slots.size(); ++i) {
    const speaker_system::Slot& other = system.slots[i];
    const bool has_sub = std::any_of(other.outputs.begin(), other.outputs.end(),
                                     [](const auto& o) { return o.way == speaker_system::Way::Sub; });
    if (other.side() != side || !has_sub) continue;
    // The other amplifier may not be meant for this preset; then its own default is taken. Asked
    // for 2 with other.presets {1}, it is 1.
    const std::uint8_t played = among(other.presets, preset) ? preset : other.preset;
    const auto other_roles = other.roles();
    auto sub_base = hfd::base::resolve(project_of(i), other.source.value_or(played),
                                       std::span<const model::Role>(other_roles));
    // A failure here is not passed on: the encoder is still returned, with its base delay left as
    // it was.
    if (sub_base) {
      const auto sub = std::find_if(sub_base->channels.begin(), sub_base->channels.end(),
                                    [](const model::BaseChannel& c) { return c.role == model::Role::Sub; });
      if (sub != sub_base->channels.end()) encoder->set_base_delay(sub->delay_samples);
    }
    // The first place on this side with a sub output decides, even when its base gave no delay.
    break;
  }
  return encoder;
}

}  // namespace models
