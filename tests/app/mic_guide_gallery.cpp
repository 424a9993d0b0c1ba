// The microphone position guide as the real window shell draws it, in both schemes, in French and
// in English, saved as PNG pictures to look at: the guide window (position 1 next), the prompt
// after a measurement (two positions taken) and a narrow panel. Run under a display (the test
// runs it under xvfb-run): mic_guide_gallery <output folder>.
#include <imgui.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "app/mic_guide.hpp"
#include "app/shell.hpp"
#include "app/theme.hpp"
#include "app/theme_blocks.hpp"
#include "i18n.hpp"

namespace {

namespace fs = std::filesystem;
using namespace app::theme;

// A panel of `width` points at the window's top left, with a title, holding the guide.
void panel(const char* title, float width, bool propose_next, std::size_t taken) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->WorkPos);
  ImGui::SetNextWindowSize(vp->WorkSize);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, vec4(tokens_of().panel_fill));
  ImGui::Begin("##main", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
  ImGui::PopStyleColor();
  ImGui::BeginChild("guide", ImVec2(pt(width), 0), false);
  section_title(title);
  app::mic_guide::show(propose_next, taken);
  ImGui::EndChild();
  ImGui::End();
}

struct Page {
  std::string name;
  std::function<void()> draw;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mic_guide_gallery <output folder>\n");
    return 2;
  }
  const fs::path out = argv[1];
  std::error_code ec;
  fs::create_directories(out, ec);
  app::shell::Options options;
  options.title = "Microphone guide gallery";
  options.app_id = "mic-guide-gallery";
  options.width = 1100;
  options.height = 680;
  options.maximized = false;
  auto canvas = app::shell::Canvas::open(options);
  if (!canvas) {
    std::fprintf(stderr, "no window: %s\n", canvas.error().c_str());
    return 1;
  }
  const std::vector<Page> pages = {
      {"mic-guide-window", [] { panel(i18n::pick({"Positions du micro", "Microphone positions", "", ""}).data(), 480, true, 0); }},
      {"mic-guide-done", [] { panel(i18n::pick({"Mesure terminée", "Measurement done", "", ""}).data(), 480, true, 2); }},
      {"mic-guide-narrow", [] { panel(i18n::pick({"Positions du micro", "Microphone positions", "", ""}).data(), 380, false, 0); }},
  };
  int failures = 0;
  for (auto [lang, lang_name] : {std::pair{i18n::Lang::Fr, "fr"}, std::pair{i18n::Lang::En, "en"}}) {
    for (bool dark : {false, true}) {
      i18n::set_current(lang);
      app::theme::use_dark(dark);
      for (const auto& page : pages) {
        picture::Rgba shot;
        for (int i = 0; i < 4; ++i) {
          (*canvas)->wait_events(std::chrono::milliseconds(1));
          (*canvas)->frame(page.draw, i == 3 ? &shot : nullptr);
        }
        const auto file = out / (page.name + "-" + lang_name + (dark ? "-dark" : "-light") + ".png");
        if (shot.empty() || !stbi_write_png(file.c_str(), static_cast<int>(shot.width), static_cast<int>(shot.height), 4,
                                            shot.pixels.data(), static_cast<int>(shot.width * 4))) {
          std::fprintf(stderr, "could not write %s\n", file.c_str());
          ++failures;
        } else {
          std::printf("%s\n", file.c_str());
        }
      }
    }
  }
  return failures == 0 ? 0 : 1;
}
