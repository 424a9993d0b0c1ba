/*
 * Defines the messages shown when a system is exported or imported, as constants with the four
 * wordings in a fixed order: French, English, German, Norwegian. The code here does no work:
 * callers pick a constant, and its {} marks take their values in the order they stand, so the
 * translations of one text must name their values in the same order. Adjacent string pieces join
 * into one literal, so a piece needs its own trailing space, and the commas alone separate the
 * languages. The header has to be included here, because a namespace-scope const without an
 * earlier extern declaration would be private to this file and fail to link elsewhere.
 */
#include "app/systems/exchange_texts.hpp"

namespace app::systems::exchange_texts {

// General form for an export failure, with the cause after the colon. The longer EXPORT_ texts
// below already open with the same words, so one of them passed in as the cause would read "Could
// not export: Could not export: ...".
const i18n::Texts EXPORT_FAILED = {"Export impossible\u00a0: {}", "Could not export: {}", "Export nicht möglich: {}",
                                   "Kunne ikke eksportere: {}"};
// Takes a cause that can follow a colon. With IMPORT_STOPPED as the value, the English reads
// "Could not import: the import stopped", and the other three languages fit together the same way.
const i18n::Texts IMPORT_FAILED = {"Import impossible\u00a0: {}", "Could not import: {}", "Import nicht möglich: {}",
                                   "Kunne ikke importere: {}"};
// The value is the reason the save failed. It stands inside parentheses in mid-sentence, so a
// reason ending in a full stop would read badly. The text also promises behaviour: the next change
// to the measurements is saved and lifts the refusal. If that way of recovering changes, these
// four wordings have to change with it.
const i18n::Texts EXPORT_UNSAVED = {
    "Export impossible\u00a0: la dernière modification des mesures de ce système n'a pas pu être enregistrée "
    "({}), l'archive ne contiendrait donc pas ce que montre la fenêtre. Une fois la cause réglée, la prochaine "
    "modification des mesures sera enregistrée et le système pourra être exporté.",
    "Could not export: the last change to this system's measurements could not be saved ({}), so the archive "
    "would not hold what the window shows. Once the cause is mended, the next change to the measurements is saved "
    "and the system can be exported.",
    "Export nicht möglich: Die letzte Änderung an den Messungen dieses Systems konnte nicht gespeichert werden "
    "({}), das Archiv enthielte also nicht, was das Fenster zeigt. Sobald die Ursache behoben ist, wird die "
    "nächste Änderung an den Messungen gespeichert, und das System kann exportiert werden.",
    "Kunne ikke eksportere: den siste endringen i målingene til dette systemet kunne ikke lagres ({}), så arkivet "
    "ville ikke inneholde det vinduet viser. Når årsaken er rettet, lagres neste endring i målingene, og systemet "
    "kan eksporteres."};
// Differs from EXPORT_UNSAVED in what went wrong: here the measurements are on disk but do not
// read back. Refusing at export tells the user while the original system is still at hand, rather
// than leaving the person who receives the archive with a file that cannot be imported.
const i18n::Texts EXPORT_UNREADABLE = {
    "Export impossible\u00a0: les mesures gardées de ce système ne peuvent pas être relues ({}). "
    "Une archive qui les contiendrait ne pourrait pas être importée.",
    "Could not export: this system's kept measurements cannot be read back ({}). An archive holding them "
    "could not be imported.",
    "Export nicht möglich: Die gespeicherten Messungen dieses Systems lassen sich nicht wieder lesen ({}). "
    "Ein Archiv mit ihnen ließe sich nicht importieren.",
    "Kunne ikke eksportere: de lagrede målingene til dette systemet kan ikke leses inn igjen ({}). Et arkiv "
    "med dem ville ikke kunne importeres."};
// The value opens the clause after the colon and has no quotation marks around it, unlike the
// entry names further down. It has to work as the subject of the sentence in the four languages,
// as a plain file name does.
const i18n::Texts EXPORT_CHANGED = {
    "Export impossible\u00a0: {} a été modifié sur le disque depuis sa lecture, l'archive ne contiendrait "
    "donc pas ce que montre la fenêtre.",
    "Could not export: {} changed on disk since it was read, so the archive would not hold what the window "
    "shows.",
    "Export nicht möglich: {} wurde seit dem Lesen auf dem Datenträger geändert, das Archiv enthielte also "
    "nicht, was das Fenster zeigt.",
    "Kunne ikke eksportere: {} er endret på disken siden den ble lest, så arkivet ville ikke inneholde det "
    "vinduet viser."};
// Takes the copy's name, then the limit in MiB. A limit held in bytes must be divided by 1,048,576
// before it is passed: 1,048,576 bytes is shown as 1, while the raw number would be announced as
// over a million MiB.
const i18n::Texts EXPORT_CALIBRATION_TOO_LARGE = {
    "Export impossible\u00a0: la copie «\u00a0{}\u00a0» de la calibration du micro dépasse les {}\u00a0Mio "
    "qu'un fichier de calibration peut avoir. Choisissez à nouveau le fichier de calibration, puis exportez.",
    "Could not export: the copy \"{}\" of the microphone calibration is larger than the {} MiB a calibration "
    "file can have. Choose the calibration file again, then export.",
    "Export nicht möglich: Die Kopie „{}“ der Mikrofonkalibrierung ist größer als die {} MiB, die eine "
    "Kalibrierdatei haben kann. Wählen Sie die Kalibrierdatei erneut und exportieren Sie dann.",
    "Kunne ikke eksportere: kopien «{}» av mikrofonkalibreringen er større enn de {}\u00a0MiB en "
    "kalibreringsfil kan ha. Velg kalibreringsfilen på nytt, og eksporter deretter."};
// The record in the archive names no calibration then: it agrees with what the archive holds.
const i18n::Texts EXPORTED_WITHOUT_CALIBRATION = {
    "Le fichier ne contient pas de calibration du micro\u00a0: la copie «\u00a0{}\u00a0» du système manque sur cet "
    "ordinateur. Choisissez à nouveau le fichier de calibration, système connecté, pour qu'un prochain export la "
    "contienne.",
    "The file holds no microphone calibration: the system's copy \"{}\" is missing from this computer. Choose the "
    "calibration file again with the system connected for a later export to hold it.",
    "Die Datei enthält keine Mikrofonkalibrierung: Die Kopie „{}“ des Systems fehlt auf diesem Computer. Wählen Sie die "
    "Kalibrierdatei bei verbundenem System erneut, damit ein späterer Export sie enthält.",
    "Filen inneholder ingen mikrofonkalibrering: systemets kopi «{}» mangler på denne datamaskinen. Velg "
    "kalibreringsfilen på nytt med systemet tilkoblet, så tar en senere eksport den med."};
// The same when the copy is there but cannot be read.
const i18n::Texts EXPORTED_WITHOUT_UNREADABLE_CALIBRATION = {
    "Le fichier ne contient pas de calibration du micro\u00a0: la copie «\u00a0{}\u00a0» du système ne peut pas être lue "
    "({}). Choisissez à nouveau le fichier de calibration, système connecté, pour qu'un prochain export la "
    "contienne.",
    "The file holds no microphone calibration: the system's copy \"{}\" cannot be read ({}). Choose the calibration file "
    "again with the system connected for a later export to hold it.",
    "Die Datei enthält keine Mikrofonkalibrierung: Die Kopie „{}“ des Systems kann nicht gelesen werden ({}). Wählen Sie "
    "die Kalibrierdatei bei verbundenem System erneut, damit ein späterer Export sie enthält.",
    "Filen inneholder ingen mikrofonkalibrering: systemets kopi «{}» kan ikke leses ({}). Velg kalibreringsfilen på "
    "nytt med systemet tilkoblet, så tar en senere eksport den med."};
// A fragment, with a small initial where the language allows it and no full stop, because it
// serves as a cause inside another sentence. Written as a full sentence it would no longer fit
// after the colon of IMPORT_FAILED.
const i18n::Texts IMPORT_STOPPED = {"l'import a été arrêté", "the import stopped", "der Import wurde abgebrochen",
                                    "importen ble stoppet"};
// The value is the extension without its dot, since the text supplies one: "abc" gives ".abc", and
// ".abc" would give "..abc". The button label quoted in each language has to match the label the
// window shows, or the user is sent looking for a button that does not exist.
const i18n::Texts NOT_A_SYSTEM_FILE = {
    "Ce fichier n'est pas un système exporté par l'app\u00a0: c'est le fichier .{} "
    "écrit par «\u00a0Exporter…\u00a0» "
    "dans cette fenêtre.",
    "This file is not a system exported by the app: that is the .{} file written "
    "by \"Export…\" in this window.",
    "Diese Datei ist kein von der App exportiertes System: Das ist die .{}-Datei, "
    "die „Exportieren…“ in diesem "
    "Fenster schreibt.",
    "Denne filen er ikke et system eksportert av appen: det er .{}-filen som "
    "«Eksporter…» i dette vinduet skriver."};
// Bytes that begin as an export but that no zip reader opens: a copy or a download that did not
// finish, most often.
const i18n::Texts DAMAGED = {
    "Ce fichier est endommagé ou incomplet\u00a0: il commence comme un système exporté par l'app, mais la suite "
    "ne peut pas être lue. Copiez-le à nouveau depuis son origine, ou exportez à nouveau le système.",
    "This file is damaged or cut short: it begins as a system exported by the app, but the rest cannot be read. "
    "Copy it again from where it came, or export the system again.",
    "Diese Datei ist beschädigt oder unvollständig: Sie beginnt wie ein von der App exportiertes System, der Rest "
    "lässt sich aber nicht lesen. Kopieren Sie sie erneut von ihrer Quelle, oder exportieren Sie das System erneut.",
    "Denne filen er skadet eller ufullstendig: den begynner som et system eksportert av appen, men resten kan ikke "
    "leses. Kopier den på nytt fra der den kom fra, eller eksporter systemet på nytt."};
// Narrower than DAMAGED: the archive opens and its entries have names, but one of them unpacks to
// something other than it declares. The value is that entry's name, and the advice is the same,
// because a fresh copy or a new export replaces the bad bytes.
const i18n::Texts ENTRY_DAMAGED = {
    "Ce fichier est endommagé\u00a0: son élément «\u00a0{}\u00a0» ne se décompresse pas en ce qu'il annonce. "
    "Copiez-le à nouveau depuis son origine, ou exportez à nouveau le système.",
    "This file is damaged: its entry \"{}\" does not unpack to what it declares. Copy it again from where it came, "
    "or export the system again.",
    "Diese Datei ist beschädigt: Der Eintrag „{}“ entpackt sich nicht zu dem, was er angibt. Kopieren Sie sie erneut "
    "von ihrer Quelle, oder exportieren Sie das System erneut.",
    "Denne filen er skadet: elementet «{}» pakkes ikke ut til det det oppgir. Kopier den på nytt fra der den kom "
    "fra, eller eksporter systemet på nytt."};
// Answers a likely mix-up, a measurement export chosen in place of a system, so it explains which
// button writes the right file instead of just refusing. The value comes last in the text and is
// again the extension without its dot. A renamed button has to be changed here as well as in
// NOT_A_SYSTEM_FILE.
const i18n::Texts MEASUREMENT_FILE = {
    "Ce fichier est une mesure exportée pour REW ou Tavrel, pas un système\u00a0: "
    "l'app ne la relit pas. Pour "
    "transmettre un système, exportez-le depuis cette fenêtre (le bouton "
    "«\u00a0Exporter…\u00a0» sous son nom)\u00a0: "
    "il écrit un fichier .{}, avec ses mesures.",
    "This file is a measurement exported for REW or Tavrel, not a system: the app "
    "does not read it back. To pass a "
    "system on, export it from this window (the \"Export…\" button under its "
    "name): it writes a .{} file, with its "
    "measurements.",
    "Diese Datei ist eine für REW oder Tavrel exportierte Messung, kein System: "
    "Die App liest sie nicht zurück. Um "
    "ein System weiterzugeben, exportieren Sie es aus diesem Fenster (die "
    "Schaltfläche „Exportieren…“ unter seinem "
    "Namen): Sie schreibt eine .{}-Datei mit seinen Messungen.",
    "Denne filen er en måling eksportert for REW eller Tavrel, ikke et system: "
    "appen leser den ikke inn igjen. For "
    "å gi et system videre, eksporter det fra dette vinduet («Eksporter…»-knappen "
    "under navnet): den skriver en "
    ".{}-fil, med målingene."};
// Takes the file count first, then the bytes; swapped numbers would still format and would
// mislead. Both limits concern the unpacked content, so a small archive can be refused. "More
// than" means the limit itself is allowed: with a limit of 100 files, 100 pass and 101 bring this
// text.
const i18n::Texts TOO_LARGE = {
    "Ce fichier est trop gros pour un système\u00a0: plus de {} fichiers ou de {}\u00a0octets une fois "
    "décompressé.",
    "This file is too large for a system: more than {} files or {} bytes once unpacked.",
    "Diese Datei ist zu groß für ein System: mehr als {} Dateien oder {} Byte entpackt.",
    "Denne filen er for stor for et system: mer enn {} filer eller {}\u00a0byte utpakket."};
// Concerns where an entry's path would lead once unpacked, not what the entry holds. Naming the
// entry lets the user see which path caused the refusal.
const i18n::Texts ENTRY_OUTSIDE = {
    "Ce fichier n'est pas un système exporté par l'app\u00a0: son élément «\u00a0{}\u00a0» "
    "sortirait du "
    "dossier du système.",
    "This file is not a system exported by the app: its entry \"{}\" would land outside the "
    "system's "
    "folder.",
    "Diese Datei ist kein von der App exportiertes System: Der Eintrag „{}“ läge außerhalb des "
    "Systemordners.",
    "Denne filen er ikke et system eksportert av appen: elementet «{}» ville havnet utenfor "
    "systemets "
    "mappe."};
// A link is refused for being a link, whatever it points to, which is why the text gives no
// target. That keeps it apart from ENTRY_OUTSIDE, where the entry's own path is the reason.
const i18n::Texts ENTRY_LINK = {
    "Ce fichier n'est pas un système exporté par l'app\u00a0: son élément «\u00a0{}\u00a0» est un lien, "
    "ce que ne contient jamais un système.",
    "This file is not a system exported by the app: its entry \"{}\" is a link, which a system never holds.",
    "Diese Datei ist kein von der App exportiertes System: Der Eintrag „{}“ ist ein Link, den ein System nie "
    "enthält.",
    "Denne filen er ikke et system eksportert av appen: elementet «{}» er en lenke, noe et system aldri "
    "inneholder."};
// For an entry whose place and kind raise no objection but which is not among the things a system
// consists of. If systems gain a new kind of file, an app without knowledge of it would describe
// that file with these words.
const i18n::Texts ENTRY_UNKNOWN = {
    "Ce fichier n'est pas un système exporté par l'app\u00a0: son élément «\u00a0{}\u00a0» "
    "ne fait pas partie d'un système.",
    "This file is not a system exported by the app: its entry \"{}\" is not part of a system.",
    "Diese Datei ist kein von der App exportiertes System: Der Eintrag „{}“ gehört zu keinem System.",
    "Denne filen er ikke et system eksportert av appen: elementet «{}» hører ikke til et system."};
const i18n::Texts ENTRY_TOO_LARGE = {
    "Ce fichier n'est pas un système exporté par l'app\u00a0: son élément «\u00a0{}\u00a0» "
    "dépasse les {}\u00a0octets qu'il peut avoir.",
    "This file is not a system exported by the app: its entry \"{}\" is larger than the {} bytes it can have.",
    "Diese Datei ist kein von der App exportiertes System: Der Eintrag „{}“ ist größer als die {} Byte, die er "
    "haben kann.",
    "Denne filen er ikke et system eksportert av appen: elementet «{}» er større enn de {}\u00a0bytene det kan ha."};
// Order of the values: entry name, declared seconds, longest allowed seconds. The last two are
// both plain numbers, so nothing but the order tells them apart: 90 and 20 read "declares a
// measurement of 90 s, longer than the 20 s", and swapped they would contradict themselves.
const i18n::Texts TAKE_TOO_LONG = {
    "Ce fichier n'est pas un système exporté par l'app\u00a0: son élément «\u00a0{}\u00a0» "
    "annonce une mesure de {}\u00a0s, plus longue que les {}\u00a0s que dure une mesure ici.",
    "This file is not a system exported by the app: its entry \"{}\" declares a measurement of {} s, longer than "
    "the {} s that a measurement lasts here.",
    "Diese Datei ist kein von der App exportiertes System: Der Eintrag „{}“ gibt eine Messung von {} s an, länger "
    "als die {} s, die eine Messung hier dauert.",
    "Denne filen er ikke et system eksportert av appen: elementet «{}» oppgir en måling på {}\u00a0s, lengre enn "
    "de {}\u00a0s en måling varer her."};
// Four values: entry name, limit in bytes, seconds, sample rate in Hz. The last two show where the
// byte limit comes from, since a recording's size grows with duration times rate: 10 s at 48000 Hz
// is 480000 samples per channel. They should therefore be the same figures the limit was computed
// from.
const i18n::Texts RECORDING_TOO_LARGE = {
    "Ce fichier n'est pas un système exporté par l'app\u00a0: son élément «\u00a0{}\u00a0» "
    "dépasse les {}\u00a0octets qu'un enregistrement de {}\u00a0s à {}\u00a0Hz peut avoir.",
    "This file is not a system exported by the app: its entry \"{}\" is larger than the {} bytes a recording of {} s "
    "at {} Hz can have.",
    "Diese Datei ist kein von der App exportiertes System: Der Eintrag „{}“ ist größer als die {} Byte, die eine "
    "Aufnahme von {} s mit {} Hz haben kann.",
    "Denne filen er ikke et system eksportert av appen: elementet «{}» er større enn de {}\u00a0bytene et opptak på "
    "{}\u00a0s ved {}\u00a0Hz kan ha."};
// The clash is over the amplifiers: another system on this computer already has them. The value is
// that existing system's name, not the imported one's, because it is the one the user is told to
// delete.
const i18n::Texts ALREADY_THOSE_OF = {
    "Ces amplis sont déjà ceux de «\u00a0{}\u00a0» sur cet ordinateur\u00a0: "
    "supprimez-le d'abord pour importer celui-ci.",
    "These amplifiers are already those of \"{}\" on this computer: delete it "
    "first to import this one.",
    "Diese Verstärker gehören auf diesem Computer bereits zu „{}“: Löschen Sie es "
    "zuerst, um dieses zu importieren.",
    "Disse forsterkerne tilhører allerede «{}» på denne datamaskinen: slett det "
    "først for å importere dette."};
// The reverse clash to ALREADY_THOSE_OF: the identity is the same but the amplifiers differ. The
// name opens the sentence in the four languages, so the words after it must suit whatever name the
// user gave.
const i18n::Texts SAME_IDENTITY = {
    "«\u00a0{}\u00a0» porte déjà cette identité sur cet "
    "ordinateur, avec d'autres amplis\u00a0: supprimez-le "
    "d'abord pour importer celui-ci.",
    "\"{}\" already has this identity on this computer, with "
    "other amplifiers: delete it first to import this "
    "one.",
    "„{}“ hat auf diesem Computer bereits diese Identität, mit "
    "anderen Verstärkern: Löschen Sie es zuerst, um "
    "dieses zu importieren.",
    "«{}» har allerede denne identiteten på denne datamaskinen, "
    "med andre forsterkere: slett det først for å "
    "importere dette."};
// The system named is the one in use, which cannot be deleted: the way out begins elsewhere.
const i18n::Texts ALREADY_THOSE_OF_IN_USE = {
    "Ces amplis sont déjà ceux de «\u00a0{}\u00a0», le système utilisé\u00a0: déconnectez ses amplis, "
    "supprimez-le, puis importez celui-ci.",
    "These amplifiers are already those of \"{}\", the system in use: disconnect its amplifiers, delete it, "
    "then import this one.",
    "Diese Verstärker gehören bereits zu „{}“, dem verwendeten System: Trennen Sie seine Verstärker, löschen "
    "Sie es und importieren Sie dann dieses.",
    "Disse forsterkerne tilhører allerede «{}», systemet som er i bruk: koble fra forsterkerne, slett det, og "
    "importer deretter dette."};
// Counterpart of SAME_IDENTITY for a system in use. The steps are given in the order they have to
// be done: disconnecting comes before deleting, as a system in use cannot be deleted, and
// importing comes last.
const i18n::Texts SAME_IDENTITY_IN_USE = {
    "«\u00a0{}\u00a0», le système utilisé, porte déjà cette identité avec d'autres amplis\u00a0: "
    "déconnectez ses amplis, supprimez-le, puis importez celui-ci.",
    "\"{}\", the system in use, already has this identity with other amplifiers: disconnect its amplifiers, "
    "delete it, then import this one.",
    "„{}“, das verwendete System, hat bereits diese Identität mit anderen Verstärkern: Trennen Sie seine "
    "Verstärker, löschen Sie es und importieren Sie dann dieses.",
    "«{}», systemet som er i bruk, har allerede denne identiteten med andre forsterkere: koble fra "
    "forsterkerne, slett det, og importer deretter dette."};
// The unrecognised value stands in parentheses after a complete sentence, so it needs no article,
// gender or case in any of the four languages and can be shown exactly as the file gives it.
const i18n::Texts UNKNOWN_SPEAKER = {"Ce fichier est celui d'une enceinte que l'app ne connaît pas ({}).",
                                     "This file is that of a speaker the app does not know ({}).",
                                     "Diese Datei gehört zu einem Lautsprecher, den die App nicht kennt ({}).",
                                     "Denne filen tilhører en høyttaler appen ikke kjenner ({})."};
// Kept apart from UNKNOWN_SPEAKER so that the user learns which of the two the app failed to
// recognise. The value is placed in the same way.
const i18n::Texts UNKNOWN_PRODUCT = {"Ce fichier est celui d'un produit que l'app ne connaît pas ({}).",
                                     "This file is that of a product the app does not know ({}).",
                                     "Diese Datei gehört zu einem Produkt, das die App nicht kennt ({}).",
                                     "Denne filen tilhører et produkt appen ikke kjenner ({})."};

// Here the system being imported is itself the one in use, so no name is needed and deleting is
// not part of the remedy: disconnecting is enough. The IN_USE texts above are about a different
// system standing in the way.
const i18n::Texts IMPORT_IN_USE{"Ce système est utilisé\u00a0: déconnectez ses amplis, puis importez-le.",
                                "This system is in use: disconnect its amplifiers, then import it.",
                                "Dieses System wird verwendet: Trennen Sie seine Verstärker, dann importieren Sie es.",
                                "Dette systemet er i bruk: koble fra forsterkerne, og importer det så."};
// States a mismatch between the connected amplifiers and the system, and takes no value. It opens
// with neither "Could not import" nor "Could not export", so it can stand alone or follow such a
// heading.
const i18n::Texts OTHER_UNITS_CONNECTED{"Les amplis connectés ne sont pas ceux de ce système.",
                                        "The amplifiers connected are not this system's.",
                                        "Die angeschlossenen Verstärker gehören nicht zu diesem System.",
                                        "De tilkoblede forsterkerne tilhører ikke dette systemet."};

}  // namespace app::systems::exchange_texts
