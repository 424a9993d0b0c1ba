/*
 * Holds the wordings that the session logic fills in and returns when it refuses to begin a
 * measurement or to record a temporary program. Each text gives French, English, German and
 * Norwegian in that order, with the same number of placeholders in each. Some are whole sentences;
 * others are only the end of one and go into the second placeholder of UNIT_REFUSAL. The header
 * must stay included, because its extern declarations make these constants visible to other source
 * files.
 */
#include "app/device/session_texts.hpp"

namespace app::device::session_texts {

// Takes the serial, then a reason such as NOT_READ: "No measurement: speaker 123 has not been read
// yet." The reasons therefore start in lower case, have no full stop and agree with the word for
// speaker used here, which is feminine in French and masculine in German.
const i18n::Texts UNIT_REFUSAL{"Mesure impossible\u00a0: l'enceinte {} {}.", "No measurement: speaker {} {}.",
                               "Keine Messung: Der Lautsprecher {} {}.", "Kan ikke måle: høyttaleren {} {}."};
const i18n::Texts NOT_READ{"n'a pas encore été lue", "has not been read yet", "wurde noch nicht gelesen",
                           "er ikke lest ennå"};
const i18n::Texts NO_JOURNAL_FOLDER{
    "Mesure impossible\u00a0: le système ne donne pas de dossier à l'application pour ses journaux de session.",
    "No measurement: the system gives the application no folder for its session journals.",
    "Keine Messung: Das System stellt der Anwendung keinen Ordner für ihre Sitzungsprotokolle bereit.",
    "Kan ikke måle: operativsystemet gir ikke appen noen mappe for øktjournalene."};
// Returned in every state but Idle, so also while the previous session is still ending.
const i18n::Texts ALREADY_MEASURING{"Une mesure est déjà en cours.", "A measurement is already running.",
                                    "Es läuft bereits eine Messung.", "En måling pågår allerede."};
const i18n::Texts NO_SPEAKER{
    "Mesure impossible\u00a0: aucune enceinte n'est connectée.", "No measurement: no speaker is connected.",
    "Keine Messung: Es ist kein Lautsprecher verbunden.", "Kan ikke måle: ingen høyttaler er tilkoblet."};
const i18n::Texts STILL_BUSY{"Mesure impossible pour l'instant\u00a0: les réglages sont encore lus ou envoyés.",
                             "No measurement yet: the settings are still being read or sent.",
                             "Noch keine Messung: Die Einstellungen werden noch gelesen oder übertragen.",
                             "Kan ikke måle ennå: innstillingene leses eller sendes fortsatt."};
// The placeholders carry no numbers and are filled in order: the units to connect, the system's
// name, the gap found. A translation has to keep that order.
const i18n::Texts CONNECT_ALL{
    "Mesure impossible\u00a0: branchez {} de la {} ({}).", "No measurement: connect {} of the {} ({}).",
    "Keine Messung: Schließen Sie {} der {} an ({}).", "Kan ikke måle: koble til {} i {} ({})."};
// A whole sentence, since there is no serial to put into UNIT_REFUSAL.
const i18n::Texts NO_SERIAL_NUMBER{
    "Mesure impossible\u00a0: une enceinte n'a pas de numéro de série, son journal ne la retrouverait pas.",
    "No measurement: a speaker has no serial number, so its journal could not find it again.",
    "Keine Messung: Ein Lautsprecher hat keine Seriennummer, sein Protokoll fände ihn nicht wieder.",
    "Kan ikke måle: en høyttaler mangler serienummer, så journalen dens ville ikke finne den igjen."};
const i18n::Texts NOT_RECOGNISED{"n'est pas reconnue (un administrateur doit nommer son ampli)",
                                 "is not recognised (an administrator must name its amplifier)",
                                 "ist nicht erkannt (ein Administrator muss seinen Verstärker benennen)",
                                 "gjenkjennes ikke (en administrator må gi forsterkeren et navn)"};
// Filled twice over: the model's label goes in here first, and the result then becomes the reason
// in UNIT_REFUSAL.
const i18n::Texts NOT_TUNED{"est une {}, que l'application ne règle pas",
                            "is a {}, which the application does not tune",
                            "ist eine {}, die die Anwendung nicht einstellt", "er en {}, som appen ikke stiller inn"};
const i18n::Texts LOCKED{"est verrouillée par un mot de passe", "is locked by a password",
                         "ist durch ein Passwort gesperrt", "er låst med passord"};
// Covers a journal still held, a restore still running and a warning about the journal.
const i18n::Texts NOT_RESTORED{
    "n'est pas encore rétablie de la mesure précédente", "is not restored from the previous measurement yet",
    "ist von der vorigen Messung noch nicht wiederhergestellt", "er ennå ikke gjenopprettet etter forrige måling"};
const i18n::Texts PLAYS_TEMPORARY{"joue un programme de mesure temporaire", "plays a temporary measurement program",
                                  "spielt ein temporäres Messprogramm", "spiller et midlertidig måleprogram"};
const i18n::Texts INCOMPLETE_PRESET{"a un preset incomplet", "has an incomplete preset",
                                    "hat ein unvollständiges Preset", "har et ufullstendig preset"};
const i18n::Texts NOT_MEASURING{"Aucune mesure n'est en cours.", "No measurement is running.",
                                "Es läuft keine Messung.", "Ingen måling pågår."};
// Also the answer for a unit measured without writes, because it has no journal.
const i18n::Texts NOT_IN_MEASUREMENT{"Cette enceinte ne fait pas partie de la mesure en cours.",
                                     "This speaker is not part of the running measurement.",
                                     "Dieser Lautsprecher gehört nicht zur laufenden Messung.",
                                     "Denne høyttaleren er ikke med i den pågående målingen."};

}  // namespace app::device::session_texts
