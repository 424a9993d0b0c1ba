// The install's refusals in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace update::install_texts {

extern const i18n::Message UNANNOUNCED;
extern const i18n::Texts PROTECTED_FOLDER;
extern const i18n::Message NO_APP;
extern const i18n::Texts WRONG_SIZE;
extern const i18n::Texts WRONG_DIGEST;
extern const i18n::Texts WRONG_VERSION;
extern const i18n::Texts NOT_RESTORED;
extern const i18n::Message STOPPED;
extern const i18n::Texts DOWNLOAD_FAILED;
extern const i18n::Texts BAD_ARCHIVE;
extern const i18n::Texts NOT_REPLACED;
extern const i18n::Message COPY_FIRST;

}  // namespace update::install_texts
