// What an amplifier output plays for (side and way) and which family of amplifier DSP a place or
// a product takes. Product profiles, speaker-model files, systems and the link all name outputs
// and amplifiers through these three enumerations and their text forms.
//
// The namespace is `speaker_system`: C's `system()` function already owns the global name
// `system`, and a namespace may not share it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "ampwire/model.hpp"

namespace speaker_system {

enum class Side : std::uint8_t { Left = 0, Right = 1, Both = 2 };
enum class Way : std::uint8_t { Sub = 0, Woofer = 1, Mid = 2, Tweeter = 3 };
// The amplifier DSP families, in declaration order.
enum class DspModel : std::uint8_t { Fa253 = 0, Fa50x = 1, Fa501 = 2, Fa123 = 3, Fa251 = 4 };

// The text forms in files, in declaration order: "left", "right", "both" and "sub", "woofer",
// "mid", "tweeter".
inline constexpr std::array<std::string_view, 3> SIDE_NAMES = {"left", "right", "both"};
inline constexpr std::array<std::string_view, 4> WAY_NAMES = {"sub", "woofer", "mid", "tweeter"};

std::string_view name(Side side);
std::string_view name(Way way);
// The display name of every text: "FA253", "FA50x", "FA501", "FA123", "FA251".
std::string_view name(DspModel model);
// How many amplifier outputs a place or product of that family has: 3, 2, 1, 3, 1.
unsigned outputs(DspModel model);
// The family of a unit's module: FA502 and FA503 are both FA50x; FA122, FA252, the OEM boards
// and unknown modules belong to none.
std::optional<DspModel> dsp_model_of(ampwire::model::ProductVariant variant);

// The exact lower-case forms only; anything else gives the readers' unknown-variant text
// ("unknown variant `Left`, expected one of `left`, `right`, `both`").
std::expected<Side, std::string> side_from_text(std::string_view text);
std::expected<Way, std::string> way_from_text(std::string_view text);

// An optional side in JSON: its text, or null when absent. Another kind of value is refused
// ("invalid type: integer `1`, expected enum Side").
nlohmann::ordered_json side_to_json(std::optional<Side> side);
std::expected<std::optional<Side>, std::string> side_from_json(const nlohmann::ordered_json& value);

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`": how the readers list what they accept.
std::string expected_list(std::span<const std::string_view> names);

}  // namespace speaker_system
