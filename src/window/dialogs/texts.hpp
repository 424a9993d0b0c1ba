// The words every modal window of this module shares, and the formatting of a four-language
// pattern in the current language.
#pragma once

#include <fmt/format.h>

#include <string>

#include "text/i18n.hpp"

namespace app::dialogs::texts {

inline constexpr i18n::Texts CLOSE{"Fermer", "Close", "Schließen", "Lukk"};
inline constexpr i18n::Texts CANCEL{"Annuler", "Cancel", "Abbrechen", "Avbryt"};

// The pattern of the current language filled with the arguments.
template <class... Args>
std::string format(const i18n::Texts& pattern, const Args&... args) {
  return fmt::format(fmt::runtime(i18n::pick(pattern)), args...);
}

}  // namespace app::dialogs::texts
