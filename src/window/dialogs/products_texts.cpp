/*
 * Defines the side words that `unit_name` puts after the product, in French, English, German and
 * Norwegian order.
 */
#include "window/dialogs/products_texts.hpp"

namespace app::amps_view::products_texts {

const i18n::Texts LEFT = {"gauche", "left", "links", "venstre"};
const i18n::Texts RIGHT = {"droite", "right", "rechts", "høyre"};
const i18n::Texts BOTH = {"les deux côtés", "both sides", "beide Seiten", "begge sider"};

}  // namespace app::amps_view::products_texts
