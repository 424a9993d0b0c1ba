#include "window/cards/setup_card_texts.hpp"

namespace app::measure_view::setup_card_texts {

// The placeholder takes the name of the recognised measurement microphone.
const i18n::Message AUTOMATIC_MIC("Automatique ({})", "Automatic ({})", "Automatisch ({})", "Automatisk ({})");
// Stands for "no microphone chosen" when `measurement_mic` finds none to name.
const i18n::Message DEFAULT("Par défaut", "Default", "Standard", "Standard");
// For one device with exactly two outputs and at least two inputs. The placeholders are the
// output, then the input, filled with 2 and 2. Output 1 and input 1 are written out because this
// wiring fixes them: `choose_sync` puts both sides on channel 0.
const i18n::Message TWO_BY_TWO(
    "Boucle\u00a0: sortie\u00a0{} câblée à l'entrée\u00a0{}, le micro sur l'entrée\u00a01. Une enceinte à la fois sur la sortie\u00a01, "
    "recâblée entre la gauche et la droite.",
    "Loopback: output\u00a0{} cabled to input\u00a0{}, the microphone on input\u00a01. One speaker at a time on output\u00a01, re-cabled "
    "between the left and the right.",
    "Schleife: Ausgang\u00a0{} mit Eingang\u00a0{} verbunden, das Mikrofon an Eingang\u00a01. Ein Lautsprecher nach dem anderen an "
    "Ausgang\u00a01, zwischen links und rechts umgesteckt.",
    "Sløyfe: utgang\u00a0{} kablet til inngang\u00a0{}, mikrofonen på inngang\u00a01. Én høyttaler om gangen på utgang\u00a01, kablet om "
    "mellom venstre og høyre.");
// Filled with 3 and 2, again output before input. It says nothing of re-cabling, as with three
// outputs both speakers can stay connected.
const i18n::Message THREE_OUT("Boucle\u00a0: sortie\u00a0{} câblée à l'entrée\u00a0{}, le micro sur l'entrée\u00a01.",
                              "Loopback: output\u00a0{} cabled to input\u00a0{}, the microphone on input\u00a01.",
                              "Schleife: Ausgang\u00a0{} mit Eingang\u00a0{} verbunden, das Mikrofon an Eingang\u00a01.",
                              "Sløyfe: utgang\u00a0{} kablet til inngang\u00a0{}, mikrofonen på inngang\u00a01.");
// Labels the same setting as `FEW_CABLES`, `LoopbackOneSide`, but on a device with two outputs,
// where it is the only cable choice.
const i18n::Message ONE_SIDE("Boucle, une enceinte à la fois", "Loopback, one speaker at a time",
                             "Schleife, ein Lautsprecher nach dem anderen", "Sløyfe, én høyttaler om gangen");
// The last choice in both lists; it selects the acoustic synchronisation.
const i18n::Message NO_CABLE("Je n'ai pas de câble (synchronisation acoustique)",
                             "I have no cable (acoustic synchronisation)", "Ich habe kein Kabel (akustische Synchronisation)",
                             "Jeg har ingen kabel (akustisk synkronisering)");
const i18n::Message ELECTRICAL("Boucle électrique", "Electrical loopback", "Elektrische Schleife", "Elektrisk sløyfe");
// Offered beside `ELECTRICAL` from three outputs up, hence the wording as a fallback for too few
// cables.
const i18n::Message FEW_CABLES("Pas assez de câbles\u00a0: une enceinte à la fois (sortie 1)",
                               "Not enough cables: one speaker at a time (output 1)",
                               "Nicht genug Kabel: ein Lautsprecher nach dem anderen (Ausgang 1)",
                               "Ikke nok kabler: én høyttaler om gangen (utgang 1)");
const i18n::Message SINGLE("Une seule entrée ou sortie sur l'interface\u00a0: synchronisation acoustique seulement.",
                           "A single input or output on the interface: acoustic synchronisation only.",
                           "Nur ein Ein- oder Ausgang an der Schnittstelle: nur akustische Synchronisation.",
                           "Bare én inngang eller utgang på grensesnittet: bare akustisk synkronisering.");
// Used whatever the channel counts, because a loopback is offered only when output and input
// belong to the same device.
const i18n::Message TWO_DEVICES("Sortie audio et micro sur deux périphériques\u00a0: synchronisation acoustique seulement.",
                                "Audio output and microphone on two devices: acoustic synchronisation only.",
                                "Audioausgang und Mikrofon auf zwei Geräten: nur akustische Synchronisation.",
                                "Lydutgang og mikrofon på to enheter: bare akustisk synkronisering.");

}  // namespace app::measure_view::setup_card_texts
