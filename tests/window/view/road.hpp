// The application over demonstration units, driven through its real views as a user clicks it:
// the passes of the shell with the clock moving on, clicks by label, and what the road tests
// read of the application between clicks.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/app_rig.hpp"
#include "app/device/debounce.hpp"
#include "app/device/session.hpp"
#include "app/measure/assistant_rig.hpp"
#include "app/measure/steps.hpp"
#include "app/proposal_rig.hpp"
#include "link/demo.hpp"
#include "platform/dialogs.hpp"
#include "test_support/view_harness.hpp"
#include "test_support/waits.hpp"
#include "window/shell.hpp"

namespace road_test {

using namespace std::chrono_literals;
using app::measurement::Side;

// What a test puts between the manager and the link's worker; none puts nothing.
using PortOver = std::function<std::unique_ptr<app::device::LinkPort>(std::unique_ptr<app::device::LinkPort>)>;

// The products the demonstration units stand for: "monitor" and "sub" as `demo_services` reads
// them, or none for the demonstration's own set, as the program starts it (there, `over` may
// stand between the manager and the link).
inline app::Services services(const std::shared_ptr<base::VirtualClock>& clock,
                              const std::optional<std::vector<std::string>>& products, PortOver over = {}) {
  if (products) return app_test::demo_services(clock, *products);
  auto s = app_test::quiet_services(clock);
  s.devices = [clock, over](bool) {
    const auto catalogue = product::build_catalogue({});
    auto demo = amplink::demo::build_units(amplink::demo::select_products(std::nullopt, catalogue), {}, clock);
    std::unique_ptr<app::device::LinkPort> port = std::make_unique<app::device::Zev3Port>(
        amplink::Zev3Link::spawn(demo.backend, device_test::quick_link_options(clock)));
    if (over) port = over(std::move(port));
    return app::device::Devices(
        app::device::Devices::Makings{std::move(port), demo.units, app::device::Journals::in_memory(), clock, true});
  };
  return s;
}

// The services over a data folder, where systems and kept measurements live from one run to the
// next; none keeps nothing.
inline app::Services services_in(const std::shared_ptr<base::VirtualClock>& clock,
                                 const std::optional<std::vector<std::string>>& products,
                                 std::optional<std::filesystem::path> data, PortOver over = {}) {
  auto s = services(clock, products, std::move(over));
  s.data_dir = std::move(data);
  return s;
}

// The services a road's application is built over, on the road's clock.
using MakeServices = std::function<app::Services(const std::shared_ptr<base::VirtualClock>&)>;

struct Road {
  // `body_px` 17 is the program's own text size, where lines fill a card as the user sees them.
  // `storage` holds the settings of an earlier run, as the window shell's storage does.
  // `over` stands between the manager and the link of the demonstration's own set.
  explicit Road(std::optional<std::vector<std::string>> products = std::nullopt,
                ImVec2 display = {1800.0f, 1050.0f}, std::optional<std::filesystem::path> data = std::nullopt,
                float body_px = 12.5f, app::Storage* storage = nullptr, PortOver over = {})
      : Road(
            [products = std::move(products), data = std::move(data), over = std::move(over)](
                const std::shared_ptr<base::VirtualClock>& on) { return services_in(on, products, data, over); },
            display, body_px, storage) {}
  // Over services of the test's own making.
  explicit Road(const MakeServices& make, ImVec2 display = {1800.0f, 1050.0f}, float body_px = 12.5f,
                app::Storage* storage = nullptr)
      : app(app::App::create(storage, app::Args{}, make(clock))),
        h(
            [this] {
              if (stop_keys_from_toolkit) app::shell::read_stop_keys(viewport.next);
              app->logic(viewport);
              app->before_ui();
              app->ui();
            },
            {.display = display, .body_px = body_px, .window = false}) {
    i18n::set_current(i18n::Lang::En);
    app::AppRig{*app}.settings().lang = i18n::Lang::En;
    // Not played in real time: the room answers the same, only sooner.
    app::measurement::AssistantRig{app::AppRig{*app}.assistant()}.pace_demo(false);
    app::AppRig{*app}.file_dialogs() = std::make_unique<platform::dialogs::Scripted>();
  }
  ~Road() { exit(); }
  // The shell's last step after the window closed: the amplifiers get what is on its way. Kept
  // reads end first: one slowed past the close deadline (sanitizers on a busy machine) would end
  // the whole test process, as it ends a closed program stuck in a hostile file.
  void exit() {
    if (std::exchange(exited, true)) return;
    app::AppRig{*app}.kept_store().wait();
    app->on_exit();
  }

  // Short sweeps in the synthetic room: the road goes the same way, for a fraction of the cost.
  void quick() {
    app::measurement::AssistantRig{app::AppRig{*app}.assistant()}.sweep_for(0.3);
    app::measurement::AssistantRig{app::AppRig{*app}.assistant()}.build_room_from({});
  }

  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  std::unique_ptr<app::App> app;
  bool exited = false;
  app_test::FakeViewport viewport;
  // Escape and Space read from the keys the harness presses, as the shell reads them.
  bool stop_keys_from_toolkit = false;
  view_test::Harness h;
  // How far the program's clock moves in a pass: a test that looks around at length inside a
  // bounded wait of the program (a close held for its writes) slows it.
  std::chrono::milliseconds pace = 50ms;

  // One pass of the shell, the clock moving on as it would.
  void pass() {
    clock->advance(pace);
    h.frame();
    std::this_thread::sleep_for(1ms);
  }
  template <class Done>
  bool until(Done done, std::chrono::seconds within = test_support::HANG_BOUND) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
      pass();
      if (done()) return true;
    }
    return false;
  }
  // The first monitor of three units placed on the left from the placement card; its twin takes
  // the right.
  bool place_left() {
    if (!until([&] { return app_test::settled(*app, 3); })) return false;
    if (!until([&] { return shows("Left"); })) return false;
    h.click("Left", "segment");
    return until([&] { return !app->devices().placement_refusal() && app_test::settled(*app, 3); });
  }
  // Each unit's "Left" in turn until every one of `units` units has its place: a unit's twin
  // takes the right.
  bool place_every_unit(std::size_t units) {
    if (!until([&] { return app_test::settled(*app, units); })) return false;
    if (!until([&] { return shows("Left"); })) return false;
    for (std::size_t k = 0; k < units && app->devices().placement_refusal(); ++k) {
      std::vector<ImVec2> lefts;
      for (const auto& item : h.items()) {
        if (item.label == "Left" && item.kind == "segment") lefts.push_back(item.rect.GetCenter());
      }
      if (k >= lefts.size()) return false;
      h.click_at(lefts[k]);
      if (!until([&] { return app_test::settled(*app, units); })) return false;
      h.frames(3);
    }
    return !app->devices().placement_refusal();
  }
  // With the sound devices answering the set-up's check, the raw card's "Measure" and then the
  // microphone window's start the first raw position.
  bool start_raw() {
    app->check_capabilities({}, true);
    if (!until([&] { return app->next_step() == app::measurement::Step::Raw && can_click("Measure"); }))
      return false;
    click_still("Measure", "button");
    if (!until([&] { return dialog_is<app::dialog::MicGuide>(); })) return false;
    h.frames(3);
    click_last("Measure");
    return true;
  }
  // Short sweeps; the four units placed, their system recognised; one raw position measured and
  // the remaining positions skipped: the road stands on the measured prompt's answer, idle.
  bool measure_one_position() {
    quick();
    if (!place_every_unit(4) || !until([&] { return app->systems().current().has_value() && idle(); }, 60s) ||
        !start_raw())
      return false;
    if (!until([&] { return app->views().measured_prompt && can_click("Skip remaining positions"); }, 120s))
      return false;
    press("Skip remaining positions");
    return until([&] { return !app->views().measured_prompt && idle(); }, 60s);
  }
  // The raw card's "Measure", its card opened first when the guide folded it away; the cards may
  // still be moving as the guide folds them, so a click that misses is made again. True once it
  // opened a window or asked for a measurement.
  bool click_measure() {
    const auto& assistant = app->assistant();
    return until([&] {
      if (app->views().dialog || assistant.request() || assistant.run()) return true;
      if (can_click("Measure")) {
        h.click("Measure", "button");
      } else if (!h.find("Measure", "button") && h.find("Raw measurement", "header")) {
        h.click("Raw measurement", "header");
      }
      return false;
    }, 30s);
  }
  bool shows(std::string_view label) const { return h.find(label) != nullptr; }
  // Whether `text` shows once the pointer rests on the item, as its hover does.
  bool hover_says(std::string_view label, std::string_view kind, std::string_view text) {
    const auto* item = h.find(label, kind);
    if (!item) return false;
    h.move_to(item->rect.GetCenter());
    pass();
    pass();
    return shows(text);
  }
  bool can_click(std::string_view label) const {
    const auto* item = h.find(label, "button");
    return item && item->enabled;
  }
  template <class Kind>
  bool dialog_is() const {
    return app->views().dialog && std::holds_alternative<Kind>(*app->views().dialog);
  }
  // A modal is placed in the passes after it appears, and answers once it has been seen: a click
  // waits for it to stand still and be taken in.
  void press(std::string_view label) {
    h.frames(3);
    h.pause();
    h.click(label, "button");
  }
  // A card above may still be folding or opening: the click waits until the item stands still.
  void click_still(std::string_view label, std::string_view kind) {
    ImVec2 was{-1.0f, -1.0f};
    for (int i = 0; i < 200; ++i) {
      pass();
      const auto* item = h.find(label, kind);
      if (item && item->rect.Min.x == was.x && item->rect.Min.y == was.y) break;
      if (item) was = item->rect.Min;
    }
    h.click(label, kind);
  }
  // The last item of that label: the one drawn above the others, a modal's button under which the
  // cards have one of the same name. The modal answers once it has been seen.
  void click_last(std::string_view label) {
    h.pause();
    const view_test::Item* last = nullptr;
    for (const auto& item : h.items()) {
      if (item.label == label) last = &item;
    }
    ASSERT_TRUE(last) << label;
    h.click_at(last->rect.GetCenter());
  }
  std::size_t positions(Side side) const {
    std::size_t n = 0;
    const auto& raw = app->assistant().raw();
    if (!raw) return 0;
    for (const auto& r : raw->recordings) n += raw->side_of(*r) == side;
    return n;
  }
  bool idle() const {
    const auto& d = app->devices();
    return d.sessions().state() == app::device::Session::Idle && !app->before_raw() && !d.queue().running() &&
           d.queue().waiting().empty() && !d.debounced().sub_at() && !d.debounced().eq_at();
  }
  // The equaliser each emulated amplifier holds in flash for the preset the units play.
  std::vector<eqmodel::EqModel> held_eqs() const {
    const auto& units = app->devices().units();
    const auto preset = units.begin()->second.preset;
    EXPECT_TRUE(preset);
    EXPECT_TRUE(std::ranges::all_of(units, [&](const auto& u) { return u.second.preset == preset; }));
    std::vector<eqmodel::EqModel> held;
    for (const auto& unit : *app->devices().emulators()) held.push_back(proposal_test::stored(unit, preset.value_or(1)));
    return held;
  }
  // What each emulated unit holds in flash in presets 1, 2 and 3, unit by unit.
  std::vector<std::vector<eqmodel::EqModel>> held_in_every_preset() const {
    std::vector<std::vector<eqmodel::EqModel>> held;
    for (const auto& unit : *app->devices().emulators()) {
      auto& presets = held.emplace_back();
      for (std::uint8_t p = 1; p <= 3; ++p) presets.push_back(proposal_test::stored(unit, p));
    }
    return held;
  }
  // The point of band `band` on the curve below the graphs.
  std::optional<ImVec2> band_point(int band) const {
    const auto name = fmt::format("Band {}", band);
    for (const auto& item : h.items()) {
      if (item.kind == "eq_point" && (item.label == name || item.label.starts_with(name + " "))) return item.rect.GetCenter();
    }
    return std::nullopt;
  }
  // The lines of the "final" prompt that give a speaker's gap to the target before and after.
  std::vector<std::string> gap_lines() const {
    std::vector<std::string> lines;
    for (const auto& item : h.items()) {
      if (item.label.find(" dB before, ") != std::string::npos) lines.push_back(item.label);
    }
    return lines;
  }
  std::map<std::string, ampwire::status::StatusReport> statuses() const {
    std::map<std::string, ampwire::status::StatusReport> all;
    for (const auto& d : app->devices().link_state().devices) all.emplace(d.descriptor.path, d.status);
    return all;
  }
  // Each unit's steady status bytes: what it reports of its state, so that a unit put back compares
  // equal to itself before.
  std::map<std::string, ampwire::packet::Bytes> steady_statuses() const {
    std::map<std::string, ampwire::packet::Bytes> all;
    for (const auto& d : app->devices().link_state().devices)
      all.emplace(d.descriptor.path, ampwire::status::steady_bytes(d.status.model, d.status.raw.bytes));
    return all;
  }
  // The steady status bytes in which each unit differs from `before`, for a failure's message.
  std::string status_differences(const std::map<std::string, ampwire::packet::Bytes>& before) const {
    std::string out;
    for (const auto& [path, bytes] : steady_statuses()) {
      const auto was = before.find(path);
      if (was == before.end()) {
        out += path + ": not there before\n";
        continue;
      }
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == was->second[i]) continue;
        out += fmt::format("{} byte {}: {:#04x} before, {:#04x} now\n", path, i, was->second[i], bytes[i]);
      }
    }
    return out;
  }
};

}  // namespace road_test
