#include "window/dialogs/unknown_unit.hpp"

#include <fmt/format.h>

#include "app/device/device.hpp"
#include "products/product.hpp"
#include "text/i18n_format.hpp"

namespace app::view {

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
  static constexpr i18n::Texts SENTENCE{
      "Amplificateur {} ({})\u00a0: produit non reconnu (nom configuré\u00a0: «\u00a0{}\u00a0»). Son nom de projet "
      "doit contenir\u00a0: {}.",
      "Amplifier {} ({}): product not recognised (configured name: \"{}\"). Its project name must contain: {}.",
      "Verstärker {} ({}): Produkt nicht erkannt (konfigurierter Name: „{}“). Sein Projektname muss enthalten: {}.",
      "Forsterker {} ({}): produktet er ikke gjenkjent (konfigurert navn: «{}»). Prosjektnavnet må inneholde: {}."};
  return i18n::format_current(SENTENCE, serial, variant_name, names, patterns);
}

}  // namespace app::view
