/*
 * Holds the two fixed administrator labels; the included header's extern declarations give these
 * constants the external linkage other files need, as const alone would keep them local.
 */
#include "window/view/menu_texts.hpp"

namespace app::view::menu_texts {

const i18n::Texts BASE_CONFIGURATION = {"Configuration de base…", "Base configuration…", "Basiskonfiguration…",
                                        "Grunnkonfigurasjon…"};
const i18n::Texts USE_BUILT_IN = {"Utiliser la configuration intégrée", "Use the built-in configuration",
                                  "Eingebaute Konfiguration verwenden", "Bruk den innebygde konfigurasjonen"};

}  // namespace app::view::menu_texts
