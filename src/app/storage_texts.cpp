/*
 * Supplies the wording the window shows when the settings file cannot be read whole or cannot be
 * written, with each message in French, English, German and Norwegian, in that order. The damage
 * messages cover two independent questions: whether all or only part of the file was unreadable,
 * and whether a copy could be kept aside. The "{}" marks are filled by position, so a translation
 * must keep their number and order. Adjacent literals join into one text and only a comma starts
 * the next language, so a lost comma would fuse two languages and shift those after it. The header
 * must stay included: its extern declarations give these constants external linkage, which a const
 * at namespace scope otherwise lacks.
 */
#include "app/storage_texts.hpp"

namespace app::storage_texts {

// The first mark takes the settings file and the second the copy kept aside; swapped, the message
// would send the user to the wrong file.
const i18n::Texts DAMAGED_SET_ASIDE{
    "Le fichier des réglages «\u00a0{}\u00a0» n'a pas pu être lu\u00a0: les réglages (langue, calibration choisie, "
    "configuration de base, dossier d'export…) repartent de leurs valeurs par défaut. Le fichier illisible est "
    "gardé sous «\u00a0{}\u00a0».",
    "The settings file \"{}\" could not be read: the settings (language, chosen calibration, base configuration, "
    "export folder…) start again from their defaults. The unreadable file is kept as \"{}\".",
    "Die Einstellungsdatei „{}“ konnte nicht gelesen werden: Die Einstellungen (Sprache, gewählte Kalibrierung, "
    "Grundkonfiguration, Exportordner …) beginnen wieder mit ihren Standardwerten. Die unlesbare Datei wird als "
    "„{}“ aufbewahrt.",
    "Innstillingsfilen «{}» kunne ikke leses: innstillingene (språk, valgt kalibrering, grunnkonfigurasjon, "
    "eksportmappe …) starter igjen med standardverdiene. Den uleselige filen er tatt vare på som «{}»."};

// Here the second mark takes the reason the copy failed, not a file name. The promise that nothing
// is saved this session holds only while the storage refuses to write over the damaged file.
const i18n::Texts DAMAGED_LEFT{
    "Le fichier des réglages «\u00a0{}\u00a0» n'a pas pu être lu, ni être mis de côté ({})\u00a0: les réglages "
    "repartent de leurs valeurs par défaut et ne seront pas enregistrés pendant cette session, pour que le fichier "
    "reste tel quel.",
    "The settings file \"{}\" could not be read, nor set aside ({}): the settings start again from their defaults "
    "and are not saved during this session, so that the file stays as it is.",
    "Die Einstellungsdatei „{}“ konnte weder gelesen noch beiseitegelegt werden ({}): Die Einstellungen beginnen "
    "wieder mit ihren Standardwerten und werden in dieser Sitzung nicht gespeichert, damit die Datei bleibt, wie "
    "sie ist.",
    "Innstillingsfilen «{}» kunne verken leses eller legges til side ({}): innstillingene starter igjen med "
    "standardverdiene og lagres ikke i denne økten, slik at filen forblir som den er."};

// Only the unread settings go back to their defaults, so the text must also say that the others
// are kept.
const i18n::Texts DAMAGED_PART_SET_ASIDE{
    "Une partie du fichier des réglages «\u00a0{}\u00a0» n'a pas pu être lue\u00a0: ces réglages repartent de "
    "leurs valeurs par défaut, les autres sont conservés. Le fichier tel qu'il était est gardé sous «\u00a0{}\u00a0».",
    "Part of the settings file \"{}\" could not be read: those settings start again from their defaults, the "
    "others are kept. The file as it was is kept as \"{}\".",
    "Ein Teil der Einstellungsdatei „{}“ konnte nicht gelesen werden: Diese Einstellungen beginnen wieder mit ihren "
    "Standardwerten, die übrigen bleiben erhalten. Die Datei, wie sie war, wird als „{}“ aufbewahrt.",
    "En del av innstillingsfilen «{}» kunne ikke leses: disse innstillingene starter igjen med standardverdiene, de "
    "øvrige beholdes. Filen slik den var, er tatt vare på som «{}»."};

// Even the settings that were read are not saved in this case, because writing them would replace
// the only copy of the damaged file.
const i18n::Texts DAMAGED_PART_LEFT{
    "Une partie du fichier des réglages «\u00a0{}\u00a0» n'a pas pu être lue, et le fichier n'a pas pu être mis de "
    "côté ({})\u00a0: ces réglages repartent de leurs valeurs par défaut, et les réglages ne seront pas enregistrés "
    "pendant cette session, pour que le fichier reste tel quel.",
    "Part of the settings file \"{}\" could not be read, and the file could not be set aside ({}): those settings "
    "start again from their defaults, and the settings are not saved during this session, so that the file stays "
    "as it is.",
    "Ein Teil der Einstellungsdatei „{}“ konnte nicht gelesen werden, und die Datei konnte nicht beiseitegelegt "
    "werden ({}): Diese Einstellungen beginnen wieder mit ihren Standardwerten, und die Einstellungen werden in "
    "dieser Sitzung nicht gespeichert, damit die Datei bleibt, wie sie ist.",
    "En del av innstillingsfilen «{}» kunne ikke leses, og filen kunne ikke legges til side ({}): disse "
    "innstillingene starter igjen med standardverdiene, og innstillingene lagres ikke i denne økten, slik at filen "
    "forblir som den er."};

// The single mark takes the cause of the failure; unlike the messages above, this one does not
// name the file.
const i18n::Texts NOT_WRITTEN{"Les réglages ne sont pas enregistrés\u00a0: {}", "The settings are not saved: {}",
                              "Die Einstellungen sind nicht gespeichert: {}", "Innstillingene er ikke lagret: {}"};

}  // namespace app::storage_texts
