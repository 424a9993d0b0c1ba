/*
 * Holds the patterns, in French, English, German and Norwegian order, that Reason::message fills
 * with one number already formatted as text.
 */
#include "products/eqlimits_texts.hpp"

namespace eqlimits::eqlimits_texts {

const i18n::Texts NO_BOOST_BELOW = {"Aucun relèvement sous {}\u00A0Hz", "No boost below {} Hz",
                                    "Keine Anhebung unter {} Hz", "Ingen heving under {}\u00A0Hz"};
const i18n::Texts BOOST_LIMITED = {"Relèvement limité à +{}\u00A0dB", "Boost limited to +{} dB",
                                   "Anhebung auf +{} dB begrenzt", "Hevingen er begrenset til +{}\u00A0dB"};
// The pattern supplies the minus sign, so the value must be the positive depth: 30 reads −30 dB.
const i18n::Texts CUT_LIMITED = {"Atténuation limitée à \u2212{}\u00A0dB", "Cut limited to \u2212{} dB",
                                 "Absenkung auf \u2212{} dB begrenzt", "Senkingen er begrenset til \u2212{}\u00A0dB"};

}  // namespace eqlimits::eqlimits_texts
