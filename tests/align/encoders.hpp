// The encoder of the firmware's own layout, as the alignment tests start from it.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "align/encoder.hpp"
#include "design/model.hpp"

namespace align_test {

// The encoder for `base`; a test that cannot have one has failed.
inline align::Encoder encoder(model::BasePreset base, bool global_delay = false) {
  auto e = align::Encoder::with_firmware(std::move(base), global_delay);
  EXPECT_TRUE(e.has_value()) << (e ? "" : e.error().en);
  return std::move(*e);
}

}  // namespace align_test
