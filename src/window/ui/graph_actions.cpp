// The graph area of the central area over the application: its content built from the
// application on each pass, its choices kept in the application between passes, and the
// measurement details window that its status icon opens.
#include <imgui.h>

#include <algorithm>
#include <cfloat>

#include "app/app.hpp"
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
  void unmute_global_muted() override {}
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

void graphs(App& app, view::Context* /*window*/) {
  auto& view = app.views().graph_view;
  const auto pass = measure_view::graph_pass(app, view, app.views().graph_cache);
  const auto side_before = view.graph_side;
  const bool both_before = view.both_sides;
  measure_view::graph_area(view, pass.data);
  measure_view::after_graphs(app, view, side_before, both_before);
  details_window(app, pass.notes);
}

}  // namespace app::ui
