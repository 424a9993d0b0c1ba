// Speaker models: the maker's multi-amplifier loudspeaker systems and their catalogue, what a
// unit's project name says about the model it belongs to, and the base configuration in use with
// the preset encoder of each place.
#pragma once

#include "products/models/base.hpp"           // IWYU pragma: export
#include "products/models/names.hpp"          // IWYU pragma: export
#include "products/models/speaker_model.hpp"  // IWYU pragma: export
