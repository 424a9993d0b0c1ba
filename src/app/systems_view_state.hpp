// What the systems window keeps between passes in the application state: the action waiting for
// the user's confirmation, the result line, the export waiting for its file and the import under way.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/systems/systems.hpp"
#include "text/i18n.hpp"

namespace app::systems_view {

struct Renaming {
  std::string id;
  std::string text;  // being edited; starts as the record's name
  // The field takes the keyboard once, when the renaming starts: typing goes to it at once, and a
  // click elsewhere afterwards is not undone by taking the keyboard back on the next pass.
  bool focused = false;
};
struct ConfirmDelete {
  std::string id;
};
struct ConfirmCalibration {
  std::string id;
};
// The one action waiting for the user, kept between passes.
using Pending = std::variant<std::monostate, Renaming, ConfirmDelete, ConfirmCalibration>;

// The window's result line.
struct Result {
  i18n::Message message;
  bool success = true;
};

// What the window keeps between passes in the application state.
struct State {
  Pending pending;
  std::optional<Result> result;
  // The record whose export asked for a file: a native dialog may answer on a later pass.
  std::optional<std::string> exporting;
  // The import under way off the window's thread, and its outcome until the window shows it.
  std::shared_ptr<systems::PendingImport> importing;
  std::optional<std::expected<systems::Imported, i18n::Message>> imported;

  // Starts the import of `archive` off the window's thread, matched against the serials of the
  // units connected; nothing while one is under way.
  void start_import(const systems::Systems& store, std::filesystem::path archive,
                    std::vector<std::string> connected_serials) {
    if (importing) return;
    // The line of an earlier action is not this import's: it would read as its outcome meanwhile.
    result.reset();
    imported.reset();
    importing = std::make_shared<systems::PendingImport>(store, std::move(archive), std::move(connected_serials));
  }
  // Takes the import's outcome in once its thread is done; every pass, window open or not.
  void follow_import(systems::Systems& store) {
    if (!importing) return;
    if (auto done = importing->take(store)) {
      imported = std::move(*done);
      importing.reset();
    }
  }
};

}  // namespace app::systems_view
