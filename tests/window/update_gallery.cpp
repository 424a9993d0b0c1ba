// The update notices and the amplifier update window as the real window shell draws them, in both
// schemes, in French and in English, saved as PNG pictures to look at: the update card in each
// stage, the "updated" notice, and the amplifier update window before and during an update. Run
// under a display (the test runs it under xvfb-run): update_gallery <output folder>.
#include <imgui.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>


#include "app/amp_upgrade.hpp"
#include "app/device/upgrade_rig.hpp"
#include "app/settings.hpp"
#include "gallery_support.hpp"
#include "text/i18n.hpp"
#include "window/shell.hpp"
#include "window/theme/theme.hpp"
#include "window/update_card.hpp"

namespace {

namespace fs = std::filesystem;
using app::self_update::Stage;
using app::self_update::Updater;
using namespace std::chrono_literals;

// Draws nine pages in two languages and two colour schemes and saves each as a PNG, 36 pictures in
// all. Each Card drives a real Updater through a backend whose check and install steps are
// scripted, so its stage stays put while it is drawn; the amplifier pages get the same from a
// device rig pumped by hand. Everything is brought to its stage before the first frame, then main
// sets language and scheme, runs each page's draw function for eight frames and saves the last.
const i18n::Message NOTES("Démarrage plus rapide.\nLes mesures reprennent là où elles s'étaient arrêtées.",
                          "Faster start.\nMeasurements resume where they stopped.", "Faster start.",
                          "Faster start.");

// An updater brought to one stage of an installation; the installation waits until it is told.
struct Card {
  app::Settings settings;
  // Shared with the install lambda, which polls it away from the thread that sets it; hence the
  // atomic, and the shared pointer that keeps it alive for both.
  std::shared_ptr<std::atomic<bool>> go = std::make_shared<std::atomic<bool>>(false);
  // Read by the install lambda only after it stops waiting, so a caller may replace it between
  // construction and install(true), as the failed card does.
  std::shared_ptr<app::self_update::InstallResult> result = std::make_shared<app::self_update::InstallResult>();
  std::shared_ptr<update::CheckResult> answer;
  std::optional<Updater> updater;

  // Returns once the check has ended or settle has given up, so offer() can be used straight
  // after. The first card passes "0.8.6" instead of the default, which brings up the "updated"
  // notice.
  Card(update::CheckResult check, std::string last_version = "0.8.7") : answer(std::make_shared<update::CheckResult>(check)) {
    settings.last_version = std::move(last_version);
    // The lambdas capture the shared pointers by copy, not the Card itself. Relaunch and
    // freeze_swaps do nothing, so no program is started or replaced.
    app::self_update::Backend backend{
        .location = {update::Location::Kind::Bundle, "/opt/q"},
        .check = [answer = answer](std::stop_token) { return *answer; },
        .install = [go = go, result = result](const update::Release&, const fs::path&, update::Progress& p) {
          while (!*go && !p.cancel) std::this_thread::sleep_for(1ms);
          return *result;
        },
        .relaunch = [](const fs::path&, const std::vector<std::string>&) {},
        .freeze_swaps = [] {},
    };
    updater.emplace(settings, std::vector<std::string>{}, std::move(backend));
    updater->check_now();
    settle([&] { return !updater->checking(); });
  }
  // Runs before the members are destroyed, so an install still waiting, as in the cards left at
  // install(false), can finish while the updater is taken down.
  ~Card() { *go = true; }
  template <class F>
  void settle(F done) {
    // Gives up silently after 2000 rounds of at least 1 ms, about two seconds or more. The pump is
    // what lets the updater's state move on, so sleeping alone would not do.
    for (int i = 0; i < 2000 && !done(); ++i) {
      updater->pump(settings);
      std::this_thread::sleep_for(1ms);
    }
  }
  // With ends false the install keeps waiting and the stage stays Installing; with true it is
  // released and pumped until it leaves that stage. The check must have found a release, since the
  // offer is dereferenced.
  void install(bool ends) {
    updater->apply(app::self_update::Action::Install, false);
    if (!ends) return;
    *go = true;
    settle([&] { return !updater->offer()->stage.is<Stage::Installing>(); });
  }
};

update::Release release() {
  update::Release r;
  r.version = *update::SemVer::parse("0.9.0");
  // The install lambda ignores its release, so nothing is fetched from this address. The size
  // matches the total set by the downloading page.
  r.asset = {"q.zip", "https://h/q.zip", std::string(64, 'a'), 45'000'000};
  r.notes = NOTES;
  return r;
}

void background() {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->WorkPos);
  ImGui::SetNextWindowSize(vp->WorkSize);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, app::theme::vec4(app::theme::tokens_of().panel_fill));
  ImGui::Begin("##main", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  // Begin has already used the colour, and popping it here keeps it off the windows drawn next.
  ImGui::PopStyleColor();
  ImGui::End();
}

// The name begins the picture's file name. The draw function runs 32 times, 8 frames in each of 4
// variants, so it must bear repeating.
struct Page {
  std::string name;
  std::function<void()> draw;
};

}  // namespace

int main(int argc, char** argv) {
  const auto folder = gallery::output_folder(argc, argv, "update_gallery");
  if (!folder) return 2;
  const fs::path& out = *folder;
  auto canvas = gallery::open_window("Update gallery", "update-gallery");
  if (!canvas) return 1;

  // The card in each stage; the first page also shows the "updated" notice stacked above it.
  Card offered{std::optional(release()), "0.8.6"};
  Card downloading{std::optional(release())};
  downloading.install(false);
  Card checking{std::optional(release())};
  checking.install(false);
  Card failed{std::optional(release())};
  *failed.result = std::unexpected(i18n::Message(
      "Le fichier téléchargé ne correspond pas à sa somme de contrôle.", "The downloaded file does not match its checksum.",
      "The downloaded file does not match its checksum.", "The downloaded file does not match its checksum."));
  failed.install(true);
  Card installed{std::optional(release())};
  installed.install(true);
  Card up_to_date{update::CheckResult(std::nullopt)};

  // The amplifier update of three units, before it starts and with its first base installed.
  device_test::Rig before;
  before.three();
  app::amp_upgrade::State before_state{before.devices.upgrade_offer(), {}};
  device_test::Rig during;
  during.three();
  app::amp_upgrade::State during_state;
  during.devices.start_upgrade(*during.devices.upgrade_offer(), during.wanted);
  during.pump();
  for (int i = 0; i < 2; ++i) during.answer(during.success());
  // Progress must carry the ticket of the operation started last, so it is read after the two
  // successes have been answered.
  during.link->events.push_back({amplink::LinkEvent::Progress{{"flash write", 1, 3}, during.link->started.back().ticket}});
  during.pump();
  device_test::Rig noticed;
  noticed.three();
  app::amp_upgrade::State notice_state;

  // Holds the card by reference: the cards must outlive the pages, as main's locals declared
  // earlier do.
  auto card = [](Card& c) {
    return [&c] {
      background();
      app::self_update::show(*c.updater, false);
    };
  };
  const std::vector<Page> pages = {
      {"update-offered", card(offered)},
      {"update-downloading",
       [&] {
         // Throws if the stage is no longer Installing. The figures give a bar at about 27 %
         // (12.34 of 45 million).
         auto& p = *std::get<Stage::Installing>(downloading.updater->offer()->stage.state).progress;
         p.total = 45'000'000;
         p.done = 12'340'000;
         card(downloading)();
       }},
      {"update-checking",
       [&] {
         std::get<Stage::Installing>(checking.updater->offer()->stage.state).progress->stage = update::Progress::CHECKING;
         card(checking)();
       }},
      {"update-failed", card(failed)},
      {"update-installed", card(installed)},
      {"update-up-to-date", card(up_to_date)},
      {"amp-update-notice",
       [&] {
         background();
         // The card is drawn first because the offset it returns places the amplifier notice.
         const float offset = app::self_update::show(*up_to_date.updater, false).offset;
         app::amp_upgrade::show(notice_state, noticed.devices, false, offset);
       }},
      {"amp-update-before",
       [&] {
         background();
         app::amp_upgrade::show(before_state, before.devices, false, 40.0f);
       }},
      {"amp-update-during",
       [&] {
         background();
         app::amp_upgrade::show(during_state, during.devices, false, 40.0f);
       }},
  };

  int failures = 0;
  for (auto [lang, lang_name] : {std::pair{i18n::Lang::Fr, "fr"}, std::pair{i18n::Lang::En, "en"}}) {
    for (bool dark : {false, true}) {
      i18n::set_current(lang);
      app::theme::use_dark(dark);
      for (const auto& page : pages) {
        picture::Rgba shot;
        // Enough frames for the notices to size themselves.
        for (int i = 0; i < 8; ++i) {
          (*canvas)->wait_events(std::chrono::milliseconds(1));
          (*canvas)->frame(page.draw, i == 7 ? &shot : nullptr);
        }
        // For example "update-offered-fr-dark.png".
        const auto file = out / (page.name + "-" + lang_name + (dark ? "-dark" : "-light") + ".png");
        // A failed save is counted and the other pictures are still made; the exit code then
        // becomes 1.
        if (!gallery::save_png(shot, file)) ++failures;
      }
    }
  }
  return failures == 0 ? 0 : 1;
}
