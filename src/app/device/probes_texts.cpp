/*
 * Holds the probe refusal's frame, whose single `{}` takes the reason in each language.
 */
#include "app/device/probes_texts.hpp"

namespace app::device::probes_texts {

const i18n::Texts NO_PROBE{"Sonde impossible\u00a0: {}", "No probe: {}", "Keine Sonde: {}",
                           "Måleprogrammet kan ikke brukes: {}"};

}  // namespace app::device::probes_texts
