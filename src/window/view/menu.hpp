// The administrator part of the ☰ menu: which entries it offers and their labels. The menu
// draws them; this is the choice alone, so that it can be checked without a window.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "products/models/models.hpp"

namespace app::view {

struct BaseFileItem {
  friend bool operator==(const BaseFileItem&, const BaseFileItem&) = default;
};
struct BuiltInItem {
  friend bool operator==(const BuiltInItem&, const BuiltInItem&) = default;
};
// Writes the model's name into the amplifiers.
struct ModelItem {
  models::ModelRef model;
  friend bool operator==(const ModelItem&, const ModelItem&) = default;
};
using AdminItem = std::variant<BaseFileItem, BuiltInItem, ModelItem>;

// Nothing outside administrator mode; else "Base configuration…", then "Use the built-in
// configuration" once a file is loaded, then one entry per model whose places carry no name of
// their own.
std::vector<AdminItem> admin_items(bool admin, bool has_base_file, models::Models models);
std::string item_label(const AdminItem& item);

}  // namespace app::view
