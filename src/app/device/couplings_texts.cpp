/*
 * Holds the sentences that explain why coupled units or the sub settings cannot be written, each
 * in French, English, German and Norwegian, in that order. The code fills the placeholders by
 * position, so a translation has to keep their number and order even where its grammar would
 * prefer another. Short reasons are nested into longer sentences, which decides their capitals and
 * full stops.
 */
#include "app/device/couplings_texts.hpp"

namespace app::device::couplings_texts {

// This and the next two are reasons put after a colon by UNIT_REASON, so they start in lower case
// and have no full stop.
const i18n::Texts NOT_CONNECTED{"pas connecté (ou pas reconnu)", "not connected (or not recognised)",
                                "nicht verbunden (oder nicht erkannt)", "ikke tilkoblet (eller ikke gjenkjent)"};
const i18n::Texts LOCKED_BY_PASSWORD{"verrouillé par son mot de passe", "locked by its password",
                                     "durch sein Passwort gesperrt", "låst med passordet sitt"};
const i18n::Texts UNIT_NOT_READ{"pas encore lu", "not read yet", "noch nicht gelesen", "ikke lest ennå"};
// Module, place names, reason: a unit on the left side gives "<module> left speaker: not read
// yet". French needs the no-break space before its colon, so that the colon cannot start a line.
const i18n::Texts UNIT_REASON{"{} {}\u00a0: {}", "{} {}: {}", "{} {}: {}", "{} {}: {}"};
// Filled with the units wanted, the system's name and a finished UNIT_REASON, which is why the
// last placeholder stands in brackets.
const i18n::Texts CONNECT_TO_SET{"Branchez {} de la {} pour régler le sub, les délais et l'égaliseur ({}).",
                                 "Connect {} of the {} to set the sub, the delays and the equaliser ({}).",
                                 "Schließen Sie {} der {} an, um Sub, Verzögerungen und Equalizer einzustellen ({}).",
                                 "Koble til {} i {} for å stille inn suben, forsinkelsene og equalizeren ({})."};
// The placeholder takes the name of one output, not of the whole unit.
const i18n::Texts PLAYING_NOT_READ{"envoi refusé\u00a0: ce que joue {} n'est pas encore lu",
                                   "sending refused: what {} plays is not read yet",
                                   "Übertragung verweigert: Was {} spielt, ist noch nicht gelesen",
                                   "overføring avvist: det som spilles på {}, er ikke lest ennå"};
// What this edition writes is named as well as what it leaves alone: the acceptance moves the
// subwoofers through their volume offsets, which the card must not deny.
const i18n::Texts EQUALISER_ONLY{
    "cette version règle l'égaliseur, et le niveau des subs par leur décalage de volume\u00a0: pas les réglages "
    "de niveau ni de délai du sub lui-même",
    "this version sets the equaliser, and the subs' level through their volume offset: not the sub's own level or "
    "delay settings",
    "diese Version stellt den Equalizer und, über ihren Lautstärkeversatz, den Pegel der Subs ein: nicht die "
    "Pegel- oder Verzögerungseinstellungen des Subs selbst",
    "denne versjonen stiller inn equalizeren, og subenes nivå gjennom volumforskyvningen: ikke subens egne "
    "innstillinger for nivå eller forsinkelse"};
// Returned before the base configuration is looked at, so it shows even when none is loaded.
const i18n::Texts UPGRADE_INTERRUPTED{
    "la mise à jour de cet ampli a été interrompue\u00a0: reprenez-la",
    "the update of this amplifier was interrupted: start it again",
    "die Aktualisierung dieses Verstärkers wurde unterbrochen: Starten Sie sie erneut",
    "oppdateringen av denne forsterkeren ble avbrutt: start den på nytt"};
// Chosen by the checksum of the loaded project, not by its name.
const i18n::Texts DEMO_BASE{
    "la configuration de base chargée est celle de l'enceinte de démonstration, pas celle d'une vraie enceinte",
    "the base configuration loaded is the demo speaker's, not a real speaker's",
    "die geladene Grundkonfiguration ist die des Demo-Lautsprechers, nicht die eines echten Lautsprechers",
    "grunnkonfigurasjonen som er lastet inn, er demohøyttalerens, ikke en ekte høyttalers"};
// Names the other program because a sub write is refused until the unit holds these filters.
const i18n::Texts FIR_MISSING{
    "l'ampli n'a pas les filtres FIR de la configuration de base (programmez-le d'abord avec Hypex Filter Design)",
    "the amplifier lacks the FIR filters of the base configuration (program it with Hypex Filter Design first)",
    "Dem Verstärker fehlen die FIR-Filter der Grundkonfiguration (zuerst mit Hypex Filter Design programmieren)",
    "forsterkeren mangler FIR-filtrene fra grunnkonfigurasjonen (programmer den først med Hypex Filter Design)"};

}  // namespace app::device::couplings_texts
