// The frame every small modal window is drawn in (the dialogs and prompts, the amplifier update,
// a deletion's confirmation): centred over the main window when it opens and when the main window
// changes size, then left where it is while its content grows; no title bar, sized to its content.
// A press or a key made before the user could see what it shows answers nothing: until it has
// been in sight for the toolkit's double-click time, which the second click of the double click
// that opened it falls within, and a press made then does not click as it is let go either; the
// window keeps its look meanwhile. Modals nest: a modal drawn from `inner` stacks above the one
// drawing it, so that the password question, the dialog and a prompt can all be pending at once.
// Window library only.
#pragma once

#include "window/theme/theme.hpp"

namespace app::theme {

// What a modal's frame saw this pass.
struct ModalPass {
  bool shown = false;
  // A click outside it or Escape, while it was the topmost modal and had been in sight with what
  // it shows for the toolkit's double-click time (a press made before answers nothing).
  bool asks_close = false;
  // Escape alone, under the same rule: for a window that a click beside it leaves up.
  bool escaped = false;
};

// Draws the modal `id` (opened when it is not), `width` points of content wide: `content` inside
// it, then `inner` (the modals drawn above it). `close_now` is read after `content`: set, the
// modal closes in this pass, as it does on a click outside or Escape when it is `closable`. Without
// a frame to draw in (the toolkit refused it), `inner` is still drawn, on its own. `showing` names
// what the modal shows: another value (a dialog replaced by one of another kind) is a window
// opened anew, centred again and waiting again to be seen before it answers; one that only
// moves (the main window resized) goes on answering.
ModalPass modal(const char* id, float width, bool closable, FnRef<void()> content, FnRef<void()> inner,
                const bool& close_now, int showing = 0);
// Whether a modal drawn in this pass showed more or less than it was sized for: the toolkit
// sizes a window from what it showed the pass before, so it takes its new size in the next pass.
// Called after the modals are drawn; false again after a few passes, should a modal never settle.
bool settling();
// Closes the modal `id` (and those above it) when the toolkit still holds it open although
// nothing asks for it any more: the state that showed it was cleared elsewhere.
void close_if_open(const char* id);

}  // namespace app::theme
