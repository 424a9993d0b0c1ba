/*
 * Steadies two inputs of the tools panel against the caller's clock. The proposed step passes a
 * debounce, then a loading hold that falls back on the panel's `reported`. The column's height
 * passes two thresholds and a minimum hold.
 */
#include "app/guide.hpp"

#include <spdlog/spdlog.h>

#include "base/numbers.hpp"

namespace app {
namespace {

using namespace std::chrono_literals;

constexpr auto STEADY_AFTER = 399'999'999ns;
constexpr auto BUSY_AT_MOST = 10s;
constexpr auto QUIET_ENDS_BUSY = 500ms;
constexpr auto FOLD_HOLD = 1500ms;

}  // namespace

std::optional<Guide::Step> Guide::steady(std::optional<Step> proposed, bool busy, Instant now) {
  if (!candidate_since || candidate != proposed) {
    candidate = proposed;
    candidate_since = now;
  }
  // The first proposal shows at once; a later one must outlast the delay, which any change of
  // proposal restarts.
  if (now - *candidate_since > STEADY_AFTER || !shown) shown = proposed;
  const std::optional<Step> result = *shown;

  if (busy) {
    if (!busy_since) busy_since = now;
    quiet_since.reset();
  } else if (!busy_since) {
    return result;
  } else {
    if (!quiet_since) quiet_since = now;
    // A shorter quiet gap leaves `busy_since` alone, so loads in quick succession share one 10 s
    // allowance.
    if (now - *quiet_since >= QUIET_ENDS_BUSY) {
      busy_since.reset();
      quiet_since.reset();
      return result;
    }
  }
  // While loading, the panel keeps the step it already shows, but never for more than 10 s.
  if (now - *busy_since >= BUSY_AT_MOST) return result;
  return reported ? reported : result;
}

void Guide::measure(Instant now, float needed, float available) {
  if (spdlog::should_log(spdlog::level::trace))
    spdlog::trace("guide: column {} px open, window {} px", base::fixed(needed, 0),
                  base::fixed(available, 0));
  if (fold_changed_at && now - *fold_changed_at < FOLD_HOLD) return;
  const bool was = folded;
  if (folded) {
    // With 800 available, the list folds above 801 and unfolds below 770; heights between change
    // nothing.
    if (needed < available - 30.0f) {
      folded = false;
      open_at_fold.reset();
    }
  } else if (needed > available + 1.0f) {
    folded = true;
    open_at_fold.emplace(open ? open : reported);
  }
  if (folded != was) {
    spdlog::debug("guide: steps folded {} (column {}, window {})", folded, base::fixed(needed, 0),
                  base::fixed(available, 0));
    fold_changed_at = now;
  }
}

}  // namespace app
