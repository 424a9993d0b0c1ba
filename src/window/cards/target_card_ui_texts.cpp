/*
 * Every message lists its strings as French, English, German, Norwegian; the order alone assigns
 * the language, so a swapped pair shows the wrong one.
 */
#include "window/cards/target_card_ui_texts.hpp"

namespace app::measure_view::target_card_ui_texts {

const i18n::Message TARGET("Cible\u00a0:", "Target:", "Ziel:", "Mål:");
const i18n::Message FLAT("Plate", "Flat", "Linear", "Flat");
const i18n::Message HOUSE("Maison", "House", "Haus", "Hus");
const i18n::Message BASS("Grave", "Bass", "Bass", "Bass");
const i18n::Message TREBLE("Pente des aigus", "Treble slope", "Höhenneigung", "Diskanthelling");

}  // namespace app::measure_view::target_card_ui_texts
