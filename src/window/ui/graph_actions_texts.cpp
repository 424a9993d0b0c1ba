/*
 * The one title of the graphs' measurement details window, language by language.
 */
#include "window/ui/graph_actions_texts.hpp"

namespace app::ui::graph_actions_texts {

const i18n::Texts TITLE = {"Mesure", "Measurement", "Messung", "Måling"};

}  // namespace app::ui::graph_actions_texts
