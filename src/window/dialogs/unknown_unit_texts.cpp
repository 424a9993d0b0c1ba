/*
 * Defines the two sentences of the notice in French, English, German and Norwegian. The {} marks
 * are filled by position from unknown_unit_text, so each translation must keep the same marks in
 * the same order.
 */
#include "window/dialogs/unknown_unit_texts.hpp"

namespace app::view::unknown_unit_texts {

const i18n::Texts UNKNOWN_PRODUCT{
    "Amplificateur {} ({})\u00a0: produit non reconnu (nom configuré\u00a0: «\u00a0{}\u00a0»). Son nom de projet "
    "doit contenir\u00a0: {}.",
    "Amplifier {} ({}): product not recognised (configured name: \"{}\"). Its project name must contain: {}.",
    "Verstärker {} ({}): Produkt nicht erkannt (konfigurierter Name: „{}“). Sein Projektname muss enthalten: {}.",
    "Forsterker {} ({}): produktet er ikke gjenkjent (konfigurert navn: «{}»). Prosjektnavnet må inneholde: {}."};

// The five marks take the serial, the variant, the configured names, the number of matching
// products and their list. A translation that put the number after the list would swap the two
// values.
const i18n::Texts SEVERAL_PRODUCTS{
    "Amplificateur {} ({})\u00a0: produit non reconnu (nom configuré\u00a0: «\u00a0{}\u00a0»). {} produits "
    "correspondent à ce nom\u00a0: {}. Un seul peut y correspondre.",
    "Amplifier {} ({}): product not recognised (configured name: \"{}\"). {} products match this name: {}. Only one "
    "may match it.",
    "Verstärker {} ({}): Produkt nicht erkannt (konfigurierter Name: „{}“). {} Produkte passen zu diesem Namen: {}. "
    "Nur eines darf passen.",
    "Forsterker {} ({}): produktet er ikke gjenkjent (konfigurert navn: «{}»). {} produkter passer til dette navnet: "
    "{}. Bare ett kan passe."};

}  // namespace app::view::unknown_unit_texts
