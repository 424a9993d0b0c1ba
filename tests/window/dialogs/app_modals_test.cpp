// The modal windows over the application itself: they work on the application's own fields from
// pass to pass, send through the report sender to a local HTTPS server, and draw the systems
// window over the application's systems store with the desktop's dialogs answering later.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <cstdlib>
#include <memory>
#include <tuple>
#include <utility>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "app/app.hpp"
#include "app/app_rig.hpp"
#include "app/measure/assistant_rig.hpp"
#include "platform/dialogs.hpp"
#include "report/tls_server.hpp"
#include "test_support/files.hpp"
#include "test_support/view_harness.hpp"

namespace {

using namespace std::chrono_literals;
using report_test::Request;
using report_test::Response;
using report_test::TlsServer;

// A kept system "Salon" of one unit, not connected: what the systems window's tests act on.
void add_salon(app::App& app) {
  app::systems::Record salon;
  salon.id = "0123456789ab";
  salon.name = "Salon";
  salon.units = {{"A1", "tolve", speaker_system::Side::Left}};
  app::AppRig{app}.systems().add(salon);
}

constexpr std::string_view KEY = "0123456789abcdef0123456789abcdef0123456789abcdef";

// The application drawn headless, pass after pass, its sends going to `server` when there is one.
struct AppRig {
  explicit AppRig(const TlsServer* server = nullptr) {
    // Curl would send the local requests through a proxy named in the environment.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
    auto services = app_test::quiet_services();
    services.data_dir = data.path();
    if (server) {
      services.reports =
          report::Setup{report::Client(server->authority(), server->ca_pem(), std::string(KEY)), data.path(),
                        report::BUNDLE_LIMIT, 5s};
    }
    app = app::App::create(nullptr, app::Args{}, std::move(services));
    auto scripted = std::make_unique<platform::dialogs::Scripted>();
    dialogs = scripted.get();
    app::AppRig{*app}.file_dialogs() = std::move(scripted);
    i18n::set_current(i18n::Lang::En);
  }
  ~AppRig() { i18n::set_current(i18n::Lang::En); }

  test_support::TempFolder data{"app-modals-test"};
  std::unique_ptr<app::App> app;
  platform::dialogs::Scripted* dialogs = nullptr;
  app_test::FakeViewport viewport;
  view_test::Harness h{[this] {
                         app->logic(viewport);
                         app->before_ui();
                         app->ui(viewport);
                       },
                       {.display = {1800.0f, 1050.0f}, .window = false}};
};

std::string summary_of(const Request& request) {
  const std::string head = "Content-Disposition: form-data; name=\"summary\"\r\n\r\n";
  const auto from = request.body.find(head);
  if (from == std::string::npos) return {};
  const auto start = from + head.size();
  return request.body.substr(start, request.body.find("\r\n--", start) - start);
}

TEST(ModalsOverTheApplication, ThePasswordLivesInTheApplicationAndIsWipedAfterAnswersAndForAnotherUnit) {
  AppRig rig;
  auto& devices = app::AppRig{*rig.app}.devices();
  devices.ask_password("emulator:1", false);
  rig.h.frames(2);
  ASSERT_TRUE(rig.h.find("Speaker  is protected by a password."));
  rig.h.pause();
  rig.h.type("first");
  rig.h.frame();
  // What is typed stays in the application's own buffer from pass to pass.
  EXPECT_EQ(std::string(rig.app->views().password.data()), "first");

  // The front question turns to another unit: nothing typed for the first one is left.
  devices.answer_question(std::nullopt);
  devices.ask_password("emulator:2", false);
  rig.h.frame();
  EXPECT_TRUE(rig.app->views().password.empty());

  rig.h.type("second");
  rig.h.frame();
  rig.h.click("Cancel");
  rig.h.frame();
  EXPECT_TRUE(devices.questions().empty());
  EXPECT_TRUE(rig.app->views().password.empty());
}

TEST(ModalsOverTheApplication, APromptAnswersIntoTheApplicationsFields) {
  AppRig rig;
  rig.app->views().accepted_prompt = true;
  rig.h.frames(2);
  ASSERT_TRUE(rig.h.find("Measure the result now, without moving the microphone."));
  rig.h.pause();
  rig.h.click("Later");
  rig.h.frame();
  EXPECT_FALSE(rig.app->views().accepted_prompt);
  EXPECT_FALSE(rig.h.find("Measure the result now, without moving the microphone."));
}

TEST(ModalsOverTheApplication, TheDiagnosticAndTheReportReachTheWebServiceWithTheUsersWords) {
  TlsServer server([](const Request&, std::size_t i) {
    return Response{200, "{\"ok\":true,\"id\":\"r-" + std::to_string(i) + "\"}"};
  });
  AppRig rig(&server);
  auto& app = *rig.app;

  app.views().dialog = app::dialog::Diagnostic{};
  app.views().report_note = "  It hums.  ";
  rig.h.frames(2);
  ASSERT_TRUE(rig.h.find("Send") && rig.h.find("Send")->enabled);
  rig.h.pause();
  rig.h.click("Send");
  rig.h.frame();
  EXPECT_TRUE(rig.h.find("\u2714 Diagnostic sent (without a connection, it goes at the next start)."));
  EXPECT_TRUE(app.views().report_note.empty());
  EXPECT_FALSE(rig.h.find("Send")->enabled);

  app.views().report_sent = false;
  app.views().dialog = app::dialog::Report{};
  app::measurement::MeasurementReport made;
  made.text = "Measurement (raw): stopped\n";
  app::measurement::AssistantRig{app::AppRig{app}.assistant()}.report() = std::move(made);
  rig.h.frame();
  app.views().report_note = "The sweep was quiet.";
  rig.h.frames(2);
  rig.h.pause();
  rig.h.click("Send");
  rig.h.frame();
  EXPECT_TRUE(rig.h.find("\u2714 Report sent (without a connection, it goes at the next start)."));
  EXPECT_FALSE(app.assistant().report());

  app::AppRig{app}.report_threads().wait();
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // Each report goes on a thread of its own: they may reach the service in either order.
  const auto is_diagnostic = [](const Request& r) {
    return r.body.find("\r\n\r\ndiagnostic\r\n") != std::string::npos;
  };
  if (!is_diagnostic(requests[0])) std::swap(requests[0], requests[1]);
  ASSERT_TRUE(is_diagnostic(requests[0]));
  const auto diagnostic = summary_of(requests[0]);
  EXPECT_TRUE(diagnostic.starts_with("What the user says: It hums.\n\nDiagnostic report: 0 amplifier(s) read"))
      << diagnostic;
  EXPECT_EQ(summary_of(requests[1]), "What the user says: The sweep was quiet.\n\nMeasurement (raw): stopped\n");
  // Both were accepted: nothing waits for the next start.
  EXPECT_FALSE(std::filesystem::exists(rig.data.path() / "rapports") &&
               !std::filesystem::is_empty(rig.data.path() / "rapports"));
}

// Escape answers the deletion the systems window asks about, as its "Cancel" does, and leaves the
// window open; a second Escape closes it. Nothing is deleted.
TEST(ModalsOverTheApplication, EscapeEndsTheSystemsWindowsConfirmation) {
  AppRig rig;
  auto& app = *rig.app;
  add_salon(app);
  app.views().dialog = app::dialog::Systems{};
  rig.h.frames(10);  // the modal stands still before it is clicked
  rig.h.pause();
  rig.h.click("Delete\u2026");
  rig.h.frame();
  ASSERT_TRUE(std::holds_alternative<app::systems_view::ConfirmDelete>(app.views().systems_view.pending));
  rig.h.press(ImGuiKey_Escape);
  rig.h.frames(2);
  ASSERT_TRUE(app.views().dialog);
  EXPECT_TRUE(std::holds_alternative<app::dialog::Systems>(*app.views().dialog));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(app.views().systems_view.pending));
  EXPECT_FALSE(rig.h.find("Delete"));
  EXPECT_TRUE(rig.h.find("Delete\u2026"));
  rig.h.press(ImGuiKey_Escape);
  rig.h.frames(2);
  EXPECT_FALSE(app.views().dialog);
  EXPECT_EQ(app.systems().records().size(), 1u);
}

// The systems window stays where it is while its content grows, so that the next button is still
// the one under the pointer; Escape ends a renaming, renaming nothing, and the window stays.
TEST(ModalsOverTheApplication, TheSystemsWindowStaysWhereItIsAndEscapeEndsARenaming) {
  AppRig rig;
  auto& app = *rig.app;
  for (const auto& [id, name, serial] : {std::tuple{"0123456789ab", "Salon", "A1"}, std::tuple{"aaaaaaaaaaaa", "Bureau", "B1"}}) {
    app::systems::Record r;
    r.id = id;
    r.name = name;
    r.units = {{serial, "tolve", speaker_system::Side::Left}};
    app::AppRig{app}.systems().add(r);
  }
  app.views().dialog = app::dialog::Systems{};
  rig.h.frames(4);
  const auto top_of = [&](std::string_view label) {
    const auto* item = rig.h.find(label);
    return item ? item->rect.Min.y : -1.0f;
  };
  const float open = top_of("Open");
  ASSERT_GT(open, 0.0f);
  rig.h.pause();
  // A confirmation, then a result line, make the window taller: nothing above them moves.
  rig.h.click("Delete\u2026");
  rig.h.frames(3);
  ASSERT_TRUE(rig.h.find("Delete"));
  EXPECT_FLOAT_EQ(top_of("Open"), open);
  rig.h.click("Delete");
  rig.h.frames(3);
  ASSERT_TRUE(rig.h.find("\"Bureau\" deleted."));
  EXPECT_FLOAT_EQ(top_of("Open"), open);

  const auto left_of_open = [&] { return rig.h.find("Open") ? rig.h.find("Open")->rect.Min.x : -1.0f; };
  const float open_x = left_of_open();
  rig.h.click("Rename");
  rig.h.frames(2);
  EXPECT_FLOAT_EQ(left_of_open(), open_x) << "\"Open\" came where \"Rename\" was";
  rig.h.click("Salon", "field");
  rig.h.type(" du bas");
  rig.h.frame();
  ASSERT_TRUE(std::holds_alternative<app::systems_view::Renaming>(app.views().systems_view.pending));
  rig.h.press(ImGuiKey_Escape);
  rig.h.frames(2);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(app.views().systems_view.pending));
  ASSERT_TRUE(app.views().dialog);
  EXPECT_TRUE(std::holds_alternative<app::dialog::Systems>(*app.views().dialog));
  EXPECT_EQ(app.systems().record("0123456789ab")->name, "Salon");
  EXPECT_TRUE(rig.h.find("Rename"));
  rig.h.press(ImGuiKey_Escape);
  rig.h.frames(2);
  EXPECT_FALSE(app.views().dialog);
}

// "Rename" gives the name field the keys at once, and one Escape from the field ends the renaming
// without renaming; the window stays for the next Escape to close it.
TEST(ModalsOverTheApplication, OneEscapeFromTheNameFieldEndsTheRenaming) {
  AppRig rig;
  auto& app = *rig.app;
  add_salon(app);
  app.views().dialog = app::dialog::Systems{};
  rig.h.frames(4);
  rig.h.pause();
  rig.h.click("Rename");
  rig.h.frames(2);
  rig.h.type("Atelier");
  rig.h.frame();
  const auto* field = rig.h.find("Atelier", "field");
  ASSERT_TRUE(field) << "the typed name is not in the field";
  rig.h.press(ImGuiKey_Escape);
  rig.h.frames(2);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(app.views().systems_view.pending));
  EXPECT_EQ(app.systems().record("0123456789ab")->name, "Salon");
  ASSERT_TRUE(app.views().dialog);
  EXPECT_TRUE(rig.h.find("Rename"));
  rig.h.press(ImGuiKey_Escape);
  rig.h.frames(2);
  EXPECT_FALSE(app.views().dialog);
}

TEST(ModalsOverTheApplication, TheSystemsWindowImportsTheFileTheDesktopsDialogAnswersLater) {
  AppRig rig;
  auto& app = *rig.app;
  app.views().dialog = app::dialog::Systems{};
  rig.h.frames(2);
  ASSERT_TRUE(rig.h.find("No system yet: one appears here once its amplifiers are identified."));
  rig.h.pause();
  rig.h.click("Import\u2026");
  rig.h.frame();
  ASSERT_EQ(rig.dialogs->opened.size(), 1u);
  EXPECT_EQ(rig.dialogs->opened[0].first, "systems-import");
  const auto& filters = rig.dialogs->opened[0].second.filters;
  ASSERT_EQ(filters.size(), 1u);
  EXPECT_EQ(filters[0].extensions, std::vector<std::string>{"quellor"});

  // The user chooses a file that is no system: the window says so once the answer comes.
  const auto file = rig.data.path() / "not-a-system.quellor";
  test_support::write_file(file, "not a zip");
  rig.dialogs->answer(file);
  rig.h.frames(2);
  // The import runs off the window's thread; the window says how it went once it is done.
  for (int i = 0; i < 3000 && !app.views().systems_view.result; ++i) {
    rig.h.frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(app.views().systems_view.result);
  EXPECT_FALSE(app.views().systems_view.result->success);
  EXPECT_TRUE(app.views().dialog);
}

// A file chooser answered after the systems window closed is not acted on: the next opening imports
// nothing, the next "Export…" asks again rather than write to the earlier answer, and the desktop's
// dialogs are free for the next one.
TEST(ModalsOverTheApplication, AChooserAnsweredAfterItsWindowClosedDoesNothing) {
  AppRig rig;
  auto& app = *rig.app;
  add_salon(app);
  const auto chosen = rig.data.path() / "chosen.quellor";
  for (const auto* button : {"Import\u2026", "Export\u2026"}) {
    SCOPED_TRACE(button);
    const auto opened = rig.dialogs->opened.size();
    app.views().dialog = app::dialog::Systems{};
    rig.h.frames(10);
    rig.h.pause();
    rig.h.click(button);
    rig.h.frame();
    ASSERT_EQ(rig.dialogs->opened.size(), opened + 1);
    // Closed while the chooser is still open; the user answers it afterwards.
    rig.h.press(ImGuiKey_Escape);
    rig.h.frames(2);
    ASSERT_FALSE(app.views().dialog);
    if (std::string_view(button) == "Import\u2026") {
      test_support::write_file(chosen, "not a zip");
    } else {
      std::filesystem::remove(chosen);
    }
    rig.dialogs->answer(chosen);
    rig.h.frames(3);
    EXPECT_FALSE(app.file_dialogs()->busy());

    app.views().dialog = app::dialog::Systems{};
    rig.h.frames(10);
    rig.h.pause();
    EXPECT_FALSE(app.views().systems_view.importing);
    EXPECT_FALSE(app.views().systems_view.imported);
    EXPECT_FALSE(app.views().systems_view.result);
    if (std::string_view(button) == "Export\u2026") {
      rig.h.click(button);
      rig.h.frames(3);
      EXPECT_EQ(rig.dialogs->opened.size(), opened + 2);
      EXPECT_FALSE(std::filesystem::exists(chosen));
      rig.dialogs->answer(std::nullopt);
      rig.h.frames(2);
    }
    rig.h.press(ImGuiKey_Escape);
    rig.h.frames(2);
  }
}

// The modal the toolkit shows on top, if any.
const ImGuiWindow* top_modal(const view_test::Harness& h) {
  for (const ImGuiWindow* w : h.context()->Windows)
    if ((w->Flags & ImGuiWindowFlags_Modal) && w->Active && !w->Hidden) return w;
  return nullptr;
}

// A dialog open while the window changes size is centred again in the new size, larger or
// smaller: never left at the upper left, nor pushed into a corner.
TEST(ModalsOverTheApplication, ADialogIsCentredAgainWhenTheWindowChangesSize) {
  for (const auto& [name, dialog] : {std::pair<const char*, app::Dialog>{"About", app::dialog::About{}},
                                     std::pair<const char*, app::Dialog>{"systems", app::dialog::Systems{}}}) {
    SCOPED_TRACE(name);
    AppRig rig;
    add_salon(*rig.app);
    rig.app->views().dialog = dialog;
    rig.h.frames(4);
    for (const ImVec2 size : {ImVec2(2400.0f, 1400.0f), ImVec2(1100.0f, 680.0f), ImVec2(1800.0f, 1050.0f)}) {
      SCOPED_TRACE(size.x);
      rig.h.set_display(size);
      rig.h.frames(3);
      const ImGuiWindow* modal = top_modal(rig.h);
      ASSERT_TRUE(modal);
      const ImVec2 centre(modal->Pos.x + modal->Size.x * 0.5f, modal->Pos.y + modal->Size.y * 0.5f);
      EXPECT_NEAR(centre.x, size.x * 0.5f, 1.0f);
      EXPECT_NEAR(centre.y, size.y * 0.5f, 1.0f);
      EXPECT_GE(modal->Pos.y, 0.0f);
      EXPECT_LE(modal->Pos.y + modal->Size.y, size.y);
    }
  }
}

// After an import's outcome comes, the window draws on by itself while the systems window takes
// its new size, as the shell draws a pass asked for and the one after; the last frame drawn, which
// the user sees until the pointer moves, shows the whole window: "Close" and "Import…" inside it,
// with no scroll bar in the window nor in its list.
TEST(ModalsOverTheApplication, AfterAnImportTheSystemsWindowIsLeftWholeWithoutInput) {
  const test_support::TempFolder away("app-modals-carried");
  const auto archive = away.path() / "Salon.quellor";
  for (const int kept : {0, 1, 2}) {
    SCOPED_TRACE(kept);
    AppRig rig;
    auto& app = *rig.app;
    {
      // A record of its own, exported and then deleted: the import brings it back.
      add_salon(app);
      ASSERT_TRUE(app.systems().export_system("0123456789ab", archive)) << "export";
      ASSERT_TRUE(app::AppRig{app}.systems().remove("0123456789ab"));
    }
    for (int i = 0; i < kept; ++i) {
      app::systems::Record r;
      r.id = fmt::format("{:012}", i + 1);
      r.name = fmt::format("Bureau {}", i + 1);
      r.units = {{fmt::format("B{}", i), "tolve", speaker_system::Side::Left}};
      app::AppRig{app}.systems().add(r);
    }
    app.views().dialog = app::dialog::Systems{};
    rig.h.frames(4);
    rig.h.pause();
    rig.h.click("Import\u2026");
    rig.h.frame();
    rig.dialogs->answer(archive);
    bool seen = false;
    for (int i = 0; i < 3000 && !seen; ++i) {
      rig.h.frame();
      seen = app.views().systems_view.result.has_value();
      if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(seen);
    ASSERT_TRUE(app.views().systems_view.result->success) << app.views().systems_view.result->message.en;
    // The shell's rule: with no input, a pass is drawn when the last one asked for it, and once more.
    bool asked_before = true;
    for (int i = 0; i < 60 && (rig.viewport.asked || asked_before); ++i) {
      asked_before = rig.viewport.asked.has_value();
      rig.viewport.asked.reset();
      rig.h.frame();
    }
    ASSERT_TRUE(rig.h.find(app.views().systems_view.result->message.en));
    const ImGuiWindow* modal = top_modal(rig.h);
    ASSERT_TRUE(modal);
    EXPECT_FALSE(modal->ScrollbarY);
    for (const ImGuiWindow* w : rig.h.context()->Windows) {
      if (w->ParentWindow == modal && w->Active) {
        EXPECT_FALSE(w->ScrollbarY) << w->Name;
      }
    }
    for (const char* button : {"Close", "Import\u2026"}) {
      const auto& item = rig.h.item(button, "button");
      EXPECT_GE(item.rect.Min.y, item.clip.Min.y) << button;
      EXPECT_LE(item.rect.Max.y, item.clip.Max.y) << button;
    }
  }
}

}  // namespace
