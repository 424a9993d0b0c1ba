// The write refusals: which operations the input-equaliser-only policy of this edition lets
// through, whether a unit may be written at all (its module platform, its amplifier family, its
// firmware, its channel configuration) and whether it may be named, which device settings the
// policy lets through, and the preset sector a unit actually plays. The worker's gate asks them
// before every operation; the amplifier manager and the views ask `write_refusal_for` and show
// the refusal as the reason a control is disabled. Pure functions: any thread may call them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ampwire/client.hpp"
#include "ampwire/iir.hpp"
#include "ampwire/model.hpp"
#include "ampwire/settings.hpp"
#include "link/op.hpp"
#include "process/edition.hpp"
#include "products/speaker_system/speaker_system.hpp"
#include "text/i18n.hpp"

namespace amplink {

using Refusal = std::optional<i18n::Message>;

// The kinds the input-equaliser-only policy lets through (bit = kind): the reads, levels, mutes,
// inputs, the equaliser, device settings, preset selection and identification.
inline constexpr std::uint32_t POLICY_ALLOWED_MASK = 0x127ff7;
// The kinds that only read (Unlock among them): never refused after the policy.
inline constexpr std::uint32_t READS_MASK = 0x420f;

bool in_mask(OpKind kind, std::uint32_t mask);

// "this version writes the input equaliser only ({kind})" for a kind outside the policy's mask
// while the policy is on; nothing otherwise.
Refusal policy_refusal(OpKind kind, bool input_eq_only);
// The refusal of every write to the unit, in this order: a ZEV3-224 module, a variant whose
// family is not among `models` (an empty list refuses every unit), a firmware not validated, a
// channel configuration other than the family's (an unknown one too). Nothing: it may be written.
Refusal write_refusal_for(const ampwire::client::Identity& identity, std::span<const speaker_system::DspModel> models);
// Whether the unit may be named: only its platform and firmware count.
Refusal naming_refusal(const ampwire::client::Identity& identity);
// Whether the unit's firmware is one this edition writes to: 1.5 or 1.51 on a first-generation
// unit (a ZEV3-213 speaking a protocol below 5), otherwise 5.5 to 5.83 with the protocol that
// goes with it (only 5.83 speaks the newer protocol). Versions compare number by number exactly.
bool writable_firmware(const ampwire::client::Identity& identity);
// The validated versions, as messages name them: "5.82, 5.83, 5.81, 5.8, 5.7, 5.6, 5.5, 1.51, 1.5".
std::string writable_list();
// The program's own list (first-generation versions only when `gen1_validated`) kept where the
// edition's list names it (all of it when that list is empty).
std::vector<ampwire::model::FirmwareVersion> writable_versions(std::span<const FirmwareAllowed> edition_list,
                                                               bool gen1_validated);
// While the policy is on, a device-setting change may touch only standby, switching on, signal
// detection and the start-up volume; anything else refuses the whole change.
Refusal settings_refusal(const ampwire::settings::SettingsUpdate& update);
// The sector as the unit plays it: with a delay block, each present channel's effective delay
// plus the effective global delay (saturating) written into its record, and a ZEV3-224 header's
// global delay set to 0; the rebuilt sector carries no delay block. A sector without a delay
// block, or one that does not parse once rebuilt, is returned as read.
ampwire::iir::PresetSector played_sector(ampwire::iir::PresetSector sector);

// The family's display names joined with "/" ("FA253/FA123"); empty for no model.
std::string models_text(std::span<const speaker_system::DspModel> models);

}  // namespace amplink
