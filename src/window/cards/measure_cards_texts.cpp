#include "window/cards/measure_cards_texts.hpp"

namespace app::measure_view::measure_cards_texts {

const i18n::Message LEFT("Gauche", "Left", "Links", "Venstre");
const i18n::Message RIGHT("Droite", "Right", "Rechts", "Høyre");
const i18n::Message SUBS("Subs", "Subs", "Subs", "Subwoofere");
// The advice sentences. The first asks for the system's processing of the sound off under the
// name the warning about a processed microphone gives it.
const i18n::Message PLACE_1(
    "Volume de l'ordinateur à 100\u00a0%, sons système et «\u00a0améliorations audio\u00a0» désactivés.",
    "Computer volume at 100\u00a0%, system sounds and \"audio enhancements\" off.",
    "Computerlautstärke auf 100\u00a0%, Systemklänge und „Audioverbesserungen“ aus.",
    "Datamaskinens volum på 100\u00a0%, systemlyder og «lydforbedringer» av.");
const i18n::Message PLACE_2(
    "Le micro sur un pied, à la place d'écoute, à hauteur d'oreille assis (≈\u00a01,1\u00a0m), pointé vers "
    "l'enceinte mesurée.",
    "The microphone on a stand, at the listening position, at seated ear height (≈\u00a01.1\u00a0m), pointing at the "
    "speaker measured.",
    "Das Mikrofon auf einem Stativ, am Hörplatz, in sitzender Ohrhöhe (≈\u00a01,1\u00a0m), auf den gemessenen "
    "Lautsprecher gerichtet.",
    "Mikrofonen på et stativ, i lytteposisjonen, i sittende ørehøyde (≈\u00a01,1\u00a0m), rettet mot høyttaleren som "
    "måles.");
const i18n::Message PLACE_3(
    "Un volume d'écoute normal (l'application n'y touche pas), sans saturer le micro\u00a0; ventilateurs et appareils "
    "bruyants éteints.",
    "A normal listening volume (the application does not touch it), without clipping the microphone; fans and noisy "
    "appliances off.",
    "Eine normale Abhörlautstärke (die Anwendung ändert sie nicht), ohne das Mikrofon zu übersteuern; Lüfter und "
    "laute Geräte aus.",
    "Et normalt lyttevolum (programmet rører det ikke), uten å overstyre mikrofonen; vifter og støyende apparater av.");
const i18n::Message PLACE_4(
    "Pendant les balayages, à plus d'un mètre du micro, hors de l'axe, en silence.",
    "During the sweeps, more than a metre from the microphone, off axis, silent.",
    "Während der Sweeps mehr als einen Meter vom Mikrofon entfernt, außerhalb der Achse, still.",
    "Under sveipene, mer enn en meter fra mikrofonen, utenfor aksen, stille.");
const i18n::Texts MEASURE_FIRST = {
    "Mesurez d’abord (étape {}).",
    "Measure first (step {}).",
    "Zuerst messen (Schritt {}).",
    "Mål først (steg {})."};

// The place is named with the article and case each language's sentence takes it in: the
// genitive in German ("des linken Lautsprechers", "der linken Subwoofer"), "de l'"/"des"/"du" in
// French.
const i18n::Message OUTPUT_HINT("Sortie {} câblée à l'amplificateur {}.", "Output {} cabled to the amplifier of the {}.",
                                "Ausgang {} ist mit dem Verstärker {} verbunden.",
                                "Utgang {} er kablet til forsterkeren til {}.");
const i18n::Message OF_LEFT_SPEAKER("de l'enceinte gauche", "left speaker", "des linken Lautsprechers",
                                    "venstre høyttaler");
const i18n::Message OF_RIGHT_SPEAKER("de l'enceinte droite", "right speaker", "des rechten Lautsprechers",
                                     "høyre høyttaler");
const i18n::Message OF_LEFT_SUBS("des caissons gauches", "left subs", "der linken Subwoofer", "venstre subwoofere");
const i18n::Message OF_RIGHT_SUBS("des caissons droits", "right subs", "der rechten Subwoofer", "høyre subwoofere");
const i18n::Message OF_SUBWOOFER("du caisson de basses", "subwoofer", "des Subwoofers", "subwooferen");
const i18n::Message OF_SUBWOOFERS("des caissons de basses", "subwoofers", "der Subwoofer", "subwooferne");
// One speaker at a time: the final measurement measures the side chosen on the raw card, which
// it names as the radios there do, with the output it plays on.
const i18n::Message FINAL_SIDE_HINT(
    "À mesurer : {} (sortie {}) ; l'autre côté se choisit à l'étape {}.",
    "To measure: {} (output {}); the other side is chosen in step {}.",
    "Zu messen: {} (Ausgang {}); die andere Seite wird in Schritt {} gewählt.",
    "Skal måles: {} (utgang {}); den andre siden velges i steg {}.");

}  // namespace app::measure_view::measure_cards_texts
