// The graph area of the central area over the application: its content built from the
// application on each pass, its choices kept in the application between passes.
#include "app/app.hpp"
#include "app/graph_area_ui.hpp"
#include "app/graph_data.hpp"
#include "app/ui/adapters.hpp"

namespace app::ui {

void graphs(App& app, view::Context* /*window*/) {
  auto& view = app.graph_view;
  const auto pass = measure_view::graph_pass(app, view, app.graph_cache);
  const auto side_before = view.graph_side;
  const bool both_before = view.both_sides;
  measure_view::graph_area(view, pass.data);
  measure_view::after_graphs(app, view, side_before, both_before);
}

}  // namespace app::ui
