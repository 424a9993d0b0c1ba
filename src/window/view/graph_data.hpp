// The graph area's content drawn from the application on every visible pass: which recordings
// are shown, their curves predicted for the subwoofer settings and the equalisers the user has
// now (or the pending proposal), the final measurement over them, and the notes and status of the
// shown measurement. The window's graph adapter calls it; what costs most is kept until the
// results or the prediction's inputs change. UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "app/graph_cache.hpp"
#include "app/measure/predict.hpp"
#include "app/measure/predicted.hpp"
#include "app/measure/results.hpp"
#include "design/model.hpp"
#include "window/cards/run_status.hpp"
#include "window/graphs/graph_area.hpp"

namespace app {
class App;
}

namespace app::measure_view {

// The equalisers to predict target `target` of the raw results with, and those its units held
// while it was measured; none without raw results, for an unknown target, or when what the units
// held is not known.
std::optional<EqPair> eqs_of_target(const App& app, std::size_t target, bool eq_on);
// How far the levels of the target's subwoofers and heads moved since the measurement (dB):
// the pending proposal's changes, else the preset offsets now against those recorded.
std::pair<double, double> level_of_target(const App& app, std::size_t target);

// The graph area's content of this pass and the notes its details window shows.
struct GraphPass {
  GraphData data;
  std::vector<Line> notes;
};
// Reads the choice of both sides the assistant holds into `view`, prepares the results for the
// wanted subwoofer settings and builds what the graph area draws.
GraphPass graph_pass(App& app, GraphView& view, GraphCache& cache);

// After the graph area was drawn: its side choice goes back to the assistant and, when the user
// chose a single side in this pass, the equaliser editor shows that side's speaker.
void after_graphs(App& app, const GraphView& view, std::size_t side_before, bool both_before);
// The other way round: a speaker chosen on the equaliser card makes the graphs show the raw
// measurement of its side alone. A side never measured changes nothing.
void show_side(App& app, GraphView& view, speaker_system::Side side);

}  // namespace app::measure_view
