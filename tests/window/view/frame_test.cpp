// The frame's sizes and the passes the guide asks for while it settles.
#include "window/view/frame.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using app::view::panel_size;

TEST(Frame, PanelSizesStayWithinTheirRanges) {
  const auto& tools = app::view::TOOLS_WIDTH;
  EXPECT_EQ(panel_size(200, tools.lo, tools.hi), 360);
  EXPECT_EQ(panel_size(900, tools.lo, tools.hi), 640);
  EXPECT_EQ(panel_size(500, tools.lo, tools.hi), 500);
  EXPECT_EQ(panel_size(NAN, tools.lo, tools.hi), 360);
  const auto& eq = app::view::EQ_HEIGHT;
  EXPECT_EQ(panel_size(900, eq.lo, eq.hi), 700);
  EXPECT_EQ(panel_size(100, eq.lo, eq.hi), 200);
}

// The equaliser panel gives the graphs the room they need for their least height, down to its
// own least height; the graphs scroll for what is still missing.
TEST(Frame, TheEqualiserPanelGivesWayToTheGraphs) {
  using app::view::equaliser_height;
  struct Case {
    float room, stored, graphs_least, expected;
  };
  for (const auto& c : {
           Case{1000, 449, 300, 449},  // room for both: as the user left it
           Case{565, 449, 230, 327},   // the smallest window: the panel yields what the graphs need
           Case{565, 449, 400, 272},   // three plots: down to its least, the graphs scroll
           Case{565, 300, 0, 300},     // no graphs yet
           Case{200, 449, 230, 192},   // less room than its least: all there is
       }) {
    EXPECT_FLOAT_EQ(equaliser_height(c.room, c.stored, c.graphs_least, 272, 8), c.expected)
        << c.room << " " << c.stored << " " << c.graphs_least;
  }
}

TEST(Frame, TheGuideAsksForPassesOnlyWhileItCanStillChange) {
  const auto t0 = std::chrono::steady_clock::time_point{} + 100s;
  app::Guide guide;
  EXPECT_FALSE(app::view::guide_repaint(guide, t0));
  guide.shown = std::optional<app::measurement::Step>{};
  guide.candidate = app::measurement::Step::Raw;
  guide.candidate_since = t0;
  EXPECT_TRUE(app::view::guide_repaint(guide, t0 + 390ms));
  EXPECT_FALSE(app::view::guide_repaint(guide, t0 + 410ms));
  guide.shown = std::optional<app::measurement::Step>{app::measurement::Step::Raw};
  EXPECT_FALSE(app::view::guide_repaint(guide, t0 + 100ms));
  guide.fold_changed_at = t0;
  EXPECT_TRUE(app::view::guide_repaint(guide, t0 + 1490ms));
  EXPECT_FALSE(app::view::guide_repaint(guide, t0 + 1510ms));
}

}  // namespace
