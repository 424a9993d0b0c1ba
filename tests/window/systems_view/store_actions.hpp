// The systems window's actions that the store answers by itself (renaming, removing, a new
// calibration, the offer declined or the units' equaliser kept, an export, an import), as the
// application forwards them; rigs that draw the window over a real store derive from it.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "app/systems/systems.hpp"
#include "text/i18n.hpp"
#include "window/systems_view/systems_view.hpp"

namespace systems_view_test {

struct StoreActions : app::systems_view::Actions {
  StoreActions(app::systems::Systems& s, app::systems_view::State& st) : store(s), state(st) {}
  void rename(std::string_view id, std::string_view name) override { store.rename(id, name); }
  std::expected<void, i18n::Message> remove(std::string_view id) override { return store.remove(id); }
  std::expected<void, i18n::Message> new_calibration(std::string_view id) override {
    return store.new_calibration(id);
  }
  void decline_offer() override { store.decline_offer(); }
  void keep_units_eq() override { store.keep_units_eq(); }
  void follow_import() override { state.follow_import(store); }
  std::expected<app::systems::Exported, i18n::Message> export_system(std::string_view id,
                                                                     const std::filesystem::path& archive) override {
    return store.export_system(id, archive);
  }
  // Matched against no unit: a rig with units says which.
  std::expected<void, i18n::Message> import_system(const std::filesystem::path& archive) override {
    state.start_import(store, archive, {});
    return {};
  }

  app::systems::Systems& store;
  // The window's own state, whose finished import the store takes in.
  app::systems_view::State& state;
};

}  // namespace systems_view_test
