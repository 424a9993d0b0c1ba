/*
 * Supplies the wording for two ways a preset image is refused; each entry runs French, English,
 * German, Norwegian, and its {} marks are filled by position.
 */
#include "response/response_texts.hpp"

namespace response::response_texts {

// The length found comes first, then the length expected.
const i18n::Texts WRONG_IMAGE_LENGTH = {"Image de préréglage de {}\u00a0octets au lieu de {}",
                                        "Preset image of {} bytes instead of {}", "Preset-Abbild mit {} Bytes statt {}",
                                        "Presetdata på {}\u00a0byte i stedet for {}"};
// Its one argument names the output.
const i18n::Texts RECORD_UNREADABLE = {"Sortie {}\u00a0: l'enregistrement du préréglage est illisible (effacé\u00a0?)",
                                       "Output {}: the preset record is unreadable (erased?)",
                                       "Ausgang {}: Der Preset-Datensatz ist unlesbar (gelöscht?)",
                                       "Utgang {}: presetdataene er uleselige (slettet?)"};

}  // namespace response::response_texts
