// The connection card ("measure-setup"): the audio output and microphone, the output channel of
// each side, the microphone calibration, the synchronisation chirp and, in the expert view, the
// sample rate and the synchronisation. Every control writes the measurement settings at once.
// The choices are worked out here; `setup_card` (window library) draws them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/measure/measure.hpp"
#include "window/cards/context.hpp"

namespace app::measure_view {

// "44.1 kHz", "48 kHz": one decimal only for a rate that is not a whole number of kHz.
std::string rate_text(std::uint32_t rate);
// The rates offered after "Automatic".
inline constexpr std::uint32_t RATES[] = {44'100, 48'000, 88'200, 96'000, 192'000};

// The settings as the card shows them: outside the expert view and the administrator mode a
// one-side loopback shows as the acoustic synchronisation on channels 1 and 2.
measurement::MeasureSettings effective(const measurement::MeasureSettings& settings, bool expert_or_admin);
// The microphone combo's label for "none": "Automatic ({})" when exactly one input looks like a
// measurement microphone, else "Default".
std::string microphone_default(std::span<const std::string> inputs);
// The side's output channel as the card sets it: a one-side loopback the user cannot see is
// left for the acoustic synchronisation on the channels the card showed.
void set_channel(measurement::MeasureSettings& settings, measurement::Side side, std::uint64_t channel,
                 bool expert_or_admin);

// What the synchronisation section offers for the capability verdict.
struct SyncOffer {
  enum class Kind { Checking, Failed, Choices, AcousticOnly };
  Kind kind = Kind::Checking;
  std::string text;  // the hint, or the check's error
  std::vector<std::pair<measurement::Sync, std::string>> choices;
  std::array<std::uint64_t, 2> loopback{0, 0};  // set with a cable choice
};
SyncOffer sync_offer(const measurement::CapsVerdict& verdict);
// A synchronisation chosen in the section; `loopback` as the offer gives it.
void choose_sync(measurement::MeasureSettings& settings, measurement::Sync sync, std::array<std::uint64_t, 2> loopback);

// The card's body.
void setup_card(Context& context);

}  // namespace app::measure_view
