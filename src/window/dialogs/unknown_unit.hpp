// The notice of an amplifier whose product is not recognised from the names configured in it:
// which unit, what names it carries, and what its project name must contain. The tools panel
// decides when a unit needs it and draws it inside a callout of its tone.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "link/link.hpp"
#include "products/product.hpp"

namespace app::view {

// The sentence, with the serial number (trimmed) and the display name of the product variant as
// the caller shows them; the configured names from the unit and the name patterns of every
// product of the catalogue, in catalogue order. When the names match several products, which
// leaves the unit as unrecognised as none, it names those products instead: adding a pattern
// would not help there.
std::string unknown_unit_text(const amplink::DeviceSnapshot& unit, std::string_view serial,
                              std::string_view variant_name);
// The same against the given catalogue.
std::string unknown_unit_text(const amplink::DeviceSnapshot& unit, std::string_view serial,
                              std::string_view variant_name, std::span<const product::ProductRef> catalogue);

// Draws the sentence across the available width (window library).
void unknown_unit(const amplink::DeviceSnapshot& unit, std::string_view serial, std::string_view variant_name);

}  // namespace app::view
