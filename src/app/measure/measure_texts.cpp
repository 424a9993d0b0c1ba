/*
 * Defines the refusals that the settings checks format, each with its wordings in the order
 * French, English, German, Norwegian. The {} places are filled by position, so every translation
 * must keep as many of them as the caller gives arguments, and in the same order.
 */
#include "app/measure/measure_texts.hpp"

namespace app::measurement::measure_texts {

const i18n::Texts CHECKING_AUDIO_DEVICES{"Vérification des périphériques audio…", "Checking the audio devices…",
                                         "Die Audiogeräte werden geprüft…", "Kontrollerer lydenhetene…"};
// The place takes the failed check's own reason, a single string that reads the same in all four
// languages.
const i18n::Texts AUDIO_DEVICES_NOT_CHECKED{
    "Les périphériques audio n’ont pas pu être vérifiés\u00a0: {}", "The audio devices could not be checked: {}",
    "Die Audiogeräte konnten nicht geprüft werden: {}", "Lydenhetene kunne ikke kontrolleres: {}"};
const i18n::Texts LOOPBACK_NEEDS_SAME_INTERFACE{
    "La boucle demande la même interface en sortie et en entrée\u00a0: choisissez la synchronisation "
    "acoustique (étape 1).",
    "The loopback needs the same interface for the output and the input: choose the acoustic "
    "synchronisation (step 1).",
    "Die Schleife braucht dasselbe Interface für Ausgang und Eingang: Wählen Sie die akustische "
    "Synchronisation (Schritt 1).",
    "Sløyfen krever samme grensesnitt for utgang og inngang: velg akustisk synkronisering (trinn 1)."};
// Takes the output, then the input, both already counted from 1: the pair {2, 1} reads as output 3
// and input 2. A wording that named the input first would swap the numbers.
const i18n::Texts LOOPBACK_CHANNELS_MISSING{
    "Boucle sortie {} ➡ entrée {}\u00a0: l’interface n’a pas ces canaux (l’entrée 1 est celle du "
    "micro).",
    "Loopback output {} ➡ input {}: the interface lacks these channels (input 1 is the "
    "microphone's).",
    "Schleife Ausgang {} ➡ Eingang {}: Dem Interface fehlen diese Kanäle (Eingang 1 gehört "
    "dem Mikrofon).",
    "Sløyfe utgang {} ➡ inngang {}: grensesnittet mangler disse kanalene (inngang 1 er "
    "mikrofonens)."};
// The number is the loopback's output counted from 1, which is also the output set for a side to
// be measured.
const i18n::Texts OUTPUT_CARRIES_LOOPBACK{
    "La sortie {} porte la boucle\u00a0: branchez les enceintes sur d’autres sorties (étape 1).",
    "Output {} carries the loopback: connect the speakers to other outputs (step 1).",
    "Ausgang {} führt die Schleife: Schließen Sie die Lautsprecher an andere Ausgänge an "
    "(Schritt 1).",
    "Utgang {} bærer sløyfen: koble høyttalerne til andre utganger (trinn 1)."};
const i18n::Texts ONE_SPEAKER_AT_A_TIME{
    "Une enceinte à la fois\u00a0: choisissez la gauche ou la droite, puis recâblez pour l’autre.",
    "One speaker at a time: choose the left or the right one, then re-cable for the other.",
    "Ein Lautsprecher nach dem anderen: Wählen Sie den linken oder den rechten, dann verkabeln Sie "
    "für den anderen neu.",
    "Én høyttaler om gangen: velg venstre eller høyre, og koble om for den andre."};

}  // namespace app::measurement::measure_texts
