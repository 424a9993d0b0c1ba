// What the raw card's "Measure" says it will do with the raw positions there are, over the
// demonstration as the program starts it: whether a window asks, what it says, whether it offers
// to add to them, and the "Kept from last time" hover. Every answer is the truth of the run that
// would follow: positions it cannot be averaged with are never said to need a deletion.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app/measure/amps.hpp"
#include "road.hpp"

namespace add_or_replace_road {
namespace {

using namespace std::chrono_literals;
using road_test::Road;
using road_test::Side;

constexpr std::string_view REPLACES =
    "This measurement replaces the earlier positions: they were measured with another sub low-pass or other level "
    "offsets, and cannot be averaged with it.";
constexpr std::string_view KEPT = "The measurements of ";
constexpr std::string_view START_OVER = "Start over: the new measurement replaces the kept measurements.";
constexpr std::string_view EVERY =
    "Every microphone position is measured. Start over: the new measurement replaces them.";
constexpr std::string_view LEFT_FULL = "Left speaker: 5 measurements already; delete one to add another.";
constexpr std::string_view BOTH_FULL =
    "Left speaker and right speaker: 5 measurements each already; delete one on each side to add another.";
constexpr std::string_view ADDS = "Each measurement adds a position of the microphone";
constexpr std::string_view ASKS = "Kept from last time: Measure asks whether to start over or add to them.";
constexpr std::string_view ASKS_TO_START_OVER =
    "Kept from last time: Measure asks whether to start over; the measurement cannot add to them now.";
constexpr std::string_view STARTS_OVER =
    "Kept from last time: Measure starts over without asking; the new measurement replaces them.";

// How the kept positions stand to a run begun now.
enum class Like { Yes, OtherOffsets, OtherLowpass };

bool says_starting(const Road& road, std::string_view start) {
  return std::ranges::any_of(road.h.items(), [&](const auto& i) { return i.label.starts_with(start); });
}

// Passes until the cards stand still: the guide folds and opens them as the steps move on.
void settle(Road& road) {
  std::vector<float> was;
  for (int still = 0, i = 0; still < 3 && i < 200; ++i) {
    road.pass();
    std::vector<float> at;
    for (const auto& item : road.h.items()) {
      if (item.kind == "card" || item.kind == "header") at.insert(at.end(), {item.rect.Min.y, item.rect.Max.y});
    }
    still = at == was ? still + 1 : 0;
    was = std::move(at);
  }
}

// The positions measured once, grown to `left` and `right` per side by repeating each side's own,
// and measured with other settings than the units play where `like` says so.
app::measurement::Results positions(const app::measurement::Results& measured, std::size_t left, std::size_t right,
                                    Like like, std::optional<double> lowpass_now) {
  auto raw = measured.shared();
  for (const auto& [side, count] : {std::pair{Side::Left, left}, std::pair{Side::Right, right}}) {
    const auto first =
        std::ranges::find_if(measured.recordings, [&](const auto& r) { return measured.side_of(*r) == side; });
    if (first == measured.recordings.end()) continue;
    for (std::size_t n = 1; n < count; ++n) raw.recordings.push_back(*first);
  }
  if (like == Like::OtherOffsets) {
    raw.sub_offset_db = raw.sub_offset_db.value_or(0.0) + 3.0;
    for (auto* offset :
         {&raw.offsets.monitors_db[0], &raw.offsets.monitors_db[1], &raw.offsets.subs_db[0], &raw.offsets.subs_db[1]}) {
      *offset = offset->value_or(0.0) + 3.0;
    }
  }
  if (like == Like::OtherLowpass) raw.lowpass_hz = *lowpass_now + 20.0;
  raw.average();
  ++raw.generation;
  return raw;
}

// {kept from last time, this session} × {positions full: none, the left side, both} × {can be
// averaged: yes, no for the level offsets, no for the sub low-pass}. Results kept from last time
// are asked about unless another low-pass replaces them at once; this session's only once a side
// is full. Where a run cannot be averaged with the positions, that is the reason given, full or
// not; the window offers to add to them only where the run would.
TEST(AddOrReplaceRoad, MeasureSaysWhatTheRunWillDoWithThePositionsThereAre) {
  Road road;
  auto& app = *road.app;
  ASSERT_TRUE(road.measure_one_position());
  const auto measured = app.assistant().raw()->shared();
  ASSERT_EQ(road.positions(Side::Left), 1u);
  ASSERT_EQ(road.positions(Side::Right), 1u);
  const auto lowpass_now = app.devices().subs_lowpass_hz();
  ASSERT_TRUE(lowpass_now) << "the demonstration's subwoofers have a low-pass";
  app::measurement::AssistantRig assistant{app::AppRig{app}.assistant()};
  app::measurement::DevicesAmps amps(app::AppRig{app}.devices());

  struct Full {
    const char* name;
    std::size_t left, right;
    std::string_view refusal;
  };
  const Full fulls[] = {{"none full", 2, 2, {}}, {"left full", 5, 2, LEFT_FULL}, {"both full", 5, 5, BOTH_FULL}};
  for (const bool kept : {true, false}) {
    for (const auto& full : fulls) {
      for (const auto like : {Like::Yes, Like::OtherOffsets, Like::OtherLowpass}) {
        SCOPED_TRACE(::testing::Message() << (kept ? "kept from last time, " : "this session, ") << full.name
                                          << (like == Like::Yes            ? ", alike"
                                              : like == Like::OtherOffsets ? ", other offsets"
                                                                           : ", other low-pass"));
        assistant.raw() = positions(measured, full.left, full.right, like, lowpass_now);
        assistant.raw_from_disk() = kept;
        ASSERT_EQ(app.assistant().unlike_refusal(amps).has_value(), like != Like::Yes) << "the fixture";
        const bool unlike = like != Like::Yes;
        const bool is_full = !full.refusal.empty();
        const auto refusal = unlike ? REPLACES : full.refusal;
        const bool asks = is_full || (kept && like != Like::OtherLowpass);
        ASSERT_EQ(app.raw_question().has_value(), asks);

        // The Raw card, its hovers read with the pointer at rest. The guide may fold and open
        // cards as the positions change: the card is read once they stand still, opened by the
        // user where the guide folded it.
        settle(road);
        for (int tries = 0; tries < 5 && !road.h.find("Measure", "button"); ++tries) {
          if (road.h.find("Raw measurement", "header")) road.h.click("Raw measurement", "header");
          settle(road);
        }
        ASSERT_TRUE(road.can_click("Measure"));
        EXPECT_EQ(road.shows(REPLACES), unlike && !asks) << "said beside Measure where no window asks";
        const auto* measure = road.h.find("Measure", "button");
        ASSERT_TRUE(measure);
        road.h.move_to(measure->rect.GetCenter());
        road.pass();
        road.pass();
        ASSERT_TRUE(says_starting(road, "Measures each speaker"));
        const bool promises =
            std::ranges::any_of(road.h.items(), [](const auto& i) { return i.label.find(ADDS) != std::string::npos; });
        EXPECT_EQ(promises, !unlike && !is_full) << "a position promised only where the run can add one";
        if (kept) {
          const auto date =
              std::ranges::find_if(road.h.items(), [](const auto& i) { return i.label.starts_with("of "); });
          ASSERT_NE(date, road.h.items().end()) << "the kept positions' date";
          road.h.move_to(date->rect.GetCenter());
          road.pass();
          road.pass();
          EXPECT_TRUE(road.shows(!asks ? STARTS_OVER : unlike || is_full ? ASKS_TO_START_OVER : ASKS));
        } else {
          EXPECT_FALSE(says_starting(road, "of ")) << "this session's positions are not dated";
        }
        if (!asks) continue;

        // The window "Measure" opens.
        road.h.click("Measure", "button");
        ASSERT_TRUE(road.until([&] { return road.dialog_is<app::dialog::KeptMeasurements>(); }, 10s));
        road.h.frames(3);
        EXPECT_TRUE(road.shows("PREVIOUS MEASUREMENTS"));
        const bool adds = !unlike && !is_full;
        const bool every = !unlike && full.refusal == BOTH_FULL;
        EXPECT_EQ(says_starting(road, KEPT), adds);
        EXPECT_EQ(road.shows(EVERY), every);
        EXPECT_EQ(road.shows(START_OVER), !adds && !every);
        for (const auto said : {REPLACES, LEFT_FULL, BOTH_FULL}) {
          EXPECT_EQ(road.shows(said), !adds && said == refusal) << said;
        }
        const auto* add = road.h.find("Add to them", "button");
        ASSERT_TRUE(add);
        EXPECT_EQ(add->enabled, adds);
        if (!adds) {
          const auto said = std::ranges::count_if(road.h.items(), [&](const auto& i) { return i.label == refusal; });
          road.h.move_to(add->rect.GetCenter());
          road.pass();
          road.pass();
          EXPECT_GT(std::ranges::count_if(road.h.items(), [&](const auto& i) { return i.label == refusal; }), said)
              << "the locked button's hover gives the reason";
        }
        road.press("Cancel");
        ASSERT_TRUE(road.until([&] { return !app.views().dialog; }, 10s));
        EXPECT_FALSE(app.assistant().request()) << "Cancel starts nothing";
      }
    }
  }
  road.exit();
}

}  // namespace
}  // namespace add_or_replace_road
