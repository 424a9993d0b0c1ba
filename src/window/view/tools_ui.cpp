// The tools panel: the step bar, the notices, the listening and placement cards and the step
// cards of the measurement workflow, following the guide and the step the user chose.
#include <algorithm>
#include <chrono>
#include <cstdint>

#include <imgui.h>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/device/device.hpp"
#include "app/device/session.hpp"
#include "app/measure/amps.hpp"
#include "app/measure/assistant.hpp"
#include "app/measure/steps.hpp"
#include "app/systems/record.hpp"
#include "text/i18n_format.hpp"
#include "window/cards/run_status.hpp"
#include "window/cards/sub_card.hpp"
#include "window/theme/theme.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/theme_cards.hpp"
#include "window/theme/widgets.hpp"
#include "window/view/notices.hpp"
#include "window/view/parts_ui.hpp"
#include "window/view/steps.hpp"
#include "window/view/tools_ui_texts.hpp"
#include "window/view/view.hpp"

namespace app::view {
namespace {

using namespace tools_ui_texts;

using measurement::Step;
using theme::pt;
using theme::Tone;

// The height of the bottom banner on its last pass, which the panel's end keeps free.
constexpr std::string_view BANNER_ROOM_KEY = "bottom-banner-room";
// What the cards show of the kept measurements, parked under a resting pointer.
constexpr std::string_view KEPT_SHOWN_KEY = "tools-kept-shown";
// The step bar's labels beside a badge: the current step's name, a done step's tick.
constexpr float NAME_POINTS = 12.0f;
constexpr float TICK_POINTS = 11.0f;

// A callout spanning the column, then 8 points of space.
template <class F>
void notice(Tone tone, F&& content) {
  theme::callout(tone, std::forward<F>(content));
  gap(8.0f);
}

// The measurements of the step, shown, whose last save failed.
bool unsaved(const measurement::Assistant& assistant, Step step) {
  using measure_view::CardStep;
  if (step != Step::Raw && step != Step::Final) return false;
  return measure_view::not_kept_text(assistant, step == Step::Raw ? CardStep::Raw : CardStep::Final).has_value();
}

std::string debug_name(std::optional<Step> step) {
  if (!step) return "None";
  static constexpr std::array<const char*, 7> NAMES{"Identify", "Connection", "Raw", "Target", "Sub", "Equaliser", "Final"};
  return fmt::format("Some({})", NAMES[static_cast<std::size_t>(*step)]);
}

std::optional<Step> chosen(std::span<const Step> steps, std::span<const StepState> states, std::optional<Step> current) {
  std::optional<Step> clicked;
  const theme::Tokens& t = theme::tokens_of();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(pt(4.0f), pt(4.0f)));
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step step = steps[i];
    const StepState& state = states[i];
    if (i > 0) {
      ImGui::SameLine();
      const ImVec2 at = ImGui::GetCursorScreenPos();
      ImGui::Dummy(ImVec2(pt(10.0f), pt(20.0f)));
      ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, at.y + pt(10.0f)), ImVec2(at.x + pt(10.0f), at.y + pt(10.0f)),
                                          theme::ink(t.border), pt(1.0f));
      ImGui::SameLine();
    }
    const bool is_current = current == step;
    const bool locked = state.lock && !is_current;
    const std::string name(measurement::short_label(step).text());
    ImGui::PushID(static_cast<int>(i));
    ImGui::PushID("step-bar");
    ImGui::BeginGroup();
    const float top = ImGui::GetCursorPosY();
    theme::step_badge_toned(static_cast<unsigned>(i + 1), is_current, locked);
    // The label sits on the badge's middle line.
    const auto line_of = [&](float points) { return top + (pt(20.0f) - pt(points) * 1.25f) * 0.5f; };
    const auto beside = [&](std::string_view text, float points) {
      ImGui::SameLine();
      ImGui::SetCursorPosY(line_of(points));
      theme::styled_label(text, t.accent_text, points);
    };
    // Every badge keeps the height of a ticked one, no wider: a tick or a name coming as the start
    // reads the units does not push down what stands below the bar.
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::SetCursorPosY(line_of(TICK_POINTS));
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
    if (is_current) {
      beside(name, NAME_POINTS);
    } else if (state.done) {
      beside("✔", TICK_POINTS);
    }
    ImGui::EndGroup();
    const ImRect rect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    ImGui::SetCursorScreenPos(rect.Min);
    if (ImGui::InvisibleButton("##step", rect.GetSize())) clicked = step;
    theme::probe::note(name, "step", rect, ImGui::GetItemID());
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    widgets::hover_text(locked ? fmt::format("{}\n{}", name, *state.lock) : name);
    ImGui::PopID();
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
  return clicked;
}

void no_speaker(Context& c) {
  notice(Tone::Information, [&] {
    theme::styled_label(i18n::pick(NO_SPEAKER), theme::tokens_of().text, 12.5f, 0.0f, "label");
    wrapped(i18n::pick(CONNECT_USB));
    // Longer than the column in every language: it wraps inside the notice.
    wrapped_hint(i18n::pick(CLOSE_HFD));
    gap(4.0f);
    const auto wait = c.gate.why(gate::Work::SwitchAmplifiers);
    const bool tried = widgets::waiting_for(wait, [] { return theme::secondary_button(i18n::pick(TRY_DEMO)).clicked; });
    if (tried && !wait) c.actions.switch_demo(true);
  });
}

// Why the window still stays, the longest wait first.
const i18n::Texts& closes_when(const CloseHolds& holds) {
  switch (holds.first().value_or(CloseHold::PuttingBack)) {
    case CloseHold::Updating: return CLOSES_WHEN_UPDATED;
    case CloseHold::Sending: return CLOSES_WHEN_SENT;
    case CloseHold::Keeping: return CLOSES_WHEN_KEPT;
    case CloseHold::PuttingBack: break;
  }
  return CLOSES_WHEN_HELD;
}

void closing_notice(const Context& c) {
  const auto& holds = c.close_holds;
  const auto not_kept = c.systems.not_kept();
  if (!holds.record || holds.work()) {
    theme::callout(Tone::Information, [&] {
      theme::styled_label(device::closing().text(), theme::tokens_of().text, 12.5f, 0.0f, "label");
      wrapped(i18n::pick(closes_when(holds)));
    });
    if (not_kept) gap(6.0f);
  }
  // Said before the window goes, whether the close waits for the save or was asked again.
  if (not_kept) {
    theme::callout(Tone::Danger, [&] {
      wrapped(not_kept->text());
      if (c.close_ends_by) {
        // Nobody may be there to close it again: it says when it goes, and what with.
        const auto left = std::chrono::ceil<std::chrono::seconds>(*c.close_ends_by - c.now).count();
        wrapped_hint(i18n::format_current(CLOSES_UNSAVED_BY, std::max<std::int64_t>(left, 1)));
      } else if (holds.record) {
        wrapped_hint(i18n::pick(CLOSES_WHEN_SAVED));
      }
    });
  }
}

// The card of a refused run stays open, whatever the step to do, until the user moves on: a step
// chosen, another part brought into view, or the next run.
void hold_refused_card(Context& c) {
  Guide& guide = c.views.guide;
  if (!guide.held) return;
  const bool elsewhere = c.views.scroll_to && c.views.scroll_to != measurement::ScrollRequest::to(*guide.held);
  if (elsewhere || c.assistant.run() || c.assistant.request()) {
    guide.held.reset();
    return;
  }
  if (guide.folded) guide.open = guide.held;
}

void coupling_notices(Context& c) {
  if (c.devices.sessions().state() != device::Session::Idle) return;
  if (auto gap_message = c.devices.gap_message()) {
    notice(Tone::Warning, [&] { wrapped(gap_message->text()); });
  } else if (c.devices.coupling_message()) {
    notice(Tone::Warning, [&] {
      wrapped(c.devices.coupling_message()->text());
      gap(4.0f);
      // Every unit gets the main amplifier's values as read: not before they are.
      const auto wait = c.gate.why(gate::Work::Equaliser);
      const bool clicked =
          widgets::waiting_for(wait, [] { return theme::secondary_button(i18n::pick(RESYNC)).clicked; });
      if (!wait) widgets::hover_text(i18n::pick(RESYNC_HOVER));
      if (clicked && !wait) c.actions.resync();
    });
  }
}

}  // namespace

std::optional<Step> step_bar(std::span<const Step> steps, std::span<const StepState> states, std::optional<Step> current) {
  return chosen(steps, states, current);
}

void notices(Context& c) {
  for (const auto* message : {&c.startup_message, &c.base_message}) {
    if (*message) notice(Tone::Danger, [&] { wrapped((*message)->text()); });
  }
  if (c.devices.link_state().devices.empty()) return;
  if (demo_base_warning(c.devices, c.base_info)) {
    notice(Tone::Warning, [&] { wrapped(i18n::pick(DEMO_BASE_CONFIGURATION)); });
  }
  for (const auto& n : unit_notices(c.devices, c.base)) {
    ImGui::PushID(n.key.c_str());
    switch (n.kind) {
      case UnitNotice::Kind::Password:
        notice(Tone::Warning, [&] {
          wrapped(n.text);
          gap(4.0f);
          if (theme::secondary_button(i18n::pick(ENTER_PASSWORD)).clicked) {
            c.actions.ask_password(n.key);
          }
        });
        break;
      case UnitNotice::Kind::Unknown:
        notice(Tone::Warning, [&] { wrapped(n.text); });
        if (n.naming) notice(Tone::Warning, [&] { wrapped(*n.naming); });
        break;
      case UnitNotice::Kind::Message:
        notice(Tone::Warning, [&] { wrapped(n.text); });
        break;
    }
    ImGui::PopID();
  }
}

void tools(Context& c) {
  Guide& guide = c.views.guide;
  if (!guide.seen) {
    guide.open.reset();
    guide.seen = true;
    // Until the user clicks in the panel, a step to do that comes from what the start
    // read, not from what the user did.
    guide.untouched = true;
  }
  const auto steps = c.actions.steps();
  // While the units are read the next step is a guess from what is known so far (with no unit
  // listed yet, the connection): none is proposed, and the guide keeps what it showed.
  const bool loading = c.actions.loading();
  // A step that comes as the loading spell ends (the guide keeps the last one until then) after
  // kept measurements came in comes from them, not from what the user did.
  if (c.assistant.loading()) guide.kept_read = true;
  const auto steady = guide.steady(loading ? std::nullopt : c.actions.next_step(), loading, c.now);
  const bool pointed = widgets::pointer_on_panel();
  if (!pointed || c.assistant.run() || c.assistant.request()) guide.choosing = false;
  // Kept measurements that come in under a resting pointer wait, in the cards, for it to leave or
  // click there.
  const bool kept = c.assistant.raw_from_disk();
  const bool kept_shown = widgets::parked(theme::global_id(KEPT_SHOWN_KEY), kept);
  guide.kept_parked = kept && !kept_shown;
  if (steady != guide.reported) {
    spdlog::debug("guide: step to do {} (loading {})", debug_name(steady), loading);
    guide.reported = steady;
    guide.open_later.reset();
    if (steady && guide.folded && !guide.choosing) {
      const bool kept_came = (guide.kept_read || guide.kept_parked) && c.assistant.raw_from_disk();
      if ((kept_came || guide.untouched) && pointed) {
        guide.open_later = steady;
      } else {
        guide.open = steady;
      }
    }
  }
  if (!guide.busy_since) guide.kept_read = false;
  if (guide.open_later && (!pointed || !guide.folded)) {
    if (guide.folded) guide.open = guide.open_later;
    guide.open_later.reset();
  }
  if (const auto opened = theme::take_opened_step(); opened && *opened >= 1 && *opened - 1 < steps.size()) {
    if (guide.folded) guide.open = steps[*opened - 1];
    if (guide.held != steps[*opened - 1]) guide.held.reset();
    guide.open_later.reset();
  }

  const auto placement_refusal = c.devices.placement_refusal();
  const bool expert = c.settings.expert || c.admin;
  const auto setup_refusal = c.assistant.setup_refusal(c.settings.measure, c.amps, expert);
  StepInputs in;
  in.placed = !placement_refusal;
  in.made_of = systems::made_of([&] {
    std::vector<product::ProductRef> products;
    for (const auto& slot : c.devices.system()->slots) {
      if (slot.product) products.push_back(slot.product);
    }
    return products;
  }());
  if (setup_refusal) in.setup_refusal = std::string(setup_refusal->text());
  in.measuring = c.assistant.run().has_value();
  in.demo = c.devices.demo();
  in.output = c.settings.measure.output;
  in.input = c.settings.measure.input;
  if (c.assistant.raw()) {
    std::array<std::size_t, 2> per_side{};
    for (const auto& r : c.assistant.raw()->recordings) {
      if (const auto side = r ? c.assistant.raw()->side_of(*r) : std::nullopt)
        ++per_side[static_cast<std::size_t>(*side)];
    }
    in.raw_positions = std::max<std::size_t>(1, std::max(per_side[0], per_side[1]));
  }
  in.another_preset = c.actions.another_preset().has_value();
  in.accepted = c.actions.eq_accepted();
  in.proposals = c.actions.proposals();
  in.final_results = c.assistant.final().has_value();
  if (c.units_unread) in.units_unread = std::string(c.units_unread->text());
  if (c.measurements_unread) in.measurements_unread = std::string(c.measurements_unread->text());
  const auto states = step_states(steps, in);

  if (steps.size() > 1) {
    if (theme::memory().take<bool>(theme::global_id(theme::REVEAL_STEP_BAR_KEY))) ImGui::SetScrollHereY(0.0f);
    if (const auto clicked = step_bar(steps, states, steady)) {
      c.views.scroll_to = measurement::ScrollRequest::to(*clicked);
      if (guide.folded) guide.open = *clicked;
      guide.held.reset();
      guide.open_later.reset();
    }
    gap(6.0f);
  }
  hold_refused_card(c);

  // A close that goes waits for the amplifiers to be put back: the bottom banner says so, and
  // nothing can be started meanwhile, nor does any card scroll itself to the fore. One the window
  // keeps for an unsaved record leaves the window in use, each control as its row says.
  const bool close_goes = c.gate.states().has(gate::State::CloseGoing);
  if (close_goes) c.views.scroll_to.reset();
  ImGui::BeginDisabled(close_goes);
  notices(c);
  if (!c.devices.link_state().devices.empty()) {
    const bool recognised = std::any_of(c.devices.units().begin(), c.devices.units().end(),
                                        [](const auto& kv) { return kv.second.recognised; });
    if (recognised) coupling_notices(c);
  } else if (!units_expected(c.devices)) {
    no_speaker(c);
  }
  if (c.systems_view) {
    if (c.systems.offline()) notice(Tone::Information, [&] { systems_view::offline_notice(*c.systems_view); });
    if (c.systems.offer()) notice(Tone::Information, [&] { systems_view::offer(*c.systems_view); });
  }

  // The cards the listener uses every day, locked while a run has the units.
  const bool quiet = c.gate.may(gate::Work::Listening);
  listen_card(c);

  const bool recognising = c.systems.recognising();
  const std::optional<std::string> recognising_note =
      recognising ? std::optional<std::string>(measurement::recognising_message().text()) : std::nullopt;
  const auto card_of = [&](Step step, bool placement) {
    StepCard card;
    const auto at = std::find(steps.begin(), steps.end(), step);
    if (at != steps.end()) {
      const StepState& s = states[static_cast<std::size_t>(at - steps.begin())];
      card.status = s.status;
      card.number = static_cast<unsigned>(at - steps.begin()) + 1;
      if (!placement) card.note = s.lock;
    } else if (step == Step::Identify && in.placed && !in.made_of.empty() && !in.units_unread) {
      card.status = in.made_of;
    }
    if (recognising_note) card.note = recognising_note;
    if (guide.folded && guide.open) card.forced = *guide.open == step;
    // Measurements that could not be saved keep their card open, where it says so, until a later
    // save of them succeeds: folded away, they would pass for kept.
    if (unsaved(c.assistant, step)) card.forced = true;
    card.current = steady == step;
    card.scroll = c.views.scroll_to == measurement::ScrollRequest::to(step);
    return card;
  };

  placement_card(c, card_of(Step::Identify, true));
  if (c.views.scroll_to == measurement::ScrollRequest::to(Step::Identify)) c.views.scroll_to.reset();

  if (step_cards_shown(c.devices, recognising)) {
    // Every step but Equaliser is scrolled to here; the automatic equaliser's block takes that one.
    // The card that holds a refusal is asked again until it stands in view: a turn of the wheel
    // still on its way as the run ended would take the scroll's place, and the user, who did not
    // ask for the card, would not find it (at the panel's end nothing else brings it back).
    std::optional<Step> scroll;
    if (c.views.scroll_to && c.views.scroll_to->step && *c.views.scroll_to->step != Step::Equaliser) {
      scroll = c.views.scroll_to->step;
      if (scroll != guide.held) c.views.scroll_to.reset();
    }
    const auto step_card = [&](Step step, std::string_view title, std::string_view id, bool default_open) {
      StepCard card = card_of(step, false);
      card.scroll = scroll == step;
      theme::step_card_forced(header_of(card), title, id, default_open, card.forced, [&] { c.actions.card_body(step); });
      if (card.scroll && c.views.scroll_to == measurement::ScrollRequest::to(step) && theme::card_in_view())
        c.views.scroll_to.reset();
      gap(8.0f);
    };
    step_card(Step::Connection, i18n::pick(CONNECTION), "measure-setup", !c.assistant.raw());
    step_card(Step::Raw, i18n::pick(RAW_MEASUREMENT), "measure-raw", true);
    if (c.devices.own_target()) {
      step_card(Step::Target, i18n::pick(TARGET), "measure-target", true);
    }
    // Not a step of the list in this edition: the sub's settings have a card of their own,
    // locked like the listening card while a measurement holds the amplifiers.
    if (measure_view::has_subs(*c.devices.system())) {
      theme::StepHeader header;
      header.reveal = scroll == Step::Sub;
      ImGui::BeginDisabled(!quiet);
      theme::step_card_forced(header, "Sub", "sub", true, std::nullopt, [&] { c.actions.card_body(Step::Sub); });
      ImGui::EndDisabled();
      gap(8.0f);
    }
    ImGui::BeginDisabled(!quiet);
    c.actions.eq_tools(card_of(Step::Equaliser, false));
    ImGui::EndDisabled();
    step_card(Step::Final, i18n::pick(FINAL_MEASUREMENT), "measure-final", true);
  }
  ImGui::EndDisabled();
  // A click in the panel is the user's own move: a step to do that comes from then on may come
  // from it (what the kept measurements brought comes in on the next pass, once the click was
  // taken by what it aimed at).
  const bool released = pointed && ImGui::IsMouseReleased(ImGuiMouseButton_Left);
  if (released) guide.untouched = false;
  // A click that made a choice (on its press or its release, as the control takes it) holds the
  // card it was made in; any other click lets it go. A setting the cards change by themselves is
  // no choice of the user's.
  const bool pressed = pointed && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  if (guide.chose && (pressed || released)) {
    guide.choosing = true;
  } else if (pressed) {
    guide.choosing = false;
  }
  guide.chose = false;
  if (const auto room = theme::memory().get<float>(theme::global_id(BANNER_ROOM_KEY))) ImGui::Dummy(ImVec2(0.0f, *room));
}

void bottom_banner(Context& c, ImVec2 min, ImVec2 max) {
  auto& memory = theme::memory();
  const ImGuiID room = theme::global_id(BANNER_ROOM_KEY);
  const bool restore = c.systems_view && c.systems.restore();
  if ((!c.close_pending && !restore) || max.x <= min.x) {
    memory.remove(room);
    return;
  }
  // Clear of the panel's scroll bar, on the panel's own fill: what it covers does not show through.
  const float width = max.x - min.x - ImGui::GetStyle().ScrollbarSize;
  ImGui::SetNextWindowPos(ImVec2(min.x, max.y), ImGuiCond_Always, ImVec2(0.0f, 1.0f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(width, max.y - min.y));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::vec4(theme::tokens_of().side_panel_fill));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(pt(12.0f), pt(8.0f)));
  constexpr ImGuiWindowFlags FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_NoFocusOnAppearing;
  const bool open = ImGui::Begin("##bottom-banner", nullptr, FLAGS);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor();
  if (open) {
    if (c.close_pending) closing_notice(c);
    if (c.close_pending && restore) gap(6.0f);
    if (restore) {
      ImGui::BeginDisabled(c.gate.states().has(gate::State::CloseGoing));
      theme::callout(Tone::Warning, [&] { systems_view::restore_notice(*c.systems_view); });
      ImGui::EndDisabled();
    }
    memory.set<float>(room, ImGui::GetWindowHeight());
  }
  ImGui::End();
}

}  // namespace app::view
