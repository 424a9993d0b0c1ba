/*
 * Defines the dismiss text, its four languages told apart only by position.
 */
#include "window/theme/theme_blocks_texts.hpp"

namespace app::theme::theme_blocks_texts {

const i18n::Texts DISMISS = {"Fermer", "Dismiss", "Schließen", "Lukk"};

}  // namespace app::theme::theme_blocks_texts
