// The window's parts drawn over the application state: each builds the context its views ask
// for from `App` and answers their actions with the application's own operations. Called by
// `App::ui` through the main window's actions; window library only.
#pragma once

#include <cstddef>
#include <functional>

#include "app/graph_cache.hpp"
#include "app/measure/steps.hpp"
#include "products/speaker_system/speaker_system.hpp"
#include "window/view/graph_data.hpp"

namespace app {
class App;
namespace view {
struct Context;
struct StepCard;
}  // namespace view
}  // namespace app

namespace app::ui {

// The body of a step card of the measurement view.
void card_body(App& app, measurement::Step step);

// The modal windows of this pass; `window` is the main window's context, for the parts they borrow.
void modals(App& app, view::Context* window);

// Runs `draw` (the main window's pass) with the systems store's notices of the tools panel (a
// system shown without its amplifiers, an offer, an equaliser to put back) reaching the store.
void with_systems_notices(App& app, view::Context& window, const std::function<void()>& draw);

// The equaliser panel of the central area, and the "eq-tools" card of the tools panel.
void equaliser(App& app, view::Context* window);
void eq_tools(App& app, view::Context* window, const view::StepCard& card);

// The graph area of the central area.
void graphs(App& app, view::Context* window);
// Reads the choice of both sides the assistant holds into `view`, prepares the results for the
// wanted subwoofer settings and builds what the graph area draws.
measure_view::GraphPass graph_pass(App& app, measure_view::GraphView& view, measure_view::GraphCache& cache);
// After the graph area was drawn: its side choice goes back to the assistant and, when the user
// chose a single side in this pass, the equaliser editor shows that side's speaker.
void after_graphs(App& app, const measure_view::GraphView& view, std::size_t side_before, bool both_before);
// The other way round: a speaker chosen on the equaliser card makes the graphs show the raw
// measurement of its side alone. A side never measured changes nothing.
void show_side(App& app, measure_view::GraphView& view, speaker_system::Side side);

}  // namespace app::ui
