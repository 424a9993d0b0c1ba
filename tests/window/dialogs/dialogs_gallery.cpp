// The modal windows of the main window as the real window shell draws them, in both schemes, in
// French and in English, saved as PNG pictures to look at: the password question, each dialog
// and hosted window, the three prompts (the one after an acceptance also where the units would
// refuse the result's measurement) and the unknown-unit notice. The microphone guide, drawn
// by its own module, stands as an empty frame. Run under a display (the test runs it under
// xvfb-run): dialogs_gallery <output folder>.
#include <imgui.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/device/wanted_rig.hpp"
#include "app/measure/assistant_rig.hpp"
#include "app/measure/steps.hpp"
#include "app/systems/recognise_texts.hpp"
#include "rig.hpp"
#include "text/i18n.hpp"
#include "text/i18n_format.hpp"
#include "window/dialogs/eq_views.hpp"
#include "window/dialogs/modals.hpp"
#include "window/dialogs/unknown_unit.hpp"
#include "window/gallery_support.hpp"
#include "window/mic_guide.hpp"
#include "window/shell.hpp"
#include "window/systems_view/store_actions.hpp"
#include "window/systems_view/systems_view.hpp"
#include "window/theme/theme.hpp"
#include "window/theme/theme_blocks.hpp"
#include "app/device/devices_rig.hpp"
#include "app/systems/systems_rig.hpp"

namespace {

namespace fs = std::filesystem;
using namespace app::dialogs;

// Fills the work area with the current scheme's panel colour, so the modals are pictured over the
// right ground. NoBringToFrontOnFocus keeps this window behind the others.
void background() {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->WorkPos);
  ImGui::SetNextWindowSize(vp->WorkSize);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, app::theme::vec4(app::theme::tokens_of().panel_fill));
  ImGui::Begin("##main", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  // Begin has already drawn the window's background with the pushed colour, so it can be popped
  // before End and does not tint the windows that follow.
  ImGui::PopStyleColor();
  ImGui::End();
}

// The microphone guide's place, as its own module will fill it.
// The microphone guide as the application draws it.
void guide(std::optional<std::size_t> position, float width) {
  // Without a position the index falls back to 0; the flag passed first tells that apart from a
  // real position 0.
  app::mic_guide::show(position.has_value(), position.value_or(0), width);
}

// The third channel and the variant both come from the one variant argument, so a unit made here
// cannot contradict itself. The key is what later calls such as ask_password name the unit by.
amplink::DeviceSnapshot unit(std::string key, std::string serial, ampwire::model::ProductVariant::Kind variant) {
  auto s = device_test::snapshot(std::move(key), std::move(serial));
  s.identity.info.third_channel = variant == ampwire::model::ProductVariant::Kind::Fa253;
  s.identity.variant = variant;
  s.status.power_off_minutes = 20;
  s.status.options.value = ampwire::settings::option::SIGNAL_DETECTION;
  return s;
}

// Makes recordings for two targets, the left ones first: raw_with(2, 2) gives four, numbers 0 and
// 1 with target 0, numbers 2 and 3 with target 1. The recordings carry nothing but their target.
app::measurement::Results raw_with(std::size_t left, std::size_t right) {
  app::measurement::Results raw;
  raw.targets.resize(2);
  raw.targets[1].side = app::measurement::Side::Right;
  for (std::size_t i = 0; i < left + right; ++i) {
    auto r = std::make_shared<measure::session::Recorded>();
    r->target = i < left ? 0 : 1;
    raw.recordings.push_back(r);
  }
  // A fixed moment instead of the clock's, so that pictures made on different days can be
  // compared.
  raw.when = std::chrono::system_clock::time_point(std::chrono::seconds(1'709'942'400));
  return raw;
}

// The equaliser views over a world: the editor's state, the recorded hooks and their context.
struct EqViews {
  // Members are built in the order they are declared, so editor and hooks must stay above eq,
  // which is built from them. The world passed in has to outlive this object.
  explicit EqViews(dialogs_test::World& w)
      : hooks(&w.settings), eq{w.devices, w.wanted, editor, w.settings, false, w.assistant.raw(), hooks} {}
  app::eq_editor::EqEditor editor;
  dialogs_test::EqHooks hooks;
  app::view::EqContext eq;
};

// The systems window as the application draws it, its file dialogs never answering.
struct SystemsWindow final : systems_view_test::StoreActions {
  // The base is built before the member shown, so its constructor may bind to shown but must not
  // read it. The context comes last, once shown exists; it refers to this object, which therefore
  // has to stay at one address.
  explicit SystemsWindow(dialogs_test::World& w) : StoreActions(w.store, shown), context{w.store, w.devices, shown, *this} {}
  // No path means that nothing was chosen. This and the overrides below let the window be drawn
  // without touching files or units.
  std::optional<fs::path> save_path(std::string_view) override { return std::nullopt; }
  std::optional<fs::path> open_path() override { return std::nullopt; }
  void start_over() override {}
  std::expected<void, i18n::Message> open_offline(std::string_view) override { return {}; }
  void close_offline() override {}
  void accept_offer() override {}
  void restore_eq() override {}
  app::systems_view::State shown;
  app::systems_view::Context context;
};

// The world sits on the heap so that its address stays the same when the list of pages grows and
// moves its elements; the callbacks and EqViews refer into it. EqViews is declared after the world
// and so destroyed before it.
struct Page {
  std::string name;
  std::unique_ptr<dialogs_test::World> world;
  std::unique_ptr<EqViews> eq = {};
};

}  // namespace

// Builds every page first, then draws each one in two languages and two schemes, four pictures a
// page. Returns 2 without an output folder, 1 when the window cannot be opened or a picture was
// not saved, and 0 otherwise.
int main(int argc, char** argv) {
  const auto folder = gallery::output_folder(argc, argv, "dialogs_gallery");
  if (!folder) return 2;
  const fs::path& out = *folder;
  auto canvas = gallery::open_window("Dialogs gallery", "dialogs-gallery");
  if (!canvas) return 1;

  using Kind = ampwire::model::ProductVariant::Kind;
  std::vector<Page> pages;
  // Sets up a world with three connected units, lets set_up change it into the page's state, and
  // keeps it under the page's name. The name also goes into the file name, so it has to be unique.
  const auto page = [&](std::string name, auto set_up) {
    auto world = std::make_unique<dialogs_test::World>();
    world->connect(unit("emulator:1", "QA-1041", Kind::Fa253));
    world->connect(unit("emulator:2", "QA-1042", Kind::Fa253));
    world->connect(unit("emulator:3", "QS-2207", Kind::Fa253));
    // Marks the units as read, then drops what is queued and the job under way, so that the pages
    // start from settled units and not from a reading in progress.
    for (auto& [key, u] : app::device::DevicesRig{world->devices}.units()) u.read = true;
    app::device::DevicesRig{world->devices}.queue().clear();
    app::device::DevicesRig{world->devices}.abandon_job();
    world->actions.draw_guide = guide;
    // Runs after the common preparation, so a page can override any of it.
    set_up(*world);
    pages.push_back({std::move(name), std::move(world)});
  };
  // The key is that of the second unit connected above.
  page("password", [](auto& w) { w.devices.ask_password("emulator:2", true); });
  page("test-profile", [](auto& w) { w.state.dialog = TestProfile{std::string("Tolve Studio")}; });
  page("test-profile-refused", [](auto& w) {
    w.state.dialog = TestProfile{std::unexpected(std::string("line 4: missing field `id`"))};
  });
  page("original-settings", [](auto& w) { w.state.dialog = FactorySettings{}; });
  page("eq-defaults", [](auto& w) { w.state.dialog = EqDefaults{}; });
  page("about", [](auto& w) { w.state.dialog = About{}; });
  page("diagnostic", [](auto& w) {
    dialogs_test::open_report_window(w.state, Diagnostic{});
    w.state.report_note = "The right speaker hums when idle.";
  });
  page("diagnostic-sent", [](auto& w) {
    dialogs_test::open_report_window(w.state, Diagnostic{});
    // Set after the window is opened: an opener that clears the flag would undo it in the other
    // order.
    w.state.report_sent = true;
  });
  page("report", [](auto& w) {
    dialogs_test::open_report_window(w.state, Report{});
    app::measurement::AssistantRig{w.assistant}.report() = app::measurement::MeasurementReport{};
  });
  page("products", [](auto& w) { w.state.dialog = Products{}; });
  page("kept-measurements", [](auto& w) {
    w.over_placed();  // units that would take the run either answer asks for
    app::measurement::AssistantRig{w.assistant}.raw() = raw_with(2, 2);
    w.state.start_over = true;
    w.state.dialog = KeptMeasurements{};
  });
  // Ten recordings instead of four, to see the same window with a longer content.
  page("kept-measurements-full", [](auto& w) {
    w.over_placed();  // units that would take the run either answer asks for
    app::measurement::AssistantRig{w.assistant}.raw() = raw_with(5, 5);
    w.state.start_over = true;
    w.state.dialog = KeptMeasurements{};
  });
  // Unlike the two pages above, this one marks the recordings as read from disk and leaves
  // start_over alone.
  page("kept-from-last-time", [](auto& w) {
    w.over_placed();  // units that would take the run either answer asks for
    app::measurement::AssistantRig{w.assistant}.raw() = raw_with(1, 1);
    app::measurement::AssistantRig{w.assistant}.raw_from_disk() = true;
    w.state.dialog = KeptMeasurements{};
  });
  page("mic-guide", [](auto& w) { w.state.dialog = MicGuide{}; });
  page("measured", [](auto& w) {
    app::measurement::AssistantRig{w.assistant}.raw() = raw_with(1, 1);
    w.state.measured_prompt = true;
  });
  page("accepted", [](auto& w) {
    w.over_placed();
    w.state.accepted_prompt = true;
  });
  // The right speaker of "Salon" switched off: the store waits for it.
  page("accepted-refused", [](auto& w) {
    // The changes to placed come before over_placed(), so that the call finds the shortened list,
    // no key and the note. Erasing the second entry needs at least two devices there.
    w.placed.devices.erase(w.placed.devices.begin() + 1);
    w.placed.key.reset();
    w.placed.note = i18n::format(app::systems::recognise_texts::CONNECT_OTHERS, "Salon");
    w.over_placed();
    w.state.accepted_prompt = true;
  });
  page("final", [](auto& w) {
    app::measurement::AssistantRig{w.assistant}.bass_check() = app::measurement::BassCheck{{40.0, 120.0}, 4.2};
    // The order counts: while drawing, the first entry is renamed as the left speaker and the
    // other as the right one, whatever is written here.
    w.actions.gaps = {{"Left speaker", 3.4, 1.1, {100.0, 500.0}}, {"Right speaker", 2.9, 0.9, {100.0, 500.0}}};
    w.state.final_prompt = true;
  });
  page("systems", [](auto& w) {
    // Both serials belong to units connected by the page helper, "QA-1041" to the first and
    // "QS-2207" to the third; "QA-1042" is in neither system.
    for (const auto& [id, name, serial] : {std::tuple{"salon-1", "Salon", "QA-1041"}, std::tuple{"studio-2", "Studio B", "QS-2207"}}) {
      app::systems::Record r;
      r.id = id;
      r.name = name;
      r.created_unix = 1'709'942'400;
      // One day after the creation: 1'710'028'800 less 1'709'942'400 is 86'400 seconds.
      r.calibrated_unix = 1'710'028'800;
      r.units = {{serial, "tolve", speaker_system::Side::Left}};
      app::systems::SystemsRig{w.store}.records().push_back(std::move(r));
    }
    // The drawing callback shares ownership of the window, which keeps it alive after this set-up
    // returns; the passes that draw it come only once all the pages are built.
    auto window = std::make_shared<SystemsWindow>(w);
    // No export runs: the line is given as a finished result, already worded in French and
    // English.
    window->state.result = app::systems_view::Result{i18n::Message("Exporté vers /home/lea/Salon.quellor.",
                                                                   "Exported to /home/lea/Salon.quellor.", "", ""),
                                                     true};
    w.actions.draw_systems = [window] { return app::systems_view::window(window->context); };
    w.state.dialog = Systems{};
  });
  // An import over a known system whose measurements here it replaced: the line says where they went.
  page("systems-imported", [](auto& w) {
    app::systems::Record r;
    r.id = "salon-1";
    r.name = "Salon";
    r.created_unix = 1'709'942'400;
    r.units = {{"QA-1041", "tolve", speaker_system::Side::Left}};
    app::systems::SystemsRig{w.store}.records().push_back(std::move(r));
    auto window = std::make_shared<SystemsWindow>(w);
    // Here the state gets the import's outcome instead of a worded result, so the window has to
    // put the line into words itself.
    window->state.imported = app::systems::Imported{"salon-1", std::nullopt, 1'710'028'800};
    w.actions.draw_systems = [window] { return app::systems_view::window(window->context); };
    w.state.dialog = Systems{};
  });
  // Nothing to set up: the drawing code below recognises this page by its name, so the two must be
  // changed together.
  page("unknown-unit", [](auto&) {});
  page("eq-tools", [](auto& w) {
    for (auto& [key, u] : app::device::DevicesRig{w.devices}.units()) u.recognised = true;
    app::device::DevicesRig{w.devices}.units().begin()->second.eq_notes.push_back(i18n::Message(
        "Bande 9 réservée au plateau de grave.", "Band 9 is kept for the bass shelf.", "Band 9 is kept for the bass shelf.", ""));
    w.devices.send_eq_at(w.devices.now());
    // A cut on the second band and a boost on the third, so that the equaliser is not pictured
    // flat.
    app::device::WantedRig{w.wanted}.eqs()[0].bands[1].gain_db = -4.5;
    app::device::WantedRig{w.wanted}.eqs()[0].bands[2].gain_db = 3.0;
  });
  // Applies to the page added last, so it must directly follow "eq-tools": another page added in
  // between would get the equaliser views instead.
  pages.back().eq = std::make_unique<EqViews>(*pages.back().world);
  pages.back().eq->hooks.undoable = true;

  // A picture that cannot be saved is counted and the rest are still made; the count only decides
  // the exit code.
  int failures = 0;
  for (auto [lang, lang_name] : {std::pair{i18n::Lang::Fr, "fr"}, std::pair{i18n::Lang::En, "en"}}) {
    for (bool dark : {false, true}) {
      // Language and scheme are set before any pass is drawn, and the same worlds serve all four
      // combinations, so drawing must not use up a page's state.
      i18n::set_current(lang);
      app::theme::use_dark(dark);
      for (auto& p : pages) {
        auto& world = *p.world;
        // The kinds whose openers clear the sent flag keep the page's state on every pass.
        const auto draw = [&] {
          background();
          // This page shows panels and no modal: the tools take a column 430 points wide at the
          // left, the equaliser the lower part of the rest. With a work area 900 high it starts at
          // 405 and is 495 high, which ends at the bottom edge.
          if (p.eq) {
            const ImGuiViewport* vp = ImGui::GetMainViewport();
            ImGui::SetNextWindowPos(vp->WorkPos);
            ImGui::SetNextWindowSize(ImVec2(app::theme::pt(430), vp->WorkSize.y));
            ImGui::PushStyleColor(ImGuiCol_WindowBg, app::theme::vec4(app::theme::tokens_of().side_panel_fill));
            ImGui::Begin("##tools", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            ImGui::PopStyleColor();
            app::view::eq_tools(p.eq->eq, app::theme::StepHeader{.number = 5, .current = true});
            ImGui::End();
            ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + app::theme::pt(430), vp->WorkPos.y + vp->WorkSize.y * 0.45f));
            ImGui::SetNextWindowSize(ImVec2(vp->WorkSize.x - app::theme::pt(430), vp->WorkSize.y * 0.55f));
            ImGui::Begin("##equaliser", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            app::view::equaliser(p.eq->eq);
            ImGui::End();
            return;
          }
          if (p.name == "unknown-unit") {
            ImGui::SetNextWindowPos(ImVec2(20, 20));
            // A height of 0 lets ImGui fit the window to its content; only the width is fixed.
            ImGui::SetNextWindowSize(ImVec2(app::theme::pt(430), 0));
            ImGui::Begin("##tools", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            app::theme::callout(app::theme::Tone::Warning, [&] {
              app::view::unknown_unit(world.devices.link_state().devices.front(), "QA-1041", "FA253");
            });
            ImGui::End();
            return;
          }
          // The speakers are named in the language of the picture.
          for (auto& gap : world.actions.gaps) {
            // The entry is told by its address: the first one is the left speaker, any other the
            // right. It is done on each pass because the language changes between pictures while
            // the world stays.
            gap.speaker = &gap == &world.actions.gaps.front() ? std::string(app::measurement::speaker(app::measurement::Side::Left).text())
                                                               : std::string(app::measurement::speaker(app::measurement::Side::Right).text());
          }
          modals(*world.shown);
        };
        picture::Rgba shot;
        // ImGui sizes windows from what they held on the pass before, so the first passes let the
        // layout settle. Only the eighth, number 7, is copied into the picture.
        for (int i = 0; i < 8; ++i) {
          (*canvas)->wait_events(std::chrono::milliseconds(1));
          (*canvas)->frame(draw, i == 7 ? &shot : nullptr);
        }
        // The "about" page in French and dark, for example, becomes dialog-about-fr-dark.png.
        const auto file = out / ("dialog-" + p.name + "-" + lang_name + (dark ? "-dark" : "-light") + ".png");
        if (!gallery::save_png(shot, file)) ++failures;
      }
    }
  }
  // The links are shut down while the worlds that own them still exist, before the pages are
  // destroyed at the return.
  for (auto& p : pages) app::device::DevicesRig{p.world->devices}.link().shutdown(std::chrono::seconds(1));
  return failures == 0 ? 0 : 1;
}
