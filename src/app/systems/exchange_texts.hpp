// The texts of a system's export and import in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::systems::exchange_texts {

extern const i18n::Texts EXPORT_FAILED;
extern const i18n::Texts IMPORT_FAILED;
extern const i18n::Texts EXPORT_UNSAVED;
extern const i18n::Texts EXPORT_UNREADABLE;
extern const i18n::Texts EXPORT_CHANGED;
extern const i18n::Texts EXPORT_CALIBRATION_TOO_LARGE;
extern const i18n::Texts EXPORTED_WITHOUT_CALIBRATION;
extern const i18n::Texts EXPORTED_WITHOUT_UNREADABLE_CALIBRATION;
extern const i18n::Texts IMPORT_STOPPED;
extern const i18n::Texts NOT_A_SYSTEM_FILE;
extern const i18n::Texts MEASUREMENT_FILE;
extern const i18n::Texts TOO_LARGE;
extern const i18n::Texts ENTRY_OUTSIDE;
extern const i18n::Texts ENTRY_LINK;
extern const i18n::Texts ENTRY_UNKNOWN;
extern const i18n::Texts ENTRY_TOO_LARGE;
extern const i18n::Texts DAMAGED;
extern const i18n::Texts ENTRY_DAMAGED;
extern const i18n::Texts TAKE_TOO_LONG;
extern const i18n::Texts RECORDING_TOO_LARGE;
extern const i18n::Texts ALREADY_THOSE_OF;
extern const i18n::Texts SAME_IDENTITY;
extern const i18n::Texts ALREADY_THOSE_OF_IN_USE;
extern const i18n::Texts SAME_IDENTITY_IN_USE;
extern const i18n::Texts UNKNOWN_SPEAKER;
extern const i18n::Texts UNKNOWN_PRODUCT;
extern const i18n::Texts IMPORT_IN_USE;
extern const i18n::Texts OTHER_UNITS_CONNECTED;

}  // namespace app::systems::exchange_texts
