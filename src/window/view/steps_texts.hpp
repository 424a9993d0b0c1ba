// The statuses of the measurement steps in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::view::steps_texts {

extern const i18n::Texts ONE_POSITION;
extern const i18n::Texts N_POSITIONS;
extern const i18n::Texts DEMO;
extern const i18n::Texts DEFAULT_DEVICE;
extern const i18n::Texts EQ_APPLIED;
extern const i18n::Texts PROPOSAL_TO_REVIEW;
extern const i18n::Texts DONE;
extern const i18n::Texts IDENTIFY_FIRST;

}  // namespace app::view::steps_texts
