// The main window driven headless over the demonstration units: the language box, the listening
// card on the emulated amplifiers, the placement card's identification and sides, the menu's
// demonstration switch and the step bar following the workflow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include <imgui_internal.h>

#include "app/storage.hpp"
#include "app/systems/systems.hpp"
#include "process/edition.hpp"
#include "test_support/file_limit.hpp"
#include "test_support/files.hpp"
#include "test_support/view_harness.hpp"
#include "text/text.hpp"
#include "window/theme/theme.hpp"
#include "window/view/listen.hpp"
#include "window/view/logo.hpp"
#include "window_rig.hpp"

namespace {

using namespace std::chrono_literals;
using view_test::Harness;
using window_test::Devices;
using window_test::Step;

struct Rig : window_test::Rig {
  Harness h{[this] { draw(); }, {.display = {1800.0f, 1050.0f}, .window = false}};
  // The status line: the last panel the window draws its status in.
  std::string status_line() const {
    std::string last;
    for (const auto& i : h.items()) {
      if (i.kind == "status") last = i.label;
    }
    return last;
  }
  // A pass of the window some time after the last.
  void pass(std::chrono::milliseconds later = 20ms) {
    now += later;
    devices.pump(base, wanted);
    h.frame();
  }
};

TEST(MainWindow, TheLanguageBoxSwitchesEveryText) {
  Rig rig;
  ASSERT_TRUE(rig.settled());
  struct Expected {
    const char* name;
    i18n::Lang lang;
    std::vector<const char*> texts;
  };
  const std::vector<Expected> languages{
      {"Deutsch", i18n::Lang::De, {"Demo · 4 simulierte Lautsprecher", "Rauschen abspielen", "Links"}},
      {"Norsk", i18n::Lang::Nb, {"Demo · 4 simulerte høyttalere", "Spill støy", "Venstre"}},
      {"Français", i18n::Lang::Fr, {"Démo · 4 enceintes simulées", "Jouer un bruit", "Gauche"}},
      {"English", i18n::Lang::En, {"Demo · 4 simulated speakers", "Play noise", "Left"}},
  };
  rig.pass();
  for (const auto& l : languages) {
    rig.h.click("language", "combo");
    rig.pass();  // the list settles under its box on its second frame
    rig.h.click(l.name, "choice");
    rig.pass();
    EXPECT_EQ(rig.settings.lang, l.lang);
    EXPECT_EQ(i18n::current(), static_cast<std::uint8_t>(l.lang));
    for (const char* text : l.texts) EXPECT_TRUE(rig.h.find(text)) << l.name << ": " << text;
    // Nothing is left over from the language before.
    for (const auto& other : languages) {
      if (other.lang == l.lang) continue;
      EXPECT_FALSE(rig.h.find(other.texts[0])) << l.name << " still shows " << other.texts[0];
    }
  }
}

TEST(MainWindow, TheListeningCardChangesPresetAndVolumeOnTheEmulatedAmplifiers) {
  Rig rig;
  ASSERT_TRUE(rig.settled());
  rig.pass();
  // A preset is offered once every placed unit holds it.
  rig.pass();
  EXPECT_FALSE(rig.h.item("2", "segment").enabled);
  rig.place();
  ASSERT_TRUE(rig.pump_until([&] { return rig.devices.presets_ready(rig.base)[1]; }));
  ASSERT_TRUE(rig.settled());
  rig.pass();
  rig.h.click("2", "segment");
  EXPECT_FALSE(rig.devices.problem()) << rig.devices.problem()->en;
  ASSERT_TRUE(rig.pump_until([&] { return rig.devices.preset() == 2; }));
  // Both speakers play it (subwoofers whose presets are modes keep theirs).
  EXPECT_TRUE(rig.pump_until([&] {
    const auto keys = rig.devices.product_units();
    return std::all_of(keys.begin(), keys.end(), [&](const auto& key) {
      return rig.devices.units().at(key).product->role != product::Role::Monitor ||
             app::device::current_preset(rig.devices.snapshot(key)->status) == 2;
    });
  }));
  ASSERT_TRUE(rig.settled());

  // The thumb dragged lands on whole decibels, and every unit moves by the same step.
  rig.pass();
  const auto before = rig.devices.volume_reference()->status.master_volume_db;
  const ImRect slider = rig.h.item("volume", "slider").rect;
  rig.h.drag(rig.h.item("volume", "thumb").rect.GetCenter(), ImVec2(-slider.GetWidth() * 0.2f, 0.0f));
  ASSERT_TRUE(rig.views.volume_request.at);
  const double asked = rig.views.volume_request.volume_db;
  EXPECT_EQ(asked, std::round(asked));
  EXPECT_NE(asked, before);
  ASSERT_TRUE(rig.pump_until([&] {
    const auto* ref = rig.devices.volume_reference();
    return ref && std::abs(ref->status.master_volume_db - asked) < 0.01;
  }));
}

// The master volumes that the status writes sent to each emulated unit since `from` (one count
// of requests per unit) carried, a repeated volume counted once.
std::vector<std::vector<double>> volumes_written(Rig& rig, const std::vector<std::size_t>& from) {
  std::vector<std::vector<double>> out;
  for (std::size_t i = 0; i < rig.devices.emulators()->size(); ++i) {
    auto e = (*rig.devices.emulators())[i].lock();
    std::vector<double> written;
    for (std::size_t r = from[i]; r < e->received.size(); ++r) {
      const auto& request = e->received[r];
      if (request.code() != 0x05 || request.sub() != 0x00) continue;
      const auto hundredths = static_cast<std::int16_t>(request.bytes[3] | (request.bytes[4] << 8));
      const double db = hundredths / 100.0;
      if (written.empty() || written.back() != db) written.push_back(db);
    }
    out.push_back(std::move(written));
  }
  return out;
}

std::vector<std::size_t> requests_so_far(Rig& rig) {
  std::vector<std::size_t> out;
  for (auto& e : *rig.devices.emulators()) out.push_back(e.lock()->received.size());
  return out;
}

TEST(MainWindow, TheVolumeReachesTheAmplifiersOnlyInSmallOrConfirmedSteps) {
  Rig rig;
  ASSERT_TRUE(rig.settled());
  rig.place();
  ASSERT_TRUE(rig.settled());
  rig.pass();
  const double before = rig.devices.volume_reference()->status.master_volume_db;
  ASSERT_LT(before, 0.0);
  const auto field = [&](double db) { return app::text::number(0, true, db) + "\u00a0dB"; };

  // Typed key by key, "-41" would pass through −4 dB: nothing leaves before Enter.
  auto from = requests_so_far(rig);
  rig.h.click(field(before), "field");
  for (const char* key : {"-", "4", "1"}) {
    rig.h.text_input(key);
    rig.pass();
    EXPECT_FALSE(rig.views.volume_request.at) << "after " << key;
    EXPECT_FALSE(rig.devices.queue().has(app::device::Job{app::device::Job::Kind::Volume, 0})) << "after " << key;
  }
  rig.h.press(ImGuiKey_Enter);
  rig.pass();
  ASSERT_TRUE(rig.views.volume_request.at);
  EXPECT_EQ(rig.views.volume_request.volume_db, -41.0);
  ASSERT_TRUE(rig.pump_until([&] {
    const auto* ref = rig.devices.volume_reference();
    return ref && ref->status.master_volume_db == -41.0;
  }));
  ASSERT_TRUE(rig.settled());
  rig.pass();
  EXPECT_NE(rig.h.find(field(-41.0), "field"), nullptr);  // no longer typing
  // Every unit had one write, of the final volume (with its own difference).
  for (const auto& written : volumes_written(rig, from)) EXPECT_EQ(written.size(), 1u);

  // A press on the track far right of the thumb raises the volume by a few decibels only.
  from = requests_so_far(rig);
  rig.h.click_in("volume", "slider", ImVec2(0.98f, 0.5f));
  ASSERT_TRUE(rig.views.volume_request.at);
  EXPECT_EQ(rig.views.volume_request.volume_db, -41.0 + app::view::VOLUME_PAGE_DB);
  ASSERT_TRUE(rig.pump_until([&] {
    const auto* ref = rig.devices.volume_reference();
    return ref && ref->status.master_volume_db == -41.0 + app::view::VOLUME_PAGE_DB;
  }));
  ASSERT_TRUE(rig.settled());
  for (const auto& written : volumes_written(rig, from)) EXPECT_EQ(written.size(), 1u);
}

// A volume typed beyond the field's range reaches the amplifiers held to it, and the card says so
// under the field until the volume moves again; a volume within the range says nothing.
TEST(MainWindow, AVolumeTypedBeyondItsRangeIsHeldAndSaid) {
  Rig rig;
  ASSERT_TRUE(rig.settled());
  rig.place();
  ASSERT_TRUE(rig.settled());
  rig.pass();
  const auto field = [&](double db) { return app::text::number(0, true, db) + "\u00a0dB"; };
  const auto said = [&]() -> std::string {
    for (const auto& i : rig.h.items())
      if (i.kind == "status" && i.label.starts_with("Volume held at ")) return i.label;
    return {};
  };
  const auto type = [&](double shown, const char* text) {
    rig.h.click(field(shown), "field");
    rig.h.text_input(text);
    rig.pass();
    rig.h.press(ImGuiKey_Enter);
    rig.pass();
  };
  const double before = rig.devices.volume_reference()->status.master_volume_db;
  EXPECT_EQ(said(), "");
  struct Case {
    const char* typed;
    double held;
    const char* line;
  };
  const Case cases[] = {
      {"50", 10.0, "Volume held at +10\u00a0dB: it goes from \u221296\u00a0dB to +10\u00a0dB."},
      {"-20", -20.0, ""},
      {"-200", -96.0, "Volume held at \u221296\u00a0dB: it goes from \u221296\u00a0dB to +10\u00a0dB."},
  };
  double shown = before;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    type(shown, c.typed);
    ASSERT_TRUE(rig.views.volume_request.at);
    EXPECT_EQ(rig.views.volume_request.volume_db, c.held);
    ASSERT_TRUE(rig.pump_until([&] {
      const auto* ref = rig.devices.volume_reference();
      return ref && ref->status.master_volume_db == c.held;
    }));
    ASSERT_TRUE(rig.settled());
    rig.pass();
    EXPECT_EQ(said(), c.line);
    shown = c.held;
  }
}

TEST(MainWindow, ThePlacementCardIdentifiesAUnitAndMovesItToTheOtherSide) {
  Rig rig;
  ASSERT_TRUE(rig.settled());
  rig.pass();
  const auto* monitor = rig.unit_of_role(product::Role::Monitor);
  ASSERT_NE(monitor, nullptr);
  const std::string key = monitor->descriptor.path;
  const std::size_t index = [&] {
    for (std::size_t i = 0; i < rig.devices.emulators()->size(); ++i) {
      auto e = (*rig.devices.emulators())[i].lock();
      if (e->descriptor().serial == monitor->descriptor.serial) return i;
    }
    return std::size_t{99};
  }();
  ASSERT_LT(index, rig.devices.emulators()->size());

  // The first row is a monitor's (units without a product, then speakers, then subwoofers).
  const ImRect play = rig.h.item("Play noise", "button").rect;
  const ImRect left = rig.h.item("Left", "segment").rect;
  rig.h.click("Play noise", "button");
  EXPECT_TRUE(rig.devices.identifying());
  const std::string identified = std::string(*rig.devices.identifying());
  ASSERT_TRUE(rig.pump_until([&] {
    for (auto& e : *rig.devices.emulators()) {
      auto u = e.lock();
      const auto* s = rig.devices.snapshot(identified);
      if (s && u->descriptor().serial == s->descriptor.serial && u->dsp.noise) return true;
    }
    return false;
  }));
  rig.pass();
  // The button keeps its width as its label changes: the side beside it stays where it was.
  EXPECT_FLOAT_EQ(rig.h.item("Stop the noise", "button").rect.GetWidth(), play.GetWidth());
  EXPECT_FLOAT_EQ(rig.h.item("Left", "segment").rect.Min.x, left.Min.x);
  rig.h.click("Stop the noise", "button");
  EXPECT_FALSE(rig.devices.identifying());

  // The subwoofers take one signal, then a side for the speaker: its twin goes to the other
  // side by itself, and the placement is complete.
  rig.h.click("Subwoofers connected in mono", "radio");
  EXPECT_TRUE(rig.settings.measure.subs_shared);
  rig.devices.set_subs_shared(true, rig.base, rig.wanted);  // as the application passes it on every pass
  rig.pass();
  rig.h.click("Left", "segment");
  const auto first = rig.devices.side_of(identified);
  ASSERT_EQ(first, speaker_system::Side::Left);
  rig.pass();
  EXPECT_TRUE(rig.h.find("✔ 2 speakers and 2 subs for both sides identified"));
  EXPECT_TRUE(rig.h.find("for both sides"));
  // A finished placement folds the card once; opened again, the speaker goes to the other side.
  for (int i = 0; i < 20; ++i) rig.pass();
  EXPECT_FALSE(rig.h.find("Play noise"));
  rig.h.click("Identify the products", "header");
  for (int i = 0; i < 20; ++i) rig.pass();
  rig.h.click("Right", "segment");
  rig.pass();
  EXPECT_EQ(rig.devices.side_of(identified), speaker_system::Side::Right);
}

TEST(MainWindow, TheMenuSwitchesTheDemonstrationModeOffAndOn) {
  Rig rig;
  ASSERT_TRUE(rig.settled());
  rig.pass();
  rig.h.click("☰", "button");
  rig.pass();
  rig.h.click("Demo mode (simulated speakers)", "menu");
  EXPECT_FALSE(rig.devices.demo());
  rig.pass();
  EXPECT_TRUE(rig.h.find("No speaker"));
  EXPECT_TRUE(rig.h.find("No speaker found"));
  // The notice's last hint wraps inside the tools panel rather than run past its edge.
  const auto& hint = rig.h.item(
      "If Hypex Filter Design is open, close it: only one program at a time can talk to the amplifier.", "hint");
  EXPECT_LE(hint.rect.Max.x, hint.clip.Max.x + 0.5f);
  rig.h.click("☰", "button");
  rig.pass();
  rig.h.click("Demo mode (simulated speakers)", "menu");
  EXPECT_TRUE(rig.devices.demo());
  ASSERT_TRUE(rig.settled());
  rig.pass();
  EXPECT_TRUE(rig.h.find("Demo · 4 simulated speakers"));

  // The no-speaker notice's button does the same.
  rig.application.switch_demo(false);
  rig.pass();
  rig.h.click("Try the demo mode", "button");
  EXPECT_TRUE(rig.devices.demo());
}

TEST(MainWindow, TheStepBarFollowsTheWorkflow) {
  Rig rig;
  ASSERT_TRUE(rig.settled());
  rig.pass();
  // Until the units are placed, every later step waits for them.
  EXPECT_TRUE(rig.h.find("Amplifiers", "label"));
  rig.h.hover("Final measurement", "step");
  rig.pass();
  EXPECT_TRUE(rig.h.tooltip_open());

  rig.place();
  ASSERT_FALSE(rig.devices.placement_refusal());
  // The new step shows once it has held for 0.4 s; meanwhile the window asks for passes.
  rig.pass(10ms);
  EXPECT_TRUE(rig.h.find("Amplifiers", "label"));
  EXPECT_GT(rig.application.repaints, 0);
  rig.pass(450ms);
  rig.pass();
  EXPECT_TRUE(rig.h.find("Connection", "label"));
  EXPECT_TRUE(rig.h.find("✔"));

  // A click on a step makes it the step to scroll to.
  rig.h.click("Measurement", "step");
  rig.pass();
  EXPECT_EQ(rig.views.scroll_to, std::nullopt);
}

TEST(MainWindow, TheStepCardsDrawTheMeasurementCardsOncePlaced) {
  Rig rig;
  ASSERT_TRUE(rig.settled());
  rig.pass();
  // The measurement cards wait for the units' places.
  EXPECT_FALSE(rig.h.find("Measure"));
  rig.place();
  rig.pass(450ms);
  rig.pass();
  EXPECT_TRUE(rig.h.find("Measure")) << "raw card";
  EXPECT_TRUE(rig.h.find("Measure the result")) << "final card";
  // Nothing to measure with here: the card refuses rather than asking the application.
  EXPECT_FALSE(rig.h.item("Measure").enabled);
  EXPECT_EQ(rig.application.cards.measures, 0);
}

}  // namespace

namespace {

using platform::dialogs::Filter;

// Opens the menu and clicks one of its items.
void choose(Rig& rig, std::string_view label) {
  rig.h.click("☰", "button");
  rig.pass();
  rig.h.click(label, "menu");
  rig.pass();
}

TEST(MainWindow, TheMenusFileDialogsAnswerOnALaterPassAndACancelChangesNothing) {
  Rig rig;
  ASSERT_TRUE(rig.settled());
  test_support::TempFolder storage("menu-files");
  rig.application.storage = storage.path();
  rig.context.admin = true;
  rig.pass();

  struct Case {
    std::string_view item;
    Filter filter;
  };
  for (const Case& c : {Case{"Base configuration…", {"Hypex Filter Design (XML)", {"xml"}}},
                        Case{"Test profile…", {"TOML", {"toml"}}}}) {
    SCOPED_TRACE(std::string(c.item));
    auto& dialogs = rig.application.dialogs;
    const auto asked = dialogs.opened.size();
    choose(rig, c.item);
    ASSERT_EQ(dialogs.opened.size(), asked + 1);
    EXPECT_EQ(dialogs.opened.back().second.filters, std::vector<Filter>{c.filter});
    // The window goes on while the dialog is open; a second dialog is not offered meanwhile.
    rig.h.click("☰", "button");
    rig.pass();
    EXPECT_FALSE(rig.h.item(c.item, "menu").enabled);
    rig.h.press(ImGuiKey_Escape);
    dialogs.answer(std::nullopt);
    rig.pass();
    EXPECT_TRUE(rig.application.bases_loaded.empty());
    EXPECT_TRUE(rig.application.test_profile_texts.empty());
  }

  choose(rig, "Base configuration…");
  rig.application.dialogs.answer(storage / "Config.xml");
  rig.pass();
  EXPECT_EQ(rig.application.bases_loaded, (std::vector<std::optional<std::filesystem::path>>{storage / "Config.xml"}));

  // A file that is no profile is refused in the test-profile dialog, and nothing is installed.
  test_support::write_file(storage / "product.toml", "this is = not [a profile");
  choose(rig, "Test profile…");
  rig.application.dialogs.answer(storage / "product.toml");
  rig.pass();
  ASSERT_EQ(rig.application.test_profile_texts.size(), 1u);
  EXPECT_FALSE(rig.application.test_profile_texts[0].empty());
  EXPECT_FALSE(std::filesystem::exists(storage / "profils-test" / "product.toml"));
}

TEST(MainWindow, EscapeClosesTheMenuAndTheLanguageListWithoutChoosing) {
  Rig rig;
  rig.pass();
  rig.h.click("☰", "button");
  rig.pass();
  ASSERT_TRUE(rig.h.find("About", "menu"));
  rig.h.press(ImGuiKey_Escape);
  rig.pass();
  EXPECT_FALSE(rig.h.find("About", "menu"));
  EXPECT_FALSE(rig.application.opened);

  rig.h.click("language", "combo");
  rig.pass();
  ASSERT_TRUE(rig.h.find("Deutsch", "choice"));
  rig.h.press(ImGuiKey_Escape);
  rig.pass();
  EXPECT_FALSE(rig.h.find("Deutsch", "choice"));
  EXPECT_EQ(rig.settings.lang, i18n::Lang::En);
}

// The open list's window, when a combo's list is open.
ImGuiWindow* open_list(const Harness& h) {
  for (ImGuiWindow* w : h.context()->Windows)
    if (w->Active && (w->Flags & ImGuiWindowFlags_Popup) && std::string_view(w->Name).starts_with("##Combo_")) return w;
  return nullptr;
}

TEST(MainWindow, TheLanguageListHoldsItsNamesWithoutScrollingAndItsChoiceReadsInBothSchemes) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    window_test::Rig rig;
    // A body size that makes the list's height a fraction of a pixel, as a scaled window does.
    Harness h{[&] { rig.draw(); }, {.display = {1800.0f, 1050.0f}, .dark = dark, .body_px = 13.3f, .window = false}};
    const auto pass = [&] {
      rig.now += 20ms;
      h.frame();
    };
    pass();
    h.click("language", "combo");
    pass();
    pass();
    const ImGuiWindow* list = open_list(h);
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->ScrollbarY);
    for (const char* name : {"Français", "English", "Deutsch", "Norsk"})
      EXPECT_TRUE(list->InnerRect.Contains(h.item(name, "choice").rect.GetCenter())) << name;
    // The chosen entry's fill under the entry's text.
    const ImGuiStyle& style = h.context()->Style;
    const auto colour = [](ImVec4 c) {
      const auto byte = [](float f) { return static_cast<std::uint8_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
      return app::theme::Color{byte(c.x), byte(c.y), byte(c.z), byte(c.w)};
    };
    EXPECT_GE(app::theme::contrast(colour(style.Colors[ImGuiCol_Text]), colour(style.Colors[ImGuiCol_Header])), 4.5f);
    EXPECT_TRUE(h.paints(h.item("English", "choice").rect, ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_Header])));
  }
}

// The notice says what holds the close, the longest wait first, and the status line says the same,
// also once no unit is left to wait for.
TEST(MainWindow, WhileAHeldCloseWaitsThePanelSaysWhyAndStartsNothing) {
  Rig rig;
  ASSERT_TRUE(rig.settled());
  rig.pass();
  ASSERT_TRUE(rig.h.item("Play noise").enabled);
  const auto up_to_date = rig.status_line();
  ASSERT_EQ(up_to_date, "✔ Speakers up to date");
  const char* held = "The window closes as soon as the amplifiers hold their settings again.";
  const char* sent = "The window closes as soon as the speakers hold what is being sent to them.";
  const char* kept = "The window closes as soon as the measurements are saved.";
  const char* updated = "The window closes as soon as the amplifier update has finished.";
  const char* restoring = "Restoring…";
  const char* sending = "Sending to the speakers…";
  const char* updating = "Updating the amplifiers…";
  const char* closing = "Closing…";
  struct Case {
    app::CloseHolds holds;
    const char* says;
    const char* line;  // the status line's spinner text
  };
  const std::vector<Case> cases{
      {{.putting_back = true}, held, restoring},
      {{.updating = true}, updated, updating},
      {{.sending = true}, sent, sending},
      {{.keeping = true}, kept, closing},
      {{.putting_back = true, .sending = true, .keeping = true}, held, restoring},
      {{.sending = true, .keeping = true}, sent, sending},
  };
  const char* no_unit = "Waiting for a speaker…";
  for (const bool units : {true, false}) {
    SCOPED_TRACE(units ? "units connected" : "no unit");
    if (!units) {
      rig.application.switch_demo(false);
      rig.pass();
      ASSERT_TRUE(rig.h.find(no_unit, "hint"));
    }
    rig.context.close_pending = true;
    rig.context.gate = app::gate::Gate({app::gate::State::CloseGoing});
    for (const auto& c : cases) {
      SCOPED_TRACE(c.says);
      rig.context.close_holds = c.holds;
      rig.pass();
      EXPECT_TRUE(rig.h.find("Closing…", "label"));
      for (const char* text : {held, sent, kept, updated})
        EXPECT_EQ(rig.h.find(text) != nullptr, text == c.says) << text;
      for (const char* text : {restoring, sending, updating, closing, no_unit}) {
        EXPECT_EQ(rig.h.find(text, "hint") != nullptr, text == c.line) << text;
      }
      EXPECT_FALSE(rig.h.find(up_to_date, "status"));
      if (units) {
        EXPECT_FALSE(rig.h.item("Play noise").enabled);
      }
    }
    rig.context.close_pending = false;
    rig.context.gate = {};
    rig.context.close_holds = {};
    rig.pass();
    EXPECT_FALSE(rig.h.find("Closing…"));
    if (units) {
      EXPECT_EQ(rig.status_line(), up_to_date);
      EXPECT_TRUE(rig.h.item("Play noise").enabled);
    } else {
      EXPECT_TRUE(rig.h.find(no_unit, "hint"));
    }
  }
}

// A system whose last changes could not be saved: the status line says so, with why, for as long
// as they are not, and a close held for them says it before the window goes.
TEST(MainWindow, ASystemNotSavedIsSaidOnTheStatusLineAndBeforeTheWindowCloses) {
  Rig rig;
  ASSERT_TRUE(rig.settled());
  test_support::TempFolder data;
  rig.systems = app::systems::Systems::open(data.path());
  app::systems::Record salon;
  salon.id = "0123456789ab";
  salon.name = "Salon";
  rig.systems.add(salon);
  const auto file = data / "systemes" / "0123456789ab" / "systeme.json";
  // A folder where the record goes: its save fails as a full disk's would.
  std::filesystem::create_directories(file / "full");
  rig.pass();
  const auto before = rig.status_line();
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(rig.systems.save("0123456789ab"));
  const std::string said = rig.systems.not_kept()->en;
  rig.pass();
  EXPECT_EQ(rig.status_line(), said);

  const char* closes =
      "The window closes as soon as they are saved (tried again every five seconds). Close it once more to leave "
      "without them: at the next start, the system will be as it was saved before.";
  rig.context.close_pending = true;
  rig.context.close_holds.record = true;
  rig.pass();
  // Nothing but the record holds the close: nothing is said to be put back.
  EXPECT_FALSE(rig.h.find("Closing…"));
  EXPECT_TRUE(rig.h.find(said, "label"));
  EXPECT_TRUE(rig.h.find(closes));
  EXPECT_TRUE(rig.h.find(said, "status"));
  // A signal's close, which nobody may be there to repeat, says when it goes and with what.
  rig.context.close_ends_by = rig.now + 9500ms;
  rig.pass();
  EXPECT_TRUE(rig.h.find(
      "The program was asked to close: the window closes within 10\u00a0s, without these changes unless they can be "
      "saved by then. At the next start, the system will be as it was last saved."));
  EXPECT_FALSE(rig.h.find(closes));
  EXPECT_TRUE(rig.h.find(said, "label"));
  // French writes its apostrophes one way throughout what the close says.
  for (const bool bounded : {true, false}) {
    if (!bounded) rig.context.close_ends_by.reset();
    i18n::CURRENT = static_cast<std::uint8_t>(i18n::Lang::Fr);
    rig.pass();
    int saying = 0;
    for (const auto& i : rig.h.items()) {
      if (i.label.find("enregistr") == std::string::npos) continue;
      ++saying;
      EXPECT_EQ(i.label.find("’"), std::string::npos) << i.label;
    }
    EXPECT_GE(saying, 2);
    i18n::CURRENT = static_cast<std::uint8_t>(i18n::Lang::En);
  }
  rig.pass();
  // Closed again while the amplifiers are still written to: the window goes once they are,
  // saying until then what it leaves unsaved.
  rig.context.close_holds = {.sending = true};
  rig.pass();
  EXPECT_TRUE(rig.h.find("Closing…"));
  EXPECT_TRUE(rig.h.find(said, "label"));
  EXPECT_FALSE(rig.h.find(closes));

  rig.context.close_pending = false;
  std::filesystem::remove_all(file);
  ASSERT_TRUE(rig.systems.save_unsaved());
  rig.pass();
  EXPECT_FALSE(rig.h.find(said));
  EXPECT_EQ(rig.status_line(), before);
}

// A settings file that cannot be written (a full disk): the status line says so in the user's
// language once the amplifiers are quiet, after a system not kept, and only while it is true.
TEST(MainWindow, ASettingsFileNotWrittenIsSaidOnTheStatusLineWhileItIsNot) {
  Rig rig;
  ASSERT_TRUE(rig.settled());
  test_support::TempFolder data;
  auto storage = app::Storage::open(data / "stockage.json");
  storage.set("app", "(lang:Fr)");
  {
    const test_support::FileSizeLimit full(8);
    ASSERT_FALSE(storage.flush());
  }
  ASSERT_TRUE(storage.not_written());
  rig.pass();
  const auto before = rig.status_line();
  ASSERT_FALSE(before.empty());
  rig.context.settings_not_written = storage.not_written();
  for (const auto lang : {i18n::Lang::Fr, i18n::Lang::De, i18n::Lang::Nb, i18n::Lang::En}) {
    i18n::set_current(lang);
    rig.pass();
    EXPECT_EQ(rig.status_line(), storage.not_written()->in(lang));
  }
  EXPECT_TRUE(storage.not_written()->en.starts_with("The settings are not saved: ")) << storage.not_written()->en;

  // A system not kept as well: said first, the settings once it is kept.
  rig.systems = app::systems::Systems::open(data.path());
  app::systems::Record salon;
  salon.id = "0123456789ab";
  salon.name = "Salon";
  rig.systems.add(salon);
  const auto record = data / "systemes" / "0123456789ab" / "systeme.json";
  std::filesystem::create_directories(record / "full");
  ASSERT_TRUE(rig.systems.save("0123456789ab"));
  rig.pass();
  EXPECT_EQ(rig.status_line(), rig.systems.not_kept()->en);
  std::filesystem::remove_all(record);
  ASSERT_TRUE(rig.systems.save_unsaved());
  rig.pass();
  EXPECT_EQ(rig.status_line(), storage.not_written()->en);

  // Written at last: nothing more said.
  ASSERT_TRUE(storage.flush());
  EXPECT_FALSE(storage.not_written());
  rig.context.settings_not_written = storage.not_written();
  rig.pass();
  EXPECT_EQ(rig.status_line(), before);
}

// The notice lies over the bottom of the tools column: it moves nothing there (the step row and
// the cards stay where they were) and is seen however far the column is scrolled, which the
// close leaves where the user put it.
TEST(MainWindow, TheClosingNoticeLiesOverThePanelsBottomAndMovesNothing) {
  window_test::Rig rig;
  ASSERT_TRUE(rig.settled());
  rig.place();
  ASSERT_TRUE(rig.settled());
  Harness h{[&] { rig.draw(); }, {.display = {1100.0f, 680.0f}, .window = false}};
  h.frames(4);
  ImGui::SetCurrentContext(h.context());
  ImGuiWindow* tools = nullptr;
  for (ImGuiWindow* w : h.context()->Windows) {
    if (std::string_view(w->Name).find("/tools_") != std::string_view::npos) tools = w;
  }
  ASSERT_TRUE(tools);
  ASSERT_GT(tools->ScrollMax.y, 100.0f);
  const float steps = h.item("Amplifiers", "step").rect.Min.y, settings = h.item("SETTINGS", "title").rect.Min.y;
  rig.context.close_pending = true;
  rig.context.gate = app::gate::Gate({app::gate::State::CloseGoing});
  h.frames(2);
  EXPECT_FLOAT_EQ(tools->Scroll.y, 0.0f);
  EXPECT_FLOAT_EQ(h.item("Amplifiers", "step").rect.Min.y, steps);
  EXPECT_FLOAT_EQ(h.item("SETTINGS", "title").rect.Min.y, settings);
  const auto in_view = [&] {
    const auto& notice = h.item("Closing…");
    EXPECT_GE(notice.rect.Min.y, tools->Rect().Min.y);
    EXPECT_LE(notice.rect.Max.y, tools->Rect().Max.y + 0.5f);
    EXPECT_GT(notice.rect.Min.y, tools->Rect().GetCenter().y);
  };
  in_view();
  ImGui::SetScrollY(tools, tools->ScrollMax.y);
  h.frames(2);
  EXPECT_GT(tools->Scroll.y, 100.0f);
  in_view();
  rig.context.close_pending = false;
  h.frames(2);
  EXPECT_FALSE(h.find("Closing…"));
}

TEST(MainWindow, TheDocumentationItemOpensTheDocumentationPage) {
  Rig rig;
  rig.pass();
  choose(rig, "Documentation");
  EXPECT_EQ(rig.application.urls, std::vector<std::string>{std::string(EDITION.docs_url)});
}

// The logo in both schemes, from the edition's pictures or from broken bytes.
TEST(BrandLogo, EachSchemeLoadsItsOwnPictureOnceAndABrokenPictureDrawsNothing) {
  std::span<const std::uint8_t> png = EDITION.logo_light_png;
  // Whether the scheme's picture is kept after the pass.
  bool is_kept = false;
  float side = 0;
  Harness h{[&] {
    side = app::theme::pt(app::view::LOGO_SIDE);
    app::view::logo(png);
    const ImGuiID id = app::theme::combined(app::theme::global_id("brand_logo"), app::theme::is_dark() ? "dark" : "light");
    is_kept = app::theme::memory().get<float>(app::theme::combined(id, "width")).has_value();
  }};
  const auto kept = [&] { return is_kept; };
  h.frame();
  const auto& drawn = h.item("brand_logo", "image");
  EXPECT_FLOAT_EQ(drawn.rect.GetWidth(), side);
  EXPECT_FLOAT_EQ(drawn.rect.GetHeight(), side);
  EXPECT_TRUE(kept());

  // The dark scheme has its own; broken bytes are not drawn, not kept, and tried again.
  const std::array<std::uint8_t, 8> broken{0x89, 'P', 'N', 'G', 0, 0, 0, 0};
  png = broken;
  h.set_dark(true);
  h.frame();
  EXPECT_FALSE(h.find("brand_logo", "image"));
  EXPECT_FALSE(kept());
  png = EDITION.logo_dark_png;
  h.frame();
  EXPECT_TRUE(h.find("brand_logo", "image"));
  EXPECT_TRUE(kept());
  // Once kept, the picture is not decoded again: the kept one is drawn whatever the bytes.
  png = broken;
  h.frame();
  EXPECT_TRUE(h.find("brand_logo", "image"));
}

}  // namespace
