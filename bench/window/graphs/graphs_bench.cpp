// One frame of the measurement screen's busiest part: the response plot with seven curves of 2000
// points, the phase plot, and the equaliser editor with nine active bands, against an empty frame
// in the same run (aim: the frame stays under 2 ms of CPU).
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "test_support/view_harness.hpp"
#include "window/eq_editor_ui.hpp"
#include "window/graphs/graphs_ui.hpp"

namespace {

struct Screen {
  std::vector<double> freqs;
  std::vector<std::vector<double>> levels;
  std::vector<std::optional<double>> phase;
  app::eq_editor::EqEditor editor;
  std::vector<eqmodel::EqModel> eq{eqmodel::EqModel::hfd_default()};

  Screen() {
    constexpr int N = 2000;
    for (int i = 0; i < N; ++i) freqs.push_back(10.0 * std::pow(2000.0, i / double(N - 1)));
    for (int c = 0; c < 7; ++c) {
      std::vector<double> v;
      for (double f : freqs) v.push_back(-6.0 + 4.0 * std::sin(std::log(f) * (c + 2)) - c);
      levels.push_back(std::move(v));
    }
    for (double f : freqs) phase.push_back(std::fmod(f, 360.0) - 180.0);
    for (std::size_t b = 0; b < 9; ++b) eq[0].bands[b].gain_db = (b % 2 ? 3.0 : -4.0);
  }

  void draw() {
    std::vector<app::graphs::ResponseCurve> curves;
    for (std::size_t c = 0; c < levels.size(); ++c)
      curves.push_back({"curve " + std::to_string(c), {52, 186, 138, 255}, c == 4, levels[c]});
    app::graphs::response("graphs", freqs, curves, app::graphs::View{}, "Response", 220);
    const app::graphs::PhaseCurve p[] = {{"Sum", {10, 10, 10, 255}, phase, {}}};
    app::graphs::phases("graphs", freqs, p, std::nullopt, "Phases", 160);
    app::eq_editor::show(editor, eq, nullptr, false, true, std::nullopt, {});
  }
};

void BM_EmptyFrame(benchmark::State& state) {
  view_test::Harness h([] {}, {.record = false});
  h.frames(5);
  for (auto _ : state) h.frame();
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

void BM_GraphsAndEditorFrame(benchmark::State& state) {
  Screen screen;
  view_test::Harness h([&] { screen.draw(); }, {.record = false});
  h.frames(5);
  h.move_to(ImVec2(500, 100));  // a readout is drawn too
  for (auto _ : state) h.frame();
}
BENCHMARK(BM_GraphsAndEditorFrame)->Unit(benchmark::kMicrosecond);

// The editor alone, to tell its share of the frame.
void BM_EditorFrame(benchmark::State& state) {
  Screen screen;
  view_test::Harness h(
      [&] {
        app::eq_editor::show(screen.editor, screen.eq, nullptr, false, true, std::nullopt, {});
      },
      {.record = false});
  h.frames(5);
  for (auto _ : state) h.frame();
}
BENCHMARK(BM_EditorFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
