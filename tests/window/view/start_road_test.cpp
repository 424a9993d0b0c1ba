// What the user does while the start reads the amplifiers, over the demonstration as the program
// starts it, on a home where the units were placed before: the controls that write to the
// amplifiers wait, saying why, until every unit, every preset a write goes to and the system they
// form are read; a drag tried meanwhile leaves every preset of every unit as it was and the editor
// on what they hold, and one made once they are read reaches every preset.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app_rig.hpp"
#include "app/proposal_rig.hpp"
#include "road.hpp"
#include "test_support/files.hpp"

namespace {

using namespace std::chrono_literals;
using road_test::Road;

constexpr std::string_view READING = "Reading the amplifiers…";

// Between the manager and the link's worker: from the first answer `from` picks on, the link's
// answers wait here, as behind a unit slow to answer, until the test lets them go. The units'
// connections and statuses pass.
struct Gate {
  using Picks = std::function<bool(const amplink::LinkState&, const amplink::LinkEvent::Finished&)>;
  Picks from;
  bool holding = false;
  void let_go() {
    from = {};
    holding = false;
  }
};

class HeldAnswers final : public app::device::LinkPort {
 public:
  HeldAnswers(std::unique_ptr<app::device::LinkPort> link, std::shared_ptr<Gate> gate)
      : link_(std::move(link)), gate_(std::move(gate)) {}

  const amplink::LinkState& state() const override { return link_->state(); }
  std::vector<amplink::LinkEvent> poll() override {
    std::vector<amplink::LinkEvent> out;
    if (!gate_->holding) out = std::exchange(held_, {});
    for (auto& event : link_->poll()) {
      if (const auto* answer = std::get_if<amplink::LinkEvent::Finished>(&event.value)) {
        if (!gate_->holding && gate_->from && gate_->from(state(), *answer)) gate_->holding = true;
        if (gate_->holding) {
          held_.push_back(std::move(event));
          continue;
        }
      }
      out.push_back(std::move(event));
    }
    return out;
  }
  std::expected<std::uint64_t, amplink::LinkError> run_on(std::string_view key, amplink::Op op) override {
    return link_->run_on(key, std::move(op));
  }
  void set_guard(std::string_view serial, std::uint8_t preset, std::shared_ptr<const guard::GuardRef> g) override {
    link_->set_guard(serial, preset, std::move(g));
  }
  void set_activity(bool active, bool poll_on, bool scan) override { link_->set_activity(active, poll_on, scan); }
  std::optional<std::array<bool, 3>> activity() const override { return link_->activity(); }
  std::optional<amplink::LinkHandle> handle() const override { return link_->handle(); }
  void shutdown(std::chrono::nanoseconds timeout) override { link_->shutdown(timeout); }

 private:
  std::unique_ptr<app::device::LinkPort> link_;
  std::shared_ptr<Gate> gate_;
  std::vector<amplink::LinkEvent> held_;
};

// The preset an answer read, when it is a read of one.
std::optional<std::uint8_t> preset_read(const amplink::LinkEvent::Finished& answer) {
  if (!answer.result) return std::nullopt;
  if (const auto* eq = std::get_if<amplink::OpOutput::InputEq>(&answer.result->value)) return eq->preset;
  if (const auto* iir = std::get_if<amplink::OpOutput::PresetIir>(&answer.result->value)) return iir->preset;
  return std::nullopt;
}

// Band 5's point on the curve below the graphs.
std::optional<ImVec2> band5(const Road& road) {
  for (const auto& item : road.h.items()) {
    if (item.kind == "eq_point" && (item.label == "Band 5" || item.label.starts_with("Band 5 "))) return item.rect.GetCenter();
  }
  return std::nullopt;
}

// What each emulated unit holds in flash in presets 1, 2 and 3, unit by unit.
std::vector<std::vector<eqmodel::EqModel>> held_in_every_preset(const Road& road) {
  std::vector<std::vector<eqmodel::EqModel>> held;
  for (const auto& unit : *road.app->devices().emulators()) {
    auto& presets = held.emplace_back();
    for (std::uint8_t p = 1; p <= 3; ++p) presets.push_back(proposal_test::stored(unit, p));
  }
  return held;
}

// A home where the four units were placed: the next start recognises their system.
void place_units_in(const std::filesystem::path& data) {
  Road road(std::nullopt, {1800.0f, 1050.0f}, data);
  ASSERT_TRUE(road.place_every_unit(4));
  ASSERT_TRUE(road.until([&] { return road.app->systems().current().has_value() && road.idle(); }, 60s));
  road.exit();
}

TEST(StartRoad, WhatWritesWaitsUntilTheUnitsAreReadAndNothingTriedMeanwhileIsLost) {
  const test_support::TempFolder data("start-road");
  ASSERT_NO_FATAL_FAILURE(place_units_in(data.path()));

  struct Phase {
    std::string_view name;
    Gate::Picks from;  // where the start's reads stand still; none: they all go through
  };
  const std::vector<Phase> phases{
      {"nothing read", [](const amplink::LinkState&, const auto& answer) { return preset_read(answer).has_value(); }},
      {"a played preset read, the others not",
       [](const amplink::LinkState& link, const auto& answer) {
         const auto* unit = link.device(answer.path);
         const auto preset = preset_read(answer);
         return unit && preset && *preset != app::device::current_preset(unit->status);
       }},
      {"everything read", {}},
  };
  for (const auto& phase : phases) {
    SCOPED_TRACE(phase.name);
    auto gate = std::make_shared<Gate>();
    gate->from = phase.from;
    Road road(std::nullopt, {1800.0f, 1050.0f}, data.path(), 12.5f, nullptr,
              [gate](std::unique_ptr<app::device::LinkPort> link) {
                return std::make_unique<HeldAnswers>(std::move(link), gate);
              });
    auto& app = *road.app;
    app::AppRig{app}.settings().eq_mode = app::eq_editor::EqMode::Curve;
    const auto before = held_in_every_preset(road);
    const bool held = static_cast<bool>(phase.from);
    if (held) {
      ASSERT_TRUE(road.until([&] { return gate->holding && band5(road); }, 60s));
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

    const auto point = band5(road);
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
    const auto after = held_in_every_preset(road);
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

}  // namespace
