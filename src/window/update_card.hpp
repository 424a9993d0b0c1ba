// The self-update's notices in the bottom-right corner of the main window: the update card (an
// offered release, its installation with progress, the installed state, or the result of a check
// the user asked for) and the "updated" notice after a new version first starts. The main window
// calls `show` once per pass after drawing the rest; the amplifier-update notice stacks above
// through `notice`. UI thread, inside the toolkit's frame.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "app/update.hpp"
#include "text/i18n.hpp"
#include "window/theme/theme.hpp"

namespace app::self_update {

// The distance of the first notice from the bottom of the drawing area, and between two notices.
inline constexpr float FIRST_OFFSET = 40.0f;
inline constexpr float NOTICE_GAP = 8.0f;
// The content width of a notice, in points.
inline constexpr float NOTICE_WIDTH = 340.0f;

// What a pass of the notices asks of the window.
struct Shown {
  // The bottom offset (points) for the next notice above these.
  float offset = FIRST_OFFSET;
  // What the user clicked, for the application to take.
  Answer answer;
  // An installation runs: the next pass within this delay, so that its progress moves.
  std::optional<std::chrono::milliseconds> repaint_after;
};

// Draws the card and the "updated" notice from the updater. `busy`: a measurement is running (no
// restart offered then).
Shown show(const Updater& updater, bool busy);

// A notice window `id`, anchored by its bottom-right corner 12 points left of the drawing area's
// right edge and `offset` points above its bottom; the content area is 340 points wide. The
// window's rectangle, or none when it was not drawn.
std::optional<ImRect> notice(std::string_view id, theme::FnRef<void()> content, float offset);

// The folded "What's new" block: the notes in the current language, in a scroll area at most 180
// points high; its open state is kept under `salt`.
void release_notes(std::string_view salt, const i18n::Message& notes);

}  // namespace app::self_update
