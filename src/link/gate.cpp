/*
 * Answers whether an operation, a unit or a settings change has to be refused, where an empty
 * result means it may go ahead and a filled one carries the message to show. The firmware rules
 * rest on two built-in version lists, one per generation of unit, which the edition's own list can
 * narrow but not extend. The narrowed list is computed once and serves both the decision and the
 * text that names the accepted versions, so the two cannot disagree. A separate function folds a
 * preset's delay block into its channel records.
 */
#include "link/gate.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include <fmt/format.h>

#include "base/bytes.hpp"
#include "link/gate_texts.hpp"
#include "text/i18n_format.hpp"

namespace amplink {

namespace {

using namespace gate_texts;

using ampwire::client::Identity;
using ampwire::model::FirmwareVersion;
using ampwire::model::Model;
using speaker_system::DspModel;

// Versions in the order refusal texts name them.
constexpr std::array<FirmwareVersion, 7> MAIN_VERSIONS = {
    {{5, 82}, {5, 83}, {5, 81}, {5, 8}, {5, 7}, {5, 6}, {5, 5}}};
constexpr std::array<FirmwareVersion, 2> GEN1_VERSIONS = {{{1, 51}, {1, 5}}};

// Number by number: 5.8 and 5.80 are two versions here, whatever order comparisons say.
bool same(FirmwareVersion a, FirmwareVersion b) { return a.major == b.major && a.minor == b.minor; }

bool listed(std::span<const FirmwareVersion> list, FirmwareVersion v) {
  return std::ranges::any_of(list, [&](FirmwareVersion w) { return same(v, w); });
}

bool first_generation(const Identity& identity) {
  return identity.model == Model::Zev3_213 && identity.info.protocol.app < 5;
}

bool newer_protocol(const Identity& identity) {
  const auto p = identity.info.protocol;
  const std::uint8_t app = identity.model == Model::Zev3_213 ? 5 : 1;
  const std::uint8_t build = identity.model == Model::Zev3_213 ? 5 : 1;
  return p.app > app || (p.app == app && p.build > build);
}

// The amplifier outputs of the family, which is also the channel configuration it needs; only the
// three-output families run the third channel.
unsigned channel_configuration(DspModel model) { return speaker_system::outputs(model); }

}  // namespace

bool in_mask(OpKind kind, std::uint32_t mask) {
  const auto bit = static_cast<unsigned>(kind);
  // The bound comes first because shifting a 32-bit value by 32 or more is undefined. With
  // POLICY_ALLOWED_MASK, kind 17 finds its bit set and passes, and kind 16 finds it clear.
  return bit < 32 && ((mask >> bit) & 1U) != 0;
}

std::string models_text(std::span<const DspModel> models) {
  std::string text;
  for (std::size_t i = 0; i < models.size(); ++i) {
    if (i > 0) text += '/';
    text += speaker_system::name(models[i]);
  }
  return text;
}

Refusal policy_refusal(OpKind kind, bool input_eq_only) {
  if (!input_eq_only || in_mask(kind, POLICY_ALLOWED_MASK)) return std::nullopt;
  return i18n::format(POLICY, name(kind));
}

// The order is the program's, whatever the edition's: an edition naming 5.8 then 5.82 yields 5.82,
// 5.8. An edition entry the program does not know is dropped, so a non-empty edition list that
// matches nothing leaves no writable version, the opposite of an empty one.
std::vector<FirmwareVersion> writable_versions(std::span<const FirmwareAllowed> edition_list, bool gen1_validated) {
  std::vector<FirmwareVersion> program(MAIN_VERSIONS.begin(), MAIN_VERSIONS.end());
  if (gen1_validated) program.insert(program.end(), GEN1_VERSIONS.begin(), GEN1_VERSIONS.end());
  if (edition_list.empty()) return program;
  std::vector<FirmwareVersion> kept;
  for (const auto v : program) {
    if (std::ranges::any_of(edition_list, [&](const FirmwareAllowed& a) { return a.major == v.major && a.minor == v.minor; })) {
      kept.push_back(v);
    }
  }
  return kept;
}

namespace {

// Built at the first call, which the language makes safe across threads, and only read afterwards.
const std::vector<FirmwareVersion>& edition_versions() {
  static const auto versions = writable_versions(EDITION.firmware_allowed, EDITION.flags.gen1_writes_validated);
  return versions;
}

}  // namespace

std::string writable_list() {
  std::string text;
  for (const auto v : edition_versions()) {
    if (!text.empty()) text += ", ";
    text += v.display();
  }
  return text;
}

bool writable_firmware(const Identity& identity) {
  const auto firmware = identity.info.bundle;
  // The generation has to choose the list before the edition is asked, because edition_versions()
  // may hold both. Otherwise 1.51 reported by a unit of the later generation would be accepted.
  if (first_generation(identity)) {
    if (!listed(GEN1_VERSIONS, firmware)) return false;
  } else {
    if (!listed(MAIN_VERSIONS, firmware)) return false;
    // Only 5.83 of the list speaks the newer protocol; a unit that disagrees is not what was validated.
    if (newer_protocol(identity) != same(firmware, {5, 83})) return false;
  }
  return listed(edition_versions(), firmware);
}

Refusal write_refusal_for(const Identity& identity, std::span<const DspModel> models) {
  if (identity.model == Model::Zev3_224)
    return i18n::format(WRITE_MODULE, "ZEV3-224", models_text(models));
  const auto family = speaker_system::dsp_model_of(identity.variant);
  // The missing family is tested before it is dereferenced; a variant without a known family gets
  // the same refusal as one not in the list.
  if (!family || std::ranges::find(models, *family) == models.end()) {
    return i18n::format(WRITE_FAMILY, identity.variant.name(), models_text(models));
  }
  if (!writable_firmware(identity))
    return i18n::format(WRITE_FIRMWARE, identity.info.bundle.display(), writable_list());
  const auto configuration = channel_configuration(*family);
  const auto third = identity.info.third_channel;
  // An unknown third channel is refused as well, since nothing then confirms the configuration. A
  // two-output family needs the third channel reported off, and if it is on the message asks for
  // the 2-channel configuration.
  if (!third || *third != (configuration == 3)) return i18n::format(WRITE_CHANNELS, configuration);
  return std::nullopt;
}

Refusal naming_refusal(const Identity& identity) {
  if (identity.model == Model::Zev3_224) return i18n::format(NAME_MODULE, "ZEV3-224");
  if (!writable_firmware(identity))
    return i18n::format(NAME_FIRMWARE, identity.info.bundle.display(), writable_list());
  return std::nullopt;
}

Refusal settings_refusal(const ampwire::settings::SettingsUpdate& u) {
  // An entry counts by being present, not by its value, so a volume offset of 0 dB is refused like
  // one of 3 dB.
  const auto any = [](const auto& entries) { return std::ranges::any_of(entries, [](const auto& e) { return e.has_value(); }); };
  // The test names what is refused, not what is allowed: a field added to SettingsUpdate passes
  // the policy until it is listed here.
  const bool other = u.slave || u.soft_clip || u.btl12 || u.btl34 || u.subin_absolute || u.xlr_gain_jumper ||
                     u.rca_gain_jumper || u.dac || u.channel_select || u.motion_feedback || u.display ||
                     u.standby_led || any(u.volume_offsets_db) || any(u.lock_volume) || any(u.lock_source) ||
                     any(u.adc_digital_out);
  if (!other) return std::nullopt;
  return i18n::format(DEVICE_SETTING);
}

ampwire::iir::PresetSector played_sector(ampwire::iir::PresetSector sector) {
  if (!sector.delay_block) return sector;
  const auto delays = sector.delays();
  auto image = sector.image;
  const auto records = ampwire::iir::channel_count(sector.model);
  for (std::size_t i = 0; i < delays.channel_samples.size() && i < records; ++i) {
    const auto channel = delays.channel_samples[i];
    if (!channel) continue;
    // Added in 64 bits so that the sum cannot wrap: 4294967000 + 500 is stored as 4294967295, not
    // as 204.
    const std::uint64_t sum = std::uint64_t{*channel} + delays.global_samples;
    const auto played = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
    const auto at = ampwire::iir::channel_offset(sector.model, i + 1);
    base::le::write<std::uint32_t>(std::span(image), at, played);  // refuses, writing nothing, past the end
  }
  // The global delay is now inside the channel records; left in the header as well, it would count
  // twice.
  if (sector.model == Model::Zev3_224 && sector.global_delay_samples && image.size() >= 4) {
    std::fill_n(image.begin(), 4, std::uint8_t{0});
  }
  // Parsed from the image alone, which is how the result loses its delay block and gets records
  // that agree with the rewritten bytes.
  auto rebuilt = ampwire::iir::PresetSector::parse(sector.model, image);
  if (!rebuilt) return sector;
  return std::move(*rebuilt);
}

}  // namespace amplink
