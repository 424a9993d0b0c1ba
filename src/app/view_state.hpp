// What the views keep between passes: the modal window shown, their choices, the text being
// typed, the curves they keep, and the prompts the application raises for them. The application
// holds it whole and hands it to the views; of it, the application itself opens windows, raises
// the prompts, scrolls to a step, and reads whether a new raw measurement starts over, whether
// the equaliser editor drags a band, whether a deletion's confirmation is up and when the user
// last asked for a volume.
#pragma once

#include <optional>
#include <string>

#include "app/amp_upgrade.hpp"
#include "app/dialog.hpp"
#include "app/eq_editor.hpp"
#include "app/graph_cache.hpp"
#include "app/graph_view.hpp"
#include "app/guide.hpp"
#include "app/measure/measure.hpp"
#include "app/password.hpp"
#include "app/systems_view_state.hpp"
#include "app/volume_request.hpp"

namespace app {

struct ViewState {
  // The application's one modal window.
  std::optional<Dialog> dialog;
  Guide guide;
  eq_editor::EqEditor eq_editor;
  VolumeRequest volume_request;
  systems_view::State systems_view;
  // The kept-measurements window's choice: start over rather than add to the kept positions.
  bool start_over = false;
  // The raw card drew the confirmation of a position's deletion in the last pass of the views; it
  // keeps what it asks for itself.
  bool confirming_deletion = false;
  std::optional<measurement::ScrollRequest> scroll_to;
  amp_upgrade::State amp_upgrade;
  // The text typed in the report and diagnostic windows, and whether it was sent.
  std::string report_note;
  bool report_sent = false;
  // Why the last "Send" of the report or diagnostic window could not hand its report over.
  std::optional<std::string> report_send_failed;
  // The password question's field; wiped after every answer.
  dialogs::Password password;
  std::optional<std::string> calibration_error;
  // The graph area's choices, and the curves it keeps until what they are made from changes.
  measure_view::GraphView graph_view;
  measure_view::GraphCache graph_cache;
  // The prompts raised when a raw or a final measurement brought results.
  bool measured_prompt = false;
  bool final_prompt = false;
  // The "accepted" prompt; cleared by it, by any final measurement asked for and by undo.
  bool accepted_prompt = false;
};

}  // namespace app
