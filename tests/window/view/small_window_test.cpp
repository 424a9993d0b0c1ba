// The main window at the smallest size it allows, over the demonstration's own units: the
// equaliser's per-speaker picker and its hint stay on their card, and its speaker choice unlocks
// the editor as the graphs' side tab does; a loaded calibration file keeps a whole "Remove"
// button beside "Choose…", and removing it takes an old refusal away; the raw card's advice
// keeps to its column.
#include <gtest/gtest.h>

#include <tuple>

#include "app/app_rig.hpp"
#include "app/kept/recordings.hpp"
#include "app/measure/assistant_rig.hpp"
#include "road.hpp"
#include "window/dialogs/eq_panel.hpp"

namespace {

using app::measurement::Side;
using road_test::Road;

// The last item drawn with that label and kind, if any.
const view_test::Item* last(const Road& road, std::string_view label, std::string_view kind) {
  const view_test::Item* found = nullptr;
  for (const auto& i : road.h.items()) {
    if (i.label == label && i.kind == kind) found = &i;
  }
  return found;
}

// Every unit placed as the placement card would: at the program's text size the card's lower
// buttons are out of view.
void place_every_unit(Road& road) {
  auto& app = *road.app;
  ASSERT_TRUE(road.until([&] { return app_test::settled(app, 4); }));
  auto& d = app::AppRig{app}.devices();
  for (const auto& key : d.product_units()) {
    if (!d.placement_refusal()) break;
    d.place(key, speaker_system::Side::Left, app::AppRig{app}.base(), app::AppRig{app}.wanted());
    ASSERT_TRUE(road.until([&] { return app_test::settled(app, 4); }));
  }
  ASSERT_FALSE(d.placement_refusal());
}

// The card keeps to its column, and so does every hint drawn on it.
void within_column(const Road& road, const view_test::Item& card) {
  EXPECT_LE(card.rect.Max.x, card.clip.Max.x);
  for (const auto& item : road.h.items()) {
    if (item.kind == "hint" && card.rect.Contains(item.rect.GetCenter())) {
      EXPECT_LE(item.rect.Max.x, card.rect.Max.x) << item.label;
    }
  }
}

TEST(SmallWindow, ThePerSpeakerPickerFitsItsCardAndChoosesTheSpeakerToEdit) {
  for (const auto& [lang, left_name, right_name] :
       {std::tuple{i18n::Lang::En, "Left", "Right"}, std::tuple{i18n::Lang::De, "Links", "Rechts"}}) {
    Road road(std::nullopt, {1100.0f, 680.0f}, std::nullopt, 17.0f);
    auto& app = *road.app;
    place_every_unit(road);
    app::AppRig{app}.settings().lang = lang;
    i18n::set_current(lang);
    app::measurement::AssistantRig{app::AppRig{app}.assistant()}.raw() =
        kept_test::results_of({{Side::Left, "A"}, {Side::Right, "B"}}, 1);
    app.show_both_sides(true);
    app::AppRig{app}.wanted().set_link(app::device::EQUALISER, app::device::Link::PerUnit, app.devices().system()->slots.size());
    app.views().scroll_to = app::measurement::ScrollRequest::to(app::measurement::Step::Equaliser);
    ASSERT_TRUE(road.until([&] { return last(road, right_name, "segment") && last(road, "eq-tools", "card"); }));
    // The card unfolds and comes into view at its own pace: the click waits for the picker to stand
    // still, or it lands where the picker was a pass before.
    ImVec2 was{-1.0f, -1.0f};
    ASSERT_TRUE(road.until([&] {
      const auto* right = last(road, right_name, "segment");
      const bool still = right && right->rect.Min.x == was.x && right->rect.Min.y == was.y;
      if (right) was = right->rect.Min;
      return still && app_test::settled(app, 4);
    }));
    ASSERT_TRUE(app::view::mixed_sides_lock(app.wanted(), app.assistant().both_sides(), app.assistant().raw()));
    const auto* card = last(road, "eq-tools", "card");
    const auto* left = last(road, left_name, "segment");
    const auto* right = last(road, right_name, "segment");
    ASSERT_TRUE(card && left && right);
    EXPECT_LE(right->rect.Max.x, card->rect.Max.x);
    EXPECT_GE(left->rect.Min.x, card->rect.Min.x);
    within_column(road, *card);

    road.h.click_at(right->rect.GetCenter());
    road.h.frames(2);
    EXPECT_FALSE(app::view::mixed_sides_lock(app.wanted(), app.assistant().both_sides(), app.assistant().raw()));
    const auto& raw = *app.assistant().raw();
    ASSERT_LT(app.views().graph_view.graph_side, raw.averages.size());
    EXPECT_EQ(raw.side_of(*raw.averages[app.views().graph_view.graph_side]), Side::Right);
    EXPECT_EQ(app.devices().system()->slots[app.wanted().shown()].side(), speaker_system::Side::Right);
  }
}

// Before the first measurement the raw card ends its advice with an information icon: the
// advice wraps short of it, so the card keeps to its column like the cards above it.
TEST(SmallWindow, TheRawCardsAdviceAndItsIconKeepToTheColumn) {
  for (const auto lang : {i18n::Lang::En, i18n::Lang::De}) {
    Road road(std::nullopt, {1100.0f, 680.0f}, std::nullopt, 17.0f);
    auto& app = *road.app;
    place_every_unit(road);
    app::AppRig{app}.settings().lang = lang;
    i18n::set_current(lang);
    app.check_capabilities({}, true);
    app.views().scroll_to = app::measurement::ScrollRequest::to(app::measurement::Step::Raw);
    ASSERT_TRUE(road.until([&] { return last(road, "i", "info") && last(road, "measure-raw", "card"); }));
    road.h.frames(20);
    const auto* raw = last(road, "measure-raw", "card");
    const auto* setup = last(road, "measure-setup", "card");
    ASSERT_TRUE(raw && setup);
    EXPECT_LE(raw->rect.Max.x, setup->rect.Max.x);
    within_column(road, *raw);
    for (const auto& item : road.h.items()) {
      if (item.kind == "info" && raw->rect.Contains(item.rect.GetCenter())) {
        EXPECT_LE(item.rect.Max.x, raw->rect.Max.x);
      }
    }
  }
}

TEST(SmallWindow, ALoadedCalibrationKeepsAWholeRemoveButtonThatClearsAnOldRefusal) {
  for (const auto lang : {i18n::Lang::En, i18n::Lang::De}) {
    Road road(std::nullopt, {1100.0f, 680.0f});
    auto& app = *road.app;
    ASSERT_TRUE(road.place_every_unit(4));
    app::AppRig{app}.settings().lang = lang;
    i18n::set_current(lang);
    app::AppRig{app}.settings().measure.cal = "/home/listener/measurement-microphone-7103921.txt";
    app::AppRig{app}.settings().measure.cal_name = "measurement-microphone-7103921.txt";
    app.views().calibration_error = "bad_cal.txt: fewer than two frequency / level points";
    road.h.frames(3);
    road.click_still(lang == i18n::Lang::En ? "Connection" : "Verbindung", "header");
    const std::string remove = lang == i18n::Lang::En ? "Remove" : "Entfernen";
    ASSERT_TRUE(road.until([&] { return last(road, remove, "button") != nullptr; }));
    road.h.frames(20);
    const auto* button = last(road, remove, "button");
    const auto* card = last(road, "measure-setup", "card");
    ASSERT_TRUE(button && card);
    // A whole button (at least 72 points wide), inside its card.
    EXPECT_GE(button->rect.GetWidth(), 72.0f);
    EXPECT_LE(button->rect.Max.x, card->rect.Max.x);
    road.h.click_at(button->rect.GetCenter());
    road.h.frames(2);
    EXPECT_FALSE(app.settings().measure.cal);
    EXPECT_FALSE(app.views().calibration_error);
  }
}

}  // namespace
