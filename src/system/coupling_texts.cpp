/*
 * Supplies the wording for units that feed one driver and would play it differently, or already
 * do. Difference::refusal and Difference::mismatch first format a short clause about the gap, then
 * pass it into a full sentence, so each clause must read correctly inside its sentence in every
 * language. RECORDS_DIFFER stands alone.
 */
#include "system/coupling_texts.hpp"

namespace speaker_system::coupling_texts {

// Takes only the frequency. The German verb comes first because the clause follows "mit diesen
// Einstellungen" in REFUSED.
const i18n::Texts WOULD_PLAY_NOTHING = {
    "l'un d'eux ne jouerait rien à {}\u00a0Hz", "one of them would play nothing at {} Hz",
    "würde einer von ihnen bei {} Hz nichts spielen", "ville en av dem ikke spille noe ved {}\u00a0Hz"};
// Arguments come as level, phase, frequency. German numbers its marks to say the frequency first,
// and numbers all three because a format string cannot mix both styles.
const i18n::Texts WOULD_DIFFER = {
    "ils différeraient de {}\u00a0dB et {}° à {}\u00a0Hz", "they would differ by {} dB and {}° at {} Hz",
    "wichen sie bei {2} Hz um {0} dB und {1}° voneinander ab", "ville de avvike med {}\u00a0dB og {}° ved {}\u00a0Hz"};
// Takes the driver, the two units, the band's low and high ends, and the gap clause last.
const i18n::Texts REFUSED = {
    "envoi refusé\u00a0: {} est un seul haut-parleur, alimenté par {} et {}, qui doivent jouer à "
    "l'identique dans sa bande ({} à {}\u00a0Hz)\u00a0; avec ces réglages {}. Gardez communs son niveau, sa "
    "polarité, son délai et l'égaliseur dans le grave («\u00a0Mêmes réglages partout\u00a0»).",
    "sending refused: {} is a single driver, fed by {} and {}, which must play identically in its band "
    "({} to {} Hz); with these settings {}. Keep its level, polarity and delay and the equaliser in the "
    "bass common (\"Same settings everywhere\").",
    "Übertragung verweigert: {} ist ein einziges Chassis, gespeist von {} und {}, die in seinem Band ({} "
    "bis {} Hz) identisch spielen müssen; mit diesen Einstellungen {}. Halten Sie seinen Pegel, seine "
    "Polarität, seine Verzögerung und den Equalizer im Bass gemeinsam („Überall dieselben "
    "Einstellungen“).",
    "overføring avvist: {} er ett enkelt element, drevet av {} og {}, som må spille likt i elementets "
    "frekvensområde ({} til {}\u00a0Hz); med disse innstillingene {}. La nivå, polaritet og forsinkelse for "
    "elementet og equalizeren i bassen være felles («Samme innstillinger overalt»)."};
// Goes in the brackets of NOT_IDENTICAL in place of APART when the level is infinite.
const i18n::Texts PLAYS_NOTHING = {"l'un d'eux ne joue rien à {}\u00a0Hz", "one of them plays nothing at {} Hz",
                                   "einer von ihnen spielt bei {} Hz nichts", "en av dem spiller ingenting ved {}\u00a0Hz"};
// Takes level, phase, frequency; a phrase without a verb, to fit those brackets.
const i18n::Texts APART = {"{}\u00a0dB et {}° d'écart à {}\u00a0Hz", "{} dB and {}° apart at {} Hz",
                           "{} dB und {}° Abweichung bei {} Hz", "{}\u00a0dB og {}° forskjell ved {}\u00a0Hz"};
// Here the gap comes before the band, unlike in REFUSED, so the two templates cannot share an
// argument list.
const i18n::Texts NOT_IDENTICAL = {
    "{} n'est pas joué à l'identique par {} et {} ({}, dans sa bande de {} à {}\u00a0Hz)\u00a0: un ampli a sans "
    "doute été programmé seul.",
    "{} is not played identically by {} and {} ({}, in its band from {} to {} Hz): one amplifier was "
    "probably programmed alone.",
    "{} wird von {} und {} nicht identisch gespielt ({}, in seinem Band von {} bis {} Hz): Vermutlich "
    "wurde ein Verstärker allein programmiert.",
    "{} spilles ikke likt av {} og {} ({}, i sitt frekvensområde fra {} til {}\u00a0Hz): en av forsterkerne "
    "ble trolig programmert alene."};
// The driver comes last, after both units, and no measured figures are given.
const i18n::Texts RECORDS_DIFFER = {
    "{} et {} n'ont pas le même programme pour {}\u00a0: un ampli a sans doute été programmé seul.",
    "{} and {} do not hold the same program for {}: one amplifier was probably programmed alone.",
    "{} und {} haben nicht dasselbe Programm für {}: Vermutlich wurde ein Verstärker allein programmiert.",
    "{} og {} har ikke samme program for {}: en av forsterkerne ble trolig programmert alene."};

}  // namespace speaker_system::coupling_texts
