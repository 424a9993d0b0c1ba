// The listener's bass-shelf band over the demonstration as the program starts it. Every change of
// the equaliser puts the shelf back at its corner and gain, in every output whose product has one,
// so the first change (a drag of band 4 on the curve) gives the product's shelf band the shelf's
// own form: a low shelf at its corner, on, at the listener's gain (0 dB: it plays flat). Undo of
// the drag gives band 4 back and leaves the shelf band so: the undo is a change of the equaliser
// too, and the shelf is put back again.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_rig.hpp"
#include "road.hpp"

namespace {

using road_test::Road;

std::optional<ImVec2> point_of(const Road& road, std::string_view number) {
  for (const auto& item : road.h.items()) {
    if (item.kind != "eq_point") continue;
    const std::string_view label = item.label;
    if (label == number || label.starts_with(std::string(number) + " ")) return item.rect.GetCenter();
  }
  return std::nullopt;
}

TEST(ShelfBandRoad, ADragPutsTheShelfBandInItsFormAndUndoKeepsIt) {
  Road road;
  auto& app = *road.app;
  ASSERT_TRUE(road.place_every_unit(4));
  ASSERT_TRUE(road.until([&] { return road.idle(); }));
  app::AppRig{app}.settings().eq_mode = app::eq_editor::EqMode::Curve;
  for (int i = 0; i < 5; ++i) road.pass();
  const auto shelves = app.devices().system()->bass_shelves();
  const auto before = app.wanted().eqs();
  ASSERT_EQ(shelves.size(), before.size());
  ASSERT_TRUE(std::ranges::any_of(shelves, [](const auto& s) { return s.has_value(); }));

  const auto band4 = point_of(road, "Band 4");
  ASSERT_TRUE(band4);
  road.h.drag(*band4, ImVec2(0.0f, -40.0f));
  ASSERT_TRUE(road.until([&] { return app.wanted().eqs()[0].bands[3].gain_db > before[0].bands[3].gain_db; }));
  road.pass();
  const auto dragged = app.wanted().eqs();
  for (std::size_t g = 0; g < shelves.size(); ++g) {
    if (!shelves[g]) continue;
    SCOPED_TRACE(g);
    const auto& shelf = *shelves[g];
    const auto& band = dragged[g].bands[shelf.band - 1];
    EXPECT_EQ(band.kind, ampwire::eq::EqBandType::ShelfLo);
    EXPECT_TRUE(band.enabled);
    EXPECT_EQ(band, shelf.band_at_hz(shelf.gain_of(before[g].bands[shelf.band - 1]), shelf.hz));
  }

  ASSERT_TRUE(road.until([&] { return road.can_click("Undo"); }));
  road.h.click("Undo", "button");
  road.pass();
  road.pass();
  const auto undone = app.wanted().eqs();
  EXPECT_EQ(undone[0].bands[3], before[0].bands[3]);
  for (std::size_t g = 0; g < shelves.size(); ++g) {
    if (!shelves[g]) continue;
    EXPECT_EQ(undone[g].bands[shelves[g]->band - 1], dragged[g].bands[shelves[g]->band - 1]) << g;
  }
}

}  // namespace
