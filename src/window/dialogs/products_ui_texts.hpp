// The texts of the products window in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::amps_view::products_ui_texts {

extern const i18n::Texts PRODUCTS;
extern const i18n::Texts PRODUCT;
extern const i18n::Texts FIRMWARE;
extern const i18n::Texts WITH_SIGNAL;
extern const i18n::Texts WITH_SIGNAL_HOVER;
extern const i18n::Texts OFF_AFTER;
extern const i18n::Texts STANDBY;
extern const i18n::Texts LOW_POWER;
extern const i18n::Texts STANDBY_HOVER;
extern const i18n::Texts WITH_MAINS;
extern const i18n::Texts WITH_MAINS_HOVER;

}  // namespace app::amps_view::products_ui_texts
