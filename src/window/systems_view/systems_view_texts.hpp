// The texts of the systems window in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::systems_view::systems_view_texts {

// `extern` makes these declarations only: the strings exist once, in the source file, and
// rewording one does not recompile the users of this header. A new text needs both a line here and
// a definition there; a declaration alone compiles but fails to link where it is used.
extern const i18n::Texts SHOWN_WITHOUT_AMPLIFIERS;
extern const i18n::Texts CONNECTED;
extern const i18n::Texts PARTLY_CONNECTED;
// Takes the same two values as `PARTLY_CONNECTED`; used when the connected count is 0 or 1.
extern const i18n::Texts PARTLY_CONNECTED_ONE;
extern const i18n::Texts PARTLY_CONNECTED_HINT;
extern const i18n::Texts RENAME;
extern const i18n::Texts OPEN;
extern const i18n::Texts OPEN_HINT;
extern const i18n::Texts OPEN_DISCONNECT_FIRST;
extern const i18n::Texts EXPORT;
extern const i18n::Texts NEW_CALIBRATION;
extern const i18n::Texts DELETE;
extern const i18n::Texts IN_USE;
extern const i18n::Texts ROW_DATES;
extern const i18n::Texts TITLE;
extern const i18n::Texts KEPT_UNDER_SERIALS;
extern const i18n::Texts NO_SYSTEM_YET;
extern const i18n::Texts CLOSE;
extern const i18n::Texts IMPORT;
extern const i18n::Texts DELETE_QUESTION;
extern const i18n::Texts DELETE_CONFIRM;
extern const i18n::Texts CANCEL;
extern const i18n::Texts DELETED;
extern const i18n::Texts RECALIBRATE_QUESTION;
extern const i18n::Texts START_AGAIN;
extern const i18n::Texts RECALIBRATED;
extern const i18n::Texts EXPORTED;
extern const i18n::Texts IMPORTED;
extern const i18n::Texts IMPORTED_SET_ASIDE;
// Its place differs from that in the source file, which has no effect: the texts do not refer to
// one another.
extern const i18n::Texts IMPORTING;
extern const i18n::Texts OPENED_WITHOUT_AMPLIFIERS;
extern const i18n::Texts TO_SEE_HINT;
// Two values: the system's name, then the count of replaced amplifiers.
extern const i18n::Texts LOOKS_LIKE;
extern const i18n::Texts YES_THAT_SYSTEM;
extern const i18n::Texts NO_NEW_SYSTEM;
extern const i18n::Texts EQ_REMOVED_TITLE;
extern const i18n::Texts EQ_REMOVED;
extern const i18n::Texts RESTORE_EQ;
extern const i18n::Texts CONTINUE;

}  // namespace app::systems_view::systems_view_texts
