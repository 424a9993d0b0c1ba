// The whole main window as the program draws it: the application over the demonstration units,
// drawn by the real window shell, before and after the units are placed, light and dark, in the
// four languages, at a large size and at the smallest the window allows; then, in English and
// German, after a raw measurement in the demonstration room with the automatic equaliser's
// proposal: the graphs with the equaliser's curve, its fields, and the expert's plots with the
// step responses; at the smallest size, in French and English, a gain held at its limit, crowded
// points, a close asked for in a scrolled panel and the window out of the demonstration mode. One
// PNG per page in the output folder.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/app_rig.hpp"
#include "app/device/debounce.hpp"
#include "app/measure/assistant_rig.hpp"
#include "platform/dialogs.hpp"
#include "test_support/waits.hpp"
#include "window/gallery_support.hpp"
#include "window/shell.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The application as the program builds it in demonstration mode, on the machine's clock, with
// nothing outside the test reached.
std::unique_ptr<app::App> demo_app() {
  auto services = app_test::quiet_services(std::make_shared<base::SystemClock>());
  services.devices = &app::device::Devices::create;
  app::Args args;
  args.demo = true;
  auto app = app::App::create(nullptr, args, std::move(services));
  app::AppRig{*app}.file_dialogs() = std::make_unique<platform::dialogs::Scripted>();
  return app;
}

// One pass of the shell: the logic, then the drawing.
void pass(app::shell::Canvas& canvas, app::App& app, app_test::FakeViewport& viewport, picture::Rgba* shot = nullptr) {
  canvas.wait_events(1ms);
  canvas.begin_frame();
  app.logic(viewport);
  app.before_ui();
  app.ui(viewport);
  canvas.end_frame(true, shot);
}

bool settled(const app::App& app) {
  const auto& d = app.devices();
  if (d.units().empty() || !d.queue().idle() || d.debounced().sub_at() || d.debounced().eq_at()) return false;
  for (const auto& [key, unit] : d.units()) {
    if (!unit.read) return false;
  }
  return d.units().size() == d.link_state().devices.size() && !app.loading();
}

// Passes until the units are read and nothing is being sent, as a user would wait.
bool wait_settled(app::shell::Canvas& canvas, app::App& app, app_test::FakeViewport& viewport) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    pass(canvas, app, viewport);
    if (settled(app)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// A speaker on the left, its twin on the right, the subwoofers on one signal.
void place(app::App& app) {
  auto& d = app::AppRig{app}.devices();
  for (const auto& key : d.product_units()) {
    if (d.units().at(key).product->role == product::Role::Monitor) {
      d.place(key, speaker_system::Side::Left, app::AppRig{app}.base(), app::AppRig{app}.wanted());
      break;
    }
  }
  app::AppRig{app}.settings().measure.subs_shared = true;
}

// Brings the end of a panel of the central area into view ("graphs" or "equaliser"): the step
// responses below the other plots, the table below the equaliser's curve. The scroll takes
// effect at the next pass.
void scroll_to_end(std::string_view panel) {
  const std::string part = "/" + std::string(panel) + "_";
  for (ImGuiWindow* w : GImGui->Windows)
    if (std::string_view(w->Name).find(part) != std::string_view::npos) ImGui::SetScrollY(w, w->ScrollMax.y);
}

// A raw measurement of both sides in the demonstration room, quickly swept, then the automatic
// equaliser's proposal, as the user's clicks would make them.
bool measure_and_propose(app::shell::Canvas& canvas, app::App& app, app_test::FakeViewport& viewport) {
  app::measurement::AssistantRig{app::AppRig{app}.assistant()}.pace_demo(false);
  app::measurement::AssistantRig{app::AppRig{app}.assistant()}.sweep_for(1.0);
  app.check_capabilities({}, true);
  app.start_raw();
  auto until = [&](auto done, std::chrono::seconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
      pass(canvas, app, viewport);
      if (done()) return true;
    }
    return false;
  };
  if (!until([&] { return app.views().measured_prompt; }, test_support::HANG_BOUND)) return false;
  app.views().measured_prompt = false;
  if (!until([&] { return !app.assistant().run() && settled(app); }, 60s)) return false;
  app.start_auto_eq();
  return until([&] { return !app.assistant().auto_eq().drafts().empty(); }, test_support::HANG_BOUND);
}

// At the smallest size, in the four languages: the equaliser set per speaker with the left one
// chosen, a calibration file loaded, the measurement's details window after an export, and raw
// positions that a full disk kept from being saved, in the "measured" prompt and then on their
// card, open beside the equaliser's. Each must fit its card or window; the tools panel is
// scrolled to the card of the state, as the step bar would.
bool small_states(app::shell::Canvas& canvas, app::App& app, app_test::FakeViewport& viewport, const fs::path& out) {
  using app::measurement::ScrollRequest;
  using app::measurement::Step;
  bool ok = true;
  const auto pages = {"per-speaker", "calibration", "details", "unsaved-prompt", "unsaved-card"};
  for (const std::string_view page : pages) {
    const auto link = app.wanted().links()[app::device::EQUALISER];
    std::optional<Step> card;
    if (page == "per-speaker") {
      app::AppRig{app}.wanted().set_link(app::device::EQUALISER, app::device::Link::PerUnit, app.devices().system()->slots.size());
      card = Step::Equaliser;
    } else if (page == "calibration") {
      app::AppRig{app}.settings().measure.cal =
          "/home/listener/Documents/measurement-microphone-7103921 at 90 degrees, listening room.txt";
      app::AppRig{app}.settings().measure.cal_name = "measurement-microphone-7103921 at 90 degrees, listening room";
      card = Step::Connection;
    } else if (page.starts_with("unsaved")) {
      app::measurement::AssistantRig{app::AppRig{app}.assistant()}.not_kept()[0] =
          i18n::Message("Enregistrement non écrit\u00a0: No space left on device",
                        "Recording not written: No space left on device",
                        "Aufnahme nicht geschrieben: No space left on device",
                        "Opptaket ble ikke skrevet: No space left on device");
      app.views().measured_prompt = page == "unsaved-prompt";
      // Gone on to the equaliser: the raw card stays open above it.
      if (page == "unsaved-card") card = Step::Equaliser;
    } else {
      app.views().graph_view.info_open = true;
      app::measurement::AssistantRig{app::AppRig{app}.assistant()}.export_outcome() =
          fs::path("/home/listener/Documents/Quellor exports/2026-12-15 20-41 raw");
    }
    for (const auto& [lang, lang_name] : {std::pair{i18n::Lang::Fr, "fr"}, std::pair{i18n::Lang::En, "en"},
                                         std::pair{i18n::Lang::De, "de"}, std::pair{i18n::Lang::Nb, "nb"}}) {
      for (const bool dark : {false, true}) {
        if (dark && lang != i18n::Lang::En) continue;
        app::AppRig{app}.settings().lang = lang;
        i18n::set_current(lang);
        app::AppRig{app}.settings().theme = dark ? app::Theme::Dark : app::Theme::Light;
        if (card) {
          app.views().scroll_to = ScrollRequest::to(*card);
          if (app.views().guide.folded) app.views().guide.open = *card;
        }
        // The raw card, which the failure keeps open, comes into view above the equaliser's.
        if (page == "unsaved-card") app.views().scroll_to = ScrollRequest::to(Step::Raw);
        picture::Rgba shot;
        // Enough passes for the card to unfold and come into view.
        for (int i = 0; i < 12; ++i) {
          std::this_thread::sleep_for(40ms);
          pass(canvas, app, viewport, i == 11 ? &shot : nullptr);
        }
        const auto file = out / fmt::format("window-{}-1100x680-{}-{}.png", page, lang_name, dark ? "dark" : "light");
        ok = gallery::save_png(shot, file) && ok;
      }
    }
    app::AppRig{app}.wanted().set_link(app::device::EQUALISER, link, app.devices().system()->slots.size());
    app::AppRig{app}.settings().measure.cal.reset();
    app::AppRig{app}.settings().measure.cal_name.reset();
    app.views().graph_view.info_open = false;
    app::measurement::AssistantRig{app::AppRig{app}.assistant()}.export_outcome().reset();
    app::measurement::AssistantRig{app::AppRig{app}.assistant()}.not_kept()[0].reset();
    app.views().measured_prompt = false;
  }
  return ok;
}

// Pages in French and English, light and dark, written as `window-<page>-1100x680-<lang>-<scheme>`
// after `setup` has put the application in the page's state.
template <class Setup>
bool two_languages(app::shell::Canvas& canvas, app::App& app, app_test::FakeViewport& viewport, const fs::path& out,
                   std::string_view page, Setup setup) {
  bool ok = true;
  for (const auto& [lang, lang_name] : {std::pair{i18n::Lang::Fr, "fr"}, std::pair{i18n::Lang::En, "en"}}) {
    for (const bool dark : {false, true}) {
      app::AppRig{app}.settings().lang = lang;
      i18n::set_current(lang);
      app::AppRig{app}.settings().theme = dark ? app::Theme::Dark : app::Theme::Light;
      picture::Rgba shot;
      for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(40ms);
        setup(i);
        pass(canvas, app, viewport, i == 9 ? &shot : nullptr);
      }
      ok = gallery::save_png(shot, out / fmt::format("window-{}-1100x680-{}-{}.png", page, lang_name,
                                                     dark ? "dark" : "light")) &&
           ok;
    }
  }
  return ok;
}

// At the smallest size: a gain held at its limit said under its band's row, the selected point
// among crowded ones, a retouched proposal, a close asked for with the tools panel scrolled to its
// end, and the window once the demonstration mode is switched off (last: it leaves no proposal
// behind).
bool limit_states(app::shell::Canvas& canvas, app::App& app, app_test::FakeViewport& viewport, const fs::path& out) {
  bool ok = true;
  auto& auto_eq = app::AppRig{app}.assistant().auto_eq();
  if (auto_eq.drafts().empty()) return false;
  auto& eqs = app::measurement::AutoEqRig{auto_eq}.drafts()[0].eqs;
  const auto kept = eqs;
  auto& editor = app.views().eq_editor;

  app::AppRig{app}.settings().eq_mode = app::eq_editor::EqMode::Fields;
  eqs[0].bands[4].gain_db = 3.0;
  editor.held_note = app::eq_editor::HeldNote{4, eqlimits::Reason::boost_limited(3.0), eqs[0].bands[4], false};
  ok = two_languages(canvas, app, viewport, out, "held", [](int) {}) && ok;
  editor.held_note.reset();

  app::AppRig{app}.settings().eq_mode = app::eq_editor::EqMode::Curve;
  for (const std::size_t b : {3u, 4u, 5u}) {
    eqs[0].bands[b].freq_hz = 1000.0 + 40.0 * static_cast<double>(b);
    eqs[0].bands[b].gain_db = -2.0;
  }
  editor.selected = 4;
  ok = two_languages(canvas, app, viewport, out, "crowded", [](int) {}) && ok;
  editor.selected.reset();
  eqs = kept;

  // A retouch that raises the proposal's lowest band: the bar's deviation follows the bands shown.
  eqmodel::Band* lowest = nullptr;
  for (auto& band : eqs[0].bands)
    if (band.enabled && (!lowest || band.freq_hz < lowest->freq_hz)) lowest = &band;
  if (lowest) lowest->gain_db += 6.0;
  ok = two_languages(canvas, app, viewport, out, "retouched", [](int) {
    // The bar above the curve, where the deviation is read.
    for (ImGuiWindow* w : GImGui->Windows)
      if (std::string_view(w->Name).find("/equaliser_") != std::string_view::npos) ImGui::SetScrollY(w, 0.0f);
  }) && ok;
  eqs = kept;

  app::AppRig{app}.close_requested_at() = app.now();
  ok = two_languages(canvas, app, viewport, out, "closing-scrolled", [&](int i) {
    // Scrolled to the end before the close shows its notice, as a user reading the last card.
    if (i == 0) {
      app::AppRig{app}.close_requested_at().reset();
      scroll_to_end("tools");
    } else if (i == 2) {
      app::AppRig{app}.close_requested_at() = app.now();
    }
  }) && ok;
  app::AppRig{app}.close_requested_at().reset();

  app.switch_manager(false);
  ok = two_languages(canvas, app, viewport, out, "demo-off", [](int) {}) && ok;
  return ok;
}

}  // namespace

// Every page, or those named after the folder: "large" (1920×1200), "small" (1100×680, but the
// smallest size's own states) or "small-states" (those states alone). Each part measures in the
// demonstration room; the smallest size's pages are two parts, each about as long as the large one.
int main(int argc, char** argv) {
  const auto folder = gallery::output_folder(argc, argv, "window_gallery");
  if (!folder) return 2;
  const fs::path& out = *folder;
  const std::string_view only = argc > 2 ? argv[2] : "";
  if (!only.empty() && only != "large" && only != "small" && only != "small-states") {
    std::fprintf(stderr, "usage: window_gallery <output folder> [large|small|small-states]\n");
    return 2;
  }
  int failures = 0;
  for (const auto& [width, height] : {std::pair{1920, 1200}, std::pair{1100, 680}}) {
    if (!only.empty() && (only == "large") != (width == 1920)) continue;
    const bool pages = only != "small-states";
    const bool small_own = width == 1100 && only != "small";
    auto canvas = gallery::open_window("Window gallery", "window-gallery", width, height);
    if (!canvas) return 1;
    auto app = demo_app();
    app_test::FakeViewport viewport;
    if (pages) {
      // The first pass, while the simulated units are still being read.
      picture::Rgba shot;
      pass(**canvas, *app, viewport, &shot);
      if (!gallery::save_png(shot, out / fmt::format("window-loading-{}x{}.png", width, height))) ++failures;
    }
    if (!wait_settled(**canvas, *app, viewport)) {
      std::fprintf(stderr, "the demonstration units were not read\n");
      return 1;
    }
    for (const bool placed : {false, true}) {
      if (placed) {
        place(*app);
        wait_settled(**canvas, *app, viewport);
      }
      if (!pages) continue;
      for (const auto& [lang, lang_name] : {std::pair{i18n::Lang::Fr, "fr"}, std::pair{i18n::Lang::En, "en"},
                                           std::pair{i18n::Lang::De, "de"}, std::pair{i18n::Lang::Nb, "nb"}}) {
        for (const bool dark : {false, true}) {
          app::AppRig{*app}.settings().lang = lang;
          i18n::set_current(lang);
          app::AppRig{*app}.settings().theme = dark ? app::Theme::Dark : app::Theme::Light;
          picture::Rgba shot;
          // Enough passes for the guide to settle and the cards to unfold.
          for (int i = 0; i < 12; ++i) {
            std::this_thread::sleep_for(40ms);
            pass(**canvas, *app, viewport, i == 11 ? &shot : nullptr);
          }
          const auto file = out / fmt::format("window-{}-{}x{}-{}-{}.png", placed ? "placed" : "start", width, height,
                                              lang_name, dark ? "dark" : "light");
          if (!gallery::save_png(shot, file)) ++failures;
        }
      }
    }
    if (!measure_and_propose(**canvas, *app, viewport)) {
      std::fprintf(stderr, "no proposal after the measurement\n");
      return 1;
    }
    for (const auto& [page, mode, expert, scrolled] :
         {std::tuple{"proposal", app::eq_editor::EqMode::Curve, false, ""},
          std::tuple{"fields", app::eq_editor::EqMode::Fields, false, "equaliser"},
          std::tuple{"expert", app::eq_editor::EqMode::Curve, true, "graphs"}}) {
      if (!pages) break;
      app::AppRig{*app}.settings().eq_mode = mode;
      app::AppRig{*app}.settings().expert = expert;
      for (const auto& [lang, lang_name] : {std::pair{i18n::Lang::En, "en"}, std::pair{i18n::Lang::De, "de"}}) {
        for (const bool dark : {false, true}) {
          app::AppRig{*app}.settings().lang = lang;
          i18n::set_current(lang);
          app::AppRig{*app}.settings().theme = dark ? app::Theme::Dark : app::Theme::Light;
          picture::Rgba shot;
          for (int i = 0; i < 8; ++i) {
            std::this_thread::sleep_for(40ms);
            if (*scrolled) scroll_to_end(scrolled);
            pass(**canvas, *app, viewport, i == 7 ? &shot : nullptr);
          }
          const auto file =
              out / fmt::format("window-{}-{}x{}-{}-{}.png", page, width, height, lang_name, dark ? "dark" : "light");
          if (!gallery::save_png(shot, file)) ++failures;
        }
      }
    }
    app::AppRig{*app}.settings().expert = false;
    app::AppRig{*app}.settings().eq_mode = app::eq_editor::EqMode::Curve;
    if (small_own && !small_states(**canvas, *app, viewport, out)) ++failures;

    if (pages) {
      // A close held while the amplifiers are put back.
      app::AppRig{*app}.close_requested_at() = app->now();
      picture::Rgba shot;
      for (int i = 0; i < 4; ++i) pass(**canvas, *app, viewport, i == 3 ? &shot : nullptr);
      app::AppRig{*app}.close_requested_at().reset();
      if (!gallery::save_png(shot, out / fmt::format("window-closing-{}x{}.png", width, height))) ++failures;
    }
    if (small_own && !limit_states(**canvas, *app, viewport, out)) ++failures;
  }
  return failures == 0 ? 0 : 1;
}
