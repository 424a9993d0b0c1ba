/*
 * Builds the notice for a unit whose product is not recognised. The short overload passes the
 * whole product list to the long one, which joins the unit's configured names and then picks one
 * of two sentences by how many products match them. Drawing is left to unknown_unit, so this text
 * can be built without a window.
 */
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
  return unknown_unit_text(unit, serial, variant_name, product::PRODUCTS.list());
}

std::string unknown_unit_text(const amplink::DeviceSnapshot& unit, std::string_view serial,
                              std::string_view variant_name, std::span<const product::ProductRef> catalogue) {
  const auto configured = device::configured_names(unit);
  std::string names;
  for (const auto& name : configured) {
    if (!names.empty()) names += " \u00b7 ";
    names += name;
  }
  // Only two or more matches take this branch. A single match falls through to the pattern list
  // like none, so the caller decides beforehand whether the notice applies.
  if (const auto matching = product::matching_in(catalogue, configured); matching.size() > 1) {
    std::string products;
    for (const auto& product : matching) {
      if (!products.empty()) products += ", ";
      products += fmt::format("{} ({})", product->name, product->id);
    }
    return i18n::format_current(SEVERAL_PRODUCTS, serial, variant_name, names, matching.size(), products);
  }
  std::string patterns;
  for (const auto& product : catalogue) {
    for (const auto& pattern : product->name_patterns) {
      if (!patterns.empty()) patterns += ", ";
      patterns += pattern;
    }
  }
  return i18n::format_current(UNKNOWN_PRODUCT, serial, variant_name, names, patterns);
}

}  // namespace app::view
