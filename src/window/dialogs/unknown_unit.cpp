#include "window/dialogs/unknown_unit.hpp"

#include <fmt/format.h>

#include "app/device/device.hpp"
#include "products/product.hpp"
#include "text/i18n_format.hpp"
#include "window/dialogs/unknown_unit_texts.hpp"

namespace app::view {

using namespace unknown_unit_texts;

std::string unknown_unit_text(const amplink::DeviceSnapshot& unit, std::string_view serial,
                              std::string_view variant_name) {
  std::string names;
  for (const auto& name : device::configured_names(unit)) {
    if (!names.empty()) names += " \u00b7 ";
    names += name;
  }
  std::string patterns;
  for (const auto& product : product::PRODUCTS) {
    for (const auto& pattern : product->name_patterns) {
      if (!patterns.empty()) patterns += ", ";
      patterns += pattern;
    }
  }
  return i18n::format_current(UNKNOWN_PRODUCT, serial, variant_name, names, patterns);
}

}  // namespace app::view
