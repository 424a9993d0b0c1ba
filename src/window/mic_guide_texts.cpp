/*
 * Holds the placement sentences that position_text picks from, one row per microphone position,
 * each in French, English, German and Norwegian.
 */
#include "window/mic_guide_texts.hpp"

namespace app::mic_guide::mic_guide_texts {

const std::array<i18n::Texts, POSITIONS> TEXTS = {{
    {"À hauteur d’oreille à la place d’écoute principale (à au moins 20\u00a0cm du mur arrière).",
     "At ear height in the main listening position (at least 20\u00a0cm from the back wall).",
     "In Ohrhöhe am Hauptplatz des Hörers (mindestens 20\u00a0cm von der Rückwand entfernt).",
     "I ørehøyde på hovedlytteplassen (minst 20\u00a0cm fra bakveggen)."},
    {"À la même hauteur, 30 à 50\u00a0cm à gauche de la position 1.",
     "Keeping the same height, 30 to 50\u00a0cm to the left of position 1.",
     "In gleicher Höhe, 30 bis 50\u00a0cm links von Position 1.",
     "I samme høyde, 30 til 50\u00a0cm til venstre for posisjon 1."},
    {"À la même hauteur, 30 à 50\u00a0cm à droite de la position 1.",
     "Keeping the same height, 30 to 50\u00a0cm to the right of position 1.",
     "In gleicher Höhe, 30 bis 50\u00a0cm rechts von Position 1.",
     "I samme høyde, 30 til 50\u00a0cm til høyre for posisjon 1."},
    {"À la même hauteur, 30\u00a0cm devant la position 1 (plus près des enceintes).",
     "Keeping the same height, 30\u00a0cm in front of position 1 (closer to the speakers).",
     "In gleicher Höhe, 30\u00a0cm vor Position 1 (näher an den Lautsprechern).",
     "I samme høyde, 30\u00a0cm foran posisjon 1 (nærmere høyttalerne)."},
    {"30\u00a0cm plus bas que la position 4.", "30\u00a0cm lower than position 4.", "30\u00a0cm tiefer als Position 4.",
     "30\u00a0cm lavere enn posisjon 4."},
}};

}  // namespace app::mic_guide::mic_guide_texts
