// What the road tests hold back to stand still at a moment of a start or a run: the link's
// answers, as behind a unit slow to answer, and the kept measurements' load, as behind a slow
// disk; and the homes such a start begins on.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app_rig.hpp"
#include "app/device/held_answers.hpp"
#include "app/measure/assistant_rig.hpp"
#include "base/channel.hpp"
#include "road.hpp"

namespace road_test {

using namespace std::chrono_literals;

using held_link::Gate;
using held_link::HeldAnswers;

// The preset an answer read, when it is a read of one.
inline std::optional<std::uint8_t> preset_read(const amplink::LinkEvent::Finished& answer) {
  if (!answer.result) return std::nullopt;
  if (const auto* eq = std::get_if<amplink::OpOutput::InputEq>(&answer.result->value)) return eq->preset;
  if (const auto* iir = std::get_if<amplink::OpOutput::PresetIir>(&answer.result->value)) return iir->preset;
  return std::nullopt;
}

// Where a start's reads stand still: from the first read of a preset, or from the first read of a
// preset the unit does not play.
inline bool nothing_read(const amplink::LinkState&, const amplink::LinkEvent::Finished& answer) {
  return preset_read(answer).has_value();
}
inline bool played_read(const amplink::LinkState& link, const amplink::LinkEvent::Finished& answer) {
  const auto* unit = link.device(answer.path);
  const auto preset = preset_read(answer);
  return unit && preset && *preset != app::device::current_preset(unit->status);
}

// The demonstration as the program starts it on the home at `data`, the link's answers held from
// the first one `from` picks on (none: never).
struct GatedRoad {
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  std::unique_ptr<Road> road;
};
inline GatedRoad gated_road(const std::filesystem::path& data, Gate::Picks from) {
  GatedRoad out;
  out.gate->from = std::move(from);
  out.road = std::make_unique<Road>(std::nullopt, ImVec2{1800.0f, 1050.0f}, data, 12.5f, nullptr,
                                    [gate = out.gate](std::unique_ptr<app::device::LinkPort> link) {
                                      ++gate->links;
                                      return std::make_unique<HeldAnswers>(std::move(link), gate);
                                    });
  return out;
}

// A home where the four units were placed: the next start recognises their system.
inline void place_units_in(const std::filesystem::path& data) {
  Road road(std::nullopt, {1800.0f, 1050.0f}, data);
  ASSERT_TRUE(road.place_every_unit(4));
  ASSERT_TRUE(road.until([&] { return road.app->systems().current().has_value() && road.idle(); }, 60s));
  road.exit();
}

// A home where the four units were placed and one raw position measured: the next start
// recognises their system and reads its kept measurements.
inline void measure_in(const std::filesystem::path& data) {
  Road road(std::nullopt, {1800.0f, 1050.0f}, data);
  ASSERT_TRUE(road.measure_one_position());
  road.exit();
}

// Between the assistant and the kept measurements' store: the answer of a load waits here, as
// behind a slow disk, until the test lets it go.
class HeldLoads final : public app::measurement::Keeper {
 public:
  explicit HeldLoads(app::App& app) : store_(app::AppRig{app}.kept_store()), assistant_(app::AppRig{app}.assistant()) {
    assistant_.keep_with(this);
  }
  ~HeldLoads() override { assistant_.keep_with(&store_); }
  HeldLoads(const HeldLoads&) = delete;
  HeldLoads& operator=(const HeldLoads&) = delete;

  base::Receiver<app::measurement::Loaded> load_in_background(const std::string& key) override {
    held_ = store_.load_in_background(key);
    auto [tx, rx] = base::channel<app::measurement::Loaded>();
    stand_in_ = std::move(tx);
    return std::move(rx);
  }
  base::Receiver<app::measurement::Saved> save_in_background(app::measurement::Results results, const std::string& key,
                                                             bool final) override {
    return store_.save_in_background(std::move(results), key, final);
  }
  std::expected<void, std::string> forget_final(const std::string& key) override { return store_.forget_final(key); }
  void forget_raw(const std::string& key) override { store_.forget_raw(key); }

  bool holding() const { return held_.has_value(); }
  // The assistant takes the store's own answer in place of the one that never came.
  void let_go() {
    if (held_) app::measurement::AssistantRig{assistant_}.loader() = std::move(held_);
    held_.reset();
  }

 private:
  app::kept::Store& store_;
  app::measurement::Assistant& assistant_;
  std::optional<base::Receiver<app::measurement::Loaded>> held_;
  std::optional<base::Sender<app::measurement::Loaded>> stand_in_;
};

// The raw card opened, when the guide folded it away, until its "Measure" shows.
inline bool raw_card_open(Road& road) {
  for (int tries = 0; tries < 5; ++tries) {
    if (road.until([&] { return road.h.find("Measure", "button") != nullptr; }, 3s)) return true;
    if (road.h.find("Raw measurement", "header")) road.click_still("Raw measurement", "header");
  }
  return false;
}

}  // namespace road_test
