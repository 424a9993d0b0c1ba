/*
 * Holds the wording of the session journal messages, each as four strings in the order French,
 * English, German, Norwegian. The {} places are filled by position, so the four strings of a text
 * need the same number of them in the same order, and a translation has to build its sentence
 * around that order. The header has to stay included: its extern declarations give these const
 * objects external linkage, which a const at namespace scope does not have by itself.
 */
#include "app/device/journal_texts.hpp"

namespace journal::journal_texts {

const i18n::Texts IMAGE_SIZE{"Image de secteur de {}\u00a0octets au lieu de {}.", "Sector image of {} bytes instead of {}.",
                             "Sektorabbild mit {} Bytes statt {}.", "Sektorbilde på {}\u00a0byte i stedet for {}."};
// The no-break spaces keep the French guillemets and the colon on the same line as the word they
// belong to.
const i18n::Texts UNREADABLE{
    "Lecture du journal de session «\u00a0{}\u00a0» impossible\u00a0: {}", "Cannot read the session journal \"{}\": {}",
    "Das Sitzungsprotokoll „{}“ kann nicht gelesen werden: {}", "Kan ikke lese øktjournalen «{}»: {}"};
const i18n::Texts NOT_REMOVED{"Le journal de session «\u00a0{}\u00a0» n'a pas pu être supprimé\u00a0: {}",
                              "The session journal \"{}\" could not be deleted: {}",
                              "Das Sitzungsprotokoll „{}“ konnte nicht gelöscht werden: {}",
                              "Øktjournalen «{}» kunne ikke slettes: {}"};
const i18n::Texts NOT_ARCHIVED{"Le journal de session «\u00a0{}\u00a0» n'a pas pu être archivé\u00a0: {}",
                               "The session journal \"{}\" could not be archived: {}",
                               "Das Sitzungsprotokoll „{}“ konnte nicht archiviert werden: {}",
                               "Øktjournalen «{}» kunne ikke arkiveres: {}"};
const i18n::Texts DAMAGED{"Le journal de session «\u00a0{}\u00a0» est endommagé\u00a0: {}",
                          "The session journal \"{}\" is damaged: {}", "Das Sitzungsprotokoll „{}“ ist beschädigt: {}",
                          "Øktjournalen «{}» er skadet: {}"};
const i18n::Texts NOT_SAVED{"Le journal de session «\u00a0{}\u00a0» n'a pas pu être enregistré\u00a0: {}",
                            "The session journal \"{}\" could not be saved: {}",
                            "Das Sitzungsprotokoll „{}“ konnte nicht gespeichert werden: {}",
                            "Øktjournalen «{}» kunne ikke lagres: {}"};
const i18n::Texts OTHER_UNIT{"Le journal de session «\u00a0{}\u00a0» est celui d'un autre amplificateur ({}).",
                             "The session journal \"{}\" belongs to another amplifier ({}).",
                             "Das Sitzungsprotokoll „{}“ gehört zu einem anderen Verstärker ({}).",
                             "Øktjournalen «{}» tilhører en annen forsterker ({})."};
// Three values go in: the file, the application's name, then the format number. Adjacent literals
// are joined as they stand, so a piece that continues needs its trailing space.
const i18n::Texts NEWER_FORMAT{
    "Le journal de session «\u00a0{}\u00a0» vient d'une version plus récente de {} (format {})\u00a0: "
    "mettez l'application à jour pour rétablir cet amplificateur.",
    "The session journal \"{}\" comes from a newer version of {} (format {}): update the application "
    "to restore this amplifier.",
    "Das Sitzungsprotokoll „{}“ stammt aus einer neueren Version von {} (Format {}): Aktualisieren Sie "
    "die Anwendung, um diesen Verstärker wiederherzustellen.",
    "Øktjournalen «{}» kommer fra en nyere versjon av {} (format {}): oppdater appen for å "
    "gjenopprette denne forsterkeren."};

}  // namespace journal::journal_texts
