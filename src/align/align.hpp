// The preset encoder and everything around it: sub and head alignment, the programs a unit's
// amplifier plays (normal, inverted sub, measurement), and the analysis of what an amplifier
// holds against its base configuration.
#pragma once

#include "align/alignment.hpp"  // IWYU pragma: export
#include "align/analysis.hpp"   // IWYU pragma: export
#include "align/encoder.hpp"    // IWYU pragma: export
