// The cards' demonstration rig: demonstration units of a 2.1 system behind the real link worker
// and amplifier manager, the left speaker placed and the system known, the demonstration room as
// the microphone, an assistant with short sweeps, and the application's actions recorded (a raw
// measurement asked for starts at once, as the application's pass would start it).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/device/demo_link.hpp"
#include "app/device/device.hpp"
#include "app/device/devices_rig.hpp"
#include "app/measure/assistant_rig.hpp"
#include "app/measure/plan.hpp"
#include "link/demo.hpp"
#include "link/worker_run.hpp"
#include "test_support/waits.hpp"
#include "window/cards/context.hpp"

namespace cards_test {

using namespace std::chrono_literals;

struct Recorded final : app::measure_view::Actions {
  explicit Recorded(std::function<void()> raw, app::measurement::MeasureSettings* shown = nullptr)
      : on_raw(std::move(raw)), settings(shown) {}
  void measure_raw() override {
    ++raws;
    if (on_raw) on_raw();
  }
  void open_report() override { ++reports; }
  void delete_position(std::size_t recording) override { deleted.push_back(recording); }
  void confirming_deletion(bool up) override { confirming = up; }
  std::optional<std::string> choose_calibration(const std::filesystem::path& file) override {
    chosen.push_back(file);
    return cal_answer;
  }
  void remove_calibration() override {
    if (!settings) return;
    settings->cal.reset();
    settings->cal_name.reset();
    settings->cal_from.reset();
  }
  std::string position_hint(std::size_t position) override { return "Position " + std::to_string(position + 1); }
  void change_settings(app::measurement::MeasureSettings changed) override {
    if (settings) *settings = std::move(changed);
  }
  void calibration_error(std::optional<std::string> error) override {
    if (cal_error) *cal_error = std::move(error);
  }
  void show_alone(std::optional<std::size_t> position) override {
    if (alone) *alone = position;
  }
  // The rest on the rig's own assistant, as the application does it on its own.
  void request_final() override { assistant->ask(true); }
  void choose_sides(std::array<bool, 2> sides) override { assistant->choose_sides(sides); }
  void stop_measurement() override { assistant->stop(*amps); }
  void check_capabilities(const app::measurement::MeasureSettings& shown, bool simulated) override {
    assistant->caps_check().poll(shown, simulated);
  }
  void refresh_audio_devices() override { assistant->audio_list().refresh(); }
  void follow_audio_devices() override { assistant->audio_list().poll(); }

  std::function<void()> on_raw;
  // The rig's own, which the cards are drawn over.
  app::measurement::MeasureSettings* settings;
  // The rig's own records of the calibration's error and the position shown alone, when kept.
  std::optional<std::string>* cal_error = nullptr;
  std::optional<std::size_t>* alone = nullptr;
  // The rig's assistant and amplifiers, which the cards are drawn over.
  app::measurement::Assistant* assistant = nullptr;
  app::measurement::Amps* amps = nullptr;
  int raws = 0, reports = 0;
  bool confirming = false;
  std::vector<std::size_t> deleted;
  std::vector<std::filesystem::path> chosen;
  std::optional<std::string> cal_answer;
};

struct DemoRig {
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  std::vector<product::ProductRef> products;
  amplink::demo::DemoUnits demo;
  app::device::Devices devices;
  std::optional<models::Base> base;
  app::device::Wanted wanted;
  app::measurement::DevicesAmps amps{devices};
  app::measurement::MeasureSettings settings;
  app::measurement::Assistant assistant;
  platform::dialogs::Scripted dialogs;
  Recorded actions{[this] {
    const std::vector<std::uint8_t> heads{app::measurement::HEAD};
    assistant.begin_with(amps, settings, false, heads, false);
  }, &settings};
  std::optional<std::string> cal_error;
  std::optional<std::size_t> alone;
  app::measure_view::Context context{assistant, amps, settings, dialogs, actions};

  static std::vector<product::ProductRef> three() {
    static const auto catalogue = product::build_catalogue({});
    auto p = amplink::demo::select_products(std::nullopt, catalogue);  // monitor, monitor, sub, sub
    p.resize(3);
    return p;
  }
  DemoRig()
      : products(three()),
        demo(amplink::demo::build_units(products, {}, clock)),
        devices(app::device::Devices::Makings{
            std::make_unique<app::device::Zev3Port>(
                amplink::Zev3Link::spawn(demo.backend, device_test::quick_link_options(clock))),
            demo.units, app::device::Journals::in_memory(), clock, true}) {
    actions.cal_error = &cal_error;
    actions.alone = &alone;
    actions.assistant = &assistant;
    actions.amps = &amps;
    app::measurement::AssistantRig{assistant}.sweep_for(0.3);
    app::measurement::AssistantRig{assistant}.pace_demo(false);
    app::measurement::AssistantRig{assistant}.build_room_from({});
    pump_until([&] { return all_read(); });
    std::string monitor;
    for (const auto& key : devices.product_units()) {
      if (devices.units().at(key).product->role == product::Role::Monitor) monitor = key;
    }
    devices.place(monitor, speaker_system::Side::Left, base, wanted);
    pump_until([&] { return all_read(); });
    devices.set_system_key("systeme-0123456789ab", base, wanted);
    pump_until([&] { return all_read(); });
  }
  ~DemoRig() { app::device::DevicesRig{devices}.link().shutdown(4s); }

  bool all_read() const {
    if (devices.units().size() != products.size()) return false;
    for (const auto& [key, unit] : devices.units()) {
      if (!unit.read) return false;
    }
    return devices.queue().idle();
  }
  void pump() {
    devices.pump(base, wanted);
    assistant.pump(amps);
  }
  template <class Pred>
  bool pump_until(Pred done) {
    const auto deadline = std::chrono::steady_clock::now() + test_support::HANG_BOUND;
    while (std::chrono::steady_clock::now() < deadline) {
      pump();
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
};

}  // namespace cards_test
