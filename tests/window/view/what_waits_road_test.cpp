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
#include "app/device/devices_rig.hpp"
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
constexpr std::string_view CUT = "Sound cut: restore the sound first.";
constexpr std::string_view MODAL_FIRST = "Close the window above first.";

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
  // The writes.
  Volume,    // the volume's slider
  Preset,    // the preset "2", which the units do not play
  EqSwitch,  // the equaliser's switch
  Undo,      // the equaliser card's "Undo"
  // The systems window's other buttons.
  Delete,  // "Delete…" of the record
  Export,  // "Export…" of the record
  // The keyboard's undo (Ctrl+Z) and redo (Ctrl+Y): no control of its own, nothing to hover; and
  // the same under the systems window left open.
  Keys,
  KeysUnderWindow,
  // What a sound cut waits for.
  RestoreSound,
  // The Settings card's "More settings…", which opens the products window.
  MoreSettings,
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
    case Control::Volume: return "the volume";
    case Control::Preset: return "the preset 2";
    case Control::EqSwitch: return "the equaliser's switch";
    case Control::Undo: return "Undo";
    case Control::Delete: return "Delete…";
    case Control::Export: return "Export…";
    case Control::Keys: return "the keys";
    case Control::KeysUnderWindow: return "the keys under a window";
    case Control::RestoreSound: return "Restore the sound";
    case Control::MoreSettings: return "More settings…";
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
    case Control::Volume: return {"volume", "slider"};
    case Control::Preset: return {"2", "segment"};
    case Control::EqSwitch: return {"eq-on", "toggle"};
    case Control::Undo: return {"Undo", "button"};
    case Control::Delete: return {"Delete…", "button"};
    case Control::Export: return {"Export…", "button"};
    case Control::Keys:
    case Control::KeysUnderWindow: return {};
    case Control::RestoreSound: return {"Restore the sound", "button"};
    case Control::MoreSettings: return {"More settings…", "button"};
  }
  return {};
}

bool is_keys(Control control) { return control == Control::Keys || control == Control::KeysUnderWindow; }

bool reach(Road& road, Control control) {
  auto& app = *road.app;
  const auto [label, kind] = place(control);
  const auto drawn = [&] { return road.until([&] { return last(road, label, kind) != nullptr; }, 5s); };
  switch (control) {
    case Control::Measure: return in_card(road, "Measurement", label, kind);
    case Control::MeasureResult: return in_card(road, "Final measurement", label, kind);
    case Control::Equalise:
    case Control::EqSwitch:
    case Control::Undo: return in_card(road, "Equaliser", label, kind);
    case Control::Volume:
    case Control::Preset:
    case Control::RestoreSound:
    case Control::MoreSettings: return road.until([&] { return last(road, label, kind) != nullptr; }, 5s) && into_sight(road, label, kind);
    case Control::Keys: return true;
    case Control::DemoMode:
      road.h.click("☰", "button");
      road.pass();
      return drawn();
    case Control::Rename:
    case Control::Import:
    case Control::Delete:
    case Control::Export: app.open(app::Dialog(app::dialog::Systems{})); break;
    case Control::KeysUnderWindow:
      app.open(app::Dialog(app::dialog::Systems{}));
      road.h.frames(3);
      return road.until([&] { return last(road, "Import…", "button") != nullptr; }, 5s);
    case Control::Setting: app.open(app::Dialog(app::dialog::Products{})); break;
    case Control::MicMeasure: app.open(app::Dialog(app::dialog::MicGuide{})); break;
    case Control::StartOver:
    case Control::AddToThem: app.open(app::Dialog(app::dialog::KeptMeasurements{})); break;
  }
  if (!drawn()) return false;
  // A modal is placed in the passes after it appears, and answers once it was seen.
  road.h.frames(3);
  road.h.pause();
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
  // What the writes change: the values wanted of the units, the steps to undo and redo, the
  // writes waiting, the preset played, the session.
  app::device::Values wanted;
  std::size_t undo = 0;
  std::size_t redo = 0;
  std::size_t writes = 0;
  std::optional<std::uint8_t> preset;
  app::device::Session session = app::device::Session::Idle;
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
  s.wanted = app.wanted().values();
  s.undo = app.history().undo_steps().size();
  s.redo = app.history().redo_steps().size();
  s.writes = app.devices().queue().waiting().size();
  s.preset = app.devices().preset();
  s.session = app.devices().sessions().state();
  return s;
}

// The states the gate reads now, for a failure's message.
std::string states(const app::App& app) {
  std::string out;
  const auto now = app.gate().states();
  for (std::size_t i = 0; i < app::gate::STATES; ++i) {
    const auto state = static_cast<app::gate::State>(i);
    if (now.has(state)) out += fmt::format("{} ", app::gate::name(state));
  }
  return out;
}

// Ctrl+Z, then Ctrl+Y, as the shell reads them.
void press_keys(Road& road) {
  road.viewport.next.undo = true;
  road.pass();
  road.viewport.next.undo = false;
  road.pass();
  road.viewport.next.redo = true;
  road.pass();
  road.viewport.next.redo = false;
  road.pass();
}

// The row's cells, each checked where the control is drawn. The keys have no control: the reason
// is the one the program logs as it leaves them, and both keys pressed change nothing.
void check_row(const GatedRoad& started, const std::vector<Cell>& cells) {
  auto& road = *started.road;
  SCOPED_TRACE(fmt::format("states: {}", states(*road.app)));
  for (const auto& cell : cells) {
    SCOPED_TRACE(name(cell.control));
    ASSERT_TRUE(reach(road, cell.control)) << "not drawn among " << drawn(road);
    if (is_keys(cell.control)) {
      const auto why = road.app->waits(app::App::Work::Keys);
      EXPECT_EQ(why ? std::optional<std::string>(why->en) : std::nullopt,
                cell.waits ? std::optional<std::string>(*cell.waits) : std::nullopt);
      if (cell.waits) {
        const auto before = seen(road, started);
        press_keys(road);
        EXPECT_EQ(seen(road, started), before) << "a key acted";
      }
      put_away(road);
      continue;
    }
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
                       Control::AddToThem, Control::Volume, Control::Preset, Control::EqSwitch, Control::Undo,
                       Control::Delete, Control::Export, Control::Keys}) {
    cells.push_back({c, waits});
  }
  // A key never acts under a window that covers what it would change, whatever else holds.
  cells.push_back({Control::KeysUnderWindow, MODAL_FIRST});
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
  const auto before = seen(road, started);
  if (control == Control::Keys) {
    ASSERT_FALSE(app.waits(app::App::Work::Keys));
    ASSERT_GT(before.undo, 0u) << "nothing to undo";
    road.viewport.next.undo = true;
    road.pass();
    road.viewport.next.undo = false;
    EXPECT_EQ(seen(road, started).undo, before.undo - 1);
    EXPECT_NE(seen(road, started).wanted, before.wanted);
    road.viewport.next.redo = true;
    road.pass();
    road.viewport.next.redo = false;
    EXPECT_EQ(seen(road, started).undo, before.undo);
    EXPECT_EQ(seen(road, started).wanted, before.wanted);
    return;
  }
  const auto [label, kind] = place(control);
  ASSERT_TRUE(last(road, label, kind)->enabled);
  const bool eq_was_on = app.eq_on();
  road.h.click_at(last(road, label, kind)->rect.GetCenter());
  road.pass();
  const auto after = seen(road, started);
  switch (control) {
    case Control::Volume: EXPECT_TRUE(app.views().volume_request.at.has_value()); break;
    case Control::Preset:
      EXPECT_TRUE(road.until([&] { return app.devices().preset() == 2 && settled(road); }, 30s));
      // Back to the preset the other rows begin on.
      app.select_preset(*before.preset);
      EXPECT_TRUE(road.until([&] { return app.devices().preset() == before.preset && settled(road); }, 30s));
      break;
    case Control::EqSwitch:
      EXPECT_TRUE(road.until([&] { return app.eq_on() != eq_was_on; }, 10s));
      app.set_eq_on(eq_was_on);
      EXPECT_TRUE(road.until([&] { return app.eq_on() == eq_was_on && settled(road); }, 30s));
      break;
    case Control::Undo:
      EXPECT_EQ(after.undo, before.undo - 1);
      app.redo();
      road.pass();
      EXPECT_EQ(seen(road, started).wanted, before.wanted);
      break;
    case Control::Delete: EXPECT_TRUE(road.until([&] { return road.can_click("Delete"); }, 5s)); break;
    case Control::Export:
      EXPECT_TRUE(road.until([&] { return seen(road, started).files == before.files + 1; }, 5s));
      break;
    case Control::RestoreSound:
      EXPECT_TRUE(road.until([&] { return app.devices().sessions().state() != app::device::Session::SoundCut; }, 10s));
      break;
    case Control::MoreSettings: EXPECT_TRUE(road.dialog_is<app::dialog::Products>()); break;
    case Control::Keys:
    case Control::KeysUnderWindow: break;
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

// The id of a record beside the one of the units connected: its "Delete…" is the gate's to lock,
// where the record in use says it is in use.
constexpr std::string_view OTHER = "0123456789ab";

GatedRoad start_on(const std::filesystem::path& data, road_test::Gate::Picks from = {}) {
  auto started = road_test::gated_road(data, std::move(from));
  if (auto& systems = app::AppRig{*started.road->app}.systems(); !systems.record(std::string(OTHER))) {
    app::systems::Record other;
    other.id = std::string(OTHER);
    other.name = "Salon";
    systems.add(std::move(other));
  }
  started.road->quick();
  started.road->app->check_capabilities({}, true);
  return started;
}

// Whether the gate reads `state` now.
bool holds(const Road& road, app::gate::State state) { return road.app->gate().states().has(state); }

// The start's reads hold every write but the volume, the measurements, the proposal and the
// record of the system in use; a switch of amplifiers, the record's name and copy go.
std::vector<Cell> start_reading() {
  return but(all(READING), {{Control::DemoMode, std::nullopt},
                            {Control::Rename, std::nullopt},
                            {Control::Volume, std::nullopt},
                            {Control::Export, std::nullopt}});
}

// The items the top bar and the step bar show: the count of the units and the steps' ticks.
std::vector<std::string> top(const Road& road) {
  std::vector<std::string> out;
  for (const auto& item : road.h.items()) {
    if (item.kind == "badge" || (item.kind == "label" && item.label == "✔")) out.push_back(item.kind + " " + item.label);
  }
  return out;
}

TEST(WhatWaitsRoad, EachControlIsLockedWithTheStatesReasonOrActs) {
  using app::gate::State;
  const test_support::TempFolder data("what-waits");
  ASSERT_NO_FATAL_FAILURE(road_test::measure_in(data.path()));
  // On a copy of the home: what a start on it keeps there would change the start the other
  // states begin with.
  const auto copied = [&](std::string_view name) {
    auto copy = std::make_unique<test_support::TempFolder>(std::string(name));
    std::filesystem::copy(data.path(), copy->path(), std::filesystem::copy_options::recursive);
    return copy;
  };

  {
    SCOPED_TRACE("the start recognises the system");
    // Held where it is: the program's clock stands still before the units have settled long
    // enough for the record to be opened, and the reads are held from the first preset's.
    const auto copy = copied("what-waits-recognise");
    const auto started = start_on(copy->path(), road_test::nothing_read);
    auto& road = *started.road;
    ASSERT_TRUE(road.until([&] { return holds(road, State::Recognising); }, 60s));
    road.pace = 0ms;
    check_row(started, but(start_reading(), {{Control::Undo, READING}}));
    road.pace = 50ms;
    started.gate->let_go();
    ASSERT_TRUE(road.until([&] { return settled(road) && road.app->systems().current(); }, 60s));
  }

  {
    SCOPED_TRACE("the start reads the units");
    const auto copy = copied("what-waits-copy");
    const auto started = start_on(copy->path(), road_test::played_read);
    auto& road = *started.road;
    ASSERT_TRUE(road.until([&] { return started.gate->holding; }, 60s));
    ASSERT_TRUE(holds(road, State::StartReading));
    check_row(started, start_reading());
    // Once read, a switch of amplifiers acts.
    started.gate->let_go();
    ASSERT_TRUE(road.until([&] { return settled(road); }, 60s));
    acts(started, Control::DemoMode);
  }

  {
    SCOPED_TRACE("a close held for a record that cannot be saved");
    const auto copy = copied("what-waits-held");
    const auto started = start_on(copy->path());
    auto& road = *started.road;
    auto& app = *road.app;
    ASSERT_TRUE(road.until([&] { return settled(road) && app.systems().current(); }, 60s));
    // A folder where the record goes: its save fails as a full disk's would.
    const auto id = *app.systems().current();
    const auto file = copy->path() / "systemes" / id / "systeme.json";
    std::filesystem::remove(file);
    std::filesystem::create_directories(file / "full");
    app::AppRig{app}.systems().save(id);
    ASSERT_TRUE(app.systems().not_kept());
    road.viewport.next.close_requested = true;
    road.pass();
    road.viewport.next.close_requested = false;
    ASSERT_TRUE(holds(road, State::CloseHeld));
    ASSERT_FALSE(holds(road, State::CloseGoing));
    // The window stays in use: only a measurement, which would play under a window that says it
    // closes, waits.
    auto cells = but(all(std::nullopt), {{Control::Measure, CLOSING},
                                         {Control::MeasureResult, CLOSING},
                                         {Control::MicMeasure, CLOSING},
                                         {Control::StartOver, CLOSING},
                                         {Control::AddToThem, CLOSING}});
    // Nothing was changed to undo on this start.
    std::erase_if(cells, [](const Cell& c) { return c.control == Control::Undo || c.control == Control::Keys; });
    check_row(started, cells);
    EXPECT_EQ(road.viewport.closed, 0);
  }

  {
    SCOPED_TRACE("the kept measurements load");
    const auto started = start_on(data.path());
    auto& road = *started.road;
    road_test::HeldLoads loads(*road.app);
    ASSERT_TRUE(road.until([&] { return loads.holding() && !road.app->devices().reading() && road.idle(); }, 60s));
    // "Equalise automatically" comes with the kept measurements; nothing was changed to undo.
    auto cells = but(all(KEPT), {{Control::DemoMode, std::nullopt}, {Control::Setting, std::nullopt},
                                 {Control::Rename, std::nullopt}, {Control::Volume, std::nullopt},
                                 {Control::Preset, std::nullopt}, {Control::EqSwitch, std::nullopt},
                                 {Control::Export, std::nullopt}, {Control::Keys, std::nullopt}});
    std::erase_if(cells, [](const Cell& c) { return c.control == Control::Equalise || c.control == Control::Undo; });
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
    auto cells = but(all(std::nullopt), {{Control::MeasureResult, ANSWER_NOTICE}});
    // Nothing was changed to undo yet.
    std::erase_if(cells, [](const Cell& c) { return c.control == Control::Undo; });
    check_row(started, cells);
    // Raw "Measure" asks, as it does once the notice is answered.
    acts(started, Control::Measure);
    put_away(road);
    road.press("Continue");
    ASSERT_TRUE(road.until([&] { return !app.systems().restore() && settled(road); }));
  }

  // A change to undo: the first band of the equaliser a decibel up.
  {
    auto eqs = app.wanted().eqs();
    ASSERT_FALSE(eqs.empty());
    eqs.front().bands.front().gain_db += 1.0;
    app.edit_eqs(std::move(eqs));
    ASSERT_TRUE(road.until([&] { return !app.history().undo_steps().empty() && settled(road); }, 30s));
  }

  {
    SCOPED_TRACE("quiet");
    check_row(started, all(std::nullopt));
    for (const auto control : {Control::Rename, Control::Import, Control::Measure, Control::MicMeasure,
                               Control::Equalise, Control::Setting, Control::Volume, Control::Preset,
                               Control::EqSwitch, Control::Undo, Control::Keys, Control::Delete}) {
      acts(started, control);
      put_away(road);
      ASSERT_TRUE(road.until([&] { return settled(road); }, 60s));
    }
  }

  {
    SCOPED_TRACE("a preset read again");
    // Another preset chosen once everything is read; the link's answers held from the first read
    // of a preset that comes after.
    const auto before = top(road);
    const auto played = *app.devices().preset();
    started.gate->from = [](const auto&, const auto& answer) { return road_test::preset_read(answer).has_value(); };
    app.select_preset(played == 2 ? 1 : 2);
    ASSERT_TRUE(road.until([&] { return started.gate->holding && holds(road, State::ReadingAgain); }, 30s));
    // The top bar still counts the units, and the steps done keep their ticks.
    EXPECT_EQ(top(road), before);
    EXPECT_FALSE(road.shows(READING)) << everything(road);
    // The writes wait; what reads no preset goes.
    auto cells = but(all(std::nullopt), {{Control::Setting, READING}, {Control::Preset, READING},
                                         {Control::EqSwitch, READING}, {Control::Undo, READING},
                                         {Control::Keys, READING}});
    // The preset chosen is the one "2" stands for, or not: its segment is looked at with the others.
    check_row(started, cells);
    EXPECT_EQ(top(road), before);
    started.gate->let_go();
    ASSERT_TRUE(road.until([&] { return settled(road); }, 60s));
    app.select_preset(played);
    ASSERT_TRUE(road.until([&] { return app.devices().preset() == played && settled(road); }, 60s));
  }

  {
    SCOPED_TRACE("the sound cut");
    // As an emergency stop leaves the amplifiers once they are muted: every change waits until the
    // user restores the sound.
    app::device::DevicesRig{app::AppRig{app}.devices()}.sessions().enter(app::device::Session::SoundCut);
    ASSERT_TRUE(road.until([&] { return road.shows("Restore the sound"); }, 10s));
    auto cells = but(all(CUT), {{Control::Equalise, std::nullopt},
                                {Control::Rename, std::nullopt},
                                {Control::Import, std::nullopt},
                                {Control::Delete, std::nullopt},
                                {Control::Export, std::nullopt}});
    cells.push_back({Control::RestoreSound, std::nullopt});
    cells.push_back({Control::MoreSettings, std::nullopt});
    check_row(started, cells);
    acts(started, Control::MoreSettings);
    put_away(road);
    acts(started, Control::RestoreSound);
    ASSERT_TRUE(road.until([&] { return settled(road); }, 60s));
  }

  {
    SCOPED_TRACE("the sound cut while a run's values wait to go back");
    // A run's values set aside and the amplifiers stopped before it began: the values go back once
    // the sound is restored. The run no longer has the units: the Settings card is in use
    // meanwhile, each control waiting for its own row.
    const auto wanted = app.wanted().values();
    ASSERT_TRUE(app.start_raw());
    ASSERT_TRUE(app.before_raw());
    app::AppRig{app}.assistant().drop_request();
    app::AppRig{app}.devices().emergency_stop();
    ASSERT_TRUE(road.until([&] { return holds(road, State::SoundCut) && road.shows("Restore the sound"); }, 10s));
    ASSERT_TRUE(holds(road, State::PuttingBack));
    check_row(started, {{Control::MoreSettings, std::nullopt},
                        {Control::Setting, CUT},
                        {Control::Volume, CUT},
                        {Control::EqSwitch, CUT},
                        {Control::RestoreSound, std::nullopt}});
    acts(started, Control::MoreSettings);
    put_away(road);
    ASSERT_TRUE(app.before_raw());
    acts(started, Control::RestoreSound);
    ASSERT_TRUE(road.until([&] { return !app.before_raw() && settled(road); }, 60s));
    EXPECT_TRUE(app.wanted().values() == wanted);
  }

  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "a restoration waiting for its password" : "a restoration");
    // As a journal left by a crash puts a unit back at its connection. One waiting for the unit's
    // password holds back only what would be put over it, and a unit's side.
    auto& units = app::device::DevicesRig{app::AppRig{app}.devices()}.units();
    app::device::Restore restore;
    restore.locked = locked;
    units.begin()->second.restore = restore;
    road.pass();
    ASSERT_TRUE(holds(road, locked ? State::AwaitingPassword : State::Restoring));
    auto cells = but(all(DURING_RUN), {{Control::Equalise, std::nullopt},
                                       {Control::Rename, std::nullopt},
                                       {Control::Import, std::nullopt},
                                       {Control::Delete, std::nullopt},
                                       {Control::Export, std::nullopt}});
    if (locked) cells = but(cells, {{Control::DemoMode, std::nullopt}, {Control::Volume, std::nullopt}});
    check_row(started, cells);
    units.begin()->second.restore.reset();
    ASSERT_TRUE(road.until([&] { return settled(road); }, 60s));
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
    ASSERT_TRUE(holds(road, State::PuttingBack));
    // Another position may be asked meanwhile; the Settings card waits with the rest.
    auto cells = all(DURING_RUN);
    cells.push_back({Control::MoreSettings, DURING_RUN});
    check_row(started, but(cells, {{Control::Measure, std::nullopt},
                                             {Control::MeasureResult, std::nullopt},
                                             {Control::MicMeasure, std::nullopt},
                                             {Control::StartOver, std::nullopt},
                                             {Control::AddToThem, std::nullopt},
                                             {Control::Rename, std::nullopt},
                                             {Control::Export, std::nullopt}}));
    started.gate->let_go();
    ASSERT_TRUE(road.until([&] { return settled(road); }, 60s));
  }

  // From here the link's answers are held: what is sent stays on its way.
  started.gate->from = [](const auto&, const auto&) { return true; };
  {
    SCOPED_TRACE("writes on their way");
    app.set_volume(app.devices().volume_reference()->status.master_volume_db - 3.0);
    ASSERT_TRUE(road.until([&] { return started.gate->holding && app.devices().sending(); }, 30s));
    // Another preset would take what goes, or read it over.
    check_row(started, but(all(std::nullopt), {{Control::DemoMode, SENDING}, {Control::Preset, SENDING}}));
  }

  {
    SCOPED_TRACE("a measurement asked");
    acts(started, Control::MeasureResult);
    ASSERT_TRUE(app.assistant().request());
    // The raw card shows the run asked for in place of its button.
    auto cells = but(all(DURING_RUN), {{Control::Rename, std::nullopt}, {Control::Export, std::nullopt}});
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
    check_row(started, but(all(CLOSING), {{Control::Rename, std::nullopt}, {Control::Export, std::nullopt}}));
    ASSERT_EQ(road.viewport.closed, 0) << "the row took longer than the close waits";
    started.gate->let_go();
    ASSERT_TRUE(road.until([&] { return road.viewport.closed > 0; }, 60s));
  }
}

}  // namespace what_waits_road
