/*
 * Defines the reader's general texts: names of places, complaints about values, and messages on
 * the file, the project and its presets. Each entry gives French, English, German and Norwegian by
 * position, so swapping two strings would show the wrong language without a compile error. Entries
 * with {} are i18n::Texts, those without are i18n::Message. Placeholders carry no numbers, so a
 * translation has to keep their count and order even where another word order would read better.
 */
#include "design/hfd/parse_texts.hpp"

namespace hfd::parse::parse_texts {

// The placeholder takes the reason, so the text ends there without a full stop.
const i18n::Texts INVALID_XML = {"XML invalide\u00a0: {}", "Invalid XML: {}", "Ungültiges XML: {}", "Ugyldig XML: {}"};
const i18n::Message PROJECT("Projet", "Project", "Projekt", "Prosjekt");
// Filled with 2, the English text reads "Preset 2", a phrase that can itself be the first argument
// of a longer place name.
const i18n::Texts PRESET = {"Préréglage {}", "Preset {}", "Preset {}", "Preset {}"};
// The first placeholder is the enclosing place, the second the output: "Preset 2" and 3 give
// "Preset 2, output 3".
const i18n::Texts OUTPUT_OF = {"{}, sortie {}", "{}, output {}", "{}, Ausgang {}", "{}, utgang {}"};
// Each language brings its own quotation marks, so the title is to be passed without any.
const i18n::Texts BLOCK_OF = {"{}, «\u00a0{}\u00a0»", "{}, \"{}\"", "{}, „{}“", "{}, «{}»"};
// Joins a place and a message. French puts a no-break space before the colon, which keeps the
// colon from starting a line.
const i18n::Texts LOCATED = {"{}\u00a0: {}", "{}: {}", "{}: {}", "{}: {}"};
const i18n::Texts ATTRIBUTE_OF = {"{}, attribut {}", "{}, attribute {}", "{}, Attribut {}", "{}, attributt {}"};
// The offending text is quoted as a whole, which makes an empty value visible as a pair of
// quotation marks.
const i18n::Texts NOT_FINITE = {"«\u00a0{}\u00a0» n'est pas un nombre fini", "\"{}\" is not a finite number",
                                "„{}“ ist keine endliche Zahl", "«{}» er ikke et endelig tall"};
const i18n::Texts NOT_INTEGER = {"«\u00a0{}\u00a0» n'est pas un entier valide", "\"{}\" is not a valid integer",
                                 "„{}“ ist keine gültige ganze Zahl", "«{}» er ikke et gyldig heltall"};
// Speaks of the whole file and names no single value, so it has no placeholder and one occurrence
// says enough.
const i18n::Message DECIMAL_COMMA(
    "Le fichier utilise la virgule comme séparateur décimal (format régional)\u00a0: valeurs lues comme "
    "décimales.",
    "The file uses a decimal comma (regional format): values read as decimals.",
    "Die Datei verwendet das Komma als Dezimaltrennzeichen (regionales Format): Werte als Dezimalzahlen "
    "gelesen.",
    "Filen bruker desimalkomma (regionalt format): verdiene er lest som desimaltall.");
// Closes a shortened list: the number is that of the items left out, not the total.
const i18n::Texts MORE_UNKNOWN = {"… et {} autres éléments inconnus.", "… and {} more unknown items.",
                                  "… und {} weitere unbekannte Elemente.", "… og {} ukjente elementer til."};
const i18n::Texts NOT_BOOLEAN = {"«\u00a0{}\u00a0» n'est pas un booléen (true/false)",
                                 "\"{}\" is not a boolean (true/false)", "„{}“ ist kein boolescher Wert (true/false)",
                                 "«{}» er ikke en boolsk verdi (true/false)"};
// The brackets around the first placeholder are part of the text, so it takes a bare name. The
// second has none, and the preset reader passes its parent with brackets, as "<preset>".
const i18n::Texts UNKNOWN_ELEMENT = {"Élément inconnu ignoré\u00a0: <{}> dans {}",
                                     "Unknown element ignored: <{}> in {}", "Unbekanntes Element ignoriert: <{}> in {}",
                                     "Ukjent element ignorert: <{}> i {}"};
// Here the attribute name stands bare and the element comes with its own brackets, as in
// "<processobj>".
const i18n::Texts UNKNOWN_ATTRIBUTE = {"Attribut inconnu ignoré\u00a0: {} de {}", "Unknown attribute ignored: {} of {}",
                                       "Unbekanntes Attribut ignoriert: {} in {}",
                                       "Ukjent attributt ignorert: {} på {}"};
// Covers a missing index; one that is present but unusable has the next text, which can quote it.
const i18n::Message NO_PRESET_INDEX("un <preset> n'a pas d'attribut index", "a <preset> has no index attribute",
                                    "ein <preset> hat kein Attribut index", "et <preset> mangler attributtet index");
// The range 1 to 3 is written out in the four strings, so a change to the permitted presets has to
// be made in each of them.
const i18n::Texts BAD_PRESET_INDEX = {"index de préréglage «\u00a0{}\u00a0» invalide (1 à 3)",
                                      "invalid preset index \"{}\" (1 to 3)", "ungültiger Preset-Index „{}“ (1 bis 3)",
                                      "ugyldig presetindeks «{}» (1 til 3)"};
// The unit is fixed in the text, so the argument has to be a number of megabytes, not bytes.
const i18n::Texts FILE_TOO_LARGE = {
    "Fichier trop gros ({}\u00a0Mo) pour une configuration de base.", "File too large ({} MB) for a base configuration.",
    "Datei zu groß ({} MB) für eine Basiskonfiguration.", "Filen er for stor ({}\u00a0MB) for en grunnkonfigurasjon."};
const i18n::Message INVALID_UTF16("Texte UTF-16 invalide.", "Invalid UTF-16 text.", "Ungültiger UTF-16-Text.",
                                  "Ugyldig UTF-16-tekst.");
// Takes the name of what was to be read, then the reason for the failure.
const i18n::Texts CANNOT_READ = {"Lecture de «\u00a0{}\u00a0» impossible\u00a0: {}", "Cannot read \"{}\": {}",
                                 "„{}“ kann nicht gelesen werden: {}", "Kan ikke lese «{}»: {}"};
// Tells the reader that accented characters may look wrong: Latin-1 gives a character to each
// byte, so decoding cannot fail, even if the file used another encoding.
const i18n::Message NOT_UTF8("Le fichier n'est pas en UTF-8\u00a0: lu en Latin-1.",
                             "The file is not UTF-8: read as Latin-1.",
                             "Die Datei ist nicht in UTF-8: als Latin-1 gelesen.",
                             "Filen er ikke i UTF-8: lest som Latin-1.");
// The wording is plural in the four languages and so suits counts from two up.
const i18n::Texts DECLARATIONS = {
    "{} déclarations XML en tête de fichier (Tavrel peut en laisser plusieurs)\u00a0: ignorées.",
    "{} XML declarations at the start of the file (Tavrel can leave several): ignored.",
    "{} XML-Deklarationen am Dateianfang (Tavrel kann mehrere hinterlassen): ignoriert.",
    "{} XML-deklarasjoner i starten av filen (Tavrel kan etterlate flere): ignorert."};
const i18n::Message FILE_EMPTY("Le fichier est vide.", "The file is empty.", "Die Datei ist leer.", "Filen er tom.");
// Names the root element that was found. The argument is the bare name, as the text adds the
// brackets; the expected <project> is fixed.
const i18n::Texts NOT_A_PROJECT = {
    "Ce fichier XML (élément racine <{}>) n'est pas un projet Hypex Filter Design (<project>).",
    "This XML file (root element <{}>) is not a Hypex Filter Design project (<project>).",
    "Diese XML-Datei (Wurzelelement <{}>) ist kein Projekt von Hypex Filter Design (<project>).",
    "Denne XML-filen (rotelement <{}>) er ikke et prosjekt fra Hypex Filter Design (<project>)."};
const i18n::Message NO_VERSION("Le projet HFD n'indique pas sa version.", "The HFD project does not state its version.",
                               "Das HFD-Projekt gibt seine Version nicht an.",
                               "HFD-prosjektet oppgir ikke versjonen sin.");
// Quotes the version as written, for a value that is there but cannot be understood; an absent one
// has the text above.
const i18n::Texts UNREADABLE_VERSION = {"Version de projet HFD illisible\u00a0: «\u00a0{}\u00a0».",
                                        "Unreadable HFD project version: \"{}\".",
                                        "Unlesbare HFD-Projektversion: „{}“.", "Uleselig HFD-prosjektversjon: «{}»."};
// The order matters, as both arguments are versions: first the file's, then the one the format was
// studied on. The release in parentheses is fixed text and has to be updated together with that
// second argument.
const i18n::Texts OTHER_VERSION = {"Projet HFD version {}\u00a0: format étudié sur la version {} (HFD 5.2.4).",
                                   "HFD project version {}: the format was studied on version {} (HFD 5.2.4).",
                                   "HFD-Projekt Version {}: Das Format wurde an Version {} (HFD 5.2.4) untersucht.",
                                   "HFD-prosjektversjon {}: formatet er kartlagt ut fra versjon {} (HFD 5.2.4)."};
// The count may be 0 as well as 2 or more; the expected 1 is part of the text.
const i18n::Texts DEVICE_COUNT = {"Le projet contient {} éléments <device> (1 attendu).",
                                  "The project holds {} <device> elements (1 expected).",
                                  "Das Projekt enthält {} <device>-Elemente (1 erwartet).",
                                  "Prosjektet inneholder {} <device>-elementer (1 forventet)."};
// The number is the preset's index, not how many times it occurs.
const i18n::Texts PRESET_TWICE = {"Le préréglage {} apparaît deux fois.", "Preset {} appears twice.",
                                  "Preset {} kommt zweimal vor.", "Preset {} forekommer to ganger."};
const i18n::Message NO_PRESET("Le projet ne contient aucun préréglage.", "The project holds no preset.",
                              "Das Projekt enthält kein Preset.", "Prosjektet inneholder ikke noe preset.");
// The first placeholder is the count the <device> attribute declares, the second the count found.
// Swapped arguments would still format, but would blame the wrong side.
const i18n::Texts PRESET_COUNT = {"<device presetcount=\"{}\"> mais {} préréglages dans le fichier.",
                                  "<device presetcount=\"{}\"> but {} presets in the file.",
                                  "<device presetcount=\"{}\">, aber {} Presets in der Datei.",
                                  "<device presetcount=\"{}\">, men {} presets i filen."};

}  // namespace hfd::parse::parse_texts
