// An undo or a redo while the writes of an equaliser change are on their way, over the
// demonstration as the program starts it (two monitors and two subwoofers, every preset written):
// what it gives back is sent whole to every preset it covers, whatever the earlier writes had
// reached by then, and the status line says the speakers are up to date only once every one of
// them holds what the editor shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "app/app_rig.hpp"
#include "app/eq_editor.hpp"
#include "road.hpp"

namespace undo_road {

using namespace std::chrono_literals;
using road_test::Road;

constexpr std::string_view SPEAKERS_UP_TO_DATE = "\u2714 Speakers up to date";

// Every band of every preset an equaliser change covers that the emulated amplifiers hold
// otherwise than the editor shows, one line each: none once they all hold it. A unit whose
// presets are designs of their own shares its equaliser in the preset it plays only; the bands
// its product keeps to itself (reserved, tone, bass shelf) are not the editor's.
std::string left_behind(const app::App& app) {
  const auto& devices = app.devices();
  std::string out;
  for (const auto& emulator : *devices.emulators()) {
    const std::string serial = emulator.lock()->serial();
    for (const auto& [key, unit] : devices.units()) {
      if (devices.unit_serial(key) != serial) continue;
      const auto slot = devices.slot_of(key);
      if (!slot || !unit.product || !unit.preset) {
        out += serial + ": not placed or not read\n";
        continue;
      }
      const auto& product = *unit.product;
      const auto shown = app.wanted().of(*slot).eq.snapped();
      const bool own_presets = product.presets.kind == product::Presets::Kind::Modes;
      for (std::uint8_t p = 1; p <= 3; ++p) {
        if (own_presets && p != *unit.preset) continue;
        const auto held = proposal_test::stored(emulator, p);
        for (std::uint8_t n = 1; n <= eqmodel::BANDS; ++n) {
          const bool kept = std::ranges::find(product.reserved_bands, n) != product.reserved_bands.end() ||
                            (product.tone && product.tone->band == n) ||
                            (product.bass_shelf && product.bass_shelf->band == n);
          const auto& a = held.bands[n - 1u];
          const auto& b = shown.bands[n - 1u];
          if (kept || a == b) continue;
          out += fmt::format("{} preset {} band {}: {} Hz {:+.2f} dB held, {} Hz {:+.2f} dB shown\n", serial, p, n,
                             a.freq_hz, a.gain_db, b.freq_hz, b.gain_db);
        }
      }
    }
  }
  return out;
}

// Band `band` pressed on the curve, moved up and let go, as a hand drags it.
void drag_up(Road& road, int band) {
  const auto point = road.band_point(band);
  ASSERT_TRUE(point) << "band " << band << " is not on the curve";
  road.h.move_to(*point);
  road.h.mouse_down();
  road.viewport.next.pointer_down = true;
  for (int step = 1; step <= 3; ++step) {
    road.h.move_to(ImVec2(point->x, point->y - 6.0f * static_cast<float>(step)));
    road.pass();
  }
  road.viewport.next.pointer_down = false;
  road.h.mouse_up();
  road.pass();
}

// Band 6 of every equaliser group, as the editor shows it.
std::vector<eqmodel::Band> band_6(const app::App& app) {
  std::vector<eqmodel::Band> out;
  for (const auto& eq : app.wanted().eqs()) out.push_back(eq.bands[5]);
  return out;
}

// Passes of the shell until `wait` has gone by on its clock.
void wait_for(Road& road, std::chrono::milliseconds wait) {
  const auto until = road.clock->now() + wait;
  while (road.clock->now() < until) road.pass();
}

TEST(UndoRoad, AnUndoOrARedoWhileWritesGoReachesEveryPresetAndOnlyThenIsUpToDate) {
  enum class Click { Undo, Redo };
  struct Case {
    Click click;
    std::chrono::milliseconds after;  // the drag's release (an undo) or the undo (a redo) to the click
  };
  Road road;
  auto& app = *road.app;
  app::AppRig{app}.settings().eq_mode = app::eq_editor::EqMode::Curve;
  ASSERT_TRUE(road.place_every_unit(4));
  ASSERT_TRUE(road.until([&] { return road.idle() && !app.waits(app::App::Work::Equaliser) && road.band_point(6); }, 60s));
  ASSERT_FALSE(app.settings().per_preset);

  // The click and then the passes until the amplifiers are quiet and the status line says so.
  const auto click_and_settle = [&](std::string_view label) {
    ASSERT_TRUE(road.can_click(label)) << label;
    road.h.click(label, "button");
    std::string early;
    ASSERT_TRUE(road.until([&] {
      if (road.shows(SPEAKERS_UP_TO_DATE) && early.empty()) {
        const auto left = left_behind(app);
        if (!road.idle() || !left.empty()) early = left.empty() ? "writes still on their way" : left;
      }
      return road.idle() && road.shows(SPEAKERS_UP_TO_DATE);
    }, 60s)) << label << ": never up to date";
    EXPECT_EQ(early, "") << label << ": up to date before every preset held it";
    EXPECT_EQ(left_behind(app), "") << label;
  };

  for (const auto& c : {Case{Click::Undo, 300ms}, Case{Click::Undo, 900ms}, Case{Click::Undo, 1500ms},
                        Case{Click::Undo, 2500ms}, Case{Click::Redo, 900ms}, Case{Click::Redo, 1500ms},
                        Case{Click::Redo, 2500ms}}) {
    const auto name = fmt::format("{} {} ms after", c.click == Click::Undo ? "undo" : "redo", c.after.count());
    SCOPED_TRACE(name);
    const auto before = band_6(app);
    ASSERT_NO_FATAL_FAILURE(drag_up(road, 6));
    const auto dragged = band_6(app);
    ASSERT_NE(dragged, before) << "the drag took";
    if (c.click == Click::Redo) {
      // The drag written everywhere, then undone: the redo comes while the undo's writes go.
      ASSERT_TRUE(road.until([&] { return road.idle() && road.shows(SPEAKERS_UP_TO_DATE); }, 60s));
      ASSERT_TRUE(road.can_click("Undo"));
      road.h.click("Undo", "button");
      ASSERT_EQ(band_6(app), before);
    }
    wait_for(road, c.after);
    click_and_settle(c.click == Click::Undo ? "Undo" : "Redo");
    EXPECT_EQ(band_6(app), c.click == Click::Undo ? before : dragged);
    // The band goes back down before the next case: drags that pile up would meet the boost limit.
    if (c.click == Click::Redo) click_and_settle("Undo");
  }
}

// The table's gain fields of the bands switched on, under the curve (the tools panel has fields
// in dB too), in the order of the bands.
std::vector<view_test::Item> gain_fields(const Road& road) {
  std::vector<view_test::Item> out;
  const auto* plot = road.h.find("eq_curve", "plot");
  if (!plot) return out;
  for (const auto& i : road.h.items())
    if (i.kind == "field" && i.label.ends_with("\u00a0dB") && i.rect.Min.x >= plot->rect.Min.x && i.enabled)
      out.push_back(i);
  return out;
}

// The lines the window says a band was held with, and the status line's refusal or its "up to
// date": what the user reads after each key.
struct Said {
  std::vector<std::string> held;
  std::optional<std::string> problem;
  bool up_to_date = false;
  friend bool operator==(const Said&, const Said&) = default;
};
Said said(const Road& road) {
  Said s;
  for (const auto& i : road.h.items())
    if (i.kind == "status" && i.label.find(" held at ") != std::string::npos) s.held.push_back(i.label);
  if (const auto& p = road.app->devices().problem()) s.problem = p->en;
  s.up_to_date = road.shows(SPEAKERS_UP_TO_DATE);
  return s;
}

// Whether a hover stands over the gain field of band `band` of the first group once the pointer
// rests on it.
bool field_hover(Road& road, std::size_t band) {
  const auto fields = gain_fields(road);
  if (band > fields.size()) return false;
  road.h.move_to(fields[band - 1].rect.GetCenter());
  road.pass();
  road.pass();
  return std::ranges::any_of(road.h.context()->Windows,
                             [](const ImGuiWindow* w) { return (w->Flags & ImGuiWindowFlags_Tooltip) && w->Active; });
}

// An edit the limits held back, undone and redone with the keys: its band's line goes with the
// undo and comes back with the redo, beside whatever the status line says of the send, as after
// the edit itself; the gain field's hover says the limit only while its line stands.
TEST(UndoRoad, AHeldEditUndoneAndRedoneTakesItsLineAwayAndBringsItBack) {
  Road road;
  auto& app = *road.app;
  app::AppRig{app}.settings().eq_mode = app::eq_editor::EqMode::Fields;
  ASSERT_TRUE(road.place_every_unit(4));
  // Every band switched on: the fields of one switched off take no typing.
  auto eqs = app.wanted().eqs();
  for (auto& eq : eqs)
    for (auto& b : eq.bands) b.enabled = true;
  app.edit_eqs(eqs);
  ASSERT_TRUE(road.until([&] { return road.idle() && road.shows(SPEAKERS_UP_TO_DATE) && gain_fields(road).size() > 3; }, 60s));
  const auto flat = app.wanted().eqs();
  const auto before = said(road);
  EXPECT_TRUE(before.held.empty());
  const auto steps = app.history().undo_steps().size();

  // Band 4 of the monitors typed far past the boost limit.
  road.h.click_at(gain_fields(road)[3].rect.GetCenter());
  road.h.frame();
  road.h.type("25");
  road.h.press(ImGuiKey_Enter);
  ASSERT_TRUE(road.until([&] { return road.idle() && app.history().undo_steps().size() == steps + 1; }, 60s));
  const auto edited = app.wanted().eqs();
  ASSERT_NE(edited, flat);
  const auto held = said(road);
  ASSERT_EQ(held.held, std::vector<std::string>{"Band 4 · Monitor held at +3.0\u00a0dB. Boost limited to +3 dB."});
  EXPECT_TRUE(field_hover(road, 4));

  const auto key = [&](bool undo) {
    (undo ? road.viewport.next.undo : road.viewport.next.redo) = true;
    road.pass();
    road.viewport.next.undo = road.viewport.next.redo = false;
    return road.until([&] { return road.idle(); }, 60s);
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "the first undo and redo" : "again");
    ASSERT_TRUE(key(true));
    EXPECT_EQ(app.wanted().eqs(), flat);
    EXPECT_EQ(said(road), before) << "undone";
    EXPECT_FALSE(field_hover(road, 4)) << "the limit said over a band it no longer holds";
    ASSERT_TRUE(key(false));
    EXPECT_EQ(app.wanted().eqs(), edited);
    EXPECT_EQ(said(road), held) << "redone";
    EXPECT_TRUE(field_hover(road, 4));
  }
}

}  // namespace undo_road
