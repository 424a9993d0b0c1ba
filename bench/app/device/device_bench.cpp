// The amplifier manager's comparison of coupled units (a system of two drivers, each fed by the
// same output of two units) against one preset's responses on the same 360-point grid.
#include <algorithm>
#include <benchmark/benchmark.h>

#include <cmath>
#include <thread>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/device/device.hpp"
#include "app/device/manager_rig.hpp"
#include "app/device/devices_rig.hpp"
#include "app/device/session.hpp"

namespace {

using speaker_system::Side;

struct Coupled {
  device_test::FakeLink* link = nullptr;
  app::device::Devices devices;
  std::optional<models::Base> base;
  app::device::Wanted wanted;
  std::vector<std::uint8_t> image;

  Coupled() : devices(make()) {
    const auto catalogue = product::build_catalogue({});
    product::ProductRef sub;
    for (const auto& p : catalogue) {
      if (p->id == "7qx") sub = p;
    }
    for (int i = 0; i < 2; ++i) {
      amplink::DeviceSnapshot s;
      s.descriptor.path = "emulator:" + std::to_string(i + 1);
      s.identity.serial = "S" + std::to_string(i + 1);
      s.project_name = "7qx";
      link->connect(s);
      app::device::DevicesRig{devices}.sides()[s.identity.serial] = i == 0 ? Side::Left : Side::Right;
    }
    devices.pump(base, wanted);
    auto system = std::make_shared<speaker_system::System>();
    system->name = "bench";
    for (auto side : {Side::Left, Side::Right}) {
      speaker_system::Slot slot;
      slot.id = side == Side::Left ? "l" : "r";
      slot.product = sub;
      slot.outputs = {{side, speaker_system::Way::Sub, "a"}, {side, speaker_system::Way::Sub, "b"}};
      system->slots.push_back(slot);
    }
    app::device::DevicesRig{devices}.system() = system;

    // Equal programs on both units: the comparison runs through to the stored records.
    image.assign(journal::IMAGE_LEN, 0);
    const auto eq = *ampwire::eq::EqBlock::parse(*ampwire::eq::InputEq::hfd_default().to_block());
    for (auto& [key, u] : app::device::DevicesRig{devices}.units()) {
      u.read = true;
      u.preset = 1;
      u.image = *journal::Image::make(image);
      u.eq_block = eq;
    }
    app::device::DevicesRig{devices}.queue().clear();
    app::device::DevicesRig{devices}.abandon_job();
  }
  app::device::Devices make() {
    auto fake = std::make_unique<device_test::FakeLink>();
    link = fake.get();
    return app::device::Devices(app::device::Devices::Makings{std::move(fake), std::nullopt,
                                                              app::device::Journals::in_memory(),
                                                              std::make_shared<base::VirtualClock>(), true});
  }
};

void BM_CompareCouplings(benchmark::State& state) {
  Coupled c;
  if (c.devices.system()->couplings().size() != 2) state.SkipWithError("expected two couplings");
  if (c.devices.compare_couplings({}, c.base, true)) state.SkipWithError("the units should agree");
  for (auto _ : state) benchmark::DoNotOptimize(c.devices.compare_couplings({}, c.base, true));
}
BENCHMARK(BM_CompareCouplings);

// The reference: one preset's responses on the same grid.
void BM_OneFromPlayed(benchmark::State& state) {
  Coupled c;
  std::vector<double> grid(360);
  for (std::size_t k = 0; k < grid.size(); ++k) grid[k] = 5.0 * std::exp(static_cast<double>(k) * std::log(4000.0) / 359.0);
  grid.back() = 20000.0;
  const auto eq = *c.devices.units().begin()->second.eq_block;
  std::vector<response::StoredBiquad> words(eq.words.begin(), eq.words.end());
  const std::array<std::optional<ampwire::fir::FirFilter>, 3> firs;
  if (!response::Responses::from_played(c.image, {true, true, true}, firs, std::span<const response::StoredBiquad>(words), grid)) {
    state.SkipWithError("the image should read");
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(response::Responses::from_played(c.image, {true, true, true}, firs,
                                                              std::span<const response::StoredBiquad>(words), grid));
  }
}
BENCHMARK(BM_OneFromPlayed);

// The time from an emergency stop to its last mute sent to the worker, with one queued job and
// with thousands: the mutes must not wait for the queue.
void BM_EmergencyStopToLastMute(benchmark::State& state) {
  auto fake = std::make_unique<device_test::FakeLink>();
  auto* link = fake.get();
  app::device::Devices devices(app::device::Devices::Makings{std::move(fake), std::nullopt,
                                                             app::device::Journals::in_memory(),
                                                             std::make_shared<base::VirtualClock>(), true});
  for (int i = 0; i < 8; ++i) {
    amplink::DeviceSnapshot s;
    s.descriptor.path = "emulator:" + std::to_string(i + 1);
    s.identity.serial = "S" + std::to_string(i + 1);
    s.identity.variant = ampwire::model::ProductVariant::Kind::Fa253;
    s.identity.info.protocol = {5, 5};
    s.identity.info.bundle = {5, 82};
    s.identity.info.third_channel = true;
    s.declared = models::dsp_models();
    link->connect(s);
  }
  std::optional<models::Base> base;
  app::device::Wanted wanted;
  devices.pump(base, wanted);
  for (auto& [key, unit] : app::device::DevicesRig{devices}.units()) unit.recognised = true;
  const auto queued = static_cast<std::size_t>(state.range(0));
  const auto level = spdlog::get_level();
  spdlog::set_level(spdlog::level::off);
  // Settings jobs queue in full (a volume would replace the one waiting before it).
  const auto settings = std::make_shared<const ampwire::settings::SettingsUpdate>();
  for (auto _ : state) {
    app::device::DevicesRig{devices}.queue().clear();
    for (std::size_t i = 0; i < queued; ++i) {
      app::device::DevicesRig{devices}.queue().push({"emulator:1",
                                                     app::device::Job{app::device::Job::Kind::Settings, 0},
                                                     amplink::Op::Settings{settings},
                                                     {},
                                                     {},
                                                     {},
                                                     {}});
    }
    app::device::DevicesRig{devices}.sessions().enter(app::device::Session::Idle);
    link->urgent.clear();
    // A fresh time slice, so that filling the queue does not get the stop itself preempted.
    std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    devices.emergency_stop();
    if (link->urgent.size() != 16) state.SkipWithError("every unit muted twice");
    state.SetIterationTime(std::chrono::duration<double>(link->last_urgent - start).count());
  }
  spdlog::set_level(level);
}
BENCHMARK(BM_EmergencyStopToLastMute)->Arg(1)->Arg(4096)->UseManualTime();

}  // namespace

// The equaliser writes of eight heads, each read in its three presets, with one value for every
// preset: 24 blocks built, encoded and parsed back per deadline, against encoding and parsing the
// same 24 blocks alone.
namespace {

constexpr int EQ_UNITS = 8;

eqmodel::EqModel bench_eq() {
  auto eq = eqmodel::EqModel::hfd_default();
  eq.bands[1] = {ampwire::eq::EqBandType::BoostCut, 80, 2.0, -4.0, true};
  eq.bands[2] = {ampwire::eq::EqBandType::BoostCut, 210, 1.5, -2.5, true};
  eq.bands[4] = {ampwire::eq::EqBandType::BoostCut, 900, 0.9, 1.5, true};
  return eq;
}

// Eight heads connected and read the way any unit is (its three presets and their equalisers),
// then placed four a side in a system of eight places, as a stored model may hold: placement by
// product alone takes one head a side.
struct EightHeads : write_test::ManagerRig {
  EightHeads() {
    const auto catalogue = product::build_catalogue({});
    product::ProductRef head;
    for (const auto& p : catalogue) {
      if (p->id == "tolve") head = p;
    }
    for (int i = 0; i < EQ_UNITS; ++i) {
      link->connect(write_test::unit("emulator:" + std::to_string(i + 1), "H" + std::to_string(i + 1), "tolve"));
    }
    drain();
    auto system = std::make_shared<speaker_system::System>();
    system->name = "bench";
    for (int i = 0; i < EQ_UNITS; ++i) {
      const auto side = i % 2 == 0 ? Side::Left : Side::Right;
      app::device::DevicesRig{devices}.sides()["H" + std::to_string(i + 1)] = side;
      speaker_system::Slot slot;
      slot.id = "h" + std::to_string(i);
      slot.product = head;
      slot.model = head->amp;
      slot.preset = 1;
      slot.presets = {1, 2, 3};
      slot.outputs = {{side, speaker_system::Way::Woofer, slot.id + "w"},
                      {side, speaker_system::Way::Mid, slot.id + "m"},
                      {side, speaker_system::Way::Tweeter, slot.id + "t"}};
      system->slots.push_back(slot);
    }
    // As when placement changes the system: every unit is read again, its other presets too.
    app::device::DevicesRig{devices}.system() = system;
    wanted.set_system(system);
    devices.reread_except(base, std::nullopt);
    drain();
    devices.set_all_presets(true);
    wanted.edit_eq(0, bench_eq());
    wanted.mark_eq_chosen();
  }
  // One deadline's writes on an idle queue; the number of equaliser blocks queued (the pass may
  // queue other work of its own).
  std::size_t write() {
    take();
    devices.send_eq_at(clock->now());
    pump();
    const auto queued = jobs();
    return static_cast<std::size_t>(std::count_if(queued.begin(), queued.end(), [](const app::device::Pending& p) {
      return std::holds_alternative<amplink::Op::WriteInputEq>(p.op.value);
    }));
  }
};

void BM_QueueEqEightUnitsThreePresets(benchmark::State& state) {
  EightHeads heads;
  const auto level = spdlog::get_level();
  spdlog::set_level(spdlog::level::off);
  for (auto _ : state) {
    if (const auto n = heads.write(); n != 3 * EQ_UNITS) {
      const auto& problem = heads.devices.problem();
      const std::string why = fmt::format("{} equaliser writes where every unit should get one per preset ({})", n,
                                          problem ? problem->en : "no problem reported");
      state.SkipWithError(why.c_str());
      break;
    }
  }
  spdlog::set_level(level);
}
BENCHMARK(BM_QueueEqEightUnitsThreePresets);

// The reference: the same 24 blocks converted, encoded and parsed back, nothing else.
void BM_EncodeAndParseTwentyFourBlocks(benchmark::State& state) {
  const auto eq = bench_eq();
  for (auto _ : state) {
    for (int i = 0; i < 3 * EQ_UNITS; ++i) {
      auto input = eq.to_input_eq(std::nullopt);
      benchmark::DoNotOptimize(ampwire::eq::EqBlock::parse(*input->to_block()));
    }
  }
}
BENCHMARK(BM_EncodeAndParseTwentyFourBlocks);

}  // namespace
