// What each control that starts work does at each moment of the program, over the demonstration
// as the program starts it, on a home with one kept raw position: a table of states and controls.
// In each state a control is either drawn locked with the reason the state gives as its hover, and
// then a click on it changes nothing and leaves its window open, or drawn enabled; in the quiet
// state every control acts. The states are held where they are by holding back the link's answers
// or the kept measurements' load.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app/app_rig.hpp"
#include "app/systems/systems_rig.hpp"
#include "held.hpp"
#include "road.hpp"
#include "test_support/files.hpp"

// Named: the files of this folder are compiled together, and their helpers share names.
namespace what_waits_road {

using namespace std::chrono_literals;
using road_test::GatedRoad;
using road_test::Road;

constexpr std::string_view READING = "Reading the amplifiers…";
constexpr std::string_view KEPT = "Reading the kept measurements…";
constexpr std::string_view ANSWER_NOTICE =
    "First answer the notice about the stored equaliser: \"Restore EQ\" or \"Continue\".";
constexpr std::string_view DURING_RUN = "Not during a measurement or a restoration.";
constexpr std::string_view SENDING = "Sending to the speakers…";
constexpr std::string_view CLOSING = "Closing…";

enum class Control {
  Measure,        // the raw card's "Measure"
  MeasureResult,  // the final card's "Measure the result"
  Equalise,       // "Equalise automatically"
  DemoMode,       // ☰ "Demo mode (simulated speakers)"
  Rename,         // the systems window's "Rename" of the record
  Import,         // the systems window's "Import…"
  Setting,        // the products window's "Switch on with the signal"
  MicMeasure,     // the microphone window's "Measure"
  StartOver,      // the kept-measurements window's "Start over"
  AddToThem,      // the kept-measurements window's "Add to them"
};

std::string_view name(Control control) {
  switch (control) {
    case Control::Measure: return "Measure";
    case Control::MeasureResult: return "Measure the result";
    case Control::Equalise: return "Equalise automatically";
    case Control::DemoMode: return "Demo mode";
    case Control::Rename: return "Rename";
    case Control::Import: return "Import…";
    case Control::Setting: return "Switch on with the signal";
    case Control::MicMeasure: return "the microphone window's Measure";
    case Control::StartOver: return "Start over";
    case Control::AddToThem: return "Add to them";
  }
  return "";
}

// A cell: the control, and why it waits in that state; none: it is drawn enabled.
struct Cell {
  Control control;
  std::optional<std::string_view> waits;
};

// The last item of that label and kind: the one drawn above the others.
const view_test::Item* last(const Road& road, std::string_view label, std::string_view kind) {
  const view_test::Item* found = nullptr;
  for (const auto& item : road.h.items()) {
    if (item.label == label && item.kind == kind) found = &item;
  }
  return found;
}

// The buttons and headers drawn, for a failure's message.
std::string drawn(const Road& road) {
  std::string out;
  for (const auto& item : road.h.items()) {
    if (item.kind == "button" || item.kind == "header" || item.kind == "menu")
      out += fmt::format("[{} {}{}] ", item.kind, item.label, item.enabled ? "" : " locked");
  }
  return out;
}

std::string everything(const Road& road) {
  std::string out;
  for (const auto& item : road.h.items()) out += fmt::format("[{} {}{}] ", item.kind, item.label, item.enabled ? "" : " locked");
  return out;
}

// Whether the pointer resting on the last item of that label and kind shows `text`.
bool last_hover_says(Road& road, std::string_view label, std::string_view kind, std::string_view text) {
  const auto* item = last(road, label, kind);
  if (!item) return false;
  road.h.move_to(item->rect.GetCenter());
  road.pass();
  road.pass();
  return road.shows(text);
}

// The tools panel, as the toolkit holds it.
const ImGuiWindow* tools_panel(const Road& road) {
  for (const ImGuiWindow* w : road.h.context()->Windows) {
    if (std::string_view(w->Name).find("/tools_") != std::string_view::npos) return w;
  }
  return nullptr;
}

// The last item of that label and kind drawn whole and standing still in the middle of the tools
// panel, or as far as the panel scrolls towards it, brought there with the wheel as the user turns
// it: clear of the banner a close puts over the panel's foot, and of the cards still folding or
// opening above it. False once it is no longer drawn.
bool into_sight(Road& road, std::string_view label, std::string_view kind) {
  ImVec2 was{-1.0f, -1.0f};
  for (int turns = 0; turns < 120; ++turns) {
    road.pass();
    const auto* item = last(road, label, kind);
    const auto* panel = tools_panel(road);
    if (!item || !panel) return false;
    const ImRect& view = panel->InnerClipRect;
    const float y = item->rect.GetCenter().y;
    const bool down = y > view.GetCenter().y;
    const bool at_end = down ? panel->Scroll.y >= panel->ScrollMax.y : panel->Scroll.y <= 0.0f;
    const auto whole = [&](const ImRect& in) { return item->rect.Min.y >= in.Min.y && item->rect.Max.y <= in.Max.y; };
    const bool seen = whole(view) && whole(item->clip);
    const bool still = item->rect.Min.x == was.x && item->rect.Min.y == was.y;
    was = item->rect.Min;
    if (std::abs(y - view.GetCenter().y) > view.GetHeight() / 4.0f && !(seen && at_end)) {
      road.h.move_to(view.GetCenter());
      road.h.wheel(down ? -1.0f : 1.0f);
    } else if (seen && still) {
      return true;
    }
  }
  return false;
}

// The card of `step` chosen in the step bar, which opens it (the guide folds the others), until
// the item shows, in sight.
bool in_card(Road& road, std::string_view step, std::string_view label, std::string_view kind) {
  for (int tries = 0; tries < 5; ++tries) {
    // The step bar scrolls with the panel.
    if (!into_sight(road, step, "step")) return false;
    road.h.click(step, "step");
    // The guide may fold the card again as the step to do settles: chosen once more.
    if (road.until([&] { return last(road, label, kind) != nullptr; }, 3s) && into_sight(road, label, kind)) return true;
  }
  return false;
}

// Where each control is, and how to get there: its card opened, the menu or its window opened (a
// small window as one left open when the state began). The label and kind it is noted under.
struct Place {
  std::string_view label;
  std::string_view kind;
};
Place place(Control control) {
  switch (control) {
    case Control::Measure: return {"Measure", "button"};
    case Control::MeasureResult: return {"Measure the result", "button"};
    case Control::Equalise: return {"Equalise automatically", "button"};
    case Control::DemoMode: return {"Demo mode (simulated speakers)", "menu"};
    case Control::Rename: return {"Rename", "button"};
    case Control::Import: return {"Import…", "button"};
    case Control::Setting: return {"signal", "toggle"};
    case Control::MicMeasure: return {"Measure", "button"};
    case Control::StartOver: return {"Start over", "button"};
    case Control::AddToThem: return {"Add to them", "button"};
  }
  return {};
}

bool reach(Road& road, Control control) {
  auto& app = *road.app;
  const auto [label, kind] = place(control);
  const auto drawn = [&] { return road.until([&] { return last(road, label, kind) != nullptr; }, 5s); };
  switch (control) {
    case Control::Measure: return in_card(road, "Measurement", label, kind);
    case Control::MeasureResult: return in_card(road, "Final measurement", label, kind);
    case Control::Equalise: return in_card(road, "Equaliser", label, kind);
    case Control::DemoMode:
      road.h.click("☰", "button");
      road.pass();
      return drawn();
    case Control::Rename:
    case Control::Import: app.open(app::Dialog(app::dialog::Systems{})); break;
    case Control::Setting: app.open(app::Dialog(app::dialog::Products{})); break;
    case Control::MicMeasure: app.open(app::Dialog(app::dialog::MicGuide{})); break;
    case Control::StartOver:
    case Control::AddToThem: app.open(app::Dialog(app::dialog::KeptMeasurements{})); break;
  }
  if (!drawn()) return false;
  // A modal is placed in the passes after it appears.
  road.h.frames(3);
  return true;
}

// The window or menu `reach` opened goes again.
void put_away(Road& road) {
  road.h.press(ImGuiKey_Escape);
  road.pass();
  road.app->views().dialog.reset();
  road.pass();
}

// What a click that starts work would change.
struct Seen {
  std::optional<std::size_t> window;
  bool asked = false;
  bool proposing = false;
  int links = 0;
  std::size_t files = 0;
  bool renaming = false;
  bool setting = false;
  friend bool operator==(const Seen&, const Seen&) = default;
};
Seen seen(const Road& road, const GatedRoad& started) {
  const auto& app = *road.app;
  Seen s;
  if (app.views().dialog) s.window = app.views().dialog->index();
  s.asked = app.assistant().request().has_value();
  s.proposing = app.assistant().auto_eq().computing() || app.auto_eq_start().pending;
  s.links = started.gate->links;
  s.files = dynamic_cast<const platform::dialogs::Scripted&>(*app::AppRig{*road.app}.file_dialogs()).opened.size();
  s.renaming = std::ranges::any_of(road.h.items(), [](const view_test::Item& i) { return i.kind == "field"; });
  s.setting = app.devices().queue().pending(app::device::Job{app::device::Job::Kind::Settings, 0});
  return s;
}

// The row's cells, each checked where the control is drawn.
void check_row(const GatedRoad& started, const std::vector<Cell>& cells) {
  auto& road = *started.road;
  for (const auto& cell : cells) {
    SCOPED_TRACE(name(cell.control));
    ASSERT_TRUE(reach(road, cell.control)) << "not drawn among " << drawn(road);
    const auto [label, kind] = place(cell.control);
    const auto* item = last(road, label, kind);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->enabled, !cell.waits);
    if (cell.waits) {
      EXPECT_TRUE(last_hover_says(road, label, kind, *cell.waits)) << "the hover, among " << everything(road);
      const auto before = seen(road, started);
      road.h.click_at(last(road, label, kind)->rect.GetCenter());
      road.pass();
      road.pass();
      EXPECT_EQ(seen(road, started), before) << "a locked control acted";
    }
    put_away(road);
  }
}

std::vector<Cell> all(std::optional<std::string_view> waits) {
  std::vector<Cell> cells;
  for (const auto c : {Control::Measure, Control::MeasureResult, Control::Equalise, Control::DemoMode,
                       Control::Rename, Control::Import, Control::Setting, Control::MicMeasure, Control::StartOver,
                       Control::AddToThem}) {
    // A name changes nothing the units hold: "Rename" never waits.
    cells.push_back({c, c == Control::Rename ? std::nullopt : waits});
  }
  return cells;
}

// `cells` with those of `over` in place of their control's.
std::vector<Cell> but(std::vector<Cell> cells, const std::vector<Cell>& over) {
  for (const auto& o : over) {
    for (auto& c : cells) {
      if (c.control == o.control) c = o;
    }
  }
  return cells;
}

bool settled(const Road& road) {
  const auto& app = *road.app;
  return !app.devices().reading() && !app.systems().recognising() && !app.assistant().loading() && road.idle();
}

// A click on the control, where it is drawn enabled, starts what it stands for.
void acts(const GatedRoad& started, Control control) {
  SCOPED_TRACE(name(control));
  auto& road = *started.road;
  auto& app = *road.app;
  ASSERT_TRUE(reach(road, control)) << "not drawn among " << drawn(road);
  const auto [label, kind] = place(control);
  ASSERT_TRUE(last(road, label, kind)->enabled);
  const auto before = seen(road, started);
  road.h.click_at(last(road, label, kind)->rect.GetCenter());
  road.pass();
  const auto after = seen(road, started);
  switch (control) {
    case Control::Measure:
    case Control::MicMeasure:
      // Over kept measurements, it asks what to do with them.
      EXPECT_TRUE(road.dialog_is<app::dialog::KeptMeasurements>());
      EXPECT_FALSE(after.asked);
      break;
    case Control::StartOver:
    case Control::AddToThem:
      EXPECT_TRUE(after.asked);
      EXPECT_FALSE(app.views().dialog);
      break;
    case Control::MeasureResult: EXPECT_TRUE(after.asked); break;
    case Control::Equalise:
      EXPECT_TRUE(road.until([&] { return !app.assistant().auto_eq().drafts().empty(); }, 60s)) << "no proposal";
      // Rejected, the card offers "Equalise automatically" again.
      EXPECT_TRUE(road.until([&] { return road.can_click("Reject"); }, 10s));
      road.h.click("Reject", "button");
      road.pass();
      break;
    case Control::DemoMode: EXPECT_EQ(after.links, before.links + 1); break;
    case Control::Rename: EXPECT_TRUE(after.renaming); break;
    case Control::Import: EXPECT_EQ(after.files, before.files + 1); break;
    case Control::Setting: EXPECT_TRUE(after.setting); break;
  }
}

GatedRoad start_on(const std::filesystem::path& data, road_test::Gate::Picks from = {}) {
  auto started = road_test::gated_road(data, std::move(from));
  started.road->quick();
  started.road->app->check_capabilities({}, true);
  return started;
}

TEST(WhatWaitsRoad, EachControlIsLockedWithTheStatesReasonOrActs) {
  const test_support::TempFolder data("what-waits");
  ASSERT_NO_FATAL_FAILURE(road_test::measure_in(data.path()));

  {
    SCOPED_TRACE("the start reads the units");
    // On a copy of the home: what the switch at the end keeps there would change the start the
    // other states begin with.
    const test_support::TempFolder copy("what-waits-copy");
    std::filesystem::copy(data.path(), copy.path(), std::filesystem::copy_options::recursive);
    const auto started = start_on(copy.path(), road_test::played_read);
    auto& road = *started.road;
    ASSERT_TRUE(road.until([&] { return started.gate->holding; }, 60s));
    // Which system is in use is not known yet: an import could be taken for it.
    check_row(started, but(all(READING), {{Control::DemoMode, std::nullopt}}));
    // Once read, a switch of amplifiers acts.
    started.gate->let_go();
    ASSERT_TRUE(road.until([&] { return settled(road); }, 60s));
    acts(started, Control::DemoMode);
  }

  {
    SCOPED_TRACE("the kept measurements load");
    const auto started = start_on(data.path());
    auto& road = *started.road;
    road_test::HeldLoads loads(*road.app);
    ASSERT_TRUE(road.until([&] { return loads.holding() && !road.app->devices().reading() && road.idle(); }, 60s));
    // "Equalise automatically" comes with the kept measurements.
    auto cells = but(all(KEPT), {{Control::DemoMode, std::nullopt}, {Control::Setting, std::nullopt}});
    std::erase_if(cells, [](const Cell& c) { return c.control == Control::Equalise; });
    check_row(started, cells);
    loads.let_go();
    ASSERT_TRUE(road.until([&] { return settled(road); }, 60s));
  }

  const auto started = start_on(data.path());
  auto& road = *started.road;
  auto& app = *road.app;
  ASSERT_TRUE(road.until([&] { return settled(road) && app.systems().current(); }, 60s));

  {
    SCOPED_TRACE("the restore notice waits for its answer");
    app::systems::SystemsRig{app::AppRig{app}.systems()}.restore() =
        app::systems::Restore{*app.systems().current(), {}, false, 0.0};
    ASSERT_TRUE(road.until([&] { return road.can_click("Continue"); }));
    check_row(started, but(all(std::nullopt), {{Control::MeasureResult, ANSWER_NOTICE}}));
    // Raw "Measure" asks, as it does once the notice is answered.
    acts(started, Control::Measure);
    put_away(road);
    road.press("Continue");
    ASSERT_TRUE(road.until([&] { return !app.systems().restore() && settled(road); }));
  }

  {
    SCOPED_TRACE("quiet");
    check_row(started, all(std::nullopt));
    for (const auto control : {Control::Rename, Control::Import, Control::Measure, Control::MicMeasure,
                               Control::Equalise, Control::Setting}) {
      acts(started, control);
      put_away(road);
      ASSERT_TRUE(road.until([&] { return settled(road); }, 60s));
    }
  }

  {
    SCOPED_TRACE("a run's values being put back");
    // A position added to the kept one; the link's answers held from the first that comes once
    // the run has ended, among those of what it set aside going back.
    acts(started, Control::AddToThem);
    ASSERT_TRUE(road.until([&] { return app.assistant().run().has_value(); }, 30s));
    started.gate->from = [&app](const auto&, const auto&) { return !app.assistant().run(); };
    ASSERT_TRUE(road.until([&] { return app.views().measured_prompt && road.can_click("Skip remaining positions"); }, 120s));
    road.press("Skip remaining positions");
    ASSERT_TRUE(road.until([&] {
      return !app.views().measured_prompt && started.gate->holding && app.waits(app::App::Work::SwitchAmplifiers);
    }, 30s));
    // Another position may be asked meanwhile.
    check_row(started, but(all(DURING_RUN), {{Control::Measure, std::nullopt},
                                             {Control::MeasureResult, std::nullopt},
                                             {Control::MicMeasure, std::nullopt},
                                             {Control::StartOver, std::nullopt},
                                             {Control::AddToThem, std::nullopt}}));
    started.gate->let_go();
    ASSERT_TRUE(road.until([&] { return settled(road); }, 60s));
  }

  // From here the link's answers are held: what is sent stays on its way.
  started.gate->from = [](const auto&, const auto&) { return true; };
  {
    SCOPED_TRACE("writes on their way");
    app.set_volume(app.devices().volume_reference()->status.master_volume_db - 3.0);
    ASSERT_TRUE(road.until([&] { return started.gate->holding && app.devices().sending(); }, 30s));
    check_row(started, but(all(std::nullopt), {{Control::DemoMode, SENDING}}));
  }

  {
    SCOPED_TRACE("a measurement asked");
    acts(started, Control::MeasureResult);
    ASSERT_TRUE(app.assistant().request());
    // The raw card shows the run asked for in place of its button.
    auto cells = all(DURING_RUN);
    std::erase_if(cells, [](const Cell& c) { return c.control == Control::Measure; });
    check_row(started, cells);
    ASSERT_TRUE(app.assistant().request());
  }

  {
    SCOPED_TRACE("a close going");
    // The row is looked at within the time the close waits for the writes.
    road.pace = 5ms;
    road.viewport.next.close_requested = true;
    road.pass();
    road.viewport.next.close_requested = false;
    EXPECT_FALSE(app.assistant().request()) << "a measurement started under a window that closes";
    ASSERT_EQ(road.viewport.closed, 0) << "the close waits for the writes on their way";
    check_row(started, all(CLOSING));
    ASSERT_EQ(road.viewport.closed, 0) << "the row took longer than the close waits";
    started.gate->let_go();
    ASSERT_TRUE(road.until([&] { return road.viewport.closed > 0; }, 60s));
  }
}

}  // namespace what_waits_road
