// The manager end to end over the demonstration units: every unit connects, is named, read and
// recognised, the units are placed and the system they form is followed, one job at a time.
#include <gtest/gtest.h>

#include <thread>

#include "app/device/device.hpp"
#include "demo_link.hpp"
#include "link/demo.hpp"
#include "link/worker_run.hpp"

namespace {

using namespace std::chrono_literals;
using app::device::Devices;
using device_test::pump_until;

// Passes every call on to a real port and counts the jobs handed over while the link still reports
// one pending. The test reads the count at its end, so an overlap anywhere in the run shows.
struct CountingPort final : app::device::LinkPort {
  explicit CountingPort(amplink::Zev3Link link) : inner(std::move(link)) {}
  const amplink::LinkState& state() const override { return inner.state(); }
  std::vector<amplink::LinkEvent> poll() override { return inner.poll(); }
  std::expected<std::uint64_t, amplink::LinkError> run_on(std::string_view key, amplink::Op op) override {
    // Looked at before the job is passed on, so the count concerns a job sent earlier and not the
    // one being started here.
    if (inner.state().pending) ++overlapping;  // a second job while one runs
    return inner.run_on(key, std::move(op));
  }
  void set_guard(std::string_view s, std::uint8_t p, std::shared_ptr<const guard::GuardRef> g) override {
    inner.set_guard(s, p, std::move(g));
  }
  void set_activity(bool a, bool p, bool s) override { inner.set_activity(a, p, s); }
  std::optional<std::array<bool, 3>> activity() const override { return inner.activity(); }
  std::optional<amplink::LinkHandle> handle() const override { return inner.handle(); }
  void shutdown(std::chrono::nanoseconds t) override { inner.shutdown(t); }

  app::device::Zev3Port inner;
  int overlapping = 0;
};


TEST(DevicesOverDemoUnits, ReadRecognisePlaceAndFormTheSystem) {
  auto clock = std::make_shared<base::VirtualClock>();
  const auto catalogue = product::build_catalogue({});
  // The units, the link and the manager share this one clock; a part on a clock of its own would
  // disagree with the others about what is due.
  auto demo = amplink::demo::build_units(amplink::demo::select_products(std::nullopt, catalogue), {}, clock);
  const auto options = device_test::quick_link_options(clock);
  auto port = std::make_unique<CountingPort>(amplink::Zev3Link::spawn(demo.backend, options));
  // The manager takes ownership of the port below, so this plain pointer is good only while
  // devices lives.
  auto* counting = port.get();
  Devices devices(Devices::Makings{std::move(port), demo.units, app::device::Journals::in_memory(), clock, true});
  std::optional<models::Base> base;
  app::device::Wanted wanted;

  auto all_read = [&] {
    // The count comes first: before any unit has connected the loop would run over nothing and
    // find everything read.
    if (devices.units().size() != demo.units.size()) return false;
    for (const auto& [key, unit] : devices.units()) {
      if (!unit.read || !unit.image || !unit.eq_block) return false;
    }
    return devices.queue().idle();
  };
  ASSERT_TRUE(pump_until(devices, base, wanted, all_read));
  for (const auto& [key, unit] : devices.units()) {
    EXPECT_TRUE(unit.recognised) << key;
    ASSERT_TRUE(unit.product) << key;
    EXPECT_EQ(unit.preset, 1);
    EXPECT_FALSE(unit.problem) << unit.problem->en;
  }

  // Left and right monitors, both subwoofers shared: every unit has a place.
  std::string monitor;
  // The last monitor found is taken. Placing it is enough, since its twin then takes the other
  // side.
  for (const auto& key : devices.product_units()) {
    if (devices.units().at(key).product->role == product::Role::Monitor) monitor = key;
  }
  devices.place(monitor, speaker_system::Side::Left, base, wanted);
  devices.set_subs_shared(true, base, wanted);
  // Two monitors and two subwoofers make four places.
  ASSERT_EQ(devices.system()->slots.size(), 4u);
  EXPECT_FALSE(devices.placement_refusal());
  ASSERT_TRUE(pump_until(devices, base, wanted, all_read));
  for (const auto& key : devices.product_units()) EXPECT_TRUE(devices.slot_of(key)) << key;
  EXPECT_EQ(wanted.system(), devices.system());
  EXPECT_EQ(counting->overlapping, 0);
  app::device::Zev3Port& inner = counting->inner;
  // Stops the link through the concrete port while the manager still owns it, before the locals
  // go.
  inner.shutdown(4s);
}

}  // namespace
