/*
 * Defines the labels of the equaliser's bands and filter shapes, each filled by position: French,
 * English, German, then Norwegian.
 */
#include "app/eq_editor_texts.hpp"

namespace app::eq_editor::eq_editor_texts {

const i18n::Texts BAND{"Bande {}", "Band {}", "Band {}", "Bånd {}"};
const i18n::Texts PEAK{"Cloche", "Peak", "Glocke", "Topp"};
const i18n::Texts LOW_SHELF{"Plateau grave", "Low shelf", "Kuhschwanz tief", "Lav hylle"};
const i18n::Texts HIGH_SHELF{"Plateau aigu", "High shelf", "Kuhschwanz hoch", "Høy hylle"};
// The leading space separates it from text before it.
const i18n::Texts SWITCHED_OFF{" désactivée", " off", " aus", " av"};

}  // namespace app::eq_editor::eq_editor_texts
