/*
 * Defines the labels of the kept measurements' windows. Each initialiser goes by position: French,
 * English, German, Norwegian, so a text added out of order would show in another language.
 */
#include "window/dialogs/kept_windows_ui_texts.hpp"

namespace app::view::kept_windows_ui_texts {

const i18n::Texts PREVIOUS = {"Mesures précédentes", "Previous measurements", "Frühere Messungen",
                              "Tidligere målinger"};
const i18n::Texts START_OVER = {"Recommencer", "Start over", "Neu beginnen", "Start på nytt"};
const i18n::Texts ADD = {"Les compléter", "Add to them", "Hinzufügen", "Legg til"};
const i18n::Texts MIC_POSITIONS = {"Positions du micro", "Microphone positions", "Mikrofonpositionen",
                               "Mikrofonposisjoner"};
const i18n::Texts MEASURE = {"Mesurer", "Measure", "Messen", "Mål"};

}  // namespace app::view::kept_windows_ui_texts
