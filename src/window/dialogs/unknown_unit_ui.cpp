/*
 * Draws the sentence from unknown_unit_text as wrapped text, with the item width reaching the
 * right edge meanwhile.
 */
#include <imgui.h>

#include "window/dialogs/body_text.hpp"
#include "window/dialogs/unknown_unit.hpp"

namespace app::view {

void unknown_unit(const amplink::DeviceSnapshot& unit, std::string_view serial, std::string_view variant_name) {
  ImGui::PushItemWidth(-FLT_MIN);
  dialogs::wrapped(unknown_unit_text(unit, serial, variant_name));
  ImGui::PopItemWidth();
}

}  // namespace app::view
