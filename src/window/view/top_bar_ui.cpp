// The top bar (title, system, speaker count, badges, language box, ☰ menu) and the status line
// (what the amplifier side is doing, the configuration in use).
#include <imgui.h>

#include <cfloat>
#include <cmath>

#include <fmt/format.h>

#include "app/device/device.hpp"
#include "app/device/session.hpp"
#include "process/edition.hpp"
#include "products/product.hpp"
#include "text/i18n_format.hpp"
#include "window/theme/theme.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/widgets.hpp"
#include "window/view/labels.hpp"
#include "window/view/top_bar_ui_texts.hpp"
#include "window/view/view.hpp"

namespace app::view {
namespace {

using namespace top_bar_ui_texts;

using theme::pt;
using theme::Tone;

// One badge stands for the whole list, and a single refusal is enough to turn it from Warning to
// Danger. With A loaded, B refused and C loaded, the badge is the Danger one and its hover reads
// A, C, then the reason for B, one per line.
void test_profile_badge() {
  const auto& profiles = product::TEST_PROFILES;
  // Leaving before SameLine matters: with no profile the row stays as it was, and the next item
  // sets its own place.
  if (profiles.size() == 0) return;
  bool refused = false;
  std::string hover;
  for (const auto& p : profiles) {
    if (p.loaded) {
      if (!hover.empty()) hover += '\n';
      hover += (*p.loaded)->name;
    }
  }
  // A second walk over the same list, so that the refusals come after the names of the loaded
  // profiles whatever their order in the list.
  for (const auto& p : profiles) {
    if (!p.loaded) {
      refused = true;
      if (!hover.empty()) hover += '\n';
      hover += p.loaded.error().text();
    }
  }
  ImGui::SameLine();
  if (refused) {
    theme::status_badge(Tone::Danger, i18n::pick(TEST_PROFILE_REFUSED));
  } else {
    theme::status_badge(Tone::Warning, i18n::pick(TEST_PROFILE));
  }
  widgets::hover_text(hover);
}

// The position in LANGUAGES doubles as the value of i18n::Lang, in both directions: the stored
// language picks the name shown, and the row clicked is cast back to a language.
void language_box(Context& c) {
  const auto current = static_cast<std::size_t>(c.settings.lang);
  ImGui::SetNextItemWidth(pt(84.0f));
  // A stored value outside the four names shows the first one: 7 gives "Français". No row of the
  // open list is then marked, since `current` itself stays 7.
  const std::string shown(LANGUAGES[current < 4 ? current : 0]);
  // Exactly as tall as the four names, rounded up: the toolkit rounds a list's height down, and a
  // fraction of a pixel too few shows a scroll bar.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float names = static_cast<float>(LANGUAGES.size());
  // Four lines of text, three gaps between them and the padding above and below. With a font of
  // 15, a gap of 4 and a padding of 8.3, that is 60 + 12 + 16.6 = 88.6, rounded up to 89. The gap
  // is the one top_bar pushed before calling this.
  const float height =
      std::ceil(names * ImGui::GetFontSize() + (names - 1.0f) * style.ItemSpacing.y + 2.0f * style.WindowPadding.y);
  // Equal least and greatest heights fix the height, while the width may grow beyond 84 points.
  // The constraint applies to the next window begun, so it has to stay just before BeginCombo.
  ImGui::SetNextWindowSizeConstraints(ImVec2(pt(84.0f), height), ImVec2(FLT_MAX, height));
  const bool open = ImGui::BeginCombo("##language", shown.c_str());
  theme::probe::note_last("language", "combo");
  widgets::hover_text(i18n::pick(LANGUAGE));
  if (open) {
    for (std::size_t i = 0; i < LANGUAGES.size(); ++i) {
      const std::string name(LANGUAGES[i]);
      if (ImGui::Selectable(name.c_str(), i == current)) {
        auto changed = c.settings;
        changed.lang = static_cast<i18n::Lang>(i);
        c.actions.change_settings(std::move(changed));
        // Reads the language back through c.settings, a reference to the application's settings,
        // so the texts follow what change_settings left there; `changed` has been moved away by
        // now.
        i18n::set_current(c.settings.lang);
      }
      theme::probe::note_last(name, "choice");
    }
    if (widgets::escape_pressed()) ImGui::CloseCurrentPopup();
    ImGui::EndCombo();
  }
}

}  // namespace

// Items run from the left, each joined to the row by a SameLine of its own, then the cursor jumps
// to two places counted back from the right edge. The function must not return early, or the
// pushed spacing would stay on the style stack.
void top_bar(Context& c) {
  const theme::Tokens& t = theme::tokens_of();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(pt(8.0f), pt(4.0f)));
  ImGui::AlignTextToFramePadding();
  theme::styled_label(EDITION.title, t.accent_text, 18.0f, 0.0f, "title");

  const auto* record = c.systems.current() ? c.systems.record(*c.systems.current()) : nullptr;
  const auto label = speaker_label(c.devices);
  if (record || label) {
    ImGui::SameLine();
    // The system's name wins and the speaker label moves to the hover; without a system the label
    // is the subtitle. Reading *label is sound because the enclosing test leaves a label whenever
    // there is no record.
    theme::styled_label(record ? record->name : *label, t.text, 15.0f, 0.0f, "subtitle");
    if (record && label) widgets::hover_text(*label);
  }
  // An explicit spacing replaces the usual one, so the usual 8 points are added back: 18 points in
  // all.
  ImGui::SameLine(0, pt(10.0f) + ImGui::GetStyle().ItemSpacing.x);
  const CountBadge count = count_badge(c.devices, c.units_unread);
  theme::badge(count.text, theme::colour_of(t, count.tone));
  if (!count.hover.empty()) widgets::hover_text(count.hover);
  test_profile_badge();
  if (c.admin) {
    ImGui::SameLine();
    theme::status_badge(Tone::Warning, i18n::pick(ADMINISTRATOR_MODE));
  }

  // The language box and the menu at the right end.
  float menu_w = 0;
  {
    // The larger text size lasts until the closing brace: it serves to measure the menu's width
    // and must not reach the language box.
    theme::TextSize size(16.0f);
    menu_w = ImGui::GetFrameHeight() * 1.4f;
  }
  const float right = ImGui::GetWindowContentRegionMax().x;
  // The 84 points repeat the box width set in language_box; change both together. At scale 1 with
  // the right edge at 1000 and a menu 36 wide, the box runs from 874 to 958 and the menu starts at
  // 964, leaving the 6 points between them.
  ImGui::SameLine(right - menu_w - pt(6.0f) - pt(84.0f));
  language_box(c);
  ImGui::SameLine(right - menu_w);
  menu(c);
  ImGui::PopStyleVar();
}

namespace {

constexpr std::string_view FAILED_ADDRESS_KEY = "address-failed";
constexpr std::string_view FAILED_AT_KEY = "address-failed-at";
// How long the status line speaks of an address that could not be opened.
constexpr double FAILED_ADDRESS_SHOWN_S = 8.0;

// The address the user asked for a moment ago and that could not be opened, if any.
std::optional<std::string> failed_address() {
  // Nothing erases the two entries; they simply age. A failure noted at 100 s is still returned at
  // 108 s and no longer after that.
  const auto at = theme::memory().get<double>(theme::global_id(FAILED_AT_KEY));
  if (!at || ImGui::GetTime() - *at > FAILED_ADDRESS_SHOWN_S) return std::nullopt;
  return theme::memory().get<std::string>(theme::global_id(FAILED_ADDRESS_KEY));
}

}  // namespace

// Stores a copy of the address, since the caller's characters may be gone by the next pass.
// Another failure overwrites both entries and starts the eight seconds again.
void address_failed(std::string_view url) {
  theme::memory().set<std::string>(theme::global_id(FAILED_ADDRESS_KEY), std::string(url));
  theme::memory().set<double>(theme::global_id(FAILED_AT_KEY), ImGui::GetTime());
}

namespace {

// What a full disk keeps from this computer: the system in use first, which holds the most work.
void not_kept_line(const std::optional<i18n::Message>& system, const std::optional<i18n::Message>& settings) {
  if (system) {
    theme::status_text(Tone::Danger, std::string(system->text()));
    widgets::hover_text(i18n::pick(NOT_KEPT_HOVER));
  } else if (settings) {
    theme::status_text(Tone::Danger, std::string(settings->text()));
    widgets::hover_text(i18n::pick(SETTINGS_NOT_KEPT_HOVER));
  }
}

}  // namespace

void status_line(Context& c) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(pt(6.0f), pt(4.0f)));
  const bool held = ImGui::IsAnyMouseDown();
  const auto text = [](const i18n::Message& m) { return std::string(m.text()); };
  // What the user just asked for comes first: nothing else would tell them it failed.
  const auto failed = failed_address();
  if (failed) {
    theme::status_text(Tone::Warning, i18n::format_current(PAGE_NOT_OPENED, *failed));
  }
  const auto not_kept = c.systems.not_kept();
  // What holds a close asked for, read as the closing notice reads it.
  const CloseHolds close = c.close_pending ? c.close_holds : CloseHolds{};
  // A failed address replaces the whole switch, even an error, for as long as it is shown.
  // Otherwise status_of picks the one state to tell.
  if (!failed) switch (status_of(c.devices, c.wanted, c.base, close, held, c.systems.restore().has_value(),
                                 not_kept.has_value() || c.settings_not_written.has_value())) {
    case Status::Waiting:
      theme::hint(i18n::pick(WAITING_FOR_SPEAKER));
      break;
    case Status::Updating:
      widgets::spinner();
      ImGui::SameLine();
      theme::hint(i18n::pick(UPDATING_AMPLIFIERS));
      break;
    case Status::Restoring:
      widgets::spinner();
      ImGui::SameLine();
      theme::hint(i18n::pick(RESTORING));
      break;
    case Status::Reading:
      widgets::spinner();
      ImGui::SameLine();
      theme::hint(i18n::pick(READING_SETTINGS));
      break;
    case Status::Sending:
      widgets::spinner();
      ImGui::SameLine();
      theme::hint(device::sending_units().text());
      break;
    case Status::Closing:
      widgets::spinner();
      ImGui::SameLine();
      theme::hint(device::closing().text());
      break;
    case Status::Error:
      // Relies on status_of answering Error only while a problem is set, as Information below
      // relies on a notice: both are dereferenced untested.
      theme::status_text(Tone::Danger, text(*c.devices.problem()));
      break;
    case Status::SoundCut:
      theme::status_text(Tone::Warning, i18n::pick(SOUND_CUT));
      break;
    case Status::Measuring:
      theme::hint(i18n::pick(MEASURING));
      break;
    case Status::Adjusting:
      theme::hint(i18n::pick(ADJUSTING));
      break;
    case Status::Information:
      theme::status_text(Tone::Information, text(*c.devices.sessions().notice()));
      break;
    case Status::Differ:
      theme::status_text(Tone::Information, i18n::pick(DIFFERENT_SETTINGS));
      widgets::hover_text(i18n::pick(DIFFERENT_SETTINGS_HOVER));
      break;
    // Draws nothing on purpose; the configuration label below still appears.
    case Status::Asked:
      break;
    case Status::UpToDate:
      theme::status_text(Tone::Success, i18n::pick(UP_TO_DATE));
      break;
    case Status::NotKept:
      not_kept_line(not_kept, c.settings_not_written);
      break;
  }
  if (c.base_info) {
    const std::string label = base_label(*c.base_info);
    const float w = ImGui::CalcTextSize(label.c_str()).x;
    // Right-aligns the label: with the edge at 1000 and a text 200 wide it starts at 796. If the
    // text is wider than the room, the difference falls below the cursor's x, which is then used
    // instead.
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - w - pt(4.0f)));
    theme::hint(label);
  }
  ImGui::PopStyleVar();
}

}  // namespace app::view
