// The main window over the demonstration units, with the application's side reduced to what the
// window tests and the window's gallery need: the workflow's steps, the demonstration switch and
// records of what the window asked for.
#pragma once

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>

#include "app/device/demo_link.hpp"
#include "app/device/fake_link.hpp"
#include "app/measure/amps.hpp"
#include "app/measure/steps.hpp"
#include "link/demo.hpp"
#include "platform/audio_fake.hpp"
#include "platform/dialogs.hpp"
#include "app/manager.hpp"
#include "window/view/step_bodies.hpp"
#include "window/view/view.hpp"

namespace window_test {

using namespace std::chrono_literals;
using app::device::Devices;
using app::measurement::Step;

// The units, the link's timing and the manager share the one clock passed in, so a test that moves
// that clock moves all three together.
inline app::device::Devices demo_devices(const std::shared_ptr<base::VirtualClock>& clock) {
  const auto catalogue = product::build_catalogue({});
  auto demo = amplink::demo::build_units(amplink::demo::select_products(std::nullopt, catalogue), {}, clock);
  auto port = std::make_unique<app::device::Zev3Port>(
      amplink::Zev3Link::spawn(demo.backend, device_test::quick_link_options(clock)));
  // Handing over `demo.units` is what makes this the demonstration manager; `switch_demo(false)`
  // passes nullopt in the same place. The journals stay in memory.
  return Devices(Devices::Makings{std::move(port), demo.units, app::device::Journals::in_memory(), clock, true});
}

// The application's side of the measurement cards: records of what they asked for.
struct CardRecords final : app::measure_view::Actions {
  // Counts the request without starting a measurement, so a test checks the click and not its
  // effect.
  void measure_raw() override { ++measures; }
  void open_report() override {}
  void delete_position(std::size_t recording) override { deleted.push_back(recording); }
  void confirming_deletion(bool) override {}
  std::optional<std::string> choose_calibration(const std::filesystem::path&) override { return std::nullopt; }
  void remove_calibration() override {
    // The three calibration fields are cleared together, so that no name or origin is left
    // describing a calibration that is gone.
    settings->cal.reset();
    settings->cal_name.reset();
    settings->cal_from.reset();
  }
  // The text depends on the number alone, so a test can look for it in a card: position 2 gives
  // "position 2".
  std::string position_hint(std::size_t position) override { return "position " + std::to_string(position); }
  void change_settings(app::measurement::MeasureSettings changed) override { *settings = std::move(changed); }
  void calibration_error(std::optional<std::string>) override {}
  void show_alone(std::optional<std::size_t>) override {}
  // The rest on the rig's own assistant, as the application does it on its own.
  void request_final() override { assistant->ask(true); }
  void choose_sides(std::array<bool, 2> sides) override { assistant->choose_sides(sides); }
  void stop_measurement() override {
    // A short-lived wrapper over the rig's devices, enough for this one call; `devices` and
    // `assistant` must have been set by then.
    app::measurement::DevicesAmps amps(*devices);
    assistant->stop(amps);
  }
  void check_capabilities(const app::measurement::MeasureSettings& shown, bool simulated) override {
    assistant->caps_check().poll(shown, simulated);
  }
  void refresh_audio_devices() override { assistant->audio_list().refresh(); }
  void follow_audio_devices() override { assistant->audio_list().poll(); }

  // The rig's own, which the cards are drawn over.
  app::measurement::MeasureSettings* settings = nullptr;
  // Null until `Application::card_body` points it at the rig's assistant, as it does for
  // `settings` and `devices`. The actions above that go through these pointers don't check them,
  // so they must be called from a drawn card or after one.
  app::measurement::Assistant* assistant = nullptr;
  Devices* devices = nullptr;
  int measures = 0;
  std::vector<std::size_t> deleted;
};

// The application's side of the window, as far as these tests need it.
struct Application final : app::view::Actions {
  // `struct Rig` is named here before it is defined, so the methods that reach into the rig are
  // declared in this class and defined below `Rig`. The constructor just binds the reference,
  // because the rig is still being built when it runs.
  explicit Application(struct Rig& r) : rig(r) {}
  std::vector<Step> steps() const override { return {Step::Identify, Step::Connection, Step::Raw, Step::Final}; }
  std::optional<Step> next_step() const override;
  bool loading() const override { return false; }
  std::optional<i18n::Message> another_preset() const override { return std::nullopt; }
  void set_per_preset(bool on) override { per_preset = on; }
  void change_settings(app::Settings settings) override;
  void switch_demo(bool demo) override;
  void place(std::string_view key, speaker_system::Side side) override;
  // Records the choice, an empty one included, and leaves the rig's `base` as it was.
  void load_base(std::optional<std::filesystem::path> file) override { bases_loaded.push_back(std::move(file)); }
  std::optional<i18n::Message> name_units(const models::SpeakerModel&) override { return std::nullopt; }
  // Keeps the last window asked for; an earlier request is overwritten.
  void open(app::view::Window w) override { opened = w; }
  void open_test_profile(std::string text) override { test_profile_texts.push_back(std::move(text)); }
  void clear_report_sent() override {}
  void set_link(std::size_t which, app::device::Link link) override;
  void show_speaker(std::size_t slot) override;
  void resync() override;
  void set_volume(double volume_db) override;
  void set_listen(app::device::Listen selection) override;
  void restore_sound() override;
  void set_input(ampwire::status::Source source) override;
  void select_preset(std::uint8_t preset) override;
  void identify(std::string_view key) override;
  void stop_identify() override;
  void ask_password(std::string_view key) override;
  void show_problem(i18n::Message why) override;
  bool updates_checkable() const override { return true; }
  void check_updates() override {}
  // Copied into a string, since the view may not outlive the call.
  void open_url(std::string_view url) override { urls.emplace_back(url); }
  platform::dialogs::Dialogs& file_dialogs() override { return dialogs; }
  std::optional<std::filesystem::path> storage_folder() const override { return storage; }
  // Counts the requests and drops the delay: nothing here schedules a drawing, the test calls
  // `Rig::draw` itself.
  void repaint_after(std::chrono::milliseconds) override { ++repaints; }
  void card_body(Step step) override;

  struct Rig& rig;
  CardRecords cards;
  platform::dialogs::Scripted dialogs;
  std::optional<bool> per_preset;
  std::optional<app::view::Window> opened;
  int repaints = 0;
  std::optional<std::filesystem::path> storage;
  std::vector<std::optional<std::filesystem::path>> bases_loaded;
  std::vector<std::string> test_profile_texts;
  std::vector<std::string> urls;
};

// Members are built in the order written and destroyed in reverse, and that order matters: `clock`
// comes before `devices`, `devices` before `amps`, `no_audio` before the `assistant` that holds
// its address, and `context` last because it is made from nearly all the others. Moving a member
// above one it uses would hand it an object not yet built.
struct Rig {
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  Devices devices = demo_devices(clock);
  app::measurement::DevicesAmps amps{devices};
  std::optional<models::Base> base;
  app::device::Wanted wanted;
  app::Settings settings;
  // No audio devices: without a host of its own the device list would open the machine's sound system.
  platform::audio::FakeHost no_audio{{}};
  app::measurement::Assistant assistant{&no_audio};
  app::systems::Systems systems = app::systems::Systems::open(std::nullopt);
  app::ViewState views;
  Application application{*this};
  // The window's own time, which stands still until a test changes it. It is separate from
  // `clock`, which drives the units, and from the real time that bounds `pump_until`; moving one
  // doesn't move the others.
  app::view::Instant now = std::chrono::steady_clock::time_point{} + 1000s;
  app::view::Context context{settings, false,        devices,      amps,         base,         wanted, assistant, systems,
                             views,    std::nullopt, std::nullopt, std::nullopt, false,  now,       application};

  Rig() {
    // The language is held twice, in the settings and as i18n's current one, and both must agree
    // from the first drawing.
    settings.lang = i18n::Lang::En;
    i18n::set_current(i18n::Lang::En);
  }
  // The link's worker stops before the units it talks to go.
  ~Rig() {
    // Runs while `base` and `wanted` are still alive, as members are destroyed after this body;
    // the close may take up to the two seconds given.
    Devices::close(std::move(devices), base, wanted, 2s);
    // The current language is shared by the whole process, so one changed by a test is put back
    // for the next.
    i18n::set_current(i18n::Lang::En);
  }
  // Draws the whole window at the rig's instant.
  void draw() {
    context.now = now;
    app::view::show(context);
  }

  // Pumps before testing `done`, so even a condition that already holds costs one pump. The limit
  // is 20 s of real time; running out returns false and does not throw, so callers must check the
  // result.
  template <class Pred>
  bool pump_until(Pred done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      devices.pump(base, wanted);
      if (done()) return true;
      // Yields to the link's worker between pumps instead of spinning.
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  bool settled() {
    return pump_until([&] {
      // Without the test for no units, zero units against zero listed devices would count as
      // settled before anything had been found.
      if (devices.units().empty() || !devices.queue().idle()) return false;
      for (const auto& [key, unit] : devices.units()) {
        if (!unit.read) return false;
      }
      // Waits for units the link lists but the manager does not hold yet: with four devices listed
      // and three units read, it goes on pumping.
      return devices.units().size() == devices.link_state().devices.size();
    });
  }
  // A speaker on the left, its twin on the right and the subwoofers on one signal.
  void place() {
    devices.set_subs_shared(true, base, wanted);
    // Needs a monitor among the units, so call `settled` first: `unit_of_role` returns null when
    // there is none, and its result is used directly.
    devices.place(unit_of_role(product::Role::Monitor)->descriptor.path, speaker_system::Side::Left, base, wanted);
  }
  // The first unit with this role in the order of `product_units`, or null if no unit has it.
  const amplink::DeviceSnapshot* unit_of_role(product::Role role) {
    for (const auto& key : devices.product_units()) {
      if (devices.units().at(key).product->role == role) return devices.snapshot(key);
    }
    return nullptr;
  }
};

// Follows the placement alone: Identify as long as the manager gives a reason to refuse it,
// Connection afterwards. Raw and Final are listed by `steps` but not proposed here.
inline std::optional<Step> Application::next_step() const {
  return rig.devices.placement_refusal() ? std::optional(Step::Identify) : std::optional(Step::Connection);
}

inline void Application::change_settings(app::Settings settings) { rig.settings = std::move(settings); }

inline void Application::card_body(Step step) {
  // Set again at each card, before the body is drawn, because a click in the body calls the
  // records' actions at once.
  cards.settings = &rig.settings.measure;
  cards.assistant = &rig.assistant;
  cards.devices = &rig.devices;
  app::measurement::DevicesAmps amps(rig.devices);
  app::measure_view::Context context{rig.assistant, amps, rig.settings.measure, dialogs, cards};
  app::view::step_body(step, context, app::view::TargetParts{rig.devices.system().get()});
}

inline void Application::place(std::string_view key, speaker_system::Side side) {
  rig.devices.place(key, side, rig.base, rig.wanted);
}

inline void Application::set_link(std::size_t which, app::device::Link link) {
  // The number of slots comes from the current system, so one must exist before a link is changed.
  rig.wanted.set_link(which, link, rig.devices.system()->slots.size());
}

inline void Application::show_speaker(std::size_t slot) {
  rig.wanted.show(slot);
}

inline void Application::resync() { rig.devices.resync(rig.wanted); }

// What the cards and the menu ask of the units goes to the rig's manager, as the application's does.
inline void Application::set_volume(double volume_db) { rig.devices.set_volume(volume_db); }
inline void Application::set_listen(app::device::Listen selection) { rig.devices.set_listen(selection); }
inline void Application::restore_sound() { rig.devices.restore_sound(); }
inline void Application::set_input(ampwire::status::Source source) { rig.devices.set_input(source); }
inline void Application::select_preset(std::uint8_t preset) { rig.devices.select_preset(preset); }
inline void Application::identify(std::string_view key) { rig.devices.identify(key); }
inline void Application::stop_identify() { rig.devices.stop_identify(); }
inline void Application::ask_password(std::string_view key) { rig.devices.ask_password(key, false); }
inline void Application::show_problem(i18n::Message why) { rig.devices.show_problem(std::move(why)); }

inline void Application::switch_demo(bool demo) {
  if (demo) {
    // The contents of `rig.devices` are replaced while the object stays where it is, so `amps`,
    // `context` and the other holders of a reference remain valid. The new units start unread:
    // wait with `settled` again before placing them.
    app::replace_manager(rig.devices, demo_devices(rig.clock), rig.base, rig.wanted);
  } else {
    // No amplifier is plugged in here: the USB side is an empty scripted link.
    app::replace_manager(
        rig.devices,
        Devices(Devices::Makings{std::make_unique<device_test::FakeLink>(), std::nullopt,
                                 app::device::Journals::in_memory(), rig.clock, true}),
        rig.base, rig.wanted);
  }
}

}  // namespace window_test
