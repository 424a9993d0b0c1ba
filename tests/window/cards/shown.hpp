// Whether a card's last frame shows an item of `label` (and of `kind`, when one is given).
#pragma once

#include <string_view>

#include "test_support/view_harness.hpp"

namespace cards_test {

inline bool has(const view_test::Harness& h, std::string_view label, std::string_view kind = {}) {
  return h.find(label, kind) != nullptr;
}

}  // namespace cards_test
