/*
 * Defines two of the self-update's user-visible texts, each built from four strings in the order
 * French, English, German, Norwegian.
 */
#include "app/update_texts.hpp"

namespace app::self_update::update_texts {

const i18n::Texts INTERRUPTED{"Interrompu.", "Interrupted.", "Unterbrochen.", "Avbrutt."};
const i18n::Texts NOT_UPDATED_IN_APP{
    "Cette copie ne se met pas à jour depuis l'application.", "This copy is not updated in-app.",
    "Diese Kopie wird nicht in der App aktualisiert.", "Denne kopien oppdateres ikke i appen."};

}  // namespace app::self_update::update_texts
