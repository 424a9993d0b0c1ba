/*
 * Builds the administrator's entries as a list of variants and words each one separately, so that
 * a choice can be acted on by its type instead of its text.
 */
#include "window/view/menu.hpp"

#include <algorithm>

#include "text/i18n.hpp"
#include "window/view/menu_texts.hpp"

namespace app::view {

using namespace menu_texts;

std::vector<AdminItem> admin_items(bool admin, bool has_base_file, models::Models models) {
  std::vector<AdminItem> out;
  if (!admin) return out;
  out.emplace_back(BaseFileItem{});
  if (has_base_file) out.emplace_back(BuiltInItem{});
  for (const auto& model : models) {
    const auto& slots = model->system.slots;
    // One named slot is enough to leave a model out; a model with no slots at all is offered.
    if (std::none_of(slots.begin(), slots.end(), [](const auto& s) { return s.name.has_value(); })) {
      out.emplace_back(ModelItem{model});
    }
  }
  return out;
}

std::string item_label(const AdminItem& item) {
  if (std::holds_alternative<BaseFileItem>(item)) {
    return std::string(i18n::pick(BASE_CONFIGURATION));
  }
  if (std::holds_alternative<BuiltInItem>(item)) {
    return std::string(i18n::pick(USE_BUILT_IN));
  }
  // std::get throws on another alternative, so a new kind of item needs its own branch above.
  return std::get<ModelItem>(item).model->canonical_name;
}

}  // namespace app::view
