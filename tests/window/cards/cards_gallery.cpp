// The measurement cards as the real window shell draws them, in both schemes, in French and in
// English, saved as PNG pictures to look at: the connection card, the raw and final cards idle,
// waiting, running, done, refused and failed, the raw card one speaker at a time, the target card
// and the target's bass. Run under a display (the test runs it under xvfb-run): cards_gallery
// <output folder>.
#include <imgui.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "app/actions/messages.hpp"
#include "app/device/session.hpp"
#include "app/measure/assistant_rig.hpp"
#include "app/measure/steps.hpp"
#include "demo_rig.hpp"
#include "platform/dialogs.hpp"
#include "text/i18n.hpp"
#include "window/bass_shelf_row.hpp"
#include "window/cards/auto_eq.hpp"
#include "window/cards/measure_cards.hpp"
#include "window/cards/setup_card.hpp"
#include "window/cards/sub_card.hpp"
#include "window/cards/target_bass.hpp"
#include "window/cards/target_card.hpp"
#include "window/gallery_support.hpp"
#include "window/shell.hpp"
#include "window/theme/theme.hpp"
#include "window/theme/theme_cards.hpp"

namespace {

namespace fs = std::filesystem;

// Takes the clicks and changes of the drawn cards and does nothing with them, so drawing a page
// cannot start a computation or alter the rig through these interfaces. under_way answers false,
// and the pages that need a computation under way set that in the state they hand to the card.
struct Idle final : app::measure_view::AutoEqActions, app::view::ShelfActions, app::measure_view::SubActions {
  bool under_way() const override { return false; }
  void start_auto_eq() override {}
  void change_settings(app::measurement::MeasureSettings) override {}
  void shelf_changed(double, double) override {}
  void auto_align() override {}
  void auto_level() override {}
  void set_delay(std::int64_t) override {}
};

// The sub card's pictures, each a state the application can hand it.
app::measure_view::SubShown sub_state(std::string_view name, app::device::Devices& devices,
                                      app::device::Devices::Base& base) {
  using namespace app::measure_view;
  // The delays used below, 115 and -47, both lie inside this range of -1020 to 1006.
  const SubDelayRange range{std::pair<std::int64_t, std::int64_t>{-1020, 1006}};
  const SubRefusals none{3, {}};
  if (name == "sub-refused") {
    // These refusals are asked of the rig's devices against its base configuration, not written
    // here, so the picture carries the program's own wording.
    const auto refusals = sub_refusals(devices, [&](const auto& unit) { return devices.sub_refusal(unit, base); });
    return sub_shown(refusals, range, 0, true, std::nullopt);
  }
  if (name == "sub-unmeasured") return sub_shown(none, range, 0, false, std::nullopt);
  if (name == "sub-range-refused") {
    const auto refusal = i18n::Message("Le preset 2 de l'ampli n'existe pas dans la configuration de base.",
                                       "Preset 2 of the amplifier is not in the base configuration.", "", "");
    // The refusal takes the place of the range itself: SubDelayRange holds either the two bounds
    // or the message that says why there are none.
    return sub_shown(none, SubDelayRange{std::unexpected(refusal)}, 0, true, std::nullopt);
  }
  if (name == "sub-no-level") {
    const i18n::Message no_level("Niveau automatique impossible\u00a0: il faut le sub et la tête mesurés ensemble.",
                                 "No automatic level: the sub and the head must be measured together.", "", "");
    // The last argument pairs a flag with the message to show: false here with the reason the
    // level could not be set, true below with the delays that were set.
    return sub_shown(none, range, -47, true, std::pair{false, no_level});
  }
  // Reached by "sub-aligned", and by any name not matched above, so a misspelt page name draws
  // this state instead of failing. The left delay, 115, is also the one given as the current
  // delay.
  const std::vector<std::pair<i18n::Message, std::int64_t>> delays{
      {i18n::Message("Gauche", "Left", "Links", "Venstre"), 115}, {i18n::Message("Droite", "Right", "Rechts", "Høyre"), 109}};
  return sub_shown(none, range, 115, true, std::pair{true, app::actions::delay_set(delays)});
}

// The tools panel's column with one step card holding the body; number 0 for a card that is not a
// step, never the current one.
void column(std::string_view title, std::string_view id, unsigned number, const std::function<void()>& body) {
  // The window covers the whole work area. NoBringToFrontOnFocus keeps it behind other windows,
  // which lets the proposal bar, a window of its own, lie over it.
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->WorkPos);
  ImGui::SetNextWindowSize(vp->WorkSize);
  // Begin reads the background colour when it opens the window, so the colour is pushed before it
  // and popped right after. Popped later, it would also colour any window opened by the body.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, app::theme::vec4(app::theme::tokens_of().panel_fill));
  ImGui::Begin("##main", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImGui::PopStyleColor();
  // The width goes through pt, and a height of 0 takes all the height that remains.
  ImGui::BeginChild("tools", ImVec2(app::theme::pt(400.0f), 0.0f));
  app::theme::StepHeader header;
  header.number = number;
  header.current = number > 0;
  app::theme::step_card_forced(header, title, id, true, true, [&] { body(); });
  ImGui::EndChild();
  ImGui::End();
}

// One picture: name is the start of its file name, prepare runs once before the first frame, draw
// runs on each frame. The pages share the rig and the locals of main and run one after another, so
// prepare must set whatever the page depends on, including what an earlier page changed.
struct Page {
  std::string name;
  std::function<void()> prepare;
  std::function<void()> draw;
};

}  // namespace

int main(int argc, char** argv) {
  const auto folder = gallery::output_folder(argc, argv, "cards_gallery");
  // Exit code 2 means no output folder, 1 means that the window did not open or that something
  // failed later.
  if (!folder) return 2;
  const fs::path& out = *folder;
  auto canvas = gallery::open_window("Cards gallery", "cards-gallery");
  if (!canvas) return 1;

  cards_test::DemoRig rig;
  auto& a = rig.assistant;
  // Gives write access to the assistant's results, so a page can place an outcome, a refusal or a
  // report directly instead of bringing it about with a run.
  app::measurement::AssistantRig planted{a};
  auto& context = rig.context;
  // A raw measurement of the demonstration room, kept for the "done" pages.
  rig.actions.measure_raw();
  rig.pump_until([&] { return a.outcome().has_value(); });
  // The outcome is not the end of the run: the restore may still be pending and the session busy.
  // Both must be over before the state is copied and the pages begin to change it.
  rig.pump_until([&] { return !a.restore_pending() && rig.devices.sessions().state() == app::device::Session::Idle; });
  // Held by value, so a page that calls planted.raw().reset() empties the assistant's measurement
  // and leaves this one for the next reset.
  const auto raw = a.raw();
  const auto settings = rig.settings;
  // Brings the rig back to "measured, nothing else happened" for the setup, raw and final pages. A
  // field that a page plants and that is not put back here would show on the pages after it. The
  // locals target, block, draft and sub are not touched: their pages assign them whole.
  const auto reset = [&] {
    rig.settings = settings;
    a.choose_sides({true, true});
    planted.raw() = raw;
    planted.outcome().reset();
    planted.refusal().reset();
    planted.unusable().clear();
    planted.report().reset();
    // Ends the wait that "raw-waiting" and "final-waiting" leave behind with ask; otherwise the
    // next page would still show it.
    a.drop_request();
    planted.is_final() = false;
    planted.input_processed() = planted.output_processed() = false;
    context.expert = false;
    context.raw_step = 3;
    context.accepted = false;
    rig.context.cal_error.reset();
    rig.context.replaces.reset();
  };
  // One speaker at a time in expert mode, both speakers still ticked as at every start.
  const auto one_side = [&] {
    // Must come first: reset assigns the settings as a whole and clears expert, so anything set
    // before it would be lost.
    reset();
    context.expert = true;
    rig.settings.sync = app::measurement::Sync::LoopbackOneSide;
    rig.settings.loopback = {2, 1};
    rig.settings.channels = {0, 0};
  };
  // The title is picked while drawing, so the same page follows the language of the current pass.
  const auto raw_card = [&] { column(i18n::pick({"Mesure brute", "Raw measurement", "Rohmessung", "Råmåling"}), "measure-raw", 2, [&] { app::measure_view::raw_card(context); }); };
  const auto final_card = [&] { column(i18n::pick({"Mesure finale", "Final measurement", "Endmessung", "Sluttmåling"}), "measure-final", 5, [&] { app::measure_view::final_card(context); }); };
  const auto setup_card = [&] { column(i18n::pick({"Connexion", "Connection", "Verbindung", "Tilkobling"}), "measure-setup", 1, [&] { app::measure_view::setup_card(context); }); };
  autoeq::Target target = autoeq::House{};
  Idle idle;
  app::measure_view::BlockShown block;
  app::measure_view::DraftShown draft;
  const auto block_card = [&] {
    column("EQ", "eq-tools", 4, [&] {
      // The second argument draws the bass of the target within the block, from the rig's
      // settings, so these pages show whatever target bass was set last.
      app::measure_view::auto_eq_block(block, [&] { app::measure_view::target_bass(rig.settings, rig.amps.system(), idle); });
    });
  };
  app::measure_view::SubShown sub;
  const auto sub_card = [&] { column("Sub", "sub", 0, [&] { app::measure_view::sub_card(sub, idle); }); };
  // The proposal bar spans the central area under the graphs.
  const auto bar = [&] {
    // Opened after column has closed its own window. Position and size are plain pixels, not
    // passed through pt.
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + 300, vp->WorkPos.y + 420));
    ImGui::SetNextWindowSize(ImVec2(780, 200));
    ImGui::Begin("##bar", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    app::measure_view::draft_bar(draft);
    ImGui::End();
  };

  // Drawn in this order in each pass. The names must differ, since two pages of the same name
  // would write the same file.
  const std::vector<Page> pages = {
      {"setup-demo", reset, setup_card},
      {"setup-expert",
       [&] {
         reset();
         context.expert = true;
       },
       setup_card},
      {"setup-failed",
       [&] {
         reset();
         rig.context.cal_error = "Le fichier de calibration ne peut pas être lu.";
       },
       setup_card},
      {"raw-idle",
       [&] {
         reset();
         // reset has just put the measurement back, so it is taken out again to show the card
         // before anything was measured.
         planted.raw().reset();
       },
       raw_card},
      {"raw-waiting",
       [&] {
         reset();
         // The argument tells which measurement is waited for: false the raw one, true the final
         // one, as in "final-waiting".
         a.ask(false);
       },
       raw_card},
      {"raw-running",
       [&] {
         reset();
         planted.raw().reset();
         // Starts a real run on the rig, not a planted state. The drawing loop stops it once the
         // picture is taken.
         rig.actions.measure_raw();
       },
       raw_card},
      {"raw-done",
       [&] {
         reset();
         planted.outcome() = app::measurement::Outcome{app::measurement::Outcome::Done{}};
       },
       raw_card},
      // Positions measured with other level offsets than the units play: the run replaces them.
      {"raw-replaces",
       [&] {
         reset();
         context.replaces = app::measurement::replaces_unlike();
       },
       raw_card},
      {"raw-refused",
       [&] {
         reset();
         planted.refusal() = i18n::Message("Le micro ne répond pas.", "The microphone does not answer.", "", "");
       },
       raw_card},
      // One speaker at a time in expert mode, both speakers still ticked as at every start: no
      // radio picked, "Measure" waiting for one; then the left one picked.
      {"raw-one-side", one_side, raw_card},
      {"raw-one-side-left",
       [&] {
         one_side();
         a.choose_sides({true, false});
       },
       raw_card},
      {"raw-failed",
       [&] {
         reset();
         // Everything that can accompany a failure at once: a lost run, the right side unusable
         // for want of input, an empty report and an input found processed.
         planted.outcome() = app::measurement::Outcome{app::measurement::Outcome::Lost{}};
         planted.unusable() = {
             {app::measurement::Side::Right, measure::MeasureError{measure::MeasureError::NoInput{}}}};
         planted.report() = app::measurement::MeasurementReport{};
         planted.input_processed() = true;
       },
       raw_card},
      {"final-idle", reset, final_card},
      {"final-unmeasured",
       [&] {
         reset();
         planted.raw().reset();
       },
       final_card},
      {"final-accepted",
       [&] {
         reset();
         context.accepted = true;
       },
       final_card},
      {"final-waiting",
       [&] {
         reset();
         a.ask(true);
       },
       final_card},
      {"final-done",
       [&] {
         reset();
         planted.is_final() = true;
         planted.outcome() = app::measurement::Outcome{app::measurement::Outcome::Stopped{}};
       },
       final_card},
      // One speaker at a time, the equaliser accepted: the final card names the side picked on
      // the raw card, the right one, with the output it plays on.
      {"final-one-side-right",
       [&] {
         one_side();
         // Both this and the choice of side follow one_side, whose reset clears the acceptance and
         // ticks both speakers.
         context.accepted = true;
         a.choose_sides({false, true});
       },
       final_card},
      {"target-house", [&] { target = autoeq::House{}; },
       [&] {
         column(i18n::pick({"Cible", "Target", "Ziel", "Mål"}), "measure-target", 3,
                [&] { app::measure_view::target_card(target); });
       }},
      {"target-flat", [&] { target = autoeq::Flat{}; },
       [&] {
         column(i18n::pick({"Cible", "Target", "Ziel", "Mål"}), "measure-target", 3,
                [&] { app::measure_view::target_card(target); });
       }},
      {"target-bass", [&] { rig.settings.target_bass_db = 5.0; },
       [&] {
         column("EQ", "eq-tools", 4, [&] { app::measure_view::target_bass(rig.settings, rig.amps.system(), idle); });
       }},
      {"autoeq-idle", [&] { block = {}; }, block_card},
      {"autoeq-running",
       [&] {
         block = {};
         block.busy = true;
       },
       block_card},
      {"autoeq-failed",
       [&] {
         block = {};
         // Picked when prepare runs, after the language of the pass is set. Picked while the list
         // is built, the text would keep one language for all pictures.
         block.failed = i18n::pick({"Mesure inutilisable pour l'égaliseur automatique.",
                                    "Measurement unusable for the automatic equaliser.", "", ""});
       },
       block_card},
      {"autoeq-proposed",
       [&] {
         block = {};
         block.proposed = true;
       },
       block_card},
      {"autoeq-done",
       [&] {
         block = {};
         block.accepted = true;
         block.sub_level_db = -0.5;
         block.monitors_db = std::pair{-1.5, 0.0};
       },
       block_card},
      {"autoeq-done-unsaved",
       [&] {
         block = {};
         block.accepted = true;
         block.measurements_not_kept = "No space left on device";
       },
       block_card},
      {"autoeq-refused",
       [&] {
         block = {};
         block.refusal = i18n::pick(
             {"Mesuré avec le sub jusqu'à 80 Hz, dans un autre préréglage : mesurez à nouveau dans celui-ci (120 Hz).",
              "Measured with the sub up to 80 Hz, in another preset: measure again in this one (120 Hz).", "", ""});
       },
       block_card},
      {"proposal-one",
       [&] {
         draft = {};
         draft.band_hz = {20, 2000};
         draft.rms_before_db = 3.1;
         draft.rms_after_db = 1.2;
         // The bar shows the sum of the two: measured at -2 and changed by 1.5, the sub reads -0.5
         // dB.
         draft.sub_change_db = 1.5;
         draft.measured_sub_offset_db = -2;
         draft.can_send = true;
       },
       [&] {
         column("EQ", "eq-tools", 4, [] {});
         bar();
       }},
      {"proposal-waiting",
       [&] {
         draft = {};
         draft.band_hz = {20, 2000};
         draft.rms_before_db = 3.1;
         draft.rms_after_db = 1.2;
         // can_send alone would free "Accept"; the wait locks it all the same and gives the reason
         // shown on hover.
         draft.accept_wait = std::string(app::device::not_during_session().text());
         draft.can_send = true;
       },
       [&] {
         column("EQ", "eq-tools", 4, [] {});
         bar();
       }},
      {"proposal-two",
       [&] {
         draft = {};
         draft.several = true;
         draft.side = std::string(app::measurement::speaker(app::measurement::Side::Left).text());
         draft.balance = app::measure_view::balance_text(std::pair{-1.5, 0.0}, std::nullopt, true);
         draft.step_shift_db = 0.4;
         // The note on the step shift is for experts and admins: without this the 0.4 dB above
         // would go unmentioned. can_send is left unset, so "Accept" is drawn locked.
         draft.expert_or_admin = true;
       },
       [&] {
         column("EQ", "eq-tools", 4, [] {});
         bar();
       }},
      {"sub-refused", [&] { sub = sub_state("sub-refused", rig.devices, rig.base); }, sub_card},
      {"sub-unmeasured", [&] { sub = sub_state("sub-unmeasured", rig.devices, rig.base); }, sub_card},
      {"sub-aligned", [&] { sub = sub_state("sub-aligned", rig.devices, rig.base); }, sub_card},
      {"sub-no-level", [&] { sub = sub_state("sub-no-level", rig.devices, rig.base); }, sub_card},
      {"sub-range-refused", [&] { sub = sub_state("sub-range-refused", rig.devices, rig.base); }, sub_card},
      {"bass-shelf", [&] { rig.wanted.set_bass_shelf_at(1.5, std::nullopt); },
       [&] { column("EQ", "eq-tools", 4, [&] { app::view::bass_shelf_row(rig.wanted, idle); }); }},
  };

  // Failures are counted and the loop goes on, so one picture that cannot be saved does not cost
  // the others.
  int failures = 0;
  for (auto [lang, lang_name] : {std::pair{i18n::Lang::Fr, "fr"}, std::pair{i18n::Lang::En, "en"}}) {
    for (bool dark : {false, true}) {
      // Language and scheme come before prepare, because several pages pick their texts there.
      i18n::set_current(lang);
      app::theme::use_dark(dark);
      for (const auto& page : pages) {
        page.prepare();
        picture::Rgba shot;
        // Only the last of eight frames is captured. ImGui lays out some sizes from what it
        // measured on the frame before, so the earlier ones let the page settle.
        for (int i = 0; i < 8; ++i) {
          (*canvas)->wait_events(std::chrono::milliseconds(1));
          (*canvas)->frame(page.draw, i == 7 ? &shot : nullptr);
        }
        // A page may leave a run going, as "raw-running" does. It is stopped and its restore
        // awaited here, so that the next page does not plant its state under a live run.
        if (a.run()) {
          a.stop(rig.amps);
          rig.pump_until([&] { return !a.run() && !a.restore_pending(); });
        }
        // For instance "raw-done-fr-light.png".
        const auto file = out / (page.name + "-" + lang_name + (dark ? "-dark" : "-light") + ".png");
        if (!gallery::save_png(shot, file)) ++failures;
      }
    }
  }
  // The native file chooser opens on its own thread while the window goes on, and closes when the
  // program ends with the dialog still open.
  {
    auto dialogs = platform::dialogs::gtk();
    if (!dialogs->open("gallery", {platform::dialogs::Request::Kind::OpenFile, "Gallery", {{"Text", {"txt"}}}, "/tmp"})) {
      std::fprintf(stderr, "the file dialog did not open\n");
      ++failures;
    }
    // Thirty rounds with a 10 ms sleep keep the window drawing for at least 300 ms beside the open
    // dialog. Nobody answers it, so take must bring nothing back.
    for (int i = 0; i < 30; ++i) {
      (*canvas)->wait_events(std::chrono::milliseconds(1));
      (*canvas)->frame([] {});
      if (dialogs->take("gallery")) {
        std::fprintf(stderr, "the file dialog answered by itself\n");
        ++failures;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Checked while dialogs is still alive. It is destroyed at the end of this block with the
    // dialog open, which exercises the closing, and before the canvas goes.
    if (!dialogs->busy()) {
      std::fprintf(stderr, "the file dialog was not kept open\n");
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
