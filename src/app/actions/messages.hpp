// The four-language texts of the application's workflow actions: base configuration and steps,
// alignment and level of the subwoofers. The actions of `app::App` build their notes and refusals
// from these; the views show them as they come.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "products/speaker_system/speaker_system.hpp"
#include "text/i18n.hpp"

namespace app::actions {

// A number as `app::text::number` writes it, in each language: a decimal point in English, a
// decimal comma in the others.
std::array<std::string, 4> number_texts(unsigned decimals, bool plus, double value);

i18n::Message only_admin_names();
i18n::Message measured_in_another_preset(double then_hz, double now_hz);

// ---- alignment and level ----
i18n::Message delay_out_of_range();
i18n::Message no_delay_found();
// The delay ranges of the places share no delay: no delay could be set, whatever was measured.
i18n::Message no_common_range();
// `pairs`: each place's label (per language) and its delay in DSP samples.
i18n::Message delay_set(std::span<const std::pair<i18n::Message, std::int64_t>> pairs);
i18n::Message level_set(double gain_db);
i18n::Message no_level();
i18n::Message knobs_apart(std::span<const std::pair<speaker_system::Side, double>> knobs);

}  // namespace app::actions
