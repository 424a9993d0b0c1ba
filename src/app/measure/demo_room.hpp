// The room the demonstration mode measures: the engine's simulated speaker (or the edition's
// recorded demonstration speakers) in its simulated room, louder when the whole system plays at
// once, and hearing what the emulated units hold and play at (equalisers, subwoofer level and
// delay, preset volume offsets, master volume, a unit muted as a whole), so that a demonstration
// measurement follows the user's changes and the volume acts as in a room. The assistant builds
// one per run.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <tuple>
#include <vector>

#include "app/measure/amps.hpp"
#include "app/measure/plan.hpp"
#include "design/model.hpp"
#include "measure/sim.hpp"
#include "products/eqmodel.hpp"
#include "products/speaker_system/speaker_system.hpp"

namespace app::measurement {

// Present when the subwoofers in fact all take the summed signal, whatever the user declared.
inline constexpr const char* SUBS_SUMMED_VARIABLE = "ORVANE_AUDIO_DEMO_SUBS_SUMMED";

// What one target's units make heard: the subwoofer's equaliser, the heads' equaliser and the
// subwoofer adjustments.
using Heard = std::tuple<eqmodel::EqModel, eqmodel::EqModel, model::Adjustments>;

std::vector<Heard> hear_units(std::span<const TargetInfo> targets, const speaker_system::System& system);

// What the room is made from besides the run: the four demonstration impulse responses (left
// sub, left head, right sub, right head) and whether the subwoofers are summed.
struct RoomSources {
  std::array<std::span<const std::uint8_t>, 4> responses;
  bool subs_summed = false;
};

// The edition's responses and the environment.
RoomSources edition_sources();

measure::sim::SimConfig demo_room(std::uint64_t seed, std::span<const TargetInfo> targets, const Amps& amps,
                                    const speaker_system::System& system,
                                    const RoomSources& sources = edition_sources());

}  // namespace app::measurement
