// The states of the workflow steps: the short status beside each step card's title, why a step
// cannot be done yet, and whether it is done. The tools panel computes them every pass for the
// step bar and the step cards.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/device/device.hpp"
#include "app/measure/measure.hpp"

namespace app::view {

struct StepState {
  measurement::Step step = measurement::Step::Identify;
  std::optional<std::string> status;
  std::optional<std::string> lock;
  bool done = false;
  friend bool operator==(const StepState&, const StepState&) = default;
};

// What the step states are computed from, gathered by the tools panel.
struct StepInputs {
  // The placement refusal gives nothing.
  bool placed = false;
  // The system's composition, "2× Tolve + 1× Basso"; shown once placed.
  std::string made_of;
  // A measurement could start now, the choice of one side on the raw card aside, or why not.
  std::optional<std::string> setup_refusal;
  bool measuring = false;
  bool demo = false;
  std::optional<std::string> output, input;
  // The microphone positions of the raw results, when there are any.
  std::optional<std::size_t> raw_positions;
  // The raw results were measured in another preset.
  bool another_preset = false;
  bool accepted = false;
  bool proposals = false;
  bool final_results = false;
  // What the start still lacks of the units, and of the kept measurements (the units included),
  // while it reads them: a tick, a composition or a hint worked out from what is read so far
  // would change a moment later, and the reading is said instead.
  std::optional<std::string> units_unread;
  std::optional<std::string> measurements_unread;
};

// One state per step, in the order of `steps`, in the current language.
std::vector<StepState> step_states(std::span<const measurement::Step> steps, const StepInputs& in);

// Whether the tools panel shows the workflow's step cards after the placement card: with no unit
// on its way or once a listed unit is recognised, and with the placement accepted (or the
// systems being recognised, the cards then saying so).
bool step_cards_shown(const device::Devices& devices, bool recognising);

}  // namespace app::view
