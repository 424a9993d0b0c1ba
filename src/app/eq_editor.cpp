#include "app/eq_editor.hpp"

#include "notation.hpp"

namespace app::eq_editor {

std::string to_notation(EqMode mode) { return mode == EqMode::Fields ? "Fields" : "Curve"; }

std::expected<EqMode, std::string> eq_mode_from_notation(const notation::Value& value) {
  auto name = notation::as_variant(value, "EqMode", {"Curve", "Fields"});
  if (!name) return std::unexpected(name.error());
  return *name == "Fields" ? EqMode::Fields : EqMode::Curve;
}

}  // namespace app::eq_editor
