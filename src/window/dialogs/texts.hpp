// The words every modal window of this module shares.
#pragma once

#include "text/i18n.hpp"

namespace app::dialogs::texts {

inline constexpr i18n::Texts CLOSE{"Fermer", "Close", "Schließen", "Lukk"};
inline constexpr i18n::Texts CANCEL{"Annuler", "Cancel", "Abbrechen", "Avbryt"};

}  // namespace app::dialogs::texts
