// The graph area over the application after a raw measurement of a 2.1 system in the
// demonstration room, as the real window shell draws it, in both schemes, in French and in
// English, saved as PNG pictures to look at: both sides in the expert view, one side with an
// equaliser change predicted, and the simple view. Run under a display (the test runs it under
// xvfb-run): graphs_gallery <output folder>.
#include <imgui.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/app.hpp"
#include "app/app_rig.hpp"
#include "app/device/wanted_rig.hpp"
#include "app/measure/assistant_rig.hpp"
#include "app/measure/demo21.hpp"
#include "text/i18n.hpp"
#include "window/gallery_support.hpp"
#include "window/graphs/graph_area_ui.hpp"
#include "window/shell.hpp"
#include "window/theme/theme.hpp"
#include "window/ui/adapters.hpp"
#include "window/view/graph_data.hpp"

namespace {

// The graph area alone, filling the window as the central area gives it its space.
struct GraphsPage {
  app::App& app;
  void draw() {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->WorkPos);
    ImGui::SetNextWindowSize(vp->WorkSize);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, app::theme::vec4(app::theme::tokens_of().panel_fill));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(app::theme::pt(14), app::theme::pt(10)));
    ImGui::Begin("##graphs", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    const auto pass = app::ui::graph_pass(app, app.views().graph_view, app.views().graph_cache);
    app::measure_view::graph_area(app.views().graph_view, pass.data);
    ImGui::End();
  }
};

}  // namespace

int main(int argc, char** argv) {
  const auto folder = gallery::output_folder(argc, argv, "graphs_gallery");
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;

  // One raw measurement of both sides, sub, head and whole.
  measure_test::Demo21 demo;
  auto assistant = demo.assistant();
  const std::vector<std::uint8_t> kinds{app::measurement::SUB, app::measurement::HEAD, app::measurement::WHOLE};
  if (!demo.measure_raw(assistant, kinds)) {
    std::fprintf(stderr, "the demonstration measurement did not end\n");
    return 1;
  }
  auto app = app::App::create(nullptr, app::Args{}, app_test::quiet_services());
  app::AppRig{*app}.wanted().set_system(demo.devices.system());
  app::measurement::AssistantRig{app::AppRig{*app}.assistant()}.raw() = std::move(assistant.raw());

  auto canvas = gallery::open_window("Graphs gallery", "graphs-gallery");
  if (!canvas) return 1;
  int failures = 0;
  GraphsPage page{*app};
  for (auto [lang, lang_name] : {std::pair{i18n::Lang::Fr, "fr"}, std::pair{i18n::Lang::En, "en"}}) {
    for (bool dark : {false, true}) {
      i18n::set_current(lang);
      app::theme::use_dark(dark);
      const auto shoot = [&](const char* name) {
        picture::Rgba shot;
        for (int i = 0; i < 30; ++i) {
          (*canvas)->wait_events(std::chrono::milliseconds(1));
          (*canvas)->frame([&] { page.draw(); }, i == 29 ? &shot : nullptr);
        }
        const auto file = out / (std::string(name) + "-" + lang_name + (dark ? "-dark" : "-light") + ".png");
        if (!gallery::save_png(shot, file)) ++failures;
      };
      app::AppRig{*app}.settings().expert = true;
      app->show_both_sides(true);
      app::device::WantedRig{app::AppRig{*app}.wanted()}.eqs() = {eqmodel::EqModel::hfd_default()};
      shoot("graphs-app-both");
      // The left side with a cut at 100 Hz and a lift at 2 kHz: the prediction departs.
      app->show_both_sides(false);
      app->views().graph_view.graph_side = 0;
      auto eq = eqmodel::EqModel::hfd_default();
      eq.bands[1].gain_db = -6.0;
      eq.bands[5].gain_db = 3.0;
      app::device::WantedRig{app::AppRig{*app}.wanted()}.eqs() = {eq};
      shoot("graphs-app-left");
      app::AppRig{*app}.settings().expert = false;
      shoot("graphs-app-simple");
    }
  }
  return failures == 0 ? 0 : 1;
}
