// The write gate's refusals in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace amplink::gate_texts {

extern const i18n::Texts POLICY;
extern const i18n::Texts WRITE_MODULE;
extern const i18n::Texts WRITE_FAMILY;
extern const i18n::Texts WRITE_FIRMWARE;
extern const i18n::Texts WRITE_CHANNELS;
extern const i18n::Texts NAME_MODULE;
extern const i18n::Texts NAME_FIRMWARE;
extern const i18n::Texts DEVICE_SETTING;

}  // namespace amplink::gate_texts
