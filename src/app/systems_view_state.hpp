// What the systems window keeps between passes in the application state: the action waiting for
// the user's confirmation, the result line, and the export waiting for its file.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "text/i18n.hpp"

namespace app::systems_view {

struct Renaming {
  std::string id;
  std::string text;  // being edited; starts as the record's name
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
};

}  // namespace app::systems_view
