/*
 * Holds the sentences that run_status.cpp assembles into the status of a measurement, in the order
 * French, English, German, Norwegian. Some are complete lines, others are pieces placed in a slot
 * or appended to another text, and these depend on each other's spacing, case and grammar. Slots
 * are filled by position, so where a message has two of them each language must keep them in the
 * same order. A change of wording should therefore be read in the assembled line, in each
 * language.
 */
#include "window/cards/run_status_texts.hpp"

namespace app::measure_view::run_status_texts {

// Shown with an empty bar for any phase other than 1 and 2, so it names no speaker.
const i18n::Message PREPARING("Préparation…", "Preparing…", "Vorbereitung…", "Forbereder…");
// Takes the place of a speaker's name at the start of the progress line, hence the capital.
const i18n::Message WHOLE("Le système entier", "The whole system", "Das ganze System", "Hele systemet");
// Follows the dash in the progress line, as in "The whole system — sweeps…". It is lower case
// except in German, where nouns take a capital, and has no ellipsis since the format adds it.
const i18n::Message SWEEPS("balayages", "sweeps", "Sweeps", "sveip");
// The counterpart of the sweeps for phase 1, the first tenth of each target's share of the bar.
const i18n::Message LEVEL("niveau", "level", "Pegel", "nivå");
// A full sentence with its full stop, like the other outcomes below, because the put-back sentence
// may be appended straight after it.
const i18n::Message DONE("Mesure terminée.", "Measurement done.", "Messung abgeschlossen.", "Målingen er ferdig.");
// Replaces the plain "done" as soon as the assistant lists anything unusable, and is shown as a
// warning instead of a success.
const i18n::Message DONE_PARTLY("Mesure terminée, mais pas entièrement utilisable.",
                                "Measurement done, but not all of it is usable.",
                                "Messung abgeschlossen, aber nicht alles ist verwendbar.",
                                "Målingen er ferdig, men ikke alt kan brukes.");
const i18n::Message STOPPED("Mesure arrêtée.", "Measurement stopped.", "Messung gestoppt.", "Målingen ble stoppet.");
// Says only what happened, not which amplifier: the line is built without any slot. It is shown in
// the danger tone, while a stopped run is only a warning.
const i18n::Message LOST("Liaison USB avec un amplificateur perdue.", "USB link with an amplifier lost.",
                         "USB-Verbindung zu einem Verstärker verloren.", "USB-forbindelsen med en forsterker er tapt.");
// The leading space in all four languages is the separator from the outcome before it:
// "Measurement stopped. The amplifiers are put back…". outcome_line strips it when the sentence
// stands alone, so removing it here would run the two sentences together.
const i18n::Message PUT_BACK(
    " Les amplificateurs sont remis comme avant la mesure, puis le son revient.",
    " The amplifiers are put back as before the measurement, then the sound comes back.",
    " Die Verstärker werden wie vor der Messung zurückgesetzt, dann kommt der Ton zurück.",
    " Forsterkerne settes tilbake som før målingen, så kommer lyden tilbake.");
// The system's own sound processing, in words that hold on every desktop: the settings that
// switch it off are named differently on each.
const i18n::Message PROCESSING(
    "Le système applique son traitement {} (réduction de bruit, gain automatique), ce qui peut fausser la mesure\u00a0: "
    "fermez les autres applications qui l'utilisent, désactivez ce traitement dans les réglages du son du système, "
    "puis mesurez à nouveau.",
    "The system applies its processing {} (noise suppression, automatic gain), which can bend the measurement: close "
    "the other applications that use it, turn its processing off in the system's sound settings, then measure again.",
    "Das System wendet seine Verarbeitung {} an (Rauschunterdrückung, automatische Verstärkung), was die Messung "
    "verfälschen kann: Schließen Sie die anderen Anwendungen, die es nutzen, schalten Sie die Verarbeitung in den "
    "Toneinstellungen des Systems aus und messen Sie erneut.",
    "Systemet bruker sin behandling {} (støydemping, automatisk forsterkning), som kan forvrenge målingen: lukk de "
    "andre programmene som bruker den, slå av behandlingen i systemets lydinnstillinger, og mål på nytt.");
// This and the two below fill the slot of PROCESSING and bring their own preposition, as it
// changes with the noun and the language. In German the slot stands before the separated "an" of
// "anwenden", which is why the phrases there are accusative: "auf das Mikrofon".
const i18n::Message TO_BOTH("sur le micro et la sortie audio", "to the microphone and the audio output",
                            "auf das Mikrofon und den Audioausgang", "på mikrofonen og lydutgangen");
const i18n::Message TO_MIC("sur le micro", "to the microphone", "auf das Mikrofon", "på mikrofonen");
const i18n::Message TO_OUTPUT("sur la sortie audio", "to the audio output", "auf den Audioausgang", "på lydutgangen");
// The first slot is the speaker, the second the error. The error sits in brackets, so it should
// read as a short reason without a closing full stop.
const i18n::Message UNUSABLE("{}\u00a0: mesure inutilisable, non gardée ({}). Mesurez-la à nouveau.",
                             "{}: measurement unusable, not kept ({}). Measure it again.",
                             "{}: Messung unbrauchbar, nicht behalten ({}). Messen Sie sie erneut.",
                             "{}: målingen kan ikke brukes, ikke beholdt ({}). Mål den på nytt.");
// The reason goes in the brackets. The advice to measure again fits because this message concerns
// reading what was kept, and new measurements take its place.
const i18n::Message NOT_READ(
    "Les mesures gardées de cette étape n'ont pas pu être lues ({}). Mesurez à nouveau pour en garder de nouvelles.",
    "The kept measurements of this step could not be read ({}). Measure again to keep new ones.",
    "Die gespeicherten Messungen dieses Schritts konnten nicht gelesen werden ({}). Messen Sie erneut, um neue zu "
    "behalten.",
    "De lagrede målingene i dette trinnet kunne ikke leses ({}). Mål på nytt for å beholde nye.");
// For when part of the step survives: the slot takes the notes of the recordings left out, joined
// by "; ", as in "{first}; {second}". The last sentence reassures about the rest, so it must not
// be used when nothing is left.
const i18n::Message LEFT_OUT(
    "Ces enregistrements gardés ne peuvent plus être analysés et sont laissés de côté\u00a0: {}. Les autres "
    "positions restent.",
    "These kept recordings can no longer be analysed and are left out: {}. The other positions stay.",
    "Diese gespeicherten Aufnahmen lassen sich nicht mehr auswerten und bleiben außen vor: {}. Die übrigen "
    "Positionen bleiben erhalten.",
    "Disse lagrede opptakene kan ikke lenger analyseres og er utelatt: {}. De andre posisjonene beholdes.");
// The counterpart of the message above when the step has no result any more. It takes the same
// joined list, but ends by asking for a new measurement instead of mentioning other positions.
const i18n::Message NONE_LEFT(
    "Les enregistrements gardés de cette étape ne peuvent plus être analysés\u00a0: {}. Mesurez à nouveau pour en "
    "garder de nouveaux.",
    "The kept recordings of this step can no longer be analysed: {}. Measure again to keep new ones.",
    "Die gespeicherten Aufnahmen dieses Schritts lassen sich nicht mehr auswerten: {}. Messen Sie erneut, um neue "
    "zu behalten.",
    "De lagrede opptakene i dette trinnet kan ikke lenger analyseres: {}. Mål på nytt for å beholde nye.");
// Unlike the messages on reading, this one concerns results that are on screen and fine to use for
// now. It makes clear that they last only until the program closes, so that the user can act
// before then.
const i18n::Message NOT_KEPT(
    "Ces mesures n'ont pas pu être enregistrées ({}). Elles restent affichées jusqu'à la fermeture du programme, mais "
    "le prochain démarrage ne les aura pas.",
    "These measurements could not be saved ({}). They stay shown until the program closes, but the next start will "
    "not have them.",
    "Diese Messungen konnten nicht gespeichert werden ({}). Sie bleiben angezeigt, bis das Programm geschlossen wird, "
    "aber beim nächsten Start fehlen sie.",
    "Disse målingene kunne ikke lagres ({}). De vises til programmet lukkes, men neste oppstart vil ikke ha dem.");

}  // namespace app::measure_view::run_status_texts
