/*
 * Defines the sentences shown to the user for failed takes, warnings and ended runs, each in four
 * languages. Placeholders are filled by position, so the four strings of an entry need the same
 * number, order and kind of them. Limits such as 30 dB or 400 ppm are plain text and do not follow
 * a change in the checks. Texts for takes and warnings end without a full stop, which lets them
 * stand inside another sentence, while the SESSION_ texts are full sentences. The header has to be
 * included here: without its extern declarations these const objects would have internal linkage
 * and could not be used elsewhere.
 */
#include "measure/error_texts.hpp"

namespace measure::error_texts {

// The texts in the order French, English, German, Norwegian. French puts a no-break space
// before a colon and inside guillemets, Norwegian between a number and its unit.
const i18n::Texts DEVICE = {"Périphérique audio\u00a0: {}",
    "Audio device: {}",
    "Audiogerät: {}",
    "Lydenhet: {}"};
// Takes no argument in any language, like the empty `NoInput` case.
const i18n::Texts NO_INPUT = {"L'entrée audio ne donne aucun signal",
    "The audio input delivers nothing",
    "Der Audioeingang liefert nichts",
    "Lydinngangen gir ikke noe signal"};
// Three counts in the order output, input, xruns, which is also the field order of `Dropout`.
// Swapping two of them would still format, since all are plain counts, and would show only as a
// wrong message.
const i18n::Texts DROPOUT = {"Échantillons perdus (sortie {}, entrée {}, décrochages {})\u00a0: mesure à refaire",
    "Samples lost (output {}, input {}, xruns {}): measure again",
    "Samples verloren (Ausgang {}, Eingang {}, Aussetzer {}): erneut messen",
    "Tapte samples (utgang {}, inngang {}, utfall {}): mål på nytt"};
// Has no full stop, so it can open SESSION_PLAY; SESSION_STOPPED is the same notice as a sentence
// of its own.
const i18n::Texts STOPPED = {"Mesure arrêtée",
    "Measurement stopped",
    "Messung gestoppt",
    "Måling stoppet"};
// The segment number is the only argument. The 1 s is written out four times, so a changed waiting
// time has to be edited in each string.
const i18n::Texts SWITCH_TIMEOUT = {"Les sorties du segment {} n'ont pas été confirmées en 1\u00a0s",
    "The outputs of segment {} were not confirmed within 1 s",
    "Die Ausgänge von Segment {} wurden nicht innerhalb 1 s bestätigt",
    "Utgangene for segment {} ble ikke bekreftet innen 1\u00a0s"};
// One text covers two causes, and no argument tells which of them it was.
const i18n::Texts NO_REFERENCE = {"Le programme a moins de deux chirps de référence, ou aucun balayage utilisable pour le caler",
    "The program has fewer than two reference chirps, or no sweep usable for timing",
    "Das Programm hat weniger als zwei Referenz-Chirps oder keinen für die Zeitmessung nutzbaren Sweep",
    "Programmet har færre enn to referansesveip, eller ikke noe sveip som kan brukes til tidsmåling"};
const i18n::Texts CHIRP = {"Chirp du segment {} non détecté (pic / bruit {:.1}\u00a0dB, 30\u00a0dB requis)",
    "Chirp of segment {} not detected (peak to noise {:.1} dB, 30 dB needed)",
    "Chirp von Segment {} nicht erkannt (Spitze / Rauschen {:.1} dB, 30 dB nötig)",
    "Sveipet i segment {} ble ikke funnet (topp mot støy {:.1}\u00a0dB, 30\u00a0dB kreves)"};
// The + in the placeholder asks for a sign on positive values too, so the direction of the drift
// can be read. At the 400 ppm limit two clocks part by 24 ms in one minute (60 s × 0.0004).
const i18n::Texts DRIFT = {"Dérive d'horloge de {:+.0}\u00a0ppm (400 au plus)\u00a0: défaut d'horloge ou d'USB",
    "Clock drift of {:+.0} ppm (400 at most): clock or USB fault",
    "Taktdrift von {:+.0} ppm (höchstens 400): Takt- oder USB-Fehler",
    "Klokkedrift på {:+.0}\u00a0ppm (høyst 400): feil på klokke eller USB"};
// For scale, 10 µs is about half a sample at 48 kHz, where one sample lasts 20.8 µs.
const i18n::Texts RESIDUAL = {"Références de temps incohérentes (résidu {:.1}\u00a0µs, 10\u00a0µs au plus)",
    "Inconsistent timing references (residual {:.1} µs, 10 µs at most)",
    "Inkonsistente Zeitreferenzen (Rest {:.1} µs, höchstens 10 µs)",
    "Tidsreferansene stemmer ikke overens (restavvik {:.1}\u00a0µs, høyst 10\u00a0µs)"};
// −1 dBFS is about 0.89 of full scale, so samples count before they reach the very top. The minus
// is the typographic sign (U+2212), not the ASCII hyphen, which matters when searching for the
// text.
const i18n::Texts CLIPPED = {"Le micro a saturé ({}\u00a0échantillons à −1\u00a0dBFS ou plus)\u00a0: baissez le volume, ou le gain du micro, puis mesurez à nouveau",
    "The microphone clipped ({} samples at −1 dBFS or above): turn the volume down, or the microphone's gain, then measure again",
    "Das Mikrofon hat übersteuert ({} Samples bei −1 dBFS oder mehr): Lautstärke oder Mikrofonverstärkung verringern und erneut messen",
    "Mikrofonen ble overstyrt ({}\u00a0samples på −1\u00a0dBFS eller høyere): skru ned volumet eller mikrofonens forsterkning, og mål på nytt"};
// The argument is a duration, not a level. Quotation marks follow the language: guillemets have
// inner no-break spaces in French and none in Norwegian.
const i18n::Texts PROCESSED = {"Le signal du micro est traité par le système (réduction de bruit, «\u00a0améliorations audio\u00a0»)\u00a0: {:.0}\u00a0ms des balayages ont été effacés. Désactivez les améliorations audio du micro, puis mesurez à nouveau",
    "The microphone's signal is processed by the system (noise suppression, \"audio enhancements\"): {:.0} ms of the sweeps were silenced. Turn off the microphone's audio enhancements, then measure again",
    "Das Mikrofonsignal wird vom System verarbeitet (Rauschunterdrückung, „Audioverbesserungen“): {:.0} ms der Sweeps wurden gelöscht. Schalten Sie die Audioverbesserungen des Mikrofons aus und messen Sie erneut",
    "Mikrofonsignalet behandles av systemet (støydemping, «lydforbedringer»): {:.0}\u00a0ms av sveipene ble kuttet ut. Slå av lydforbedringer for mikrofonen, og mål på nytt"};
// 10 dB is about 3.2 times the noise in amplitude, a far lower bar than the 30 dB asked of a
// chirp. German says Cinch where the others say RCA, so connector names need translating too.
const i18n::Texts SUB_SILENT = {"Le subwoofer ne s'est pas fait entendre (son balayage dépasse le bruit de {:.0}\u00a0dB, 10\u00a0dB requis)\u00a0: vérifiez qu'il est allumé, que son ampli écoute l'entrée où arrive votre son (RCA, XLR…) et qu'il n'est pas coupé, puis mesurez à nouveau",
    "The subwoofer was not heard (its sweep stands {:.0} dB above the noise, 10 dB needed): check that it is switched on, that its amplifier listens to the input your audio arrives at (RCA, XLR…) and that it is not muted, then measure again",
    "Der Subwoofer war nicht zu hören (sein Sweep liegt {:.0} dB über dem Rauschen, 10 dB nötig): Prüfen Sie, ob er eingeschaltet ist, ob sein Verstärker auf dem Eingang hört, an dem Ihr Ton ankommt (Cinch, XLR…), und ob er nicht stummgeschaltet ist, und messen Sie erneut",
    "Subwooferen ble ikke hørt (sveipet ligger {:.0}\u00a0dB over støyen, 10\u00a0dB kreves): sjekk at den er slått på, at forsterkeren lytter på inngangen lyden kommer inn på (RCA, XLR …), og at den ikke er dempet, og mål på nytt"};
// `Calibration` stores a single string, so the reason put in here reads the same in each language.
const i18n::Texts CALIBRATION = {"Fichier de calibration du micro\u00a0: {}",
    "Microphone calibration file: {}",
    "Mikrofon-Kalibrierdatei: {}",
    "Mikrofonens kalibreringsfil: {}"};
// Frequency first, then level. The bounds are fixed text and have to agree with the check that
// refuses the point.
const i18n::Texts CALIBRATION_RANGE = {"Fichier de calibration du micro\u00a0: le point {}\u00a0Hz, {}\u00a0dB sort de ce qu'un micro peut avoir (1\u00a0Hz à 100\u00a0kHz, −60 à +60\u00a0dB)",
    "Microphone calibration file: the point {} Hz, {} dB lies outside what a microphone can have (1 Hz to 100 kHz, −60 to +60 dB)",
    "Mikrofon-Kalibrierdatei: Der Punkt {} Hz, {} dB liegt außerhalb dessen, was ein Mikrofon haben kann (1 Hz bis 100 kHz, −60 bis +60 dB)",
    "Mikrofonens kalibreringsfil: punktet {}\u00a0Hz, {}\u00a0dB ligger utenfor det en mikrofon kan ha (1\u00a0Hz til 100\u00a0kHz, −60 til +60\u00a0dB)"};
// An error built by `file_error` already holds path and reason, so the full line can read "File:
// a.wav: sample rate 0".
const i18n::Texts FILE_PROBLEM = {"Fichier\u00a0: {}",
    "File: {}",
    "Datei: {}",
    "Fil: {}"};
// Names no limit, unlike DRIFT, because a warning leaves the take standing.
const i18n::Texts WARNING_DRIFT = {"Dérive d'horloge élevée\u00a0: {:+.0}\u00a0ppm",
    "High clock drift: {:+.0} ppm",
    "Hohe Taktdrift: {:+.0} ppm",
    "Høy klokkedrift: {:+.0}\u00a0ppm"};
// Says only what was found; CLIPPED gives the same count together with what to do about it.
const i18n::Texts WARNING_CLIPPED = {"Micro saturé ({}\u00a0échantillons ≥ −1\u00a0dBFS)",
    "Microphone clipped ({} samples ≥ −1 dBFS)",
    "Mikrofon übersteuert ({} Samples ≥ −1 dBFS)",
    "Overstyrt mikrofon ({}\u00a0samples ≥ −1\u00a0dBFS)"};
// The argument stands in parentheses in mid-sentence, so it should not end with a full stop. "Step
// 1" has to follow the numbering the user sees.
const i18n::Texts SESSION_OPEN = {"Les périphériques audio ne s'ouvrent pas ({})\u00a0: vérifiez la sortie et l'entrée choisies (étape 1).",
    "The audio devices do not open ({}): check the output and the input chosen (step 1).",
    "Die Audiogeräte lassen sich nicht öffnen ({}): Prüfen Sie den gewählten Ausgang und Eingang (Schritt 1).",
    "Lydenhetene kan ikke åpnes ({}): kontroller valgt utgang og inngang (trinn 1)."};
// Access comes first in the advice: a system that withholds the microphone can deliver plain
// silence instead of an error.
const i18n::Texts SESSION_SILENT = {"Le micro ne capte rien. Autorisez l'accès au micro dans les réglages de confidentialité du système, vérifiez l'entrée choisie, puis réessayez.",
    "The microphone picks up nothing. Allow access to the microphone in the system's privacy settings, check the input chosen, then try again.",
    "Das Mikrofon nimmt nichts auf. Erlauben Sie den Mikrofonzugriff in den Datenschutzeinstellungen des Systems, prüfen Sie den gewählten Eingang und versuchen Sie es erneut.",
    "Mikrofonen fanger ikke opp noe. Gi tilgang til mikrofonen i systemets personverninnstillinger, kontroller valgt inngang, og prøv igjen."};
const i18n::Texts SESSION_STOPPED = {"Mesure arrêtée.",
    "Measurement stopped.",
    "Messung gestoppt.",
    "Måling stoppet."};
// States that the user's settings are put back, so it fits only an ending that restores them.
const i18n::Texts SESSION_AMPLIFIER = {"L'ampli n'a pas réagi comme prévu ({})\u00a0: la mesure est arrêtée et vos réglages sont rétablis.",
    "The amplifier did not respond as expected ({}): the measurement is stopped and your settings are put back.",
    "Der Verstärker hat nicht wie erwartet reagiert ({}): Die Messung ist gestoppt, Ihre Einstellungen werden wiederhergestellt.",
    "Forsterkeren svarte ikke som forventet ({}): målingen er stoppet, og innstillingene dine gjenopprettes."};
// The argument opens the sentence, so it needs a capital letter and no full stop, as the texts for
// takes above have.
const i18n::Texts SESSION_PLAY = {"{}\u00a0: la mesure est arrêtée.",
    "{}: the measurement is stopped.",
    "{}: Die Messung ist gestoppt.",
    "{}: målingen er stoppet."};
// The argument is a peak level in dBFS, whereas CLIPPED counts samples.
const i18n::Texts SESSION_CLIPPED = {"Le micro sature (crête {:.0}\u00a0dBFS)\u00a0: baissez le volume ou éloignez le micro de l'enceinte, puis réessayez.",
    "The microphone clips (peak {:.0} dBFS): turn the volume down or move the microphone away from the speaker, then try again.",
    "Das Mikrofon übersteuert (Spitze {:.0} dBFS): Verringern Sie die Lautstärke oder entfernen Sie das Mikrofon vom Lautsprecher und versuchen Sie es erneut.",
    "Mikrofonen overstyres (topp {:.0}\u00a0dBFS): skru ned volumet eller flytt mikrofonen lenger fra høyttaleren, og prøv igjen."};
// Quotes the same 30 dB as CHIRP; if that requirement changes, both texts have to.
const i18n::Texts SESSION_WEAK = {"Le micro entend trop peu l'enceinte par-dessus le bruit (signal {:.0}\u00a0dB au-dessus du bruit, 30\u00a0dB requis)\u00a0: montez le volume, rapprochez le micro, faites le silence dans la pièce pendant la mesure (voix, ventilateurs, appareils), vérifiez la sortie audio choisie et l'entrée de l'ampli, puis réessayez.",
    "The microphone hears too little of the speaker over the noise (signal {:.0} dB above the noise, 30 dB needed): turn the volume up, move the microphone closer, keep the room quiet during the measurement (voices, fans, appliances), check the audio output chosen and the amplifier's input, then try again.",
    "Das Mikrofon hört den Lautsprecher zu wenig über dem Rauschen (Signal {:.0} dB über dem Rauschen, 30 dB nötig): Erhöhen Sie die Lautstärke, bringen Sie das Mikrofon näher, sorgen Sie während der Messung für Ruhe im Raum (Stimmen, Lüfter, Geräte), prüfen Sie den gewählten Audioausgang und den Eingang des Verstärkers und versuchen Sie es erneut.",
    "Mikrofonen hører for lite av høyttaleren over støyen (signal {:.0}\u00a0dB over støyen, 30\u00a0dB kreves): skru opp volumet, flytt mikrofonen nærmere, hold rommet stille under målingen (stemmer, vifter, apparater), kontroller valgt lydutgang og forsterkerens inngang, og prøv igjen."};

}  // namespace measure::error_texts
