// The subwoofer card ("sub"): the sub's delay and level set automatically from the raw
// measurement, the delay set by hand within what the amplifiers allow, the note the last
// automatic action left, and why the sub settings cannot reach the amplifiers. The tools panel
// shows it for a system with subwoofers. What the card shows and allows is worked out here;
// `sub_card` (window library) draws it.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/device/device.hpp"
#include "products/speaker_system/speaker_system.hpp"
#include "text/i18n.hpp"

namespace app::measure_view {

// What the application does for the card.
class SubActions {
 public:
  virtual ~SubActions() = default;
  virtual void auto_align() = 0;
  virtual void auto_level() = 0;
  // A delay the user confirmed, in DSP samples, within the range the card was given.
  virtual void set_delay(std::int64_t samples) = 0;
};

// The allowed subwoofer delays in DSP samples (lowest, highest); a refusal; or none without a
// base configuration.
using SubDelayRange = std::optional<std::expected<std::pair<std::int64_t, std::int64_t>, i18n::Message>>;

// Some place of the system has an output that feeds a subwoofer.
bool has_subs(const speaker_system::System& system);

// The connected units' refusals of sub settings.
struct SubRefusals {
  std::size_t connected = 0;         // units the link reports
  std::vector<i18n::Message> each;   // one per refusing unit, in the link's order
};
// `refusal`: why one unit takes no sub settings, as the application judges it.
SubRefusals sub_refusals(const device::Devices& devices,
                         const std::function<device::Refusal(const amplink::DeviceSnapshot&)>& refusal);

// What the card shows, in the current language.
struct SubShown {
  // The distinct refusals, each once and starting with a capital.
  std::vector<std::string> refusals;
  // Why no control of the card may be used; none when they may. When every unit refuses, the
  // refusals are the reason and this holds the first.
  std::optional<std::string> lock;
  // Why the automatic buttons wait: nothing measured yet.
  std::optional<std::string> unmeasured;
  // The delay control's bounds, or why there are none (none: no base configuration).
  std::optional<std::pair<std::int64_t, std::int64_t>> range;
  std::optional<std::string> range_refusal;
  std::int64_t delay = 0;  // the shown delay, in samples
  struct Note {
    bool success = false;
    std::string text;
  };
  std::optional<Note> note;
};

// The card's state from the application's: the refusals, the delay range, the shown delay,
// whether raw results exist and the last automatic action's note.
SubShown sub_shown(const SubRefusals& refusals, const SubDelayRange& range, std::int64_t delay, bool measured,
                   const std::optional<std::pair<bool, i18n::Message>>& note);

// Why each control is disabled; none when it may be used.
std::optional<std::string> align_lock(const SubShown& shown);
std::optional<std::string> level_lock(const SubShown& shown);
std::optional<std::string> delay_lock(const SubShown& shown);

// A delay in samples as milliseconds, and back.
double delay_ms(double samples);
double delay_samples(double ms);
// The delay the control settles on: the nearest whole sample within the range; none for a value
// that is not a number.
std::optional<std::int64_t> settled_delay(double samples, std::pair<std::int64_t, std::int64_t> range);

// Draws the card's body and hands what the user did to `actions`.
void sub_card(const SubShown& shown, SubActions& actions);

}  // namespace app::measure_view
