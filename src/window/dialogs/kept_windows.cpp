/*
 * Chooses the sentence that heads the previous-measurements window, and puts the date into it
 * where one is called for.
 */
#include "window/dialogs/kept_windows.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "app/systems/record.hpp"
#include "text/i18n_format.hpp"
#include "window/dialogs/kept_windows_texts.hpp"

namespace app::view {

using namespace kept_windows_texts;

std::string kept_measurements_text(bool start_over, bool every_position,
                                   std::optional<std::chrono::system_clock::time_point> taken) {
  if (!start_over) {
    return std::string(i18n::pick(every_position ? ALL_POSITIONS_MEASURED : START_OVER_REPLACES));
  }
  std::uint64_t seconds = 0;
  if (taken) {
    const auto since = std::chrono::duration_cast<std::chrono::seconds>(taken->time_since_epoch()).count();
    // A time before the epoch is held at 0: cast to unsigned, -5 would become 18446744073709551611
    // seconds.
    seconds = static_cast<std::uint64_t>(std::max<std::int64_t>(since, 0));
  }
  return i18n::format_current(MEASUREMENTS_KEPT, systems::date(seconds));
}

}  // namespace app::view
