/*
 * Draws the contents of the report and diagnostic windows with Dear ImGui, anew on each frame. The
 * note, the sent flag and the last failure live in the dialog state, which the send functions
 * update and the next frame shows. Each window returns true once Close is clicked and leaves the
 * closing to its caller.
 */
#include <imgui.h>
#include <imgui_stdlib.h>

#include <fmt/format.h>

#include "app/device/device.hpp"
#include "text/i18n_format.hpp"
#include "window/dialogs/body_text.hpp"
#include "window/dialogs/report_windows.hpp"
#include "window/dialogs/report_windows_ui_texts.hpp"
#include "window/dialogs/texts.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/widgets.hpp"

namespace app::view {

namespace {

using namespace report_windows_ui_texts;

using i18n::pick;
using i18n::Texts;
using theme::Tone;

void failure(const dialogs::State& state) {
  if (state.report_send_failed) dialogs::toned(Tone::Danger, i18n::format_current(NOT_SENT, *state.report_send_failed));
}

// Close and Send across the window; true when Close was clicked.
bool buttons(bool can_send, const std::function<void()>& send) {
  bool close = false;
  theme::action_row([&] {
    ImGui::BeginDisabled(!can_send);
    // can_send is tested again so that nothing goes out whatever the button reports while
    // disabled.
    if (theme::primary_button(pick(SEND)).clicked && can_send) send();
    // Ends before Close is drawn, so the window can be closed even when sending is barred.
    ImGui::EndDisabled();
    if (theme::secondary_button(pick(dialogs::texts::CLOSE)).clicked) close = true;
  });
  return close;
}

}  // namespace

void report_note(dialogs::Context& context) {
  dialogs::space(4);
  ImGui::TextUnformatted(pick(WHAT_HAPPENED).data());
  theme::probe::note_last(pick(WHAT_HAPPENED), "label");
  // Escape closes the window, and the field would also put back what it held before it was
  // entered: the user's words stay until they are sent or cleared.
  const bool escaped = widgets::escape_pressed();
  std::string typed = escaped ? context.state.report_note : std::string();
  // The field edits the note in place. A width of -FLT_MIN stretches it to the right edge, and the
  // height fits four lines plus the padding above and below.
  ImGui::InputTextMultiline("##note", &context.state.report_note,
                            ImVec2(-FLT_MIN, ImGui::GetTextLineHeight() * 4.0f + ImGui::GetStyle().FramePadding.y * 2));
  if (escaped) context.state.report_note = std::move(typed);
  theme::probe::note_last("note", "field");
  dialogs::space(6);
}

bool report_window(dialogs::Context& context) {
  theme::section_title(pick(REPORT_TITLE));
  dialogs::wrapped(pick(REPORT_TEXT));
  if (context.state.report_sent) {
    dialogs::space(6);
    dialogs::toned(Tone::Success, pick(REPORT_SENT));
  } else {
    report_note(context);
  }
  failure(context.state);
  // Send depends on a pending report: a failed send puts it back, so the button stays usable for
  // another try.
  return buttons(context.assistant.report().has_value(), [&] { send_report(context); });
}

bool diagnostic_window(dialogs::Context& context) {
  theme::section_title(pick(DIAGNOSTIC_TITLE));
  dialogs::wrapped(pick(DIAGNOSTIC_TEXT));
  dialogs::space(6);
  report_note(context);
  // Read once per frame for both the hint and the button, so the two agree.
  const auto wait = diagnostic_wait(context.devices);
  if (context.state.report_sent) {
    dialogs::toned(Tone::Success, pick(DIAGNOSTIC_SENT));
  } else if (wait) {
    dialogs::hint_wrapped(wait->text());
  } else if (context.devices.link_state().devices.empty()) {
    // Only a hint: an empty list does not disable Send.
    dialogs::hint_wrapped(pick(NO_AMPLIFIER));
  }
  failure(context.state);
  return buttons(!wait && !context.state.report_sent, [&] { send_diagnostic(context); });
}

}  // namespace app::view
