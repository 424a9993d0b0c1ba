/*
 * Defines the status row's texts, each in the order French, English, German, Norwegian. The header
 * has to be included here: its `extern` gives these constants external linkage, which a
 * namespace-level `const` lacks by default.
 */
#include "window/cards/run_status_ui_texts.hpp"

namespace app::measure_view::run_status_ui_texts {

const i18n::Message SENDING("Réglages envoyés aux amplificateurs…", "Settings sent to the amplifiers…",
                            "Einstellungen werden an die Verstärker gesendet…",
                            "Innstillinger sendes til forsterkerne…");
// Shown while the settings are being sent; `STOP_KEYS` replaces it during the run. Both buttons
// call `stop_measurement`.
const i18n::Message CANCEL_KEYS("Annuler (Échap, Espace)", "Cancel (Esc, Space)", "Abbrechen (Esc, Leertaste)",
                           "Avbryt (Esc, mellomrom)");
const i18n::Message STOP_KEYS("Arrêter (Échap, Espace)", "Stop (Esc, Space)", "Stoppen (Esc, Leertaste)",
                         "Stopp (Esc, mellomrom)");
const i18n::Message REPORT("Envoyer un rapport à Orvane Audio…", "Send a report to Orvane Audio…",
                           "Einen Bericht an Orvane Audio senden…", "Send en rapport til Orvane Audio…");

}  // namespace app::measure_view::run_status_ui_texts
