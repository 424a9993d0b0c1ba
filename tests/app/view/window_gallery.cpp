// The whole main window over the demonstration units, drawn by the real window shell: before
// and after the units are placed, light and dark, in the four languages, at the default size and
// at the smallest the window allows. One PNG per page in the output folder.
#include <imgui.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <stb/stb_image_write.h>

#include "app/shell.hpp"
#include "app/theme.hpp"
#include "window_rig.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_gallery <output folder>\n");
    return 2;
  }
  const fs::path out = argv[1];
  std::error_code ec;
  fs::create_directories(out, ec);
  int failures = 0;
  for (const auto& [width, height] : {std::pair{1800, 1050}, std::pair{1100, 680}}) {
    app::shell::Options options;
    options.title = "Window gallery";
    options.app_id = "window-gallery";
    options.width = width;
    options.height = height;
    options.maximized = false;
    auto canvas = app::shell::Canvas::open(options);
    if (!canvas) {
      std::fprintf(stderr, "no window: %s\n", canvas.error().c_str());
      return 1;
    }
    window_test::Rig rig;
    if (!rig.settled()) {
      std::fprintf(stderr, "the demonstration units were not read\n");
      return 1;
    }
    for (const bool placed : {false, true}) {
      if (placed) {
        for (const auto& key : rig.devices.product_units()) {
          if (rig.devices.units.at(key).product->role == product::Role::Monitor) {
            rig.devices.place(key, speaker_system::Side::Left, rig.base, rig.wanted);
            break;
          }
        }
        rig.devices.set_subs_shared(true, rig.base, rig.wanted);
        rig.settled();
      }
      for (const auto& [lang, lang_name] : {std::pair{i18n::Lang::Fr, "fr"}, std::pair{i18n::Lang::En, "en"},
                                           std::pair{i18n::Lang::De, "de"}, std::pair{i18n::Lang::Nb, "nb"}}) {
        for (const bool dark : {false, true}) {
          rig.settings.lang = lang;
          i18n::set_current(lang);
          app::theme::use_dark(dark);
          picture::Rgba shot;
          // Enough passes for the guide to settle and the cards to unfold.
          for (int i = 0; i < 12; ++i) {
            rig.now += std::chrono::milliseconds(150);
            rig.devices.pump(rig.base, rig.wanted);
            (*canvas)->wait_events(std::chrono::milliseconds(1));
            (*canvas)->frame([&] { rig.draw(); }, i == 11 ? &shot : nullptr);
          }
          const auto file = out / fmt::format("window-{}-{}x{}-{}-{}.png", placed ? "placed" : "start", width, height,
                                              lang_name, dark ? "dark" : "light");
          if (shot.empty() || !stbi_write_png(file.c_str(), static_cast<int>(shot.width), static_cast<int>(shot.height),
                                              4, shot.pixels.data(), static_cast<int>(shot.width * 4))) {
            std::fprintf(stderr, "could not write %s\n", file.c_str());
            ++failures;
          } else {
            std::printf("%s\n", file.c_str());
          }
        }
      }
    }
  }
  return failures == 0 ? 0 : 1;
}
