/*
 * Holds the wording that the top bar and the status line look up on each pass, so a new language
 * takes effect without anything being rebuilt. Entries stand in the order French, English, German,
 * Norwegian, and the current language selects one by place. The badge texts and hovers belong to
 * the top bar; the progress and result sentences go with the cases of the switch in status_line.
 * LANGUAGES is the exception: it is a list of choices and not one message in four translations.
 */
#include "window/view/top_bar_ui_texts.hpp"

namespace app::view::top_bar_ui_texts {

// Each language is named in itself, so users find their own whatever is current. The order must
// match i18n::Lang and the entries of the other texts: picking "Deutsch", at index 2, selects the
// third entry everywhere. A fifth name would also need the bound of 4 in language_box raised.
const i18n::Texts LANGUAGES{"Français", "English", "Deutsch", "Norsk"};
// Shown in place of TEST_PROFILE as soon as one profile is refused, even if others loaded; the
// reasons are in the hover.
const i18n::Texts TEST_PROFILE_REFUSED = {
    "Profil de test refusé",
    "Test profile refused",
    "Testprofil abgelehnt",
    "Testprofil avvist"};
const i18n::Texts TEST_PROFILE = {
    "Profil de test",
    "Test profile",
    "Testprofil",
    "Testprofil"};
// The hover of the language box. Unlike the names in LANGUAGES, it is translated.
const i18n::Texts LANGUAGE = {
    "Langue",
    "Language",
    "Sprache",
    "Språk"};
const i18n::Texts ADMINISTRATOR_MODE = {
    "Mode administrateur",
    "Administrator mode",
    "Administratormodus",
    "Administratormodus"};
// The {} receives the address, which the user can then copy out by hand into a browser. It comes
// last with no full stop after it, as a stop could be taken for part of the address.
const i18n::Texts PAGE_NOT_OPENED = {
    "La page n’a pas pu être ouverte\u00a0: aucun navigateur n’a répondu. Son adresse\u00a0: {}",
    "The page could not be opened: no web browser answered. Its address: {}",
    "Die Seite konnte nicht geöffnet werden: Kein Webbrowser hat geantwortet. Ihre " "Adresse: {}",
    "Siden kunne ikke åpnes: ingen nettleser svarte. Adressen er {}"};
const i18n::Texts WAITING_FOR_SPEAKER = {
    "En attente d’une enceinte…",
    "Waiting for a speaker…",
    "Warte auf einen Lautsprecher…",
    "Venter på en høyttaler…"};
// This text, RESTORING and READING_SETTINGS stand beside a spinner; MEASURING and ADJUSTING are
// shown without one. The sentences for sending and closing are not here: status_line takes them
// from the device module.
const i18n::Texts UPDATING_AMPLIFIERS = {
    "Mise à jour des amplis…",
    "Updating the amplifiers…",
    "Verstärker werden aktualisiert…",
    "Oppdaterer forsterkerne…"};
const i18n::Texts RESTORING = {
    "Remise en place…",
    "Restoring…",
    "Wiederherstellung…",
    "Gjenoppretter…"};
const i18n::Texts READING_SETTINGS = {
    "Lecture des réglages…",
    "Reading the settings…",
    "Einstellungen werden gelesen…",
    "Leser innstillingene…"};
const i18n::Texts SOUND_CUT = {
    "Son coupé",
    "Sound cut",
    "Ton abgeschaltet",
    "Lyden kuttet"};
const i18n::Texts MEASURING = {
    "Mesure…",
    "Measuring…",
    "Messung…",
    "Måler…"};
const i18n::Texts ADJUSTING = {
    "Réglage…",
    "Adjusting…",
    "Einstellen…",
    "Justerer…"};
// Shown in the Information tone, not as a warning: the hover below explains that the state is no
// error and that the next change ends it.
const i18n::Texts DIFFERENT_SETTINGS = {
    "Les amplis n’ont pas tous les mêmes réglages. Votre prochain changement les alignera.",
    "The amplifiers hold different settings. Your next change will make them match.",
    "Die Verstärker haben unterschiedliche Einstellungen. Ihre nächste Änderung gleicht sie an.",
    "Forsterkerne har ulike innstillinger. Din neste endring gjør dem like."};
// The comparison is within a kind, speakers with speakers and subs with subs, so a speaker that
// differs from a sub is not what this describes. The text promises that the next change writes the
// same values to both; it must change if that behaviour does.
const i18n::Texts DIFFERENT_SETTINGS_HOVER = {
    "Deux amplis qui devraient avoir les mêmes réglages (les enceintes entre elles, les subs entre eux) ont un " "égaliseur, un niveau de sub ou un retard différent. Le prochain changement fait ici écrit les mêmes valeurs " "dans les deux. Ce n’est pas une erreur.",
    "Two amplifiers that should hold the same settings (the speakers with each other, the subs with each other) " "hold a different equaliser, or a different sub level or delay. The next change made here writes the same " "values to both. It is not an error.",
    "Zwei Verstärker, die gleich eingestellt sein sollten (die Lautsprecher untereinander, die Subs " "untereinander), haben einen anderen Equalizer oder einen anderen Sub-Pegel oder eine andere Verzögerung. " "Die nächste Änderung hier schreibt in beide dieselben Werte. Das ist kein Fehler.",
    "To forsterkere som skulle hatt de samme innstillingene (høyttalerne seg imellom, subene seg imellom) har " "ulik equalizer, eller ulikt subnivå eller forsinkelse. Neste endring her skriver de samme verdiene til " "begge. Det er ikke en feil."};
// The check mark is a character of the text, so the font in use needs a glyph for it.
const i18n::Texts UP_TO_DATE = {
    "✔ Enceintes à jour",
    "✔ Speakers up to date",
    "✔ Lautsprecher aktuell",
    "✔ Høyttalerne er oppdatert"};
// Goes with a system that could not be saved. Its five seconds are plain words, to be kept in step
// with the real interval by hand.
const i18n::Texts NOT_KEPT_HOVER = {
    "Le système n'a pas pu être enregistré sur cet ordinateur. Le programme réessaie toutes les cinq secondes\u00a0; " "s'il est fermé avant, le prochain démarrage retrouvera le système tel qu'il a été enregistré la dernière fois.",
    "The system could not be saved on this computer. The program tries again every five seconds; if it is closed " "before then, the next start finds the system as it was last saved.",
    "Das System konnte auf diesem Computer nicht gespeichert werden. Das Programm versucht es alle fünf Sekunden " "erneut; wird es vorher geschlossen, findet der nächste Start das System so vor, wie es zuletzt gespeichert " "wurde.",
    "Systemet kunne ikke lagres på denne datamaskinen. Programmet prøver igjen hvert femte sekund; lukkes det før " "det, finner neste oppstart systemet slik det sist ble lagret."};

// A different promise from NOT_KEPT_HOVER: a try every 30 seconds and one more at the close. When
// both saves fail, not_kept_line shows the system's message, so this one appears once the system
// is saved. The pieces of a language sit on separate lines, each but the last ending in a space.
const i18n::Texts SETTINGS_NOT_KEPT_HOVER = {
    "Les réglages (langue, calibration choisie, configuration de base, dossier d'export…) n'ont pas pu être écrits "
    "sur cet ordinateur. Le programme réessaie toutes les 30\u00a0secondes et à la fermeture\u00a0; tant qu'aucun "
    "essai ne réussit, le prochain démarrage retrouve le fichier des réglages tel qu'il était.",
    "The settings (language, chosen calibration, base configuration, export folder…) could not be written on this "
    "computer. The program tries again every 30 seconds and at the close; until a try succeeds, the next start "
    "finds the settings file as it was.",
    "Die Einstellungen (Sprache, gewählte Kalibrierung, Grundkonfiguration, Exportordner …) konnten auf diesem "
    "Computer nicht geschrieben werden. Das Programm versucht es alle 30 Sekunden und beim Schließen erneut; bis "
    "ein Versuch gelingt, findet der nächste Start die Einstellungsdatei so vor, wie sie war.",
    "Innstillingene (språk, valgt kalibrering, grunnkonfigurasjon, eksportmappe …) kunne ikke skrives på denne "
    "datamaskinen. Programmet prøver igjen hvert 30. sekund og ved lukking; til et forsøk lykkes, finner neste "
    "oppstart innstillingsfilen slik den var."};

}  // namespace app::view::top_bar_ui_texts
