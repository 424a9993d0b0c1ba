/*
 * Defines the amplifier manager's messages, each as one constant holding French, English, German
 * and Norwegian in that order. The header's extern declarations give these const objects external
 * linkage, so it must be included here or other sources could not link to them. A {} marks a value
 * filled in later, and each translation of a text carries the same number of them.
 */
#include "app/device/device_texts.hpp"

namespace app::device::device_texts {

// A sentence fragment, without capital or full stop, like the counted form below, so that it can
// stand inside another text.
const i18n::Texts BOTH_UNITS{"les deux amplis", "both amplifiers", "beide Verstärker", "begge forsterkerne"};
// With 3 for {}, the English reads "all 3 amplifiers".
const i18n::Texts ALL_UNITS{"les {} amplis", "all {} amplifiers", "alle {} Verstärker", "alle de {} forsterkerne"};
const i18n::Texts MEASURING_NOT_SENT{
    "Une mesure est en cours\u00a0: ce réglage n'est pas envoyé.", "A measurement is running: this change is not sent.",
    "Eine Messung läuft: Diese Änderung wird nicht übertragen.", "En måling pågår: denne endringen blir ikke sendt."};
const i18n::Texts RESTORING_NOT_SENT{"Restauration en cours\u00a0: ce réglage n'est pas envoyé.",
                                     "Restoring: this change is not sent.",
                                     "Wiederherstellung läuft: Diese Änderung wird nicht übertragen.",
                                     "Gjenoppretting pågår: denne endringen blir ikke sendt."};
const i18n::Texts SOUND_CUT{"Son coupé\u00a0: rétablissez d'abord le son.", "Sound cut: restore the sound first.",
                            "Ton abgeschaltet: Stellen Sie zuerst den Ton wieder her.",
                            "Lyden er kuttet: gjenopprett lyden først."};
// The two German literals have no comma between them and join into one string; a comma there would
// make a fifth entry. The space that ends the first keeps the words apart.
const i18n::Texts URGENT_MUTE_FAILED{
    "La coupure d'urgence a échoué ({})\u00a0: les sorties de cette enceinte jouent peut-être encore.",
    "The emergency mute failed ({}): this speaker's outputs may still play.",
    "Die sofortige Stummschaltung ist fehlgeschlagen ({}): Die Ausgänge dieses Lautsprechers "
    "spielen womöglich noch.",
    "Nøddempingen mislyktes ({}): utgangene på denne høyttaleren spiller kanskje fortsatt."};
const i18n::Texts NOT_DURING_SESSION{
    "Impossible pendant une mesure ou une restauration.", "Not during a measurement or a restoration.",
    "Nicht während einer Messung oder einer Wiederherstellung.", "Ikke under en måling eller en gjenoppretting."};
const i18n::Texts CLOSING{"Fermeture\u2026", "Closing\u2026", "Wird geschlossen\u2026", "Lukker\u2026"};
const i18n::Texts READING_UNITS{"Lecture des amplificateurs\u2026", "Reading the amplifiers\u2026",
                                "Verstärker werden gelesen\u2026", "Leser forsterkerne\u2026"};
const i18n::Texts SENDING_UNITS{"Envoi aux enceintes\u2026", "Sending to the speakers\u2026",
                                "Wird an die Lautsprecher gesendet\u2026", "Sender til høyttalerne\u2026"};

}  // namespace app::device::device_texts
