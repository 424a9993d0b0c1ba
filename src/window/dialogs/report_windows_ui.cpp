#include <imgui.h>
#include <imgui_stdlib.h>

#include <fmt/format.h>

#include "text/i18n_format.hpp"
#include "window/dialogs/modal.hpp"
#include "window/dialogs/report_windows.hpp"
#include "window/dialogs/texts.hpp"
#include "window/theme/theme_blocks.hpp"

namespace app::view {

namespace {

using i18n::pick;
using i18n::Texts;
using theme::Tone;

constexpr Texts WHAT_HAPPENED{"Ce qui s'est passé (facultatif)\u00a0:", "What happened (optional):",
                              "Was ist passiert (optional):", "Hva skjedde (valgfritt):"};
constexpr Texts REPORT_TITLE{"Rapport pour Orvane Audio", "Report for Orvane Audio", "Bericht für Orvane Audio",
                             "Rapport til Orvane Audio"};
constexpr Texts REPORT_TEXT{
    "La dernière mesure a échoué. Le rapport contient ce qui s'est passé, les enregistrements de cette mesure, les "
    "amplificateurs et leurs réglages, et le journal de l'app. Il ne part que si vous cliquez sur Envoyer.",
    "The last measurement went wrong. The report holds what happened, the recordings of that measurement, the "
    "amplifiers and their settings, and the app's log. It goes only if you click Send.",
    "Die letzte Messung ist fehlgeschlagen. Der Bericht enthält, was passiert ist, die Aufnahmen dieser Messung, die "
    "Verstärker und ihre Einstellungen sowie das Protokoll der App. Er wird nur gesendet, wenn Sie auf Senden "
    "klicken.",
    "Den siste målingen gikk galt. Rapporten inneholder hva som skjedde, opptakene fra målingen, forsterkerne og "
    "innstillingene deres, og appens logg. Den sendes bare hvis du klikker Send."};
constexpr Texts REPORT_SENT{"\u2714 Rapport envoyé (sans connexion, il part au prochain démarrage).",
                            "\u2714 Report sent (without a connection, it goes at the next start).",
                            "\u2714 Bericht gesendet (ohne Verbindung geht er beim nächsten Start).",
                            "\u2714 Rapport sendt (uten tilkobling går den ved neste oppstart)."};
constexpr Texts DIAGNOSTIC_TITLE{"Diagnostic des amplificateurs", "Diagnostic of the amplifiers",
                                 "Diagnose der Verstärker", "Diagnose av forsterkerne"};
constexpr Texts DIAGNOSTIC_TEXT{
    "L'app envoie à Orvane Audio tout ce qu'elle a lu des amplificateurs connectés\u00a0: modèle, micrologiciel, "
    "sorties, préréglages, égaliseur, verrouillage, avec son journal. Elle n'écrit rien dans les amplificateurs.",
    "The app sends Orvane Audio everything it read of the amplifiers connected: model, firmware, outputs, presets, "
    "equaliser, lock, with its log. It writes nothing to the amplifiers.",
    "Die App sendet Orvane Audio alles, was sie von den angeschlossenen Verstärkern gelesen hat: Modell, Firmware, "
    "Ausgänge, Presets, Equalizer, Sperre, mit ihrem Protokoll. Sie schreibt nichts in die Verstärker.",
    "Appen sender Orvane Audio alt den har lest fra de tilkoblede forsterkerne: modell, fastvare, utganger, "
    "forhåndsinnstillinger, equalizer, lås, med loggen sin. Den skriver ingenting til forsterkerne."};
constexpr Texts DIAGNOSTIC_SENT{"\u2714 Diagnostic envoyé (sans connexion, il part au prochain démarrage).",
                                "\u2714 Diagnostic sent (without a connection, it goes at the next start).",
                                "\u2714 Diagnose gesendet (ohne Verbindung geht sie beim nächsten Start).",
                                "\u2714 Diagnose sendt (uten tilkobling går den ved neste oppstart)."};
constexpr Texts READING{"Lecture des amplificateurs\u2026", "Reading the amplifiers\u2026",
                        "Verstärker werden gelesen\u2026", "Leser forsterkerne\u2026"};
constexpr Texts NO_AMPLIFIER{
    "Aucun amplificateur reconnu. Envoyez-le quand même si un amplificateur branché n'apparaît pas\u00a0: le "
    "diagnostic dit ce que l'ordinateur voit en USB.",
    "No amplifier recognised. Send it anyway if an amplifier you connected does not show: the diagnostic says what "
    "the computer sees over USB.",
    "Kein Verstärker erkannt. Senden Sie sie trotzdem, wenn ein angeschlossener Verstärker nicht erscheint: Die "
    "Diagnose zeigt, was der Computer über USB sieht.",
    "Ingen forsterker gjenkjent. Send den likevel hvis en tilkoblet forsterker ikke vises: diagnosen sier hva "
    "datamaskinen ser over USB."};
constexpr Texts NOT_SENT{"Le rapport n'a pu être ni envoyé ni conservé ({}). Réessayez.",
                         "The report could not be sent or kept ({}). Try again.",
                         "Der Bericht konnte weder gesendet noch gespeichert werden ({}). Versuchen Sie es erneut.",
                         "Rapporten kunne verken sendes eller lagres ({}). Prøv igjen."};
constexpr Texts SEND{"Envoyer", "Send", "Senden", "Send"};

void failure(const dialogs::State& state) {
  if (state.send_failed) dialogs::toned(Tone::Danger, i18n::format_current(NOT_SENT, *state.send_failed));
}

// Close and Send across the window; true when Close was clicked.
bool buttons(bool can_send, const std::function<void()>& send) {
  bool close = false;
  theme::action_row([&] {
    ImGui::BeginDisabled(!can_send);
    if (theme::primary_button(pick(SEND)).clicked && can_send) send();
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
  ImGui::InputTextMultiline("##note", &context.state.report_note,
                            ImVec2(-FLT_MIN, ImGui::GetTextLineHeight() * 4.0f + ImGui::GetStyle().FramePadding.y * 2));
  theme::probe::note_last("note", "field");
  dialogs::space(6);
}

bool report_window(dialogs::Context& context) {
  theme::section_title(pick(REPORT_TITLE));
  dialogs::wrapped(pick(REPORT_TEXT));
  if (context.state.sent) {
    dialogs::space(6);
    dialogs::toned(Tone::Success, pick(REPORT_SENT));
  } else {
    report_note(context);
  }
  failure(context.state);
  return buttons(context.assistant.report.has_value(), [&] { send_report(context); });
}

bool diagnostic_window(dialogs::Context& context) {
  theme::section_title(pick(DIAGNOSTIC_TITLE));
  dialogs::wrapped(pick(DIAGNOSTIC_TEXT));
  dialogs::space(6);
  report_note(context);
  const bool busy = diagnostic_busy(context.devices);
  if (context.state.sent) {
    dialogs::toned(Tone::Success, pick(DIAGNOSTIC_SENT));
  } else if (busy) {
    theme::hint(pick(READING));
  } else if (context.devices.link_state().devices.empty()) {
    dialogs::hint_wrapped(pick(NO_AMPLIFIER));
  }
  failure(context.state);
  return buttons(!busy && !context.state.sent, [&] { send_diagnostic(context); });
}

}  // namespace app::view
