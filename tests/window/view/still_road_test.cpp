// What a start does not move, over the demonstration as the program starts it on a home where it
// ran before: the systems window's buttons, and "Measure" with the pointer resting on it, stay
// where they are while the start reads the units, recognises their system and loads what it
// kept, so that the click made as a button unlocks lands on it and on nothing that came in its
// place.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app/device/port.hpp"
#include "app/systems/systems.hpp"
#include "held.hpp"
#include "road.hpp"
#include "test_support/files.hpp"

namespace {

using namespace std::chrono_literals;
using road_test::Road;

bool same(const ImRect& a, const ImRect& b) {
  return a.Min.x == b.Min.x && a.Min.y == b.Min.y && a.Max.x == b.Max.x && a.Max.y == b.Max.y;
}
std::string rect_text(const ImRect& r) { return fmt::format("({}, {})–({}, {})", r.Min.x, r.Min.y, r.Max.x, r.Max.y); }

// Between the manager and the link's worker: the units come in one at a time, `every` passes
// apart, as amplifiers do that answer the scan one after the other; the demonstration's link
// lists them all at once. A unit not in yet is neither listed nor heard of.
class OneByOne final : public held_link::Relay {
 public:
  OneByOne(std::unique_ptr<app::device::LinkPort> link, int every) : Relay(std::move(link)), every_(every) {}

  const amplink::LinkState& state() const override { return shown_; }
  std::vector<amplink::LinkEvent> poll() override {
    for (auto& event : link().poll()) held_.push_back(std::move(event));
    for (const auto& event : held_) {
      const auto path = path_of(event);
      if (path && std::ranges::find(order_, *path) == order_.end()) order_.push_back(*path);
    }
    if (polls_++ % every_ == 0 && in_ < order_.size()) ++in_;
    std::vector<amplink::LinkEvent> out;
    std::erase_if(held_, [&](auto& event) {
      if (const auto path = path_of(event); path && !is_in(*path)) return false;
      out.push_back(std::move(event));
      return true;
    });
    show();
    return out;
  }
  std::expected<std::uint64_t, amplink::LinkError> run_on(std::string_view key, amplink::Op op) override {
    auto ticket = link().run_on(key, std::move(op));
    show();
    return ticket;
  }

 private:
  static std::optional<std::string> path_of(const amplink::LinkEvent& event) {
    using E = amplink::LinkEvent;
    if (const auto* e = std::get_if<E::Connecting>(&event.value)) return e->descriptor.path;
    if (const auto* e = std::get_if<E::Connected>(&event.value)) return e->snapshot->descriptor.path;
    if (const auto* e = std::get_if<E::ConnectFailed>(&event.value)) return e->path;
    if (const auto* e = std::get_if<E::Disconnected>(&event.value)) return e->descriptor.path;
    if (const auto* e = std::get_if<E::Status>(&event.value)) return e->path;
    if (const auto* e = std::get_if<E::Finished>(&event.value)) return e->path;
    return std::nullopt;
  }
  bool is_in(const std::string& path) const {
    const auto at = std::ranges::find(order_, path);
    return at != order_.end() && static_cast<std::size_t>(at - order_.begin()) < in_;
  }
  // The link's mirror without the units not in yet.
  void show() {
    shown_ = link().state();
    std::erase_if(shown_.devices, [&](const auto& d) { return !is_in(d.descriptor.path); });
    if (shown_.connecting && !is_in(shown_.connecting->path)) shown_.connecting.reset();
  }

  int every_;
  int polls_ = 0;
  std::vector<amplink::LinkEvent> held_;
  std::vector<std::string> order_;
  std::size_t in_ = 0;
  amplink::LinkState shown_;
};

// A start: the text size, and the passes between two units coming in (0: all at once).
struct StartPace {
  float body_px;
  int one_by_one;
};
road_test::PortOver coming_in(int one_by_one) {
  if (!one_by_one) return {};
  return [one_by_one](std::unique_ptr<app::device::LinkPort> link) {
    return std::make_unique<OneByOne>(std::move(link), one_by_one);
  };
}

bool modal_shown(const Road& road) {
  return std::ranges::any_of(road.h.context()->Windows, [](const ImGuiWindow* w) {
    return (w->Flags & ImGuiWindowFlags_Modal) && w->Active && !w->Hidden;
  });
}

// Rests the pointer on "Measure" from the pass it is first drawn until `after` passes after it
// unlocks, and fails at the pass it moves; `each` runs on every pass the pointer rests there.
void rest_on_measure(Road& road, int after, const std::function<void()>& each = {}) {
  std::optional<ImRect> aimed;
  int unlocked = -1;
  for (int pass = 0; pass < 2000 && unlocked < after; ++pass) {
    road.pass();
    const auto* measure = road.h.find("Measure", "button");
    if (!aimed) {
      if (!measure) continue;
      aimed = measure->rect;
      road.h.move_to(aimed->GetCenter());
      continue;
    }
    if (each) each();
    ASSERT_TRUE(measure) << "Measure went in pass " << pass;
    ASSERT_TRUE(same(measure->rect, *aimed))
        << "Measure moved from " << rect_text(*aimed) << " to " << rect_text(measure->rect) << " in pass " << pass;
    if (unlocked >= 0 || measure->enabled) ++unlocked;
  }
  ASSERT_EQ(unlocked, after) << "Measure did not unlock";
}

// The systems window's buttons, each under its label and its row ("Delete… 1": the second row's).
std::map<std::string, ImRect> row_buttons(const Road& road) {
  static constexpr std::array<std::string_view, 5> LABELS{"Rename", "Open", "Export…", "New calibration…", "Delete…"};
  std::map<std::string, ImRect> out;
  std::map<std::string_view, int> seen;
  for (const auto& item : road.h.items()) {
    if (item.kind != "button" || std::ranges::find(LABELS, item.label) == LABELS.end()) continue;
    out.emplace(fmt::format("{} {}", item.label, seen[item.label]++), item.rect);
  }
  return out;
}

// The systems window open from the start's first pass on a home with a kept system and another
// one, at the tests' text size with the units coming in all at once and at the program's with
// the units one after the other: from the pass the window shows, no button of either row moves
// while the start recognises the system in use, reads its units and loads its measurements, nor
// once "New calibration…" may be clicked.
TEST(StillRoad, TheSystemsWindowsButtonsHoldTheirPlacesThroughAStart) {
  const test_support::TempFolder data("still-systems");
  ASSERT_NO_FATAL_FAILURE(road_test::measure_in(data.path()));
  {
    auto store = app::systems::Systems::open(data.path());
    app::systems::Record other;
    other.id = "0123456789ab";
    other.name = "Atelier";
    other.created_unix = 951'782'400;
    other.units = {{"ELSEWHERE", "tolve", speaker_system::Side::Left}};
    store.add(other);
    ASSERT_FALSE(store.save(other.id));
  }
  for (const auto [body_px, one_by_one] : {StartPace{12.5f, 0}, StartPace{17.0f, 6}}) {
    SCOPED_TRACE(fmt::format("text {} px, units {} passes apart", body_px, one_by_one));
    Road road(std::nullopt, {1800.0f, 1050.0f}, data.path(), body_px, nullptr, coming_in(one_by_one));
    auto& app = *road.app;
    app.open(app::Dialog(app::dialog::Systems{}));
    std::map<std::string, ImRect> first;
    const auto landed = [&] {
      return app.systems().current() && !app.loading() && !app.assistant().loading() && road.idle() &&
             road.can_click("New calibration…");
    };
    int after = 0;
    for (int pass = 0; pass < 2000 && after < 40; ++pass) {
      road.pass();
      if (landed()) ++after;
      // The toolkit measures a window that sizes itself in a pass it does not show.
      if (!modal_shown(road)) continue;
      for (const auto& [key, rect] : row_buttons(road)) {
        const auto [at, fresh] = first.emplace(key, rect);
        ASSERT_TRUE(fresh || same(at->second, rect))
            << key << " moved from " << rect_text(at->second) << " to " << rect_text(rect) << " in pass " << pass;
      }
    }
    ASSERT_EQ(after, 40) << "the start did not land";
    EXPECT_TRUE(first.contains("Delete… 1")) << "the second row was not drawn";
  }
}

// "Measure" on the raw card, the pointer resting on it from the pass it is first drawn, on a
// start with kept measurements, at the tests' text size and at the program's, the units coming
// in all at once or one after the other (the first ones subwoofers): it stays where it is
// through every pass, also the one after it unlocks.
TEST(StillRoad, MeasureStaysUnderARestingPointerUntilItUnlocks) {
  const test_support::TempFolder data("still-measure");
  ASSERT_NO_FATAL_FAILURE(road_test::measure_in(data.path()));
  for (const auto [body_px, one_by_one] : {StartPace{12.5f, 0}, StartPace{17.0f, 0}, StartPace{17.0f, 6}}) {
    SCOPED_TRACE(fmt::format("text {} px, units {} passes apart", body_px, one_by_one));
    Road road(std::nullopt, {1800.0f, 1050.0f}, data.path(), body_px, nullptr, coming_in(one_by_one));
    road.app->check_capabilities({}, true);
    ASSERT_NO_FATAL_FAILURE(rest_on_measure(road, 2));
    EXPECT_TRUE(road.shows("Synchronisation chirp"));
  }
}

// A system of subwoofers only, on a home without kept measurements: until the start has read the
// units the Connection card keeps the chirp row that most systems have; once it turns out that
// these have none, the row, and the cards the guide folds as the step to do moves on, wait for
// the pointer resting on "Measure" to leave the panel, so that "Measure" stays under it.
TEST(StillRoad, TheChirpRowOfSubwoofersOnlyGoesOnceThePointerHasLeft) {
  const test_support::TempFolder data("still-subs");
  const std::vector<std::string> subs{"sub", "sub"};
  {
    Road road(subs, {1800.0f, 1050.0f}, data.path());
    ASSERT_TRUE(road.place_every_unit(2));
    ASSERT_TRUE(road.until([&] { return road.app->systems().current().has_value() && road.idle(); }, 60s));
    road.exit();
  }
  Road road(subs, {1800.0f, 1050.0f}, data.path());
  auto& app = *road.app;
  app.check_capabilities({}, true);
  bool chirp_while_unread = false;
  ASSERT_NO_FATAL_FAILURE(rest_on_measure(road, 20, [&] {
    if (app.start_lacks(app::App::Needs::Units) && road.shows("Synchronisation chirp")) chirp_while_unread = true;
  }));
  EXPECT_TRUE(chirp_while_unread);
  EXPECT_TRUE(road.shows("Synchronisation chirp")) << "the row went under the pointer";
  road.h.move_to(ImVec2(1200.0f, 500.0f));
  EXPECT_TRUE(road.until([&] { return !road.shows("Synchronisation chirp"); }, 5s));
}

}  // namespace
