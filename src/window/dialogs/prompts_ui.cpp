// The password question and the three measurement prompts, each in its own modal.
#include <imgui.h>
#include <imgui_internal.h>
#include <string.h>  // explicit_bzero

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>

#include "text/i18n_format.hpp"
#include "text/text.hpp"
#include "window/cards/run_status.hpp"
#include "window/dialogs/body_text.hpp"
#include "window/dialogs/dialog.hpp"
#include "window/dialogs/modals.hpp"
#include "window/dialogs/prompts.hpp"
#include "window/dialogs/prompts_ui_texts.hpp"
#include "window/dialogs/texts.hpp"
#include "window/graphs/graph_area.hpp"
#include "window/theme/modal.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/theme_cards.hpp"
#include "window/theme/widgets.hpp"

namespace app::dialogs {

namespace {

using namespace prompts_ui_texts;

using i18n::pick;
using i18n::Texts;
using theme::Tone;

// The window's content width in points.
float window_width() { return ImGui::GetMainViewport()->WorkSize.x / theme::pt(1.0f); }
float window_height() { return ImGui::GetMainViewport()->WorkSize.y / theme::pt(1.0f); }

// The toolkit keeps its own copies of what a text field holds (the text, the text it started
// with and its undo records) until another field is edited: they are wiped with the buffer.
void wipe_field_copies(ImGuiID field) {
  ImGuiInputTextState& st = ImGui::GetCurrentContext()->InputTextState;
  if (st.ID != field) return;
  if (st.TextW.Data) ::explicit_bzero(st.TextW.Data, static_cast<std::size_t>(st.TextW.Capacity) * sizeof(ImWchar));
  if (st.TextA.Data) ::explicit_bzero(st.TextA.Data, static_cast<std::size_t>(st.TextA.Capacity));
  if (st.InitialTextA.Data) ::explicit_bzero(st.InitialTextA.Data, static_cast<std::size_t>(st.InitialTextA.Capacity));
  ::explicit_bzero(&st.Stb.undostate, sizeof(st.Stb.undostate));
  st.Stb.undostate.redo_point = STB_TEXTEDIT_UNDOSTATECOUNT;
  st.Stb.undostate.redo_char_point = STB_TEXTEDIT_UNDOCHARCOUNT;
  st.CurLenW = st.CurLenA = 0;
}

bool has_sub_place(const device::Devices& devices) {
  return std::ranges::any_of(devices.system()->slots, [](const speaker_system::Slot& slot) {
    return slot.product && slot.product->role == product::Role::Sub;
  });
}

}  // namespace

void password_question(Context& context, theme::FnRef<void()> inner) {
  constexpr const char* ID = "password";
  const auto& questions = context.devices.questions();
  if (questions.empty()) {
    static_cast<void>(context.state.password.follow({}));
    theme::close_if_open(ID);
    inner();
    return;
  }
  const device::Question question = questions.front();
  // A question for another unit never shows what was typed for the previous one, not even from
  // the toolkit's own copy in a field still being edited.
  const bool other_unit = context.state.password.follow(question.key);
  const std::string serial = question_serial(context.devices, question);
  std::optional<PasswordAnswer> answer;
  ImGuiID field = 0;
  bool close = false;
  theme::modal(
      ID, 380, false,
      [&] {
        theme::section_title(pick(PASSWORD));
        wrapped(i18n::format_current(PROTECTED, serial));
        if (question.wrong) theme::status_text(Tone::Danger, pick(WRONG));
        space(4);
        ImGui::SetNextItemWidth(-FLT_MIN);
        field = ImGui::GetID("##password");
        if (other_unit) {
          if (ImGui::GetActiveID() == field) ImGui::ClearActiveID();
          wipe_field_copies(field);
        }
        // Beneath a dialog or a prompt the field leaves the keys to it: taking the focus there makes
        // the toolkit close the modals above it, which come up again, hidden, in the next pass.
        if (ImGui::GetActiveID() != field && ImGui::GetTopMostPopupModal() == ImGui::GetCurrentWindow())
          ImGui::SetKeyboardFocusHere();
        auto& buffer = context.state.password;
        const bool entered = ImGui::InputText("##password", buffer.data(), buffer.capacity(),
                                              ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue |
                                                  ImGuiInputTextFlags_NoUndoRedo);
        theme::probe::note_last("password", "field");
        if (entered) answer = PasswordAnswer{false};
        space(6);
        theme::action_row([&] {
          if (theme::primary_button(pick(UNLOCK)).clicked) answer = PasswordAnswer{false};
          if (theme::secondary_button(pick(texts::CANCEL)).clicked) answer = PasswordAnswer{true};
        });
        close = answer.has_value();
      },
      inner, close);
  if (!answer) return;
  answer_password(context, *answer);
  if (ImGui::GetActiveID() == field) ImGui::ClearActiveID();
  wipe_field_copies(field);
}

void measured_prompt(Context& context, theme::FnRef<void()> inner) {
  constexpr const char* ID = "measured";
  auto& state = context.state;
  if (state.measured_prompt && (!context.assistant.raw() || context.assistant.raw()->recordings.empty())) {
    // Nothing was recorded: there is nothing to go on from.
    state.measured_prompt = false;
  }
  if (!state.measured_prompt) {
    theme::close_if_open(ID);
    inner();
    return;
  }
  const auto next = next_position(*context.assistant.raw());
  const auto warning = run_refusal(context, measurement::Asked::Raw);
  std::optional<MeasuredAnswer> answer;
  // Going on shows a proposal only when one waits; otherwise it leads to the equaliser's step,
  // where the user asks for one.
  const auto go_on = pick(context.actions.has_proposals() ? SEE_PROPOSAL : TO_EQUALISER);
  bool close = false;
  const auto pass = theme::modal(
      ID, guide_width(window_width()), true,
      [&] {
        theme::section_title(pick(MEASUREMENT_DONE));
        // The raw save ends after the prompt comes up: a failure shows here, above the guide that
        // ticks the positions measured, once it is known, so that they are never taken for kept.
        if (const auto& why = context.assistant.not_kept()[0]) {
          toned(Tone::Danger, i18n::format_current(POSITIONS_NOT_KEPT, why->text()));
          space(4);
        }
        // Fewer positions than the user asked to add to: the earlier ones are gone, said here.
        if (context.assistant.replaced_unlike()) {
          toned(Tone::Warning, measurement::replaces_unlike().text());
          space(4);
        }
        context.actions.mic_guide(next, guide_picture_width(window_height()));
        if (next && warning) {
          space(4);
          toned(Tone::Warning, warning->text());
        }
        space(6);
        theme::action_row([&] {
          if (next) {
            const auto measure_wait = start_refusal(context, measurement::Asked::Raw);
            const bool next_clicked =
                widgets::waiting_for(measure_wait, [&] { return theme::primary_button(pick(NEXT_POSITION)).clicked; });
            if (next_clicked && !measure_wait) answer = MeasuredAnswer::NextPosition;
            if (theme::secondary_button(pick(SKIP_POSITIONS)).clicked) answer = MeasuredAnswer::GoOn;
            widgets::hover_text(go_on);
          } else if (theme::primary_button(go_on).clicked) {
            answer = MeasuredAnswer::GoOn;
          }
        });
        close = answer.has_value();
      },
      inner, close);
  if (answer) {
    answer_measured(context, *answer);
  } else if (pass.asks_close) {
    answer_measured(context, MeasuredAnswer::GoOn);
  }
}

void accepted_prompt(Context& context, theme::FnRef<void()> inner) {
  constexpr const char* ID = "accepted";
  // "Equaliser sent" once it is: the prompt waits for the writes of the acceptance.
  if (!context.state.accepted_prompt || !prompts_may_show(context) || context.devices.sending()) {
    theme::close_if_open(ID);
    inner();
    return;
  }
  std::optional<bool> measure_now;
  bool close = false;
  // A run the units would refuse is not asked for, as from the final card: the prompt says why
  // and waits with it as it waits for the program, its reason the button's hover either way.
  const auto final_wait = start_refusal(context, measurement::Asked::Final);
  const auto refusal = run_refusal(context, measurement::Asked::Final);
  const auto pass = theme::modal(
      ID, 440, true,
      [&] {
        theme::section_title(pick(EQ_SENT));
        wrapped(pick(MEASURE_NOW));
        widgets::hover_text(pick(has_sub_place(context.devices) ? COMPARES_WITH_SUBS : COMPARES));
        if (refusal) {
          space(4);
          toned(Tone::Warning, refusal->text());
        }
        space(6);
        theme::action_row([&] {
          const bool measure =
              widgets::waiting_for(final_wait, [&] { return theme::primary_button(pick(MEASURE_RESULT)).clicked; });
          if (measure && !final_wait) measure_now = true;
          if (theme::secondary_button(pick(LATER)).clicked) measure_now = false;
        });
        close = measure_now.has_value();
      },
      inner, close);
  if (measure_now || pass.asks_close) answer_accepted(context, measure_now.value_or(false));
}

void final_prompt(Context& context, theme::FnRef<void()> inner) {
  constexpr const char* ID = "final";
  if (!context.state.final_prompt || !prompts_may_show(context)) {
    theme::close_if_open(ID);
    inner();
    return;
  }
  const auto& check = context.assistant.bass_check();
  const auto verdict = check ? std::optional(bass_verdict(*check, subs_could_share(context))) : std::nullopt;
  const auto gaps = context.actions.target_gaps();
  std::optional<FinalAnswer> answer;
  bool close = false;
  const auto pass = theme::modal(
      ID, 460, true,
      [&] {
        theme::section_title(pick(FINAL_DONE));
        wrapped(i18n::format_current(FINAL_COMPARES,
                                     measure_view::curve_name(measure_view::Curve::Final)));
        if (verdict) {
          space(4);
          toned(verdict->kind == BassVerdict::Kind::AsPredicted ? Tone::Success : Tone::Warning, verdict->text);
        } else if (context.assistant.bass_note()) {
          space(4);
          toned(Tone::Warning, i18n::format_current(NOT_CHECKED, *context.assistant.bass_note()));
        }
        // The final save ends after the prompt comes up: a failure shows here once it is known.
        if (const auto not_kept = measure_view::not_kept_text(context.assistant, measure_view::CardStep::Final)) {
          space(4);
          toned(Tone::Danger, *not_kept);
        }
        if (!gaps.empty()) {
          space(4);
          wrapped(i18n::format_current(GAP_TITLE, text::hz_value(gaps.front().band_hz.first),
                                       text::hz_value(gaps.front().band_hz.second)));
          for (const auto& gap : gaps) {
            wrapped(i18n::format_current(GAP_LINE, gap.speaker,
                                         text::number(1, false, gap.before_db),
                                         text::number(1, false, gap.after_db)));
          }
        }
        wrapped(pick(LISTEN_NOW));
        // The bar this line points to stands in view while the prompt is up.
        theme::memory().set<bool>(theme::global_id(theme::REVEAL_STEP_BAR_KEY), true);
        theme::action_row([&] {
          if (verdict && verdict->kind == BassVerdict::Kind::Louder &&
              theme::primary_button(pick(SUBS_SHARE)).clicked)
            answer = FinalAnswer::SubsShareOneSignal;
          if (theme::secondary_button(pick(texts::CLOSE)).clicked) answer = FinalAnswer::Close;
          if (theme::secondary_button(pick(MEASURE_AGAIN)).clicked) answer = FinalAnswer::MeasureAgain;
        });
        close = answer.has_value();
      },
      inner, close);
  if (answer || pass.asks_close) answer_final(context, answer.value_or(FinalAnswer::Close));
}

void modals(Context& context) {
  password_question(context, [&] {
    dialog(context, [&] {
      measured_prompt(context, [&] { accepted_prompt(context, [&] { final_prompt(context, [] {}); }); });
    });
  });
  // A modal whose content changed without input (an import's outcome, a send's answer) would
  // otherwise be left cut at its old size until the pointer moves.
  if (theme::settling()) context.actions.repaint_soon();
}

}  // namespace app::dialogs
