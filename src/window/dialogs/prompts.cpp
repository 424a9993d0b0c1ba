#include "window/dialogs/prompts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "link/link.hpp"
#include "text/i18n_format.hpp"
#include "text/text.hpp"
#include "window/dialogs/prompts_texts.hpp"

namespace app::dialogs {

using namespace prompts_texts;

bool one_side_allowed(const Context& context) { return context.settings.expert || context.admin; }

std::optional<i18n::Message> start_refusal(const Context& context, measurement::Asked asked) {
  return gate::start_refusal(context.gate, asked, context.assistant, context.settings.measure, context.amps,
                             one_side_allowed(context));
}

std::optional<i18n::Message> run_refusal(const Context& context, measurement::Asked asked) {
  return context.assistant.run_refusal(asked, context.settings.measure, context.amps, one_side_allowed(context));
}

std::string question_serial(const device::Devices& devices, const device::Question& question) {
  const auto* snapshot = devices.snapshot(question.key);
  return snapshot ? amplink::trimmed_serial(snapshot->identity.serial) : std::string();
}

void answer_password(Context& context, PasswordAnswer answer) {
  // Taken before anything else so that the buffer is wiped on every way out.
  std::string typed = context.state.password.take();
  std::optional<std::string> password;
  if (!answer.cancelled && !typed.empty()) password = std::move(typed);
  context.actions.answer_question(std::move(password));
}

std::optional<std::size_t> next_position(const measurement::Results& raw) {
  std::array<std::size_t, 2> counts{0, 0};
  for (const auto& recording : raw.recordings) {
    if (!recording) continue;
    if (const auto side = raw.side_of(*recording)) ++counts[static_cast<std::size_t>(*side)];
  }
  const std::size_t next = std::max(counts[0], counts[1]);
  if (next >= measurement::Assistant::MAX_POSITIONS) return std::nullopt;
  return next;
}

void answer_measured(Context& context, MeasuredAnswer answer) {
  // The next position, when it may not be asked for now, leaves the prompt and the proposal as
  // they are.
  if (answer == MeasuredAnswer::NextPosition && start_refusal(context, measurement::Asked::Raw)) return;
  context.state.measured_prompt = false;
  if (answer == MeasuredAnswer::NextPosition) {
    context.state.scroll_to = measurement::ScrollRequest::to(measurement::Step::Raw);
    context.actions.reset_auto_eq();
    context.actions.start_raw();
    return;
  }
  // A proposal waiting to be accepted: the proposal bar brings its "Accept" into view instead.
  context.state.scroll_to = context.actions.has_proposals() ? measurement::ScrollRequest::proposal_bar()
                                                                : measurement::ScrollRequest::to(measurement::Step::Equaliser);
}

void answer_accepted(Context& context, bool measure_now) {
  // A result that may not be measured now, or that the application did not ask for, leaves the
  // prompt up and the mutes as they are.
  if (measure_now && (start_refusal(context, measurement::Asked::Final) || !context.actions.request_final())) return;
  context.state.accepted_prompt = false;
  // "Later" leaves the panel where it is: scrolled under the pointer that just clicked, it would
  // take the next click for a button of another card. The step bar still shows the final step next.
  if (measure_now) context.state.scroll_to = measurement::ScrollRequest::to(measurement::Step::Final);
}

void answer_final(Context& context, FinalAnswer answer) {
  context.state.final_prompt = false;
  if (answer == FinalAnswer::Close) return;
  if (answer == FinalAnswer::SubsShareOneSignal) {
    auto changed = context.settings;
    changed.measure.subs_shared = true;
    context.actions.change_settings(std::move(changed));
  }
  context.state.scroll_to = measurement::ScrollRequest::to(measurement::Step::Raw);
}

float guide_width(float window_width) { return std::clamp(window_width - 48.0f, 320.0f, 680.0f); }

float guide_picture_width(float window_height) {
  // The picture is 4:3; the title, the positions' lines, a warning and the buttons take the rest.
  constexpr float AROUND = 48.0f + 330.0f;
  return std::clamp((window_height - AROUND) * 4.0f / 3.0f, 240.0f, 600.0f);
}

bool prompts_may_show(const Context& context) { return !context.assistant.run() && !context.assistant.request(); }

bool subs_could_share(const Context& context) {
  return context.devices.subs() > 1 && !context.settings.measure.subs_shared && !context.devices.subs_shared();
}

BassVerdict bass_verdict(const measurement::BassCheck& check, bool subs_could_share) {
  const double d = check.delta_db;
  const std::string amount = text::number(1, true, d) + "\u00a0dB";
  const std::string low = text::hz_value(check.band_hz.first);
  const std::string high = text::hz_value(check.band_hz.second);
  if (std::fabs(d) <= 2.0) {
    return {BassVerdict::Kind::AsPredicted, i18n::format_current(BASS_AS_PREDICTED, amount, low, high)};
  }
  if (d >= 3.5 && subs_could_share) {
    return {BassVerdict::Kind::Louder, i18n::format_current(BASS_LOUDER, amount, low, high)};
  }
  return {BassVerdict::Kind::Off, i18n::format_current(BASS_OFF, amount, low, high)};
}

}  // namespace app::dialogs
