/*
 * Defines the sentence asking for each amplifier's side and the one saying an amplifier has no
 * place, both worded in French, English, German and Norwegian, in that order.
 */
#include "app/device/placement_texts.hpp"

namespace app::device::placement_texts {

const i18n::Texts IDENTIFY_FIRST{"Identifiez d'abord chaque ampli (gauche ou droite)",
                                 "First identify each amplifier (left or right)",
                                 "Identifizieren Sie zuerst jeden Verstärker (links oder rechts)",
                                 "Identifiser først hver forsterker (venstre eller høyre)"};
// Starts in lower case without a full stop, unlike a whole sentence.
const i18n::Texts NO_PLACE_IN_SYSTEM{
    "cet ampli n'a pas de place dans le système", "this amplifier has no place in the system",
    "dieser Verstärker hat keinen Platz im System", "denne forsterkeren har ingen plass i systemet"};

}  // namespace app::device::placement_texts
