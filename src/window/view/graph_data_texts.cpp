/*
 * Defines the sentences and captions of the graphs as constants of four strings each, in the order
 * French, English, German, Norwegian. The position carries the language, so a string moved within
 * its braces would show up under another one. A `{}` is a gap for a value, so the four strings of
 * a constant need the same number of gaps.
 */
#include "window/view/graph_data_texts.hpp"

namespace app::measure_view::graph_data_texts {

// Two gaps, filled in turn: the settings during the measurement, then those the graphs are
// predicted for. A translation that swaps the two clauses would swap the values.
const i18n::Texts MEASURED_WITH = {"Mesuré avec le caisson à {}\u00a0; graphiques prévus pour {}.",
                                   "Measured with the sub at {}; graphs predicted for {}.",
                                   "Gemessen mit dem Sub bei {}; Diagramme vorhergesagt für {}.",
                                   "Målt med suben på {}; grafene forutsagt for {}."};
const i18n::Texts UNKNOWN_SUB = {"Réglages du caisson pendant la mesure inconnus\u00a0: graphiques tels que mesurés.",
                                 "Sub settings during the measurement unknown: graphs as measured.",
                                 "Sub-Einstellungen während der Messung unbekannt: Diagramme wie gemessen.",
                                 "Subinnstillingene under målingen er ukjente: grafene som målt."};
// Ends like UNKNOWN_SUB, with graphs as measured, but for another reason: here the sub's settings
// are left alone, not unknown.
const i18n::Texts SUB_LEFT_AS_SET = {
    "Cette version laisse les réglages propres du caisson tels quels\u00a0: graphiques tels que mesurés.",
    "This version leaves the sub's own settings as they are: graphs as measured.",
    "Diese Version lässt die eigenen Einstellungen des Subs unverändert: Diagramme wie gemessen.",
    "Denne versjonen lar subens egne innstillinger være som de er: grafene som målt."};
// The 1/6 octave is written into these four strings and the four of CAL, so another smoothing
// width means changing all eight.
const i18n::Texts NO_CAL = {
    "Lissage sur 1/6 d’octave, sans calibration du micro.", "1/6 octave smoothing, no microphone calibration.",
    "Glättung über 1/6 Oktave, ohne Mikrofonkalibrierung.", "Glatting over 1/6 oktav, uten mikrofonkalibrering."};
const i18n::Texts CAL = {"Lissage sur 1/6 d’octave, calibration {}.", "1/6 octave smoothing, calibration {}.",
                         "Glättung über 1/6 Oktave, Kalibrierung {}.", "Glatting over 1/6 oktav, kalibrering {}."};
const i18n::Texts FAILED = {"Échec de l’analyse\u00a0: {}", "Analysis failed: {}", "Analyse fehlgeschlagen: {}",
                            "Analysen mislyktes: {}"};
const i18n::Texts MEASUREMENT_UNUSABLE = {
    "Mesure inutilisable. Cliquer pour les détails.", "Measurement unusable. Click for the details.",
    "Messung unbrauchbar. Für Details klicken.", "Målingen er ubrukelig. Klikk for detaljer."};
const i18n::Texts TO_CHECK = {"Mesure à vérifier. Cliquer pour les détails.",
                              "Measurement to check. Click for the details.", "Messung prüfen. Für Details klicken.",
                              "Målingen bør sjekkes. Klikk for detaljer."};
const i18n::Texts FINE = {"Mesure correcte. Cliquer pour les détails.", "Measurement fine. Click for the details.",
                          "Messung in Ordnung. Für Details klicken.", "Målingen er i orden. Klikk for detaljer."};
// Starts in lower case and has no full stop, so that it can follow other words.
const i18n::Texts WITH_EQ = {"avec l’égaliseur", "with the equaliser", "mit dem Equalizer", "med equalizeren"};
const i18n::Texts WITH_PROPOSAL = {"avec la proposition", "with the proposal", "mit dem Vorschlag", "med forslaget"};

}  // namespace app::measure_view::graph_data_texts
