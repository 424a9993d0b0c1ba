/*
 * Wordings for a record that is unknown or refused; this include must stay, since the header's
 * `extern` gives these namespace-scope constants the external linkage other files link against.
 */
#include "app/systems/record_texts.hpp"

namespace app::systems::record_texts {

// A whole sentence, shown alone; the others start in lower case without a full stop because
// `not_read` sets them inside a longer message.
const i18n::Texts UNKNOWN_SYSTEM{"Système inconnu.", "Unknown system.", "Unbekanntes System.", "Ukjent system."};
// A file cut short by a full disk or a power cut, or edited by hand: where it stops being readable.
const i18n::Texts BROKEN_AT_LINE{"le fichier systeme.json est endommagé ou tronqué à la ligne {}",
                                 "the file systeme.json is damaged or cut short at line {}",
                                 "die Datei systeme.json ist ab Zeile {} beschädigt oder abgeschnitten",
                                 "filen systeme.json er skadet eller avkortet på linje {}"};
// Count found first, then the limit: a translation must keep that order, as bare {} fill by
// position.
const i18n::Texts TOO_MANY_UNITS{"le système compte {}\u00a0amplis, alors qu'un système en a {} au plus",
                                 "the system counts {} amplifiers, while a system has at most {}",
                                 "das System zählt {} Verstärker, ein System hat aber höchstens {}",
                                 "systemet teller {} forsterkere, mens et system har høyst {}"};
// Measures the pretty text a save would write, so a compact file below RECORD_LIMIT (4194304
// bytes) can still be refused.
const i18n::Texts TOO_LARGE_ONCE_SAVED{
    "le système occuperait {}\u00a0octets une fois enregistré, alors qu'un système en occupe {} au plus",
    "the system would take {} bytes once saved, while a system takes at most {}",
    "gespeichert würde das System {} Byte belegen, ein System belegt aber höchstens {}",
    "systemet ville ta {}\u00a0byte når det lagres, mens et system tar høyst {}"};

}  // namespace app::systems::record_texts
