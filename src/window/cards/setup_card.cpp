/*
 * Works out what the connection card shows and what its choices write, without drawing anything.
 * `effective` makes a display copy of the settings, and `set_channel` goes back to that copy so
 * that an edit starts from the channels on screen. `sync_offer` turns the capability verdict into
 * a hint, choices and a loopback pair, and `choose_sync` writes the chosen one back. Channels and
 * loopback pairs count from 0, the texts from 1.
 */
#include "window/cards/setup_card.hpp"
#include "window/cards/words.hpp"

#include <cmath>

#include <fmt/format.h>

#include "measure/audio/devices.hpp"
#include "text/i18n_format.hpp"
#include "text/text.hpp"
#include "window/cards/setup_card_texts.hpp"

namespace app::measure_view {
namespace {

using namespace setup_card_texts;

}  // namespace

std::string rate_text(std::uint32_t rate) {
  const double khz = rate / 1000.0;
  // 48000 gives 48 and no decimal; 44100 gives 44.1, which is 0.1 from the nearest whole number,
  // so one decimal. The tolerance absorbs the rounding of the division.
  const bool whole = std::abs(khz - std::round(khz)) < 0.000001;
  return text::number(whole ? 0 : 1, false, khz) + "\u00a0kHz";
}

measurement::MeasureSettings effective(const measurement::MeasureSettings& settings, bool expert_or_admin) {
  auto shown = settings;
  if (!expert_or_admin && settings.sync == measurement::Sync::LoopbackOneSide) {
    shown.sync = measurement::Sync::Acoustic;
    shown.channels = {0, 1};
    shown.loopback = {2, 1};
  }
  return shown;
}

std::string microphone_default(std::span<const std::string> inputs) {
  if (const auto mic = measure::audio::measurement_mic(inputs))
    return i18n::format_current(AUTOMATIC_MIC, *mic);
  return std::string(DEFAULT.text());
}

void set_channel(measurement::MeasureSettings& settings, measurement::Side side, std::uint64_t channel,
                 bool expert_or_admin) {
  // With {0, 0} stored for one speaker at a time, the card showed {0, 1}. That pair is restored
  // first, or changing the left side would leave the right one on a channel the user never saw.
  if (!expert_or_admin && settings.sync == measurement::Sync::LoopbackOneSide) {
    settings.channels = effective(settings, false).channels;
  }
  settings.set_channel(static_cast<std::size_t>(side), channel, expert_or_admin);
}

SyncOffer sync_offer(const measurement::CapsVerdict& verdict) {
  SyncOffer offer;
  // No verdict yet: the default offer already says `Checking`.
  if (std::holds_alternative<std::monostate>(verdict)) return offer;
  if (const auto* error = std::get_if<std::string>(&verdict)) {
    offer.kind = SyncOffer::Kind::Failed;
    offer.text = *error;
    return offer;
  }
  // `std::get` throws on any other alternative, so the pending and failed verdicts must have
  // returned before this.
  const auto& caps = std::get<measure::audio::Caps>(verdict);
  const std::string no_cable(NO_CABLE.text());
  if (caps.same_device && caps.in_channels >= 2 && caps.out_channels == 2) {
    offer.kind = SyncOffer::Kind::Choices;
    offer.text = i18n::format_current(TWO_BY_TWO, 2, 2);
    offer.choices = {{measurement::Sync::LoopbackOneSide, std::string(ONE_SIDE.text())}, {measurement::Sync::Acoustic, no_cable}};
    // Output 2 to input 2, counted from 0; the 2 and 2 in the text above must keep matching it.
    offer.loopback = {1, 1};
  } else if (caps.same_device && caps.in_channels >= 2 && caps.out_channels >= 3) {
    offer.kind = SyncOffer::Kind::Choices;
    offer.text = i18n::format_current(THREE_OUT, 3, 2);
    offer.choices = {{measurement::Sync::Loopback, std::string(ELECTRICAL.text())},
                     {measurement::Sync::LoopbackOneSide, std::string(FEW_CABLES.text())},
                     {measurement::Sync::Acoustic, no_cable}};
    // Output 3 to input 2, which leaves outputs 1 and 2 for the speakers.
    offer.loopback = {2, 1};
  } else {
    offer.kind = SyncOffer::Kind::AcousticOnly;
    // One device lands here when it lacks a second input or output: 1 input and 4 outputs give
    // `SINGLE`.
    offer.text = (caps.same_device ? SINGLE : TWO_DEVICES).text();
  }
  return offer;
}

void choose_sync(measurement::MeasureSettings& settings, measurement::Sync sync,
                 std::array<std::uint64_t, 2> loopback) {
  settings.sync = sync;
  if (sync == measurement::Sync::Acoustic) return;
  settings.loopback = loopback;
  // Equal channels are what the one-side choice leaves behind; two different ones, such as {1, 0},
  // are the user's and stay.
  if (sync == measurement::Sync::Loopback && settings.channels[0] == settings.channels[1]) settings.channels = {0, 1};
  // Both sides share output 1, since the speakers are cabled to it in turn.
  if (sync == measurement::Sync::LoopbackOneSide) settings.channels = {0, 0};
}

}  // namespace app::measure_view
