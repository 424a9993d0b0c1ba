// The drawing of the amplifier upgrade's notice and window.
#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

#include "app/amp_upgrade.hpp"
#include "app/device/session.hpp"
#include "app/device/upgrade.hpp"
#include "text/i18n_format.hpp"
#include "text/text.hpp"
#include "window/amp_upgrade_window_texts.hpp"
#include "window/theme/modal.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/widgets.hpp"
#include "window/update_card.hpp"

namespace app::amp_upgrade {
namespace {

using namespace amp_upgrade_window_texts;

using device::upgrade::Stage;
using device::upgrade::Step;
using device::upgrade::UpUnit;
using i18n::Message;
using theme::pt;
using StepKind = Step::Kind;

// Handed to theme::modal as it is, unlike the gaps, which go through pt() in space().
constexpr float WINDOW_WIDTH = 460.0f;


// The gap is an item of its own, so ImGui's spacing between items comes on top of the points
// given.
void space(float points) { ImGui::Dummy(ImVec2(0.0f, pt(points))); }

// A text that wraps at the window's width.
template <class F>
void wrapped(F&& draw) {
  // The push and the pop have to stay paired: a wrap position left behind would apply to whatever
  // is drawn next in the window.
  ImGui::PushTextWrapPos(0.0f);
  std::forward<F>(draw)();
  ImGui::PopTextWrapPos();
}
void label(std::string_view text) {
  theme::wrapped_text(text, 0.0f);
  theme::probe::note_last(text, "label");
}

// The place's name in the current language, capitalised: "Left", "Both sides (FA50x)".
std::string place_label(const speaker_system::System& system, std::size_t slot) {
  // A slot beyond the system's list gives an empty name instead of reading past its end.
  if (slot >= system.slots.size()) return {};
  return text::capitalised(system.slot_names(slot).text());
}

// The mark of one row of steps over all units.
void mark(const std::vector<UpUnit>& units, Step UpUnit::*step) {
  // One mark has to sum up the same step of several units, so the order of the tests decides. A
  // failure on any unit wins over everything else, even while other units are still working.
  const theme::Tokens& t = theme::tokens_of();
  const auto any = [&](StepKind k) {
    return std::any_of(units.begin(), units.end(), [&](const UpUnit& u) { return (u.*step).is(k); });
  };
  // all_of is true for an empty list, so a row without units gets the dash of "not needed".
  const auto every = [&](auto pred) { return std::all_of(units.begin(), units.end(), [&](const UpUnit& u) { return pred(u.*step); }); };
  if (any(StepKind::Failed)) {
    theme::styled_label("\u2716", t.danger, 12.5f, 0.0f, "mark");
  } else if (every([](const Step& s) { return s.is(StepKind::NotNeeded); })) {
    theme::styled_label("\u2013", t.text_muted, 12.5f, 0.0f, "mark");
  } else if (every([](const Step& s) { return s.finished(); })) {
    theme::styled_label("\u2714", t.success, 12.5f, 0.0f, "mark");
  } else if (any(StepKind::Running) || any(StepKind::Done)) {
    // Done counts here too: with one unit done and another still waiting, the row is under way
    // although nothing runs at this instant, and the spinner must not fall back to the empty
    // circle.
    widgets::spinner();
  } else {
    theme::styled_label("\u25cb", t.text_muted, 12.5f, 0.0f, "mark");
  }
}

// The pointer to member selects which step of a unit is summed up, so one function serves the
// base, name and logo rows.
void step_row(const std::vector<UpUnit>& units, Step UpUnit::*step, const Message& text) {
  mark(units, step);
  ImGui::SameLine();
  theme::styled_label(text.text(), theme::tokens_of().static_text);
}

// Needs offer.to to be set, since its name is stored on dismissal; show() checks that before it
// draws the notice.
void notice_content(State& state, const Offer& offer) {
  // The dismissal is remembered by canonical name, which show() looks up: the same target stays
  // hidden while this state lives, and an offer with another name still appears.
  if (theme::notice_title_row(i18n::format_current(NOTICE_TITLE, title_of(offer)), true))
    state.dismissed.push_back(offer.to->canonical_name);
  wrapped([&] {
    // Resuming is tested first, so an offer that is both resumed and breaking shows the completion
    // text and not the warning.
    if (offer.resume)
      theme::hint(completes().text());
    else if (offer.breaking)
      theme::status_text(theme::Tone::Warning, breaking_short().text());
    else
      theme::hint(kept().text());
  });
  space(4.0f);
  // Stores a copy of the offer, so the window keeps the one the user saw even if the devices
  // propose another later.
  if (theme::primary_button(VIEW.text()).clicked) state.open = offer;
}

}  // namespace

// Draws the question put before an upgrade starts. It only reports the button pressed in this
// pass; show() adds the offer and the caller carries the action out.
std::optional<Action> before(const device::Devices& devices, const Offer& offer,
                             const std::optional<i18n::Message>& wait) {
  if (offer.resume) {
    label(completes().text());
  } else {
    label((offer.factory ? WHAT_HAPPENS_FACTORY : WHAT_HAPPENS).text());
    wrapped([&] {
      if (offer.breaking)
        theme::status_text(theme::Tone::Warning, BREAKING.text());
      else
        theme::hint(kept().text());
      if (offer.logo) theme::hint(LOGO.text());
    });
  }
  space(6.0f);
  // Asked again on each pass, so the reason and the disabled button follow the devices while the
  // window is up.
  const auto refusal = devices.upgrade_refusal(offer);
  // The units are listed only when they could be placed and the target is known, because the place
  // names come from the target's system. A unit without a serial number keeps its row, with
  // nothing after the dash.
  if (const auto placed = devices.upgrade_units(offer); placed && offer.to) {
    for (const auto& [key, place] : *placed)
      theme::hint(fmt::format("\u2022 {} \u2014 {}", place_label(offer.to->system, place),
                              devices.unit_serial(key).value_or("")));
  }
  if (refusal) {
    space(4.0f);
    wrapped([&] { theme::status_text(theme::Tone::Danger, refusal->text()); });
  }
  space(6.0f);
  std::optional<Action> action;
  theme::action_row([&] {
    // Factory is tested before resume, so an offer with both flags reads "Reinstall"; one with
    // neither reads "Update".
    const Message& start = offer.factory ? REINSTALL : offer.resume ? INSTALL : UPDATE;
    const bool clicked = widgets::waiting_for(wait, [&] {
      ImGui::BeginDisabled(refusal.has_value());
      const bool pressed = theme::primary_button(start.text()).clicked;
      ImGui::EndDisabled();
      return pressed;
    });
    // The start is refused here as well as by the disabled button: a click counts only with
    // neither a refusal nor a wait. Closing below has no such condition.
    if (clicked && !refusal && !wait) action = Action::Start;
    if (theme::secondary_button((offer.factory ? CANCEL : LATER).text()).clicked) action = Action::Close;
  });
  return action;
}

// Draws a record, running or ended. The rows and the bar are common to both; the result and the
// buttons exist only once it no longer runs.
std::optional<Action> during(const device::upgrade::Upgrading& record, const std::optional<i18n::Message>& wait) {
  const auto& units = record.units;
  step_row(units, &UpUnit::base, CONFIGURING);
  step_row(units, &UpUnit::name, RENAMING);
  if (record.offer.logo) step_row(units, &UpUnit::logo, SENDING_LOGO);
  space(6.0f);
  widgets::progress_bar(record.progress(), ImGui::GetContentRegionAvail().x, percent(record.progress()), record.runs());
  space(4.0f);
  // Leaving here means that no action can come from the content of a running upgrade.
  if (record.runs()) {
    wrapped([] { theme::hint(DO_NOT_UNPLUG.text()); });
    return std::nullopt;
  }
  const auto any_logo = [&](StepKind k) {
    return std::any_of(units.begin(), units.end(), [&](const UpUnit& u) { return u.logo.is(k); });
  };
  // Null when no step failed, hence the tests before each use.
  const Step* failed = record.first_failure();
  wrapped([&] {
    // Done does not exclude a failed logo: the success line and the red logo line then appear
    // together.
    if (record.stage == Stage::Done) {
      theme::status_text(
          theme::Tone::Success,
          i18n::format_current(DONE, record.offer.to ? record.offer.to->version : ""));
      if (record.offer.breaking) label(REDO.text());
      if (any_logo(StepKind::Done)) theme::status_text(theme::Tone::Information, SWITCH_OFF_ON.text());
      if (any_logo(StepKind::Failed) && failed)
        theme::status_text(theme::Tone::Danger,
                           i18n::format_current(LOGO_FAILED, failed->message.text()));
    } else {
      // Reached by a record that has ended in a stage other than Done; the failure may be absent,
      // but the advice is still given.
      if (failed) theme::status_text(theme::Tone::Danger, failed->message.text());
      label(KEPT_VERSION.text());
    }
  });
  space(6.0f);
  std::optional<Action> action;
  theme::action_row([&] {
    if (theme::secondary_button(CLOSE.text()).clicked) action = Action::Close;
    // Shared by both repeat buttons, so that a click during a wait is ignored in the same way for
    // each.
    const auto again = [&](const Message& label) {
      return widgets::waiting_for(wait, [&] { return theme::primary_button(label.text()).clicked; }) && !wait;
    };
    // After Done only the logo can be sent again, as the rest is in place; after Stopped the whole
    // upgrade starts over. Any other ending leaves just "Close".
    if (record.stage == Stage::Done && any_logo(StepKind::Failed)) {
      if (again(SEND_LOGO_AGAIN)) action = Action::SendLogoAgain;
    } else if (record.stage == Stage::Stopped) {
      if (again(START_AGAIN)) action = Action::Start;
    }
  });
  return action;
}

// Draws either the window or the notice, never both in one pass. A result comes only from the
// window: the notice's buttons change the state directly, and "View" takes effect when window_up
// is asked on a later pass.
std::optional<Chosen> show(State& state, const device::Devices& devices, bool measuring, float offset,
                           const std::optional<i18n::Message>& wait) {
  const auto& record = devices.upgrades().record();
  const bool has_record = record.has_value();
  constexpr const char* ID = "amp_upgrade";
  if (window_up(state, devices)) {
    // The record's offer outlives the window's: a copy, since the action may replace the record.
    const Offer offer = has_record ? record->offer : *state.open;
    std::optional<Action> action;
    // Read once, so the permission to dismiss the window and the test on Close below agree within
    // the pass.
    const bool runs = devices.upgrades().runs();
    bool close = false;
    // Escape or a click outside asks to close it, as for every small window, but a running update
    // keeps it up. The record replacing the offer is other content: the window waits to be seen
    // again before it answers.
    const auto pass = theme::modal(
        ID, WINDOW_WIDTH, !runs,
        [&] {
          theme::section_title((offer.factory ? SECTION_FACTORY : SECTION).text());
          theme::styled_label(title_of(offer), theme::tokens_of().active_text, 12.5f, 0.0f, "title");
          space(4.0f);
          action = has_record ? during(*record, wait) : before(devices, offer, wait);
          // Start raises the flag, and so does Close when nothing runs. Sending the logo again
          // does not, so the window stays to show its progress.
          close = action && (*action == Action::Start || (*action == Action::Close && !runs));
        },
        [] {}, close, has_record ? 1 : 0);
    // A button pressed in the same pass takes precedence over the request to close.
    if (!action && pass.asks_close) action = Action::Close;
    // The last field is true when the choice was made on an offer, before any record existed.
    if (action) return Chosen{*action, offer, !has_record};
    return std::nullopt;
  }
  // Nothing asks for the window any more: its record or its offer went away elsewhere.
  theme::close_if_open(ID);

  const auto session = devices.sessions().state();
  // The notice is only held back during a measurement or while a session ends; nothing is marked
  // as dismissed, so it can return afterwards.
  if (measuring || session == device::Session::Measuring || session == device::Session::Ending ||
      session == device::Session::Stopping)
    return std::nullopt;
  const auto offer = devices.upgrade_offer();
  // The target is required from here on: its name is compared below and stored by notice_content.
  if (!offer || !offer->to) return std::nullopt;
  const auto& dismissed = state.dismissed;
  if (std::find(dismissed.begin(), dismissed.end(), offer->to->canonical_name) != dismissed.end()) return std::nullopt;
  self_update::notice("##amp_upgrade", [&] { notice_content(state, *offer); }, offset);
  return std::nullopt;
}

}  // namespace app::amp_upgrade
