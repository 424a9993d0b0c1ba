/*
 * Holds the wording for units found and placed, each entry giving French, English, German and
 * Norwegian in that order. The entries are split by count and by case, so the code that picks one
 * must fill exactly the placeholders it has. The header comes first because its extern
 * declarations give these const objects external linkage.
 */
#include "window/view/placement_texts.hpp"

namespace app::view::placement_texts {

// The singular is written out with its number and has no placeholder; the plural below takes the
// count.
const i18n::Texts ONE_SPEAKER = {"1 enceinte", "1 speaker", "1 Lautsprecher", "1 høyttaler"};
const i18n::Texts SPEAKERS = {"{} enceintes", "{} speakers", "{} Lautsprecher", "{} høyttalere"};
const i18n::Texts ONE_SUBWOOFER = {"1 subwoofer", "1 subwoofer", "1 Subwoofer", "1 subwoofer"};
const i18n::Texts SUBWOOFERS = {"{} subwoofers", "{} subwoofers", "{} Subwoofer", "{} subwoofere"};
// Two placeholders, filled in order and in the same order in every language.
const i18n::Texts BOTH_DETECTED = {"{} et {} détectés", "{} and {} detected", "{} und {} erkannt", "{} og {} funnet"};
const i18n::Texts DETECTED = {"{}", "{} detected", "{} erkannt", "{} funnet"};
// The French text puts a no-break space before the colon, so a wrapped line cannot start with it.
const i18n::Texts ONE_SUB_ALONE = {"✔ 1 sub seul identifié\u00a0: seul le grave est mesuré et corrigé",
                                   "✔ 1 sub alone identified: only the bass is measured and corrected",
                                   "✔ 1 Sub allein erkannt: Nur der Bass wird gemessen und korrigiert",
                                   "✔ 1 sub alene identifisert: bare bassen måles og korrigeres"};
const i18n::Texts SUBS_ALONE = {"✔ {} subs seuls identifiés\u00a0: seul le grave est mesuré et corrigé",
                                "✔ {} subs alone identified: only the bass is measured and corrected",
                                "✔ {} Subs allein erkannt: Nur der Bass wird gemessen und korrigiert",
                                "✔ {} suber alene identifisert: bare bassen måles og korrigeres"};
// The bracketed endings let one sentence serve any pair of counts.
const i18n::Texts IDENTIFIED = {"✔ {} enceinte(s) et {} sub(s) identifiés", "✔ {} speaker(s) and {} sub(s) identified",
                                "✔ {} Lautsprecher und {} Sub(s) erkannt",
                                "✔ {} høyttaler(e) og {} sub(er) identifisert"};
// Only the speaker count is filled in here; the single sub is part of the sentence.
const i18n::Texts SPEAKERS_ONE_SUB_BOTH_SIDES = {
    "✔ {} enceintes et 1 sub pour les deux côtés identifiés", "✔ {} speakers and 1 sub for both sides identified",
    "✔ {} Lautsprecher und 1 Sub für beide Seiten erkannt", "✔ {} høyttalere og 1 sub for begge sider identifisert"};
const i18n::Texts SPEAKERS_SUBS_BOTH_SIDES = {"✔ {} enceintes et {} subs pour les deux côtés identifiés",
                                              "✔ {} speakers and {} subs for both sides identified",
                                              "✔ {} Lautsprecher und {} Subs für beide Seiten erkannt",
                                              "✔ {} høyttalere og {} suber for begge sider identifisert"};

}  // namespace app::view::placement_texts
