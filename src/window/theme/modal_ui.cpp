#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "window/theme/modal.hpp"
#include "window/theme/widgets.hpp"

namespace app::theme {

namespace {

// What the modal was opened to show, and in how many visible passes it has shown it: a modal is
// sized from the content of the pass before, so it is centred on its second visible pass, and left
// where it is from then on.
constexpr const char* SHOWING_KEY = "modal showing";
constexpr const char* SHOWN_PASSES_KEY = "modal shown passes";
constexpr int CENTRED_PASSES = 2;
// How long what the modal shows has been in sight, from its first visible pass; negative until then.
constexpr const char* IN_SIGHT_KEY = "modal in sight";
// The item of its own that a press made before the modal answers is given to, so that no button
// takes it, neither as it is made nor as it is released.
constexpr const char* UNANSWERED_PRESS = "##press before the answer";
// The size of the main window's work area the modal was last drawn in.
constexpr const char* AREA_W_KEY = "modal area width";
constexpr const char* AREA_H_KEY = "modal area height";

// Centred while it opens, and again whenever the main window changes size; afterwards it stays
// where it is, so that a row that grows (a confirmation, a result line) does not move the buttons
// from under the pointer. It is only pulled back inside the main window when it would leave it.
void place(const ImGuiWindow* last, bool opening) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const bool same_area = last && last->StateStorage.GetFloat(ImHashStr(AREA_W_KEY), -1.0f) == vp->WorkSize.x &&
                         last->StateStorage.GetFloat(ImHashStr(AREA_H_KEY), -1.0f) == vp->WorkSize.y;
  const bool settled =
      !opening && same_area && last->StateStorage.GetInt(ImHashStr(SHOWN_PASSES_KEY), 0) >= CENTRED_PASSES;
  if (!settled) {
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    return;
  }
  const ImVec2 lowest(vp->WorkPos.x + vp->WorkSize.x - last->Size.x, vp->WorkPos.y + vp->WorkSize.y - last->Size.y);
  ImGui::SetNextWindowPos(ImVec2(std::max(vp->WorkPos.x, std::min(last->Pos.x, lowest.x)),
                                 std::max(vp->WorkPos.y, std::min(last->Pos.y, lowest.y))),
                          ImGuiCond_Always);
}

// Counts the visible passes of what the modal shows, in a work area of this size; called inside
// it.
void note_shown() {
  ImGuiStorage* storage = ImGui::GetStateStorage();
  if (ImGui::GetCurrentWindow()->Hidden) return;
  const ImGuiID passes_id = ImHashStr(SHOWN_PASSES_KEY);
  const ImVec2 area = ImGui::GetMainViewport()->WorkSize;
  const ImGuiID area_w = ImHashStr(AREA_W_KEY), area_h = ImHashStr(AREA_H_KEY);
  if (storage->GetFloat(area_w, -1.0f) != area.x || storage->GetFloat(area_h, -1.0f) != area.y) {
    storage->SetFloat(area_w, area.x);
    storage->SetFloat(area_h, area.y);
    storage->SetInt(passes_id, 0);
  }
  storage->SetInt(passes_id, std::min(storage->GetInt(passes_id, 0) + 1, CENTRED_PASSES));
  // A window that only moves stays in sight: only what it shows starts this afresh.
  const ImGuiID sight_id = ImHashStr(IN_SIGHT_KEY);
  const float sight = storage->GetFloat(sight_id, -1.0f);
  const float enough = ImGui::GetIO().MouseDoubleClickTime;
  storage->SetFloat(sight_id, sight < 0.0f ? 0.0f : std::min(sight + ImGui::GetIO().DeltaTime, enough));
}

// Whether the modal has been in sight long enough for a press to be aimed at it: a press within
// the toolkit's double-click time of its first visible pass is most often the second half of the
// double click that opened it, made before the user could see what it shows.
bool answers() {
  return ImGui::GetStateStorage()->GetFloat(ImHashStr(IN_SIGHT_KEY), -1.0f) >= ImGui::GetIO().MouseDoubleClickTime;
}

// While the modal on top does not answer yet: a press goes to an item of its own that does
// nothing and keeps it until the pass after the button is let go, so that no button under the
// pointer takes the press or its release. The buttons keep their look: a press made elsewhere
// leaves them so too.
void keep_press_unanswered(bool waiting) {
  const ImGuiID id = ImGui::GetID(UNANSWERED_PRESS);
  bool pressed = false, let_go = false;
  for (int button = 0; button < ImGuiMouseButton_COUNT; ++button) {
    pressed = pressed || ImGui::IsMouseClicked(button);
    let_go = let_go || ImGui::IsMouseReleased(button);
  }
  if (ImGui::GetActiveID() == id) {
    if (ImGui::IsAnyMouseDown() || let_go) {
      ImGui::KeepAliveID(id);
    } else {
      ImGui::ClearActiveID();
    }
  } else if (waiting && pressed) {
    ImGui::SetActiveID(id, ImGui::GetCurrentWindow());
  }
}

// Keys pressed while the modal does not answer yet were meant for what the user saw before it:
// for what is drawn after this in the pass they are held, not pressed, and nothing was typed.
void hold_new_keys() {
  ImGuiIO& io = ImGui::GetIO();
  for (float& held : io.KeysDownDuration)
    if (held == 0.0f) held = io.DeltaTime > 0.0f ? io.DeltaTime : 0.001f;
  io.InputQueueCharacters.resize(0);
}

}  // namespace

ModalPass modal(const char* id, float width, bool closable, FnRef<void()> content, FnRef<void()> inner,
                const bool& close_now, int showing) {
  ModalPass pass;
  const ImGuiWindow* before = ImGui::FindWindowByName(id);
  bool opening = !ImGui::IsPopupOpen(id);
  // Other content under the same window is as new to the user as a window just opened: it is
  // opened again, so that the toolkit hides it for a pass and sizes it afresh, as for any opening.
  // Sized from nothing, it has no room for a press in that pass either, although the pointer was
  // over the window in the pass before.
  if (!opening && before && before->StateStorage.GetInt(ImHashStr(SHOWING_KEY), showing) != showing) {
    close_if_open(id);
    opening = true;
  }
  if (opening) ImGui::OpenPopup(id);
  // A press made before the user could see the modal is no answer to it. The toolkit hides a
  // window that sizes itself in the pass it opens, and finds the window under the pointer from
  // what the pass before drew: only once the modal was drawn visible in the pass before can a
  // press reach its buttons, and then it still waits out a double click's time (`answers`).
  const bool seen = !opening && before && before->WasActive && !before->Hidden;
  ImGui::SetNextWindowContentSize(ImVec2(pt(width), 0.0f));
  place(before, opening);
  constexpr ImGuiWindowFlags FLAGS = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove;
  if (!ImGui::BeginPopupModal(id, nullptr, FLAGS)) {
    inner();
    return pass;
  }
  pass.shown = true;
  // A modal opened anew starts counting again.
  if (opening) {
    ImGui::GetStateStorage()->SetInt(ImHashStr(SHOWING_KEY), showing);
    ImGui::GetStateStorage()->SetInt(ImHashStr(SHOWN_PASSES_KEY), 0);
    ImGui::GetStateStorage()->SetFloat(ImHashStr(IN_SIGHT_KEY), -1.0f);
  }
  note_shown();
  // Only the modal on top listens: a click in a modal above this one is not outside it.
  const bool on_top = ImGui::GetTopMostPopupModal() == ImGui::GetCurrentWindow();
  const bool listens = on_top && seen && answers();
  keep_press_unanswered(on_top && !listens);
  if (on_top && !listens) hold_new_keys();
  content();
  if (listens) {
    const bool outside = ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
                         !ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows |
                                                 ImGuiHoveredFlags_AllowWhenBlockedByActiveItem |
                                                 ImGuiHoveredFlags_AllowWhenBlockedByPopup);
    pass.escaped = widgets::escape_pressed();
    pass.asks_close = outside || pass.escaped;
  }
  inner();
  if (close_now || (closable && pass.asks_close)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  return pass;
}

bool settling() {
  constexpr int MOST_PASSES = 4;
  const ImGuiID passes_id = ImHashStr("modal settling passes");
  bool any = false;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (!(w->Flags & ImGuiWindowFlags_Modal) || !w->Active || w->Hidden) continue;
    // What this pass showed, measured as the toolkit measures it for the next pass's size.
    const ImVec2 ideal = ImFloor(ImMax(w->DC.CursorMaxPos, w->DC.IdealMaxPos) - w->DC.CursorStartPos);
    const bool changed = ideal.x != w->ContentSizeIdeal.x || ideal.y != w->ContentSizeIdeal.y;
    const int passes = changed ? w->StateStorage.GetInt(passes_id, 0) + 1 : 0;
    w->StateStorage.SetInt(passes_id, passes);
    any = any || (changed && passes <= MOST_PASSES);
  }
  return any;
}

void close_if_open(const char* id) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiID popup = ImGui::GetID(id);
  for (int level = 0; level < g.OpenPopupStack.Size; ++level) {
    if (g.OpenPopupStack[level].PopupId == popup) {
      ImGui::ClosePopupToLevel(level, true);
      return;
    }
  }
}

}  // namespace app::theme
