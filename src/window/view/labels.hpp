// The texts the top bar, the status line, the notices and the cards build from the managers'
// state: the speaker count, the speaker label, a unit's label with its side, the configuration
// name, and which of the status line's cases applies. Pure functions of the state they are
// given, in the current language.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/close_holds.hpp"
#include "app/device/device.hpp"
#include "window/theme/tokens.hpp"
#include "window/view/view.hpp"

namespace app::view {

// The speaker-count pill of the top bar: its text, its tone and its hover text (none: no hover).
struct CountBadge {
  std::string text;
  theme::Tone tone = theme::Tone::Neutral;
  std::string hover;
};
// `reading`: what the start still lacks of the units, said in place of their count meanwhile.
CountBadge count_badge(const device::Devices& devices, const std::optional<i18n::Message>& reading = std::nullopt);

// The label of the speakers the link lists, when their names agree (or the manager's model
// names them); none otherwise.
std::optional<std::string> speaker_label(const device::Devices& devices);

// "left", "right", "both sides" in the current language.
std::string_view side_word(speaker_system::Side side);
// A unit as the notices name it: its product's name with its side, else its trimmed serial.
std::string unit_label(const device::Devices& devices, const amplink::DeviceSnapshot& unit);

// The cases of the status line, in the order they are tried.
enum class Status : std::uint8_t {
  Waiting,
  Updating,
  Restoring,
  Closing,  // a close waits for what is not the amplifiers' (measurements being saved)
  Reading,
  Sending,
  Error,
  SoundCut,
  Measuring,
  Adjusting,
  Information,
  Differ,
  Asked,  // the restore notice waits for the user's answer: the line says nothing
  UpToDate,
  NotKept,  // a record's last changes are not saved, while nothing else is going on
};
// `close`: what holds a close asked for (none without one); `pointer_held`: a pointer button is
// down (the user is dragging a control); `restore_asked`: the restore notice of the systems store
// is up; `record_not_kept`: a record's last save failed.
Status status_of(const device::Devices& devices, const device::Wanted& wanted, const device::Devices::Base& base,
                 const CloseHolds& close, bool pointer_held, bool restore_asked = false, bool record_not_kept = false);

// "Configuration Basso.xml" or "Built-in configuration".
std::string base_label(const BaseInfo& base);

}  // namespace app::view
