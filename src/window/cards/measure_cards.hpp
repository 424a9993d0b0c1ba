// The raw and final measurement cards ("measure-raw", "measure-final") and the pieces the
// measurement views share: the microphone positions with their labels, the choice of speakers,
// the placement advice and its information icon, and the content of the measurement details
// window. The tools panel draws the cards inside its step cards; the graph area uses the labels,
// the icon and the details content. Texts and choices are worked out here, drawing is in the
// window library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/measure/results.hpp"
#include "window/cards/context.hpp"
#include "window/cards/run_status.hpp"

namespace app::measure_view {

// The raw measurement measures one speaker at a time: a one-side loopback, which only the
// expert view and the administrator mode offer.
bool one_side_mode(const measurement::MeasureSettings& settings, bool expert_or_admin);
// The side that one-side mode measures: the one chosen, none while both are (as they are at the
// start), until the user picks one, which the refusal asks for.
std::optional<measurement::Side> one_side_chosen(const std::array<bool, 2>& sides);
// "Output 1 cabled to the amplifier of the left speaker.": where one-side mode plays the side, on
// the 0-based output channel, with the side named as the naming mode names it.
i18n::Message cable_hint(measurement::Side side, std::uint64_t channel);
// The final card's "To measure: Left speaker (output 1); the other side is chosen in step 3.",
// with the raw measurement's 1-based place in the step list.
i18n::Message final_side_hint(measurement::Side side, std::uint64_t channel, std::size_t raw_step);
// "Left"/"Right", "Sub" or "Subs" under the naming mode.
std::string side_word(measurement::Side side);
// The recordings of a side, in order; `side` none: those whose target is unknown.
std::vector<std::size_t> positions_of(const measurement::Results& results, std::optional<measurement::Side> side);
// "Left 2": the side word and the position's number on its side; " 1" for an unknown target.
std::string position_label(const measurement::Results& results, std::size_t recording);
// The placement advice: four sentences, one per line.
std::string place_text();
// The sides the speakers choice offers: both, except in a system of subwoofers none of which
// serves one side only, where only the sides present are offered.
std::vector<measurement::Side> offered_sides(const measurement::Amps& amps);

// Why nothing can be compared yet, before any raw measurement: "Measure first (step 3)." with
// the raw measurement's 1-based place in the step list.
std::string measure_first(std::size_t raw_step);

// The cards' bodies.
void raw_card(Context& context);
void final_card(Context& context);
// The measurement details window's content: the graph area's notes, "Export…" and the last
// export's outcome. The folder chosen for an export, on the pass its dialog answers.
std::optional<std::filesystem::path> details(Context& context, std::span<const Line> notes);

}  // namespace app::measure_view
