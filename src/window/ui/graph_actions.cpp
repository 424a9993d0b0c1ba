// The graph area of the central area over the application: its content built from the
// application on each pass, its choices kept in the application between passes, and the
// measurement details window that its status icon opens.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <utility>

#include "app/app.hpp"
#include "app/measure/curves.hpp"
#include "text/i18n.hpp"
#include "window/cards/measure_cards.hpp"
#include "window/graphs/graph_area_ui.hpp"
#include "window/theme/theme.hpp"
#include "window/theme/widgets.hpp"
#include "window/ui/adapters.hpp"
#include "window/ui/graph_actions_texts.hpp"
#include "window/view/graph_data.hpp"

namespace app::ui {
namespace {

using namespace graph_actions_texts;

// The details window shows notes and exports: it asks nothing of the cards' own actions.
class DetailsActions final : public measure_view::Actions {
 public:
  void measure_raw() override {}
  void open_report() override {}
  void delete_position(std::size_t) override {}
  void confirming_deletion(bool) override {}
  void request_final() override {}
  std::optional<std::string> choose_calibration(const std::filesystem::path&) override { return std::nullopt; }
  void remove_calibration() override {}
  std::string position_hint(std::size_t) override { return {}; }
  void change_settings(measurement::MeasureSettings) override {}
  void calibration_error(std::optional<std::string>) override {}
  void show_alone(std::optional<std::size_t>) override {}
  void choose_sides(std::array<bool, 2>) override {}
  void stop_measurement() override {}
  void check_capabilities(const measurement::MeasureSettings&, bool) override {}
  void refresh_audio_devices() override {}
  void follow_audio_devices() override {}
};

// "Measurement", in the top-right corner of the screen, while the status icon keeps it open.
void details_window(App& app, std::span<const measure_view::Line> notes) {
  auto& view = app.views().graph_view;
  if (!view.info_open || !app.file_dialogs()) return;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x - 16.0f, vp->WorkPos.y + 90.0f), ImGuiCond_Always,
                          ImVec2(1.0f, 0.0f));
  // Wrapped lines would shrink a window fitted to its content to nothing: its width is fixed,
  // its height follows the lines.
  const float width = std::min(theme::pt(460.0f), vp->WorkSize.x - 32.0f);
  ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(width, FLT_MAX));
  const std::string title = std::string(i18n::pick(TITLE)) + "###measurement-details";
  // Opened from inside the graphs' panel, whose content runs to its edges: the window takes
  // margins of its own. It always fits its few lines; the toolkit rounds a fitted height down
  // and would then show a scroll bar for less than a pixel.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(theme::pt(12.0f), theme::pt(10.0f)));
  const bool open = ImGui::Begin(title.c_str(), &view.info_open,
                                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar);
  ImGui::PopStyleVar();
  // Escape closes it as it closes the dialogs, unless a menu or a modal above takes the key or a
  // field is being typed into, where Escape only drops the text.
  if (widgets::escape_pressed() && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId) && !ImGui::IsAnyItemActive())
    view.info_open = false;
  if (open && view.info_open) {
    DetailsActions actions;
    measure_view::Context cards{app.assistant(),     app.amps(), app.settings().measure, *app.file_dialogs(), actions,
                                app.settings().expert, app.admin()};
    if (auto folder = measure_view::details(cards, notes)) app.export_measurements(*folder);
  }
  ImGui::End();
}

}  // namespace

namespace {

// A final run that leaves a final of one side only (one speaker at a time, the other side not
// measured yet) shows that side, where its final is drawn against its prediction.
void follow_final(App& app, measure_view::GraphView& view) {
  const auto& assistant = app.assistant();
  if (std::exchange(view.results_followed, assistant.generation()) == assistant.generation()) return;
  const auto& final = assistant.final();
  if (!assistant.is_final() || assistant.run() || !final || final->averages.size() != 1) return;
  const auto side = final->side_of(*final->averages.front());
  if (!side) return;
  show_side(app, view, *side == measurement::Side::Left ? speaker_system::Side::Left : speaker_system::Side::Right);
}

}  // namespace

measure_view::GraphPass graph_pass(App& app, measure_view::GraphView& view, measure_view::GraphCache& cache) {
  follow_final(app, view);
  view.both_sides = app.assistant().both_sides();
  auto* raw = app.graphed(false);
  auto* final = raw && !raw->recordings.empty() ? app.graphed(true) : nullptr;
  std::shared_ptr<const shared_eq::Sections> sections;
  if (raw && !raw->recordings.empty()) {
    raw->prepare_all(measure_view::wanted_per_target(app, *raw));
    if (final) final->prepare_all(measure_view::wanted_per_target(app, *final));
    sections = app.sections(app.wanted().system(), measurement::graph_grid());
  }
  return measure_view::graph_content(app, raw, final, sections, view, cache);
}

void show_side(App& app, measure_view::GraphView& view, speaker_system::Side side) {
  const auto& raw = app.assistant().raw();
  if (!raw || side == speaker_system::Side::Both) return;
  const auto measured = side == speaker_system::Side::Left ? measurement::Side::Left : measurement::Side::Right;
  for (std::size_t i = 0; i < raw->averages.size(); ++i) {
    if (raw->averages[i] && raw->side_of(*raw->averages[i]) == measured) {
      view.graph_side = i;
      view.both_sides = false;
      app.show_both_sides(false);
      return;
    }
  }
}

void after_graphs(App& app, const measure_view::GraphView& view, std::size_t side_before, bool both_before) {
  app.show_both_sides(view.both_sides);
  if (view.both_sides || (view.graph_side == side_before && view.both_sides == both_before)) return;
  const auto& raw = app.assistant().raw();
  if (!raw || view.graph_side >= raw->averages.size()) return;
  const auto target = raw->averages[view.graph_side]->target;
  if (target >= raw->targets.size() || !raw->targets[target].slot) return;
  const auto slot = *raw->targets[target].slot;
  const auto& system = *app.wanted().system();
  if (slot >= system.slots.size()) return;
  const auto units = system.speaker_of(slot);
  if (std::find(units.begin(), units.end(), app.wanted().shown()) != units.end()) return;
  app.show_speaker(slot);
}

void graphs(App& app, view::Context* /*window*/) {
  auto& view = app.views().graph_view;
  const auto pass = graph_pass(app, view, app.views().graph_cache);
  const auto side_before = view.graph_side;
  const bool both_before = view.both_sides;
  measure_view::graph_area(view, pass.data);
  after_graphs(app, view, side_before, both_before);
  details_window(app, pass.notes);
}

}  // namespace app::ui
