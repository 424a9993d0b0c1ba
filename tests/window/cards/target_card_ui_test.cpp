// The target card and the target's bass rows driven headless: the House values and the choices;
// the stepper, "Default" and the calibration on a demonstration system whose products bring
// their own rules, with a new computation only while one is under way.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "demo_rig.hpp"
#include "shown.hpp"
#include "test_support/language.hpp"
#include "test_support/view_harness.hpp"
#include "text/text.hpp"
#include "window/cards/target_bass.hpp"
#include "window/cards/target_card.hpp"
#include "window/theme/theme_blocks.hpp"

namespace {

using namespace app::measure_view;
using view_test::Harness;
using cards_test::has;

struct Counted final : AutoEqActions {
  bool under_way() const override { return busy; }
  void start_auto_eq() override { ++starts; }
  void change_settings(app::measurement::MeasureSettings changed) override { *settings = std::move(changed); }
  app::measurement::MeasureSettings* settings = nullptr;
  bool busy = false;
  int starts = 0;
};

TEST(TargetCardUi, HouseShowsItsValuesAndTheOtherChoicesNone) {
  test_support::Language en;
  autoeq::Target target = autoeq::House{};
  Harness h([&] { target_card(target); });
  h.frame();
  EXPECT_TRUE(has(h, "+3.0\u00a0dB"));
  EXPECT_TRUE(has(h, "\u22120.5\u00a0dB/oct"));
  h.click("Flat", "segment");
  EXPECT_TRUE(std::holds_alternative<autoeq::Flat>(target));
  h.frame();
  EXPECT_FALSE(has(h, "Bass"));
  EXPECT_FALSE(has(h, "Treble slope"));
  h.click("House", "segment");
  EXPECT_EQ(target, autoeq::Target(autoeq::House{3.0, 150.0, -0.5}));
}

TEST(TargetBassUi, TheStepperTheDefaultAndTheCalibration) {
  test_support::Language en;
  cards_test::DemoRig rig;
  const auto& system = rig.amps.system();
  const auto allotment = system.allotment_for(false);
  ASSERT_TRUE(allotment);
  const double product = allotment->rules.bass_db;
  Counted actions;
  actions.settings = &rig.settings;
  Harness h([&] { target_bass(rig.settings, system, actions); });
  h.frames(3);
  EXPECT_TRUE(has(h, "Target's bass"));
  EXPECT_FALSE(rig.settings.target_bass_db);  // drawn, not stored
  EXPECT_EQ(actions.starts, 0);
  const std::string default_label = "Default (" + app::text::number(1, true, product) + "\u00a0dB)";
  EXPECT_FALSE(has(h, default_label));

  h.click(" + ", "button");
  ASSERT_TRUE(rig.settings.target_bass_db);
  EXPECT_EQ(*rig.settings.target_bass_db, std::min(12.0, std::round((product + 0.5) * 2) / 2));
  EXPECT_EQ(actions.starts, 0);  // nothing to compute again
  h.frame();
  actions.busy = true;
  h.click(default_label, "button");
  EXPECT_FALSE(rig.settings.target_bass_db);
  EXPECT_EQ(actions.starts, 1);  // the proposal shown follows its target

  if (has_dry_rules(system)) {
    h.frame();
    h.click("Dry", "segment");
    EXPECT_TRUE(rig.settings.dry);
    EXPECT_EQ(actions.starts, 2);
  }
}

// While a change of the rows may not be computed (a measurement asked for, the units read), each
// of them is locked and says why on hover, and a click on it changes nothing and computes
// nothing: the proposal shown stays the one they show.
TEST(TargetBassUi, LockedRowsSayWhyAndChangeNothing) {
  test_support::Language en;
  cards_test::DemoRig rig;
  const auto& system = rig.amps.system();
  ASSERT_TRUE(has_dry_rules(system));
  const std::string why = "Not during a measurement or a restoration.";
  rig.settings.target_bass_db = 4.0;  // "Default" is drawn
  const auto before = rig.settings;
  Counted actions;
  actions.settings = &rig.settings;
  actions.busy = true;
  std::optional<i18n::Message> wait = i18n::Message::same(why);
  Harness h([&] { target_bass(rig.settings, system, actions, wait); });
  h.frames(2);
  const auto* to_default = [&]() -> const view_test::Item* {
    for (const auto& item : h.items())
      if (item.kind == "button" && item.label.starts_with("Default (")) return &item;
    return nullptr;
  }();
  ASSERT_TRUE(to_default);
  const std::string default_label = to_default->label;
  const std::pair<std::string, std::string> controls[] = {
      {" + ", "button"}, {" \u2212 ", "button"}, {default_label, "button"}, {"Dry", "segment"}};
  for (const auto& [label, kind] : controls) {
    SCOPED_TRACE(label);
    EXPECT_FALSE(h.item(label, kind).enabled);
    h.hover(label, kind);
    EXPECT_TRUE(has(h, why, "tooltip"));
    h.click(label, kind);
    h.frame();
    EXPECT_EQ(rig.settings, before);
    EXPECT_EQ(actions.starts, 0);
  }
  // Free again, the same click acts.
  wait.reset();
  h.frame();
  h.click(" + ", "button");
  EXPECT_NE(rig.settings, before);
  EXPECT_EQ(actions.starts, 1);
}

// The pass in which the calibration changes draws no target's bass (the next draws that of the
// other rules), yet what follows the rows keeps its place: a panel scrolled to its foot would
// otherwise close up and move the card under the pointer for good.
TEST(TargetBassUi, TheCalibrationsPassKeepsTheRoomOfTheTargetsBass) {
  test_support::Language en;
  cards_test::DemoRig rig;
  const auto& system = rig.amps.system();
  ASSERT_TRUE(has_dry_rules(system));
  Counted actions;
  actions.settings = &rig.settings;
  Harness h([&] {
    target_bass(rig.settings, system, actions);
    app::theme::primary_button("Below");
  });
  h.frames(3);
  const float below = h.item("Below", "button").rect.Min.y;
  for (const char* choice : {"Dry", "Natural"}) {
    SCOPED_TRACE(choice);
    h.click(choice, "segment");  // its last frame is the one of the change
    EXPECT_FALSE(has(h, "Target's bass"));
    EXPECT_EQ(h.item("Below", "button").rect.Min.y, below);
    h.frame();
    EXPECT_TRUE(has(h, "Target's bass"));
    EXPECT_EQ(h.item("Below", "button").rect.Min.y, below);
  }
}

// The first " + " brings "Default (…)": its place is kept before, in a card as narrow as the
// tools panel at the smallest window, where it goes below the stepper, and in a wide one, beside
// it; in every language with the window's own spacing. What follows the row does not move, and a
// second click where the first one went lands on " + " again.
TEST(TargetBassUi, TheDefaultComesWhereItsPlaceWasKept) {
  test_support::Language en;
  cards_test::DemoRig rig;
  const auto& system = rig.amps.system();
  Counted actions;
  actions.settings = &rig.settings;
  for (const float width : {400.0f, 1000.0f}) {
    Harness h(
        [&] {
          target_bass(rig.settings, system, actions);
          app::theme::primary_button("Below");
        },
        {.display = {width, 680.0f}, .body_px = 17.0f});
    ImGui::SetCurrentContext(h.context());
    app::theme::apply_spacing();
    for (const i18n::Lang lang : {i18n::Lang::Fr, i18n::Lang::En, i18n::Lang::De, i18n::Lang::Nb}) {
      SCOPED_TRACE(fmt::format("{} px, {}", width, i18n::name(lang)));
      i18n::set_current(lang);
      rig.settings.target_bass_db.reset();
      h.frames(3);
      const ImRect below = h.item("Below", "button").rect;
      const ImRect plus = h.item(" + ", "button").rect;
      h.click(" + ", "button");
      h.frames(2);
      ASSERT_TRUE(rig.settings.target_bass_db);
      const auto* to_default = [&]() -> const view_test::Item* {
        for (const auto& item : h.items())
          if (item.kind == "button" && item.label.find("(+") != std::string::npos) return &item;
        return nullptr;
      }();
      ASSERT_TRUE(to_default);
      EXPECT_FALSE(to_default->rect.Overlaps(plus));
      EXPECT_FALSE(to_default->rect.Overlaps(below));
      EXPECT_EQ(h.item("Below", "button").rect.Min.y, below.Min.y);
      EXPECT_EQ(h.item(" + ", "button").rect.Min.y, plus.Min.y);
      if (width > 500.0f) {
        EXPECT_EQ(to_default->rect.Min.y, plus.Min.y);  // beside the stepper
      }
    }
  }
}

}  // namespace
