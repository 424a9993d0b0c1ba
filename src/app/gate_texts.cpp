/*
 * Defines the texts that the gate's modal_first and recomputing format into messages, each filled
 * by position: French, English, German, then Norwegian.
 */
#include "app/gate_texts.hpp"

namespace app::gate_texts {

const i18n::Texts MODAL_FIRST{"Fermez d'abord la fenêtre ouverte.", "Close the window above first.",
                              "Schließen Sie zuerst das geöffnete Fenster.", "Lukk først vinduet som er åpent."};
const i18n::Texts RECOMPUTING{"La proposition est recalculée.", "The proposal is being computed again.",
                              "Der Vorschlag wird neu berechnet.", "Forslaget beregnes på nytt."};

}  // namespace app::gate_texts
