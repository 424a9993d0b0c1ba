// The maker's built-in catalogue for the link's tests, built once per test program.
#pragma once

#include <vector>

#include "products/product.hpp"

namespace link_test {

inline const std::vector<product::ProductRef>& catalogue() {
  static const auto built_in = product::build_catalogue({});
  return built_in;
}

}  // namespace link_test
