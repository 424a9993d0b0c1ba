#include "window/dialogs/prompts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "link/link.hpp"
#include "text/i18n_format.hpp"
#include "text/text.hpp"

namespace app::dialogs {

bool one_side_allowed(const Context& context) { return context.settings.expert || context.admin; }

std::string question_serial(const device::Devices& devices, const device::Question& question) {
  const auto* snapshot = devices.snapshot(question.key);
  return snapshot ? amplink::trimmed_serial(snapshot->identity.serial) : std::string();
}

void answer_password(Context& context, PasswordAnswer answer) {
  // Taken before anything else so that the buffer is wiped on every way out.
  std::string typed = context.state.password.take();
  auto& questions = context.devices.questions;
  if (questions.empty()) return;
  const std::string key = questions.front().key;
  questions.pop_front();
  if (!answer.cancelled && !typed.empty()) context.devices.unlock(key, std::move(typed));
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
  context.state.measured = false;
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
  context.state.accepted = false;
  context.state.scroll_to = measurement::ScrollRequest::to(measurement::Step::Final);
  if (measure_now) {
    context.devices.unmute_global_muted();
    context.actions.request_final();
  }
}

void answer_final(Context& context, FinalAnswer answer) {
  context.state.final_done = false;
  if (answer == FinalAnswer::Close) return;
  if (answer == FinalAnswer::SubsShareOneSignal) context.settings.measure.subs_shared = true;
  context.state.scroll_to = measurement::ScrollRequest::to(measurement::Step::Raw);
}

float guide_width(float window_width) { return std::clamp(window_width - 48.0f, 320.0f, 680.0f); }

float guide_picture_width(float window_height) {
  // The picture is 4:3; the title, the positions' lines, a warning and the buttons take the rest.
  constexpr float AROUND = 48.0f + 330.0f;
  return std::clamp((window_height - AROUND) * 4.0f / 3.0f, 240.0f, 600.0f);
}

bool prompts_may_show(const Context& context) { return !context.assistant.run && !context.assistant.request; }

bool subs_could_share(const Context& context) {
  return context.devices.subs() > 1 && !context.settings.measure.subs_shared && !context.devices.subs_shared;
}

BassVerdict bass_verdict(const measurement::BassCheck& check, bool subs_could_share) {
  const double d = check.delta_db;
  const std::string amount = text::number(1, true, d) + "\u00a0dB";
  const std::string low = text::hz_value(check.band_hz.first);
  const std::string high = text::hz_value(check.band_hz.second);
  if (std::fabs(d) <= 2.0) {
    static constexpr i18n::Texts AS_PREDICTED{
        "\u2714 Grave conforme\u00a0: l'ensemble du système joue le grave prévu ({}, de {} à {}\u00a0Hz).",
        "\u2714 Bass as predicted: the whole system plays the bass predicted ({}, from {} to {} Hz).",
        "\u2714 Bass wie vorhergesagt: das ganze System spielt den vorhergesagten Bass ({}, von {} bis {} Hz).",
        "\u2714 Bass som beregnet: hele systemet spiller bassen som beregnet ({}, fra {} til {} Hz)."};
    return {BassVerdict::Kind::AsPredicted, i18n::format_current(AS_PREDICTED, amount, low, high)};
  }
  if (d >= 3.5 && subs_could_share) {
    static constexpr i18n::Texts LOUDER{
        "Le grave de l'ensemble du système est {} plus fort que prévu (de {} à {}\u00a0Hz)\u00a0: vos caissons "
        "reçoivent probablement tous le même signal. Indiquez-le, puis mesurez à nouveau\u00a0: ils joueront avec "
        "les deux enceintes et recevront le même égaliseur.",
        "The bass of the whole system is {} louder than predicted (from {} to {} Hz): your subs probably all take "
        "the same signal. Say so, then measure again: they will play with both speakers and get the same equaliser.",
        "Der Bass des ganzen Systems ist {} lauter als vorhergesagt (von {} bis {} Hz): Ihre Subwoofer erhalten "
        "wahrscheinlich alle dasselbe Signal. Geben Sie das an und messen Sie erneut: Sie spielen dann mit beiden "
        "Lautsprechern und erhalten denselben Equalizer.",
        "Bassen i hele systemet er {} sterkere enn beregnet (fra {} til {} Hz): subwooferne dine får trolig alle "
        "det samme signalet. Oppgi det, og mål på nytt: de spiller da med begge høyttalerne og får samme "
        "equalizer."};
    return {BassVerdict::Kind::Louder, i18n::format_current(LOUDER, amount, low, high)};
  }
  static constexpr i18n::Texts OFF{
      "Le grave de l'ensemble du système s'écarte de {} de la prévision (de {} à {}\u00a0Hz)\u00a0: vérifiez le "
      "câblage des caissons et que le micro n'a pas bougé, puis mesurez à nouveau.",
      "The bass of the whole system is {} off the prediction (from {} to {} Hz): check the wiring of the subs and "
      "that the microphone did not move, then measure again.",
      "Der Bass des ganzen Systems weicht um {} von der Vorhersage ab (von {} bis {} Hz): Prüfen Sie die "
      "Verkabelung der Subwoofer und ob das Mikrofon verrutscht ist, dann messen Sie erneut.",
      "Bassen i hele systemet avviker {} fra beregningen (fra {} til {} Hz): sjekk kablingen til subwooferne og at "
      "mikrofonen ikke er flyttet, og mål så på nytt."};
  return {BassVerdict::Kind::Off, i18n::format_current(OFF, amount, low, high)};
}

}  // namespace app::dialogs
