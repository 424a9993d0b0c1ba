/*
 * Side names for groups of slots, in French, English, German, Norwegian order.
 */
#include "window/view/links_texts.hpp"

namespace app::view::links_texts {

const i18n::Texts LEFT_UNITS = {"Gauche", "Left", "Links", "Venstre"};
const i18n::Texts RIGHT_UNITS = {"Droite", "Right", "Rechts", "Høyre"};

}  // namespace app::view::links_texts
