// The graph area's content drawn from the application on every visible pass: which recordings
// are shown, their curves predicted for the subwoofer settings and the equalisers the user has
// now (or the pending proposal), the final measurement over them, and the notes and status of the
// shown measurement. The window's graph adapter calls it with the results it prepared; what costs
// most is kept until the results or the prediction's inputs change. UI thread.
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
#include "products/shared_eq.hpp"
#include "window/cards/run_status.hpp"
#include "window/graphs/graph_area.hpp"

namespace app {
class App;
}

namespace app::measure_view {

// The equalisers to predict target `target` of the raw results with (the pending proposal's, else
// the wanted ones, each as its places play it once written), and those its units held while it was
// measured; none without raw results, for an unknown target, or when what the units held is not
// known.
std::optional<EqPair> eqs_of_target(const App& app, std::size_t target, bool eq_on);
// How far the levels of the target's subwoofers and heads moved since the measurement (dB):
// the pending proposal's changes, else the preset offsets now against those recorded.
std::pair<double, double> level_of_target(const App& app, std::size_t target);

// The graph area's content of this pass and the notes its details window shows.
struct GraphPass {
  GraphData data;
  std::vector<Line> notes;
};
// The wanted subwoofer settings of each target of `results`, which they are prepared for.
std::vector<model::Adjustments> wanted_per_target(const App& app, const measurement::Results& results);
// What the graph area draws of the raw and final results (none: not measured), already
// prepared for the wanted subwoofer settings, with the shared equaliser sections of the wanted
// system on the graph grid; their plotted curves are kept in them.
GraphPass graph_content(const App& app, measurement::Results* raw, measurement::Results* final,
                        const std::shared_ptr<const shared_eq::Sections>& sections, const GraphView& view,
                        GraphCache& cache);

}  // namespace app::measure_view
