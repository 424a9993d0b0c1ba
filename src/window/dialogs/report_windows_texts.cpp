#include "window/dialogs/report_windows_texts.hpp"

namespace app::view::report_windows_texts {

const i18n::Texts WAITS_FOR_UPDATE{"En attente de la fin de la mise à jour des amplis\u2026",
                                   "Waiting for the amplifiers' update to end\u2026",
                                   "Warte auf das Ende des Verstärker-Updates\u2026",
                                   "Venter på at forsterkeroppdateringen blir ferdig\u2026"};
const i18n::Texts WAITS_FOR_MEASUREMENT{
    "En attente de la fin de la mesure\u2026", "Waiting for the measurement to end\u2026",
    "Warte auf das Ende der Messung\u2026", "Venter på at målingen blir ferdig\u2026"};
// The units get back from their journals what they held before a measurement: at its end, after
// a stop, when the sound comes back after a cut, or when a unit is plugged in with a journal left.
const i18n::Texts WAITS_FOR_PUT_BACK{
    "En attente de la restauration des amplificateurs\u2026", "Waiting for the amplifiers to be put back\u2026",
    "Warte auf die Wiederherstellung der Verstärker\u2026", "Venter på at forsterkerne blir gjenopprettet\u2026"};
// The cut lasts until the user lifts it: the text says how, rather than to wait.
const i18n::Texts WAITS_FOR_SOUND{"Son coupé\u00a0: rétablissez le son (carte Réglages) pour envoyer le diagnostic.",
                                  "Sound cut: restore the sound (Settings card) to send the diagnostic.",
                                  "Ton abgeschaltet: Stellen Sie den Ton wieder her (Karte Einstellungen), um die "
                                  "Diagnose zu senden.",
                                  "Lyden kuttet: gjenopprett lyden (kortet Innstillinger) for å sende diagnosen."};

}  // namespace app::view::report_windows_texts
