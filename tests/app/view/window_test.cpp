// The main window driven headless over the demonstration units: the language box, the listening
// card on the emulated amplifiers, the placement card's identification and sides, the menu's
// demonstration switch and the step bar following the workflow.
#include <gtest/gtest.h>

#include <thread>

#include "test_support/view_harness.hpp"
#include "window_rig.hpp"

namespace {

using namespace std::chrono_literals;
using view_test::Harness;
using window_test::Devices;
using window_test::Step;

struct Rig : window_test::Rig {
  Harness h{[this] { draw(); }, {.display = {1800.0f, 1050.0f}, .window = false}};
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
  EXPECT_FALSE(rig.devices.problem) << rig.devices.problem->en;
  ASSERT_TRUE(rig.pump_until([&] { return rig.devices.preset() == 2; }));
  // Both speakers play it (subwoofers whose presets are modes keep theirs).
  EXPECT_TRUE(rig.pump_until([&] {
    const auto keys = rig.devices.product_units();
    return std::all_of(keys.begin(), keys.end(), [&](const auto& key) {
      return rig.devices.units.at(key).product->role != product::Role::Monitor ||
             app::device::current_preset(rig.devices.snapshot(key)->status) == 2;
    });
  }));
  ASSERT_TRUE(rig.settled());

  // The slider lands on whole decibels, and every unit moves by the same step.
  rig.pass();
  const auto before = rig.devices.volume_reference()->status.master_volume_db;
  const ImRect slider = rig.h.item("volume", "slider").rect;
  rig.h.drag(ImVec2(slider.Min.x + 2.0f, slider.GetCenter().y), ImVec2(slider.GetWidth() * 0.5f, 0.0f));
  ASSERT_TRUE(rig.volume);
  const double asked = rig.volume->first;
  EXPECT_EQ(asked, std::round(asked));
  EXPECT_NE(asked, before);
  ASSERT_TRUE(rig.pump_until([&] {
    const auto* ref = rig.devices.volume_reference();
    return ref && std::abs(ref->status.master_volume_db - asked) < 0.01;
  }));
}

TEST(MainWindow, ThePlacementCardIdentifiesAUnitAndMovesItToTheOtherSide) {
  Rig rig;
  ASSERT_TRUE(rig.settled());
  rig.pass();
  const auto* monitor = rig.unit_of_role(product::Role::Monitor);
  ASSERT_NE(monitor, nullptr);
  const std::string key = monitor->descriptor.path;
  const std::size_t index = [&] {
    for (std::size_t i = 0; i < rig.devices.emulators->size(); ++i) {
      auto e = (*rig.devices.emulators)[i].lock();
      if (e->descriptor().serial == monitor->descriptor.serial) return i;
    }
    return std::size_t{99};
  }();
  ASSERT_LT(index, rig.devices.emulators->size());

  // The first row is a monitor's (units without a product, then speakers, then subwoofers).
  rig.h.click("Play noise", "button");
  EXPECT_TRUE(rig.devices.identifying);
  const std::string identified = rig.devices.identifying->first;
  ASSERT_TRUE(rig.pump_until([&] {
    for (auto& e : *rig.devices.emulators) {
      auto u = e.lock();
      const auto* s = rig.devices.snapshot(identified);
      if (s && u->descriptor().serial == s->descriptor.serial && u->dsp.noise) return true;
    }
    return false;
  }));
  rig.pass();
  rig.h.click("Stop the noise", "button");
  EXPECT_FALSE(rig.devices.identifying);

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
  EXPECT_EQ(rig.scroll_to, app::view::HANDLED);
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
