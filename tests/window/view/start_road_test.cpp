// What the user does while the start reads the amplifiers, over the demonstration as the program
// starts it, on a home where the units were placed before: the controls that write to the
// amplifiers wait, saying why, until every unit, every preset a write goes to and the system they
// form are read; a drag tried meanwhile leaves every preset of every unit as it was and the editor
// on what they hold, and one made once they are read reaches every preset. "Measure" waits as well
// for the kept measurements, so that it always asks before it replaces them, and the preset choice
// until every preset is read; "Equalise automatically" waits for the reads that go on once the kept
// measurements are in.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app_rig.hpp"
#include "app/measure/assistant_rig.hpp"
#include "app/proposal_rig.hpp"
#include "held.hpp"
#include "road.hpp"
#include "test_support/files.hpp"

namespace {

using namespace std::chrono_literals;
using road_test::Gate;
using road_test::HeldLoads;
using road_test::Road;
using road_test::gated_road;
using road_test::measure_in;
using road_test::nothing_read;
using road_test::place_units_in;
using road_test::played_read;
using road_test::raw_card_open;

constexpr std::string_view READING = "Reading the amplifiers…";

TEST(StartRoad, WhatWritesWaitsUntilTheUnitsAreReadAndNothingTriedMeanwhileIsLost) {
  const test_support::TempFolder data("start-road");
  ASSERT_NO_FATAL_FAILURE(place_units_in(data.path()));

  struct Phase {
    std::string_view name;
    Gate::Picks from;  // where the start's reads stand still; none: they all go through
  };
  const std::vector<Phase> phases{
      {"nothing read", nothing_read},
      {"a played preset read, the others not", played_read},
      {"everything read", {}},
  };
  for (const auto& phase : phases) {
    SCOPED_TRACE(phase.name);
    const auto started = gated_road(data.path(), phase.from);
    const auto& gate = started.gate;
    auto& road = *started.road;
    auto& app = *road.app;
    app::AppRig{app}.settings().eq_mode = app::eq_editor::EqMode::Curve;
    const auto before = road.held_in_every_preset();
    const bool held = static_cast<bool>(phase.from);
    if (held) {
      ASSERT_TRUE(road.until([&] { return gate->holding && road.band_point(5); }, 60s));
    } else {
      ASSERT_TRUE(road.until([&] { return !app.devices().reading() && !app.systems().recognising() && road.idle(); }, 60s));
      ASSERT_TRUE(app.systems().current());
    }
    for (int i = 0; i < 5; ++i) road.pass();
    const auto& units = app.devices().units();
    const bool some_read = std::ranges::any_of(units, [](const auto& u) { return u.second.read; });
    if (phase.name == "nothing read") {
      EXPECT_FALSE(some_read);
    } else if (held) {
      EXPECT_TRUE(some_read);
    }
    EXPECT_EQ(app.devices().reading(), held);

    // The controls that write wait and say why; the volume, which nothing read puts over, and the
    // placement do not.
    const auto* curve = road.h.find("eq_curve", "plot");
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->enabled, !held);
    ASSERT_TRUE(road.h.find("Every preset", "segment"));
    EXPECT_EQ(road.h.find("Every preset", "segment")->enabled, !held);
    ASSERT_TRUE(road.h.find("volume", "slider"));
    EXPECT_TRUE(road.h.find("volume", "slider")->enabled);
    EXPECT_EQ(road.hover_says("eq_curve", "plot", READING), held) << "the curve's hover";

    const auto point = road.band_point(5);
    ASSERT_TRUE(point);
    const auto wanted = app.wanted().eqs();
    road.h.drag(*point, ImVec2(0.0f, -40.0f));
    road.pass();
    if (held) {
      EXPECT_EQ(app.wanted().eqs(), wanted) << "the editor took a drag it cannot send";
      EXPECT_FALSE(app.devices().debounced().eq_at());
      EXPECT_FALSE(road.shows("Sending to the speakers…"));
      gate->let_go();
    } else {
      EXPECT_NE(app.wanted().eqs(), wanted);
    }
    ASSERT_TRUE(road.until([&] { return !app.devices().reading() && !app.systems().recognising() && road.idle(); }, 60s));
    for (int i = 0; i < 5; ++i) road.pass();

    // What every preset of every unit holds once it is all read.
    const auto after = road.held_in_every_preset();
    if (held) {
      EXPECT_EQ(after, before);
      // Nothing jumps back: the editor shows what the units play.
      EXPECT_EQ(app.wanted().eqs()[0].bands[4], road.held_eqs()[0].bands[4]);
    } else {
      EXPECT_NE(after, before);
      for (std::size_t u = 0; u < after.size(); ++u) {
        SCOPED_TRACE(u);
        EXPECT_EQ(after[u][1].bands[4], after[u][0].bands[4]);
        EXPECT_EQ(after[u][2].bands[4], after[u][0].bands[4]);
      }
    }
  }
}

// "Measure" and the preset choice at each moment of a start on a home with kept measurements:
// until the units, every preset and the kept measurements are read, "Measure" is drawn locked and
// says why, and a click on it asks nothing, also in administrator mode, where it measures
// unplaced units, with the equaliser set per speaker; the presets wait with the same reason. Once
// all is read, "Measure" asks what to do with the kept measurements, which are still all there.
TEST(StartRoad, MeasureAndThePresetsWaitForWhatTheStartHasNotReadYet) {
  const test_support::TempFolder data("start-measure");
  ASSERT_NO_FATAL_FAILURE(measure_in(data.path()));
  constexpr std::string_view KEPT = "Reading the kept measurements…";
  constexpr std::string_view NOT_BASE = "This preset does not hold the base configuration in every amplifier yet";

  struct Phase {
    std::string_view name;
    Gate::Picks from;  // where the start's reads stand still; none: they all go through
    bool hold_kept;    // the kept measurements' load stands still
    bool admin;
    std::optional<std::string_view> says;  // why "Measure" waits; none: it does not
  };
  const std::vector<Phase> phases{
      {"nothing read, administrator, per speaker", nothing_read, false, true, READING},
      {"a played preset read, the others not", played_read, false, false, READING},
      {"the units read, the kept measurements not", {}, true, true, KEPT},
      {"everything read", {}, false, false, std::nullopt},
  };
  for (const auto& phase : phases) {
    SCOPED_TRACE(phase.name);
    const auto started = gated_road(data.path(), phase.from);
    const auto& gate = started.gate;
    auto& road = *started.road;
    auto& app = *road.app;
    app::AppRig rig{app};
    rig.admin() = phase.admin;
    if (phase.admin) {
      rig.settings().links[app::device::EQUALISER] = app::device::Link::PerUnit;
      rig.wanted() = app::device::Wanted(rig.settings().links);
    }
    std::optional<HeldLoads> loads;
    if (phase.hold_kept) loads.emplace(app);
    app.check_capabilities({}, true);
    const auto before = road.held_in_every_preset();
    const auto all_read = [&] {
      return !app.devices().reading() && !app.systems().recognising() && !app.assistant().loading() && road.idle();
    };
    if (phase.from) {
      ASSERT_TRUE(road.until([&] { return gate->holding; }, 60s));
    } else if (phase.hold_kept) {
      ASSERT_TRUE(road.until([&] { return loads->holding() && !app.devices().reading() && road.idle(); }, 60s));
    } else {
      ASSERT_TRUE(road.until(all_read, 60s));
    }
    ASSERT_TRUE(raw_card_open(road));
    for (int i = 0; i < 5; ++i) road.pass();

    EXPECT_EQ(road.can_click("Measure"), !phase.says);
    if (phase.says) {
      // What the units read so far may already refuse a measurement, which the card says;
      // otherwise "Measure" says what it waits for.
      const auto refusal = app.assistant().measure_refusal(app.settings().measure, app.amps(), phase.admin);
      if (refusal) {
        EXPECT_TRUE(road.shows(refusal->text()));
      } else {
        EXPECT_TRUE(road.hover_says("Measure", "button", *phase.says)) << "the hover of Measure";
      }
      road.h.click("Measure", "button");
      road.pass();
      road.pass();
      EXPECT_FALSE(app.views().dialog) << "Measure opened a window it cannot answer yet";
      EXPECT_FALSE(app.assistant().request());
    }
    // The preset choice waits for the presets alone, with the reason its own hover would hide.
    const bool units_unread = phase.says == READING;
    for (const char* preset : {"2", "3"}) {
      SCOPED_TRACE(preset);
      const auto* segment = road.h.find(preset, "segment");
      ASSERT_TRUE(segment);
      EXPECT_EQ(segment->enabled, !units_unread);
      if (!units_unread) continue;
      EXPECT_TRUE(road.hover_says(preset, "segment", READING));
      EXPECT_FALSE(std::ranges::any_of(road.h.items(), [&](const auto& i) { return i.label.starts_with(NOT_BASE); }));
      road.h.click(preset, "segment");
      road.pass();
      EXPECT_FALSE(app.devices().queue().has(app::device::Job{app::device::Job::Kind::Preset, 0}));
      EXPECT_FALSE(app.devices().problem());
    }

    gate->let_go();
    if (loads) loads->let_go();
    ASSERT_TRUE(road.until(all_read, 60s));
    EXPECT_EQ(road.held_in_every_preset(), before) << "something was written to the units";
    EXPECT_EQ(road.positions(app::measurement::Side::Left), 1u);
    EXPECT_EQ(road.positions(app::measurement::Side::Right), 1u);
    EXPECT_TRUE(road.click_measure());
    EXPECT_TRUE(road.dialog_is<app::dialog::KeptMeasurements>()) << "the kept measurements would be replaced without asking";
    EXPECT_FALSE(app.assistant().request());
  }
}

// On a home with kept measurements, the start reads the units' other presets after the kept
// measurements are in: "Equalise automatically" is drawn locked, says why, and asked for all the
// same computes nothing, since the proposal would be made from an equaliser and a crossover not
// read yet. Once the reads end, it computes.
TEST(StartRoad, TheAutomaticEqualiserWaitsForTheReadsThatGoOnAfterTheKeptMeasurements) {
  const test_support::TempFolder data("start-auto-eq");
  ASSERT_NO_FATAL_FAILURE(measure_in(data.path()));
  constexpr std::string_view START = "Equalise automatically";
  const auto started = gated_road(data.path(), played_read);
  const auto& gate = started.gate;
  auto& road = *started.road;
  auto& app = *road.app;
  const auto& assistant = app.assistant();
  ASSERT_TRUE(road.until([&] { return gate->holding && assistant.raw() && !assistant.loading(); }, 60s))
      << "the kept measurements came after every read";
  ASSERT_TRUE(app.devices().reading());
  if (road.shows("Harman")) road.click_still("Harman", "segment");
  ASSERT_TRUE(road.until([&] { return road.h.find(START, "button") != nullptr; }, 10s));
  for (int i = 0; i < 5; ++i) road.pass();

  EXPECT_FALSE(road.can_click(START));
  // The panel turned under the pointer until the button stands in view.
  for (int notch = 0; notch < 40; ++notch) {
    const auto* button = road.h.find(START, "button");
    ASSERT_TRUE(button);
    if (button->rect.Min.y >= button->clip.Min.y && button->rect.Max.y <= button->clip.Max.y) break;
    road.h.move_to(ImVec2(button->rect.GetCenter().x, button->clip.GetCenter().y));
    road.h.wheel(-1.0f);
    road.pass();
  }
  EXPECT_TRUE(road.hover_says(START, "button", READING)) << "the hover of " << START;
  road.h.click(START, "button");
  road.pass();
  app.start_auto_eq();
  for (int i = 0; i < 5; ++i) road.pass();
  EXPECT_TRUE(assistant.auto_eq().drafts().empty());
  EXPECT_FALSE(assistant.auto_eq().computing());
  EXPECT_TRUE(gate->holding);

  gate->let_go();
  ASSERT_TRUE(road.until([&] { return !app.devices().reading() && !app.systems().recognising() && road.idle(); }, 60s));
  ASSERT_TRUE(road.until([&] { return road.can_click(START); }, 10s));
  road.click_still(START, "button");
  ASSERT_TRUE(road.until([&] { return !assistant.auto_eq().drafts().empty(); }, 60s))
      << (assistant.auto_eq().error() ? assistant.auto_eq().error()->en : "no proposal");
}

// The items of that kind drawn inside the card of id `card`; any kind when empty.
std::vector<const view_test::Item*> in_card(const Road& road, std::string_view card, std::string_view kind = {}) {
  std::vector<const view_test::Item*> out;
  const auto* frame = road.h.find(card, "card");
  if (!frame) return out;
  for (const auto& item : road.h.items()) {
    if (item.kind == "card" || (!kind.empty() && item.kind != kind)) continue;
    if (frame->rect.Contains(item.rect)) out.push_back(&item);
  }
  return out;
}
bool card_says(const Road& road, std::string_view card, std::string_view text) {
  return std::ranges::any_of(in_card(road, card), [&](const auto* i) { return i->label == text; });
}

// What the window says at each moment of a start on a home with kept measurements: while the
// units are read, the top bar, the step bar and the cards say so rather than count the units
// listed so far, tick a step, offer the speakers of part of the system or ask for a measurement
// that is kept; while only the kept measurements are read, the final card says so.
TEST(StartRoad, WhatTheStartHasNotReadYetIsSaidAsReadNotGuessed) {
  const test_support::TempFolder data("start-said");
  ASSERT_NO_FATAL_FAILURE(measure_in(data.path()));
  constexpr std::string_view KEPT = "Reading the kept measurements…";

  struct Phase {
    std::string_view name;
    Gate::Picks from;  // where the start's reads stand still; none: they all go through
    bool hold_kept;    // the kept measurements' load stands still
    std::string_view badge;
    std::optional<std::string_view> final_says;  // the final card's hint; none: it has results to compare
  };
  const std::vector<Phase> phases{
      {"nothing read", nothing_read, false, "Demo · Reading the amplifiers…", READING},
      {"a played preset read, the others not", played_read, false, "Demo · Reading the amplifiers…", READING},
      {"the units read, the kept measurements not", {}, true, "Demo · 4 simulated speakers", KEPT},
      {"everything read", {}, false, "Demo · 4 simulated speakers", std::nullopt},
  };
  for (const auto& phase : phases) {
    SCOPED_TRACE(phase.name);
    const auto started = gated_road(data.path(), phase.from);
    auto& road = *started.road;
    auto& app = *road.app;
    std::optional<HeldLoads> loads;
    if (phase.hold_kept) loads.emplace(app);
    app.check_capabilities({}, true);
    if (phase.from) {
      ASSERT_TRUE(road.until([&] { return started.gate->holding && road.shows("Raw measurement"); }, 60s));
    } else if (phase.hold_kept) {
      ASSERT_TRUE(road.until([&] { return loads->holding() && !app.devices().reading() && road.idle(); }, 60s));
    } else {
      ASSERT_TRUE(road.until([&] { return !app.loading() && road.idle(); }, 60s));
    }
    for (int i = 0; i < 5; ++i) road.pass();
    const bool units_unread = phase.badge != "Demo · 4 simulated speakers";
    EXPECT_EQ(app.start_lacks(app::App::Needs::Units).has_value(), units_unread);

    const auto* badge = road.h.find(phase.badge, "badge");
    EXPECT_TRUE(badge) << "the top bar's count";
    const bool ticked = std::ranges::any_of(road.h.items(), [](const auto& i) { return i.label == "✔"; });
    EXPECT_EQ(ticked, !units_unread) << "a step ticked";
    // The speakers offered come from the whole system, once it is known; the card may have folded
    // once the kept measurements made another step the one to do.
    if (!units_unread) {
      ASSERT_TRUE(raw_card_open(road));
    }
    EXPECT_EQ(in_card(road, "measure-raw", "checkbox").empty(), units_unread);
    EXPECT_EQ(card_says(road, "measure-raw", READING), units_unread);
    EXPECT_FALSE(card_says(road, "measure-final", "Measure first (step 3).")) << "kept positions said missing";
    if (phase.final_says) {
      EXPECT_TRUE(card_says(road, "measure-final", *phase.final_says));
    }
    started.gate->let_go();
    if (loads) loads->let_go();
    ASSERT_TRUE(road.until([&] { return !app.loading() && road.idle(); }, 60s));
  }
}

// The kept measurements come in while the pointer rests on "Measure", in a window too short for
// every card: the guide would fold the cards of the steps done, and the click would land on
// what came up in their place. The cards stay where they are while the pointer is over them;
// the click asks what to do with the kept measurements; the guide opens the step to do once the
// pointer has left the cards.
TEST(StartRoad, KeptMeasurementsReadUnderThePointerMoveNothingItAimsAt) {
  const test_support::TempFolder data("start-fold");
  ASSERT_NO_FATAL_FAILURE(measure_in(data.path()));
  Road road(std::nullopt, {1100.0f, 680.0f}, data.path());
  auto& app = *road.app;
  HeldLoads loads(app);
  app.check_capabilities({}, true);
  ASSERT_TRUE(road.until([&] { return loads.holding() && !app.devices().reading() && road.idle(); }, 60s));
  ASSERT_TRUE(raw_card_open(road));
  for (int i = 0; i < 20; ++i) road.pass();
  const auto* measure = road.h.find("Measure", "button");
  ASSERT_TRUE(measure);
  const ImRect aimed = measure->rect;
  road.h.move_to(aimed.GetCenter());
  road.pass();

  loads.let_go();
  // Until the load is in, then longer than the guide takes to settle on the step to do and the
  // cards to fold.
  const auto still = [&] {
    const auto* now = road.h.find("Measure", "button");
    return now && now->rect.Min.y == aimed.Min.y;
  };
  ASSERT_TRUE(road.until([&] { return !still() || !app.loading(); }, 60s));
  for (int i = 0; i < 60 && still(); ++i) road.pass();
  ASSERT_TRUE(still()) << "Measure moved under the pointer";
  ASSERT_FALSE(app.loading());
  ASSERT_TRUE(app.views().guide.folded) << "the tools column fits: nothing folds";
  ASSERT_TRUE(road.can_click("Measure"));
  road.h.click_at(aimed.GetCenter());
  const auto asked = [&] { return app.views().dialog || app.assistant().request() || app.assistant().run(); };
  ASSERT_TRUE(road.until(asked, 5s)) << "the click landed elsewhere";
  EXPECT_EQ(road.positions(app::measurement::Side::Left), 1u) << "the kept measurements were replaced";
  if (app.views().dialog) {
    EXPECT_TRUE(road.dialog_is<app::dialog::KeptMeasurements>());
    app.views().dialog.reset();
  } else {
    app.stop_measurement();
    ASSERT_TRUE(road.until([&] { return !app.assistant().request() && !app.assistant().run() && road.idle(); }, 60s));
  }

  // Away from the cards, the guide shows the step to do.
  road.h.move_to(ImVec2(900.0f, 300.0f));
  EXPECT_TRUE(road.until([&] { return !road.shows("Measure") && road.shows("Equalise automatically"); }, 10s));
}

// The items of the tools panel, where the step cards stand, by kind and label.
std::map<std::string, ImRect> panel_items(const Road& road) {
  std::map<std::string, ImRect> out;
  const auto* card = road.h.find("measure-raw", "card");
  if (!card) return out;
  for (const auto& item : road.h.items()) {
    if (item.kind == "tooltip" || item.rect.Min.x < card->rect.Min.x - 1.0f || item.rect.Max.x > card->rect.Max.x + 1.0f)
      continue;
    out.emplace(item.kind + " " + item.label, item.rect);
  }
  return out;
}
bool positions_listed(const Road& road) {
  return std::ranges::any_of(road.h.items(), [](const auto& i) { return i.kind == "button" && i.label.starts_with("× "); });
}

// The kept measurements come in while the pointer rests on the tools panel under the raw card,
// where their positions would be listed: the list, the automatic equaliser they bring and the step
// they make the one to do would push down or fold away what it rests on. Nothing in the panel
// moves while it rests, though the measurements are in; once it leaves, the positions are listed
// and the guide opens the step to do.
TEST(StartRoad, KeptMeasurementsReadUnderARestingPointerWaitForItToLeave) {
  const test_support::TempFolder data("start-rest");
  ASSERT_NO_FATAL_FAILURE(measure_in(data.path()));
  Road road(std::nullopt, {1800.0f, 1050.0f}, data.path());
  auto& app = *road.app;
  HeldLoads loads(app);
  app.check_capabilities({}, true);
  ASSERT_TRUE(road.until([&] { return loads.holding() && !app.devices().reading() && road.idle(); }, 60s));
  for (int i = 0; i < 20; ++i) road.pass();
  const auto* raw = road.h.find("measure-raw", "card");
  ASSERT_TRUE(raw);
  const auto below = std::ranges::find_if(road.h.items(), [&](const auto& i) {
    return i.kind == "header" && i.rect.Min.y > raw->rect.Max.y && i.rect.Max.x <= raw->rect.Max.x;
  });
  ASSERT_NE(below, road.h.items().end()) << "no card under the raw card";
  const std::string aimed = below->label;
  const ImVec2 rest = below->rect.GetCenter();
  road.h.move_to(rest);
  road.pass();
  road.pass();
  const auto before = panel_items(road);
  ASSERT_TRUE(before.contains("header " + aimed));

  loads.let_go();
  // Until the load is in, then longer than the guide takes to settle on the step to do and fold
  // the cards of the steps done.
  int after_load = 0;
  while (after_load < 80) {
    road.pass();
    if (!app.assistant().loading()) ++after_load;
    const auto now = panel_items(road);
    for (const auto& [key, rect] : now) {
      const auto was = before.find(key);
      ASSERT_TRUE(was == before.end() || was->second.Min.y == rect.Min.y)
          << key << " moved from " << was->second.Min.y << " to " << rect.Min.y << (after_load ? " after" : " before")
          << " the load came in";
    }
    ASSERT_TRUE(now.contains("header " + aimed)) << aimed << " went from under the pointer";
    ASSERT_TRUE(road.shows("Measure")) << "the raw card folded under the pointer";
    ASSERT_FALSE(positions_listed(road)) << "the positions were listed under the pointer";
    ASSERT_FALSE(road.shows("Equalise automatically"));
  }
  ASSERT_EQ(road.positions(app::measurement::Side::Left), 1u) << "the kept measurements are not in";
  ASSERT_TRUE(app.views().guide.folded) << "the tools column fits: nothing folds";

  // Away from the panel, the guide shows the step to do, and the raw card, opened again, lists the
  // kept positions.
  road.h.move_to(ImVec2(1200.0f, 500.0f));
  EXPECT_TRUE(road.until([&] { return road.shows("Equalise automatically") && !road.shows("Measure"); }, 10s));
  ASSERT_TRUE(raw_card_open(road));
  EXPECT_TRUE(road.until([&] { return positions_listed(road); }, 5s));
}

}  // namespace
