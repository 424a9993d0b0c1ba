/*
 * Holds the labels, hover texts and notices that the drawing side of the connection card puts on
 * screen, in the order French, English, German, Norwegian. Several have `{}` placeholders filled
 * by position while drawing, so each translation must keep their number and order. Some labels are
 * also measured to lay out a row, so their length affects where buttons go.
 */
#include "window/cards/setup_card_ui_texts.hpp"

namespace app::measure_view::setup_card_ui_texts {

// Stands above the form when the amplifiers are simulated; the rows for the devices and the sample
// rate are then left out.
const i18n::Message DEMO("Mode démo\u00a0: enceinte et pièce simulées, aucun périphérique audio.",
                         "Demo mode: simulated speaker and room, no audio device.",
                         "Demo-Modus: simulierter Lautsprecher und Raum, kein Audiogerät.",
                         "Demomodus: simulert høyttaler og rom, ingen lydenhet.");
const i18n::Message OUTPUT("Sortie audio", "Audio output", "Audioausgang", "Lydutgang");
const i18n::Message MICROPHONE("Micro", "Microphone", "Mikrofon", "Mikrofon");
// Labels "no device chosen" for the output only; the microphone's label comes from
// `microphone_default`.
const i18n::Message DEFAULT_DEVICE("Par défaut", "Default", "Standard", "Standard");
const i18n::Message REFRESH("Actualiser", "Refresh", "Aktualisieren", "Oppdater");
const i18n::Message RATE("Fréquence d'échantillonnage", "Sample rate", "Abtastrate", "Samplingsfrekvens");
// `rate_row` fills this with 96 kHz, then 48 kHz: the preferred rate comes first, the fallback
// second.
const i18n::Message RATE_HOVER(
    "Automatique\u00a0: {} quand la sortie et le micro l'acceptent, sinon {}. Un périphérique qui n'accepte pas la "
    "fréquence choisie fonctionne à la sienne.",
    "Automatic: {} when the output and the microphone take it, else {}. A device that does not take the rate chosen "
    "runs at its own.",
    "Automatisch: {}, wenn Ausgang und Mikrofon sie unterstützen, sonst {}. Ein Gerät, das die gewählte Rate nicht "
    "unterstützt, läuft mit seiner eigenen.",
    "Automatisk: {} når utgangen og mikrofonen tar den, ellers {}. En enhet som ikke tar den valgte frekvensen, går på "
    "sin egen.");
// Both the box's preview without a chosen rate and the first entry, which clears the choice.
const i18n::Message AUTOMATIC("Automatique", "Automatic", "Automatisch", "Automatisk");
// Output rate, then microphone rate, used only when the two differ: 48000 and 44100 read "48 kHz,
// microphone 44.1 kHz". Equal rates are shown as a single figure.
const i18n::Message RATE_MIC("{}, micro {}", "{}, microphone {}", "{}, Mikrofon {}", "{}, mikrofon {}");
// The placeholder takes the speaker's name with its first letter made lower case if it is A to Z,
// or one of the two plain words below when the system has nothing but subwoofers.
const i18n::Message CHANNEL("Sortie, {}", "Output channel, {}", "Ausgangskanal, {}", "Utgangskanal, {}");
const i18n::Message PLAIN_LEFT("gauche", "left", "links", "venstre");
const i18n::Message PLAIN_RIGHT("droite", "right", "rechts", "høyre");
// Serves twice: as the row's label and as the title of the file dialog.
const i18n::Message CALIBRATION("Calibration du micro", "Microphone calibration", "Mikrofonkalibrierung",
                                "Mikrofonkalibrering");
const i18n::Message NONE("aucune", "none", "keine", "ingen");
// Filled with the path the file was chosen from, or with the path of the file in use when no
// origin is recorded.
const i18n::Message KEPT_FROM("Gardée par l'application, copiée de {}", "Kept by the app, copied from {}",
                              "Von der App behalten, kopiert aus {}", "Beholdt av appen, kopiert fra {}");
// Its width and that of `REMOVE` decide the room for the file name. In a cell of 400 points with
// 200 taken by buttons and gaps, the name gets 200; with 300 taken, the remaining 100 is under the
// minimum of 120, so the name may use the whole cell and the buttons go below.
const i18n::Message CHOOSE("Choisir…", "Choose…", "Auswählen…", "Velg…");
const i18n::Message CHOOSE_HOVER(
    "Sans calibration, les courbes sont celles du micro brut. L'application garde une copie du fichier choisi.",
    "Without a calibration, the curves are those of the raw microphone. The app keeps a copy of the file chosen.",
    "Ohne Kalibrierung zeigen die Kurven das rohe Mikrofon. Die App behält eine Kopie der gewählten Datei.",
    "Uten kalibrering er kurvene den rå mikrofonens. Appen beholder en kopi av filen som velges.");
// Names the same three extensions as the dialog's filter in `calibration_row`; a change to one
// needs the other.
const i18n::Message CAL_FILES("Calibration (txt, cal, frd)", "Calibration (txt, cal, frd)", "Kalibrierung (txt, cal, frd)",
                              "Kalibrering (txt, cal, frd)");
const i18n::Message REMOVE("Retirer", "Remove", "Entfernen", "Fjern");
const i18n::Message BEFORE("Avant de mesurer", "Before measuring", "Vor dem Messen", "Før måling");
// Labels the same choice in two places: in the form outside the expert view, and in the
// synchronisation section within it.
const i18n::Message CHIRP("Signal de synchronisation", "Synchronisation chirp", "Synchronisations-Chirp",
                          "Synkroniseringssignal");
const i18n::Message CHIRP_HOVER(
    "Joué par le haut de cette enceinte au début et à la fin de chaque mesure\u00a0: il leur donne à toutes la même "
    "base de temps.",
    "Played by the top of this speaker at the start and the end of every measurement: it gives them all the same time "
    "base.",
    "Wird vom oberen Teil dieses Lautsprechers am Anfang und am Ende jeder Messung gespielt: Er gibt allen dieselbe "
    "Zeitbasis.",
    "Spilles av toppen på denne høyttaleren ved starten og slutten av hver måling: det gir dem alle samme tidsbase.");
const i18n::Message SYNC_TITLE("Synchronisation", "Synchronisation", "Synchronisation", "Synkronisering");
// Stands beside the spinner as long as the capability check has no verdict for the current
// settings.
const i18n::Message CHECKING("Vérification des périphériques…", "Checking the devices…", "Geräte werden geprüft…",
                             "Kontrollerer enhetene…");

}  // namespace app::measure_view::setup_card_ui_texts
