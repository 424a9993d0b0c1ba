/*
 * Draws the update notices, stacked upwards from the bottom right corner of the screen. show() is
 * the entry: it places the card of the current check or offer first, then the notice that an
 * update was made, each raised by the height of the one below. What a card says follows the
 * updater's state, which is only read here. Clicks come back in the result as an action or a
 * dismissal for the caller to carry out, along with the height used and, during an installation,
 * the delay to the next repaint.
 */
#include "window/update_card.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "process/edition.hpp"
#include "text/i18n_format.hpp"
#include "text/text.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/widgets.hpp"
#include "window/update_card_texts.hpp"

namespace app::self_update {
namespace {

using namespace update_card_texts;

using theme::pt;
using i18n::Message;

// The progress bar leaves this much of the row to its label and the Stop button.
constexpr float BESIDE_BAR = 180.0f;
// The bar's least width in a narrow row: of 300 points it gets 120, but of 200 it gets 60, not the
// 20 left over.
constexpr float MIN_BAR = 60.0f;

void space(float points) { ImGui::Dummy(ImVec2(0.0f, pt(points))); }

// "12.3 / 45.0 MB", or "12.3 MB" before the size is known.
std::string megabytes(std::uint64_t done, std::uint64_t total) {
  // French counts in octets, hence "Mo".
  const char* unit = i18n::current() == static_cast<std::uint8_t>(i18n::Lang::Fr) ? "Mo" : "MB";
  // Decimal megabytes, a million bytes each, with one decimal: 12,345,678 bytes give 12.3.
  const auto mb = [](std::uint64_t bytes) { return text::number(1, false, static_cast<double>(bytes) / 1e6); };
  if (total == 0) return fmt::format("{} {}", mb(done), unit);
  return fmt::format("{} / {} {}", mb(done), mb(total), unit);
}

// One row for an installation under way: a bar with its figures while downloading, a spinner with
// a label afterwards, then Stop for as long as stopping is offered. The stage is read once, so
// that a change during the pass cannot mix two stages in one row.
void installing_row(update::Progress& progress, Action& action) {
  const auto stage = progress.stage.load();
  if (stage == update::Progress::DOWNLOADING) {
    // Copied once, so that the bar and its label show the same figures.
    const std::uint64_t done = progress.done, total = progress.total;
    const float width = std::max(ImGui::GetContentRegionAvail().x - pt(BESIDE_BAR), pt(MIN_BAR));
    // With no total yet the bar gets no fraction, which also avoids dividing by zero. The cap
    // holds it at full if more arrives than announced: 50 of 40 would be 1.25 and is drawn as 1.
    widgets::progress_bar(total == 0 ? std::nullopt
                                     : std::optional(std::min(1.0f, static_cast<float>(done) / static_cast<float>(total))),
                          width);
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    const std::string label = megabytes(done, total);
    theme::styled_label(label, theme::tokens_of().static_text);
  } else {
    ImGui::AlignTextToFramePadding();
    widgets::spinner();
    ImGui::SameLine();
    theme::styled_label(stage == update::Progress::CHECKING ? CHECKING_NEW.text() : PLACING.text(),
                        theme::tokens_of().static_text);
  }
  // Placing the new copy offers no Stop.
  if (stage == update::Progress::PLACING) return;
  ImGui::SameLine();
  // Once a stop has been asked for, the button is disabled until the installation reacts.
  ImGui::BeginDisabled(progress.cancel.load());
  if (theme::button(STOP.text()).clicked) action = Action::Stop;
  widgets::hover_text(STOP_HOVER.text());
  ImGui::EndDisabled();
}

// The stages are handled in turn: installed and installing each draw their own controls and
// return, while a failed offer falls through to the buttons of a fresh one, so that it can be
// installed again.
Action offer_content(const Updater& updater, const Offer& offer, bool busy) {
  Action action = Action::None;
  const theme::Tokens& t = theme::tokens_of();
  const std::string label = update::label(offer.release.version, offer.release.build);
  const auto& state = offer.stage.state;
  const bool installed = offer.stage.is<Stage::Installed>();
  // A failed offer keeps the title of an available one.
  const Message& title = installed ? INSTALLED : offer.stage.is<Stage::Installing>() ? INSTALLING : AVAILABLE;
  theme::styled_label(i18n::format_current(title, label), t.accent_text, 12.5f, 0.0f, "title");
  theme::styled_label(installed ? std::string(RESTART_TO_OPEN.text())
                                : i18n::format_current(THIS_COPY, update::this_copy()),
                      t.text_muted, 12.0f, 0.0f, "weak");
  space(4.0f);
  if (installed) {
    // Restarting is held back while `busy`, and the hover text then says why.
    ImGui::BeginDisabled(busy);
    if (theme::primary_button(RESTART_NOW.text()).clicked) action = Action::Restart;
    widgets::hover_text(busy ? NOT_MEASURING.text() : RESTART_HOVER.text());
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (theme::outline_button_scope(t.border_strong, [] { return theme::button(LATER.text()); }).clicked)
      action = Action::Later;
    widgets::hover_text(LATER_INSTALLED.text());
    return action;
  }
  if (const auto* installing = std::get_if<Stage::Installing>(&state)) {
    installing_row(*installing->progress, action);
    return action;
  }
  if (const auto* failed = std::get_if<Stage::Failed>(&state)) {
    // A wrap position of 0 wraps the message at the window's edge instead of letting it run past.
    ImGui::PushTextWrapPos(0.0f);
    theme::status_text(theme::Tone::Danger, failed->message.text());
    ImGui::PopTextWrapPos();
    space(4.0f);
  }
  const bool mounted = updater.location().kind == update::Location::Kind::Mounted;
  if (mounted) {
    theme::hint(update::copy_first().text());
    space(4.0f);
  }
  // A mounted copy gets the hint above and no Install button. SameLine belongs to this branch, so
  // Later stands beside Install, or on a row of its own without it.
  if (!mounted) {
    if (theme::primary_button(INSTALL.text()).clicked) action = Action::Install;
    widgets::hover_text(INSTALL_HOVER.text());
    ImGui::SameLine();
  }
  if (theme::outline_button_scope(t.border_strong, [] { return theme::button(LATER.text()); }).clicked)
    action = Action::Later;
  widgets::hover_text(LATER_OFFERED.text());
  if (offer.release.notes) {
    space(2.0f);
    release_notes("offered_notes", *offer.release.notes);
  }
  return action;
}

// An offer takes precedence over what the last check said. Without one, an "up to date" or a
// failed check can be dismissed; in any other state the card shows the check running, with nothing
// to click.
Action card_content(const Updater& updater, bool busy) {
  if (const Offer* offer = updater.shown_offer()) return offer_content(updater, *offer, busy);
  Action action = Action::None;
  if (std::holds_alternative<UpToDate>(updater.said())) {
    if (theme::notice_title_row(i18n::format_current(UP_TO_DATE, update::this_copy()), true))
      action = Action::Dismiss;
  } else if (const auto* failed = std::get_if<CheckFailed>(&updater.said())) {
    if (theme::notice_title_row(CHECK_FAILED.text(), true)) action = Action::Dismiss;
    ImGui::PushTextWrapPos(0.0f);
    theme::status_text(theme::Tone::Danger, failed->message.text());
    ImGui::PopTextWrapPos();
  } else {
    widgets::spinner();
    ImGui::SameLine();
    theme::styled_label(CHECKING.text(), theme::tokens_of().active_text, 12.5f, 0.0f, "strong");
  }
  return action;
}

// True on the pass where the user dismisses the notice.
bool updated_content(const Updated& updated) {
  const std::string title = i18n::format_current(UPDATED_TO, EDITION.title, update::this_copy());
  const bool dismissed = theme::notice_title_row(title, true);
  if (updated.notes) release_notes("update_notes", *updated.notes);
  return dismissed;
}

}  // namespace

// Draws `content` in a small frame whose bottom edge is `offset` points above the bottom of the
// work area. Returns the rectangle drawn, in pixels, from which the caller places the next notice,
// or nothing if the window was not open, in which case `content` has not run.
std::optional<ImRect> notice(std::string_view id, theme::FnRef<void()> content, float offset) {
  const theme::Tokens& t = theme::tokens_of();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImVec2 corner(vp->WorkPos.x + vp->WorkSize.x - pt(12.0f), vp->WorkPos.y + vp->WorkSize.y - pt(offset));
  // The pivot (1, 1) pins the window's bottom right corner, so it grows upwards and to the left as
  // its content does.
  ImGui::SetNextWindowPos(corner, ImGuiCond_Always, ImVec2(1.0f, 1.0f));
  // The width is fixed; a height of 0 leaves it to the content.
  ImGui::SetNextWindowContentSize(ImVec2(pt(NOTICE_WIDTH), 0.0f));
  // The frame is painted behind the content (below), so that its shadow may reach outside.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(pt(10.0f), pt(7.0f)));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse |
                                     ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoScrollbar;
  // ImGui needs a terminated string, which a string_view does not promise.
  const std::string name(id);
  const bool open = ImGui::Begin(name.c_str(), nullptr, flags);
  // Begin has already used these values; popped here, they do not reach the content or what it
  // opens.
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();
  std::optional<ImRect> drawn;
  if (open) {
    theme::BackLayer layer;
    content();
    // The bottom margin is 2 points deeper than the top one.
    ImGui::Dummy(ImVec2(0.0f, std::max(0.0f, pt(2.0f) - ImGui::GetStyle().ItemSpacing.y)));
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    drawn = w->Rect();
    layer.paint_behind([&](ImDrawList* dl) {
      // The shadow lies outside the window, whose own clip rectangle would cut it off.
      dl->PushClipRectFullScreen();
      const float rounding = pt(8.0f);
      theme::paint_shadow(dl, *drawn, rounding, t.popup_shadow);
      dl->AddRectFilled(drawn->Min, drawn->Max, theme::ink(t.window_fill), rounding);
      // Half a pixel inwards, the one-pixel line falls on whole pixels and stays sharp.
      dl->AddRect(drawn->Min + ImVec2(0.5f, 0.5f), drawn->Max - ImVec2(0.5f, 0.5f), theme::ink(t.border), rounding, 0, 1.0f);
      dl->PopClipRect();
    });
  }
  // ImGui wants End after every Begin, even one that returned false.
  ImGui::End();
  return drawn;
}

void release_notes(std::string_view salt, const i18n::Message& notes) {
  // The header and the scroll area have fixed ids; the salt keeps the notes of one notice apart
  // from those of another.
  ImGui::PushID(salt.data(), salt.data() + salt.size());
  // Only what follows "###" makes the id, so the header stays open when the language changes its
  // title.
  const std::string title = fmt::format("{}###notes", WHATS_NEW.text());
  const bool open = ImGui::CollapsingHeader(title.c_str());
  theme::probe::note_last(WHATS_NEW.text(), "header");
  if (open) {
    // As high as the notes, at most 180 points; the rest scrolls.
    const float wrap = ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ScrollbarSize;
    const std::string_view text = notes.text();
    const float height = static_cast<float>(theme::wrap_lines(text, wrap).size()) * ImGui::GetTextLineHeight() +
                         ImGui::GetStyle().WindowPadding.y * 2.0f;
    // With lines of 16 pixels, a padding of 8 and a scale of 1, 5 lines give 96 pixels and are
    // shown whole; 20 lines would need 336 and get 180.
    ImGui::BeginChild("scroll", ImVec2(0.0f, std::min(height, pt(180.0f))), false);
    theme::wrapped_text(text, 0.0f);
    theme::probe::note_last(text, "label");
    ImGui::EndChild();
  }
  ImGui::PopID();
}

Shown show(const Updater& updater, bool busy) {
  Shown shown;
  if (updater.card_wanted()) {
    const Offer* offer = updater.shown_offer();
    // Progress advances without any input from the user, so the card asks to be redrawn ten times
    // a second.
    if (offer && offer->stage.is<Stage::Installing>()) shown.repaint_after = std::chrono::milliseconds(100);
    // The rectangle is in pixels and offsets are in points: at 2 pixels a point, a card 120 pixels
    // high raises the next by 60 points plus the gap.
    if (const auto rect = notice("##update", [&] { shown.answer.action = card_content(updater, busy); }, FIRST_OFFSET))
      shown.offset = FIRST_OFFSET + rect->GetHeight() / pt(1.0f) + NOTICE_GAP;
  }
  // Placed after the card, whose height is in `shown.offset` by now; the other order would draw
  // one over the other.
  if (const auto& updated = updater.updated()) {
    if (const auto rect = notice("##updated", [&] { shown.answer.dismissed = updated_content(*updated); }, shown.offset))
      shown.offset += rect->GetHeight() / pt(1.0f) + NOTICE_GAP;
  }
  return shown;
}

}  // namespace app::self_update
