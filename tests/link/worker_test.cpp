// The link end to end over emulated units: start, listing, snapshots, an equaliser write through
// `run_on`, hot-plug, refusals that leave the unit untouched, and a shutdown that keeps its
// deadline. The units run in virtual time; the worker's own cadence is shortened so every wait
// stays well under a second.
#include "link/worker_run.hpp"

#include <gtest/gtest.h>

#include "ampwire/codec.hpp"
#include "ampwire/storage.hpp"
#include "catalogue.hpp"
#include "link/demo.hpp"

namespace {

using namespace amplink;
using namespace std::chrono_literals;
namespace emu = ampwire::emulator;
using link_test::catalogue;

LinkOptions fast_options(std::shared_ptr<base::Clock> clock) {
  LinkOptions o;
  o.models = {speaker_system::DspModel::Fa253, speaker_system::DspModel::Fa50x, speaker_system::DspModel::Fa501,
              speaker_system::DspModel::Fa123, speaker_system::DspModel::Fa251};
  o.scan_every = 20ms;
  o.poll_every = 20ms;
  o.drain_every = 10ms;
  o.retry_hold = 100ms;
  o.keep_open = 0ms;
  o.clock = std::move(clock);
  return o;
}

// Polls the link until `done` holds for the events seen so far (bounded: 10 s).
template <class Pred>
bool poll_until(Zev3Link& link, std::vector<LinkEvent>& seen, Pred done) {
  // The limit runs on the steady clock, not on the virtual one the units use, because the worker
  // is a real thread and this loop has to end even if virtual time stands still.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    // Events are moved into `seen` before `done` is asked, so a predicate may look at the events
    // or at the link's state. They stay in `seen` even when the wait fails.
    for (auto& e : link.poll()) seen.push_back(std::move(e));
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// The pointers returned lead into `events`. They dangle once that vector grows or is cleared, so
// use them before the next `poll_until` on the same list.
template <class E>
std::vector<const E*> of(const std::vector<LinkEvent>& events) {
  std::vector<const E*> out;
  for (const auto& e : events) {
    if (const auto* x = std::get_if<E>(&e.value)) out.push_back(x);
  }
  return out;
}

// One band of −3 dB at 1000 Hz. The result of `from_bands` is dereferenced unchecked, so values
// changed here must remain ones it accepts.
ampwire::eq::InputEq some_eq() {
  ampwire::eq::EqBand band;
  band.enabled = true;
  band.freq_hz = 1000;
  band.q = 1.0;
  band.gain_db = -3;
  return *ampwire::eq::InputEq::from_bands(std::span(&band, 1));
}

struct Memories {
  std::vector<std::uint8_t> eeprom;
  std::vector<std::uint8_t> flash;
  friend bool operator==(const Memories&, const Memories&) = default;
};
// Both memories are copied under one lock, so the pair belongs to one moment and later writes to
// the unit cannot alter it.
Memories memories(const emu::SharedEmulator& unit) {
  auto u = unit.lock();
  return {std::vector<std::uint8_t>(u->eeprom.data.begin(), u->eeprom.data.end()),
          std::vector<std::uint8_t>(u->flash.data.begin(), u->flash.data.end())};
}

// The order of the members matters: `demo` is built with `clock`, and `link` with both. `seen`
// comes last but is ready before the constructor's body polls into it.
struct Running {
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  demo::DemoUnits demo;
  Zev3Link link;
  std::vector<LinkEvent> seen;

  // With the default `true` the link's policy turns an upload away. Pass `false` when a test wants
  // an operation to reach its own checks.
  explicit Running(bool input_eq_only = true)
      : demo(demo::build_units(demo::select_products(std::nullopt, catalogue()), {}, clock)),
        link(Zev3Link::spawn(demo.backend, [&] {
          auto o = fast_options(clock);
          o.input_eq_only = input_eq_only;
          return o;
        }())) {
    // Without activity nothing is enumerated, and the wait below would run its full 10 s. That
    // wait can only be an EXPECT, as a fatal assertion cannot return from a constructor, so a test
    // body still runs after it fails.
    link.set_activity(true, true, true);
    EXPECT_TRUE(poll_until(link, seen, [&] { return link.state().devices.size() == demo.units.size(); }));
  }
  // The link is shut down here, while the units and the clock it works with still exist.
  ~Running() { Zev3Link::shutdown(std::move(link), 4s); }
};

TEST(Worker, ListsSnapshotsAndWritesAnEqualiserThroughRunOn) {
  Running r;
  const auto& state = r.link.state();
  ASSERT_EQ(state.devices.size(), 4u);
  ASSERT_EQ(state.descriptors.size(), 4u);
  for (std::size_t i = 1; i < state.devices.size(); ++i) {
    EXPECT_LE(state.devices[i - 1].descriptor.serial, state.devices[i].descriptor.serial);
  }
  const auto& first = state.devices.front();
  EXPECT_FALSE(first.identity.serial.empty());
  EXPECT_TRUE(first.project_name);
  EXPECT_TRUE(first.writable());
  // A copy, since `first` refers into the link's state, which later polls change.
  const std::string path = first.descriptor.path;

  // Nothing is sent for a unit that is not open.
  const auto unknown = r.link.run_on("emulator:99", Op::ReadStatus{});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind, ErrorKind::NotConnected);

  const auto eq = some_eq();
  const auto ticket = r.link.run_on(path, Op::WriteInputEq{eq, 1});
  ASSERT_TRUE(ticket) << ticket.error().detail;
  // The refusal above used up no ticket, and neither does the busy one below: the handle's
  // operation further down gets 2.
  EXPECT_EQ(*ticket, 1u);
  // No poll stands between the two calls, so the end of the write has not been collected when the
  // second operation is asked for.
  const auto busy = r.link.run_on(path, Op::ReadStatus{});
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().detail, "WriteInputEq is still running");

  ASSERT_TRUE(poll_until(r.link, r.seen, [&] { return !r.link.state().pending; }));
  const auto finished = of<LinkEvent::Finished>(r.seen);
  ASSERT_FALSE(finished.empty());
  const auto* done = finished.back();
  EXPECT_EQ(done->ticket, *ticket);
  EXPECT_EQ(done->kind, OpKind::WriteInputEq);
  ASSERT_TRUE(done->result) << done->result.error().detail;
  ASSERT_TRUE(std::holds_alternative<OpOutput::EqWritten>(done->result->value));
  EXPECT_EQ(std::get<OpOutput::EqWritten>(done->result->value)->presets, std::vector<std::uint8_t>{1});

  // The flash holds the block, the EEPROM its CRC slot.
  const auto block = *eq.to_block();
  // Paths count units from one and the vector from zero: "emulator:1" gives 1 and so `units[0]`.
  const auto number = std::stoul(path.substr(path.find(':') + 1));
  {
    auto unit = r.demo.units[number - 1].lock();
    const auto address = *ampwire::storage::input_eq_block(1);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), unit->flash.data.begin() + address));
    const auto slot = *ampwire::storage::crc_slot_addr(1, ampwire::storage::CrcSlot::input_eq());
    // The CRC covers the first 180 bytes of the block, not the whole of it, and is compared in the
    // byte form its slot stores.
    const auto expected = ampwire::storage::crc_slot_bytes(ampwire::codec::crc16(std::span(block).first(180)));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), unit->eeprom.data.begin() + slot));
  }

  // A handle of the same link never repeats a ticket.
  auto handle = r.link.handle();
  auto second = handle.run(path, Op::ReadStatus{}, false);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->ticket(), 2u);
  const auto status = second->wait(5s);
  ASSERT_TRUE(status) << status.error().detail;
  EXPECT_NE(status->status(), nullptr);
}

TEST(Worker, ARefusedOperationReportsItsKindAndTouchesNothing) {
  Running r(false);
  const auto& first = r.link.state().devices.front();
  const std::string path = first.descriptor.path;
  const auto number = std::stoul(path.substr(path.find(':') + 1));
  const auto& shared = r.demo.units[number - 1];
  auto handle = r.link.handle();

  // Without a guard an upload that carries IIR data is refused before anything is read.
  Op::Upload upload;
  upload.iir = std::make_shared<const ampwire::iir::IirPreset>();
  upload.preset = 1;
  // A bad preset is reported first, before the missing guard.
  Op::Upload bad = upload;
  bad.preset = 4;
  struct Case {
    Op op;
    ErrorKind kind;
  };
  const Case cases[] = {
      {upload, ErrorKind::Guard},
      {bad, ErrorKind::Invalid},
      {Op::VolumeOffset{12.01, 1}, ErrorKind::Invalid},
      {Op::Unlock{std::string(17, 'x')}, ErrorKind::Invalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(name(c.op.kind())));
    // Taken anew for each case, so a change made by one operation is not blamed on the next.
    const auto before = memories(shared);
    auto ticket = handle.run(path, c.op, false);
    // The operation is accepted and gets its ticket; the refusal arrives as the result of `wait`.
    // `run_on`, by contrast, refuses an unknown path in the call itself.
    ASSERT_TRUE(ticket);
    const auto got = ticket->wait(5s);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, c.kind) << got.error().detail;
    const auto message = got.error().message();
    EXPECT_FALSE(message.fr.empty() || message.en.empty() || message.de.empty() || message.nb.empty());
    EXPECT_TRUE(before == memories(shared));
  }
}

TEST(Worker, ThePolicyRefusesAnUploadThroughTheGate) {
  Running r;
  const std::string path = r.link.state().devices.front().descriptor.path;
  Op::Upload upload;
  upload.eq = some_eq();
  // The handle is a temporary, gone after this statement, and the ticket is waited on without it.
  auto ticket = r.link.handle().run(path, upload, true);
  ASSERT_TRUE(ticket);
  const auto got = ticket->wait(5s);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, ErrorKind::Unsupported);
  EXPECT_NE(got.error().detail.find("Upload"), std::string::npos);
}

TEST(Worker, ADetachedUnitIsLostOnceAndComesBackWhenAttachedAgain) {
  Running r;
  const std::string path = "emulator:1";
  ASSERT_NE(r.link.state().device(path), nullptr);
  // Drops the events of the start, so that only what follows the detaching is counted.
  r.seen.clear();
  r.demo.units[0].lock()->attached = false;
  ASSERT_TRUE(poll_until(r.link, r.seen, [&] { return r.link.state().device(path) == nullptr; }));
  // Let further scans run: the loss is reported once.
  std::this_thread::sleep_for(100ms);
  // At a scan every 20 ms the pause spans about five, so a repeated loss would be waiting here.
  for (auto& e : r.link.poll()) r.seen.push_back(std::move(e));
  std::size_t losses = 0;
  for (const auto* d : of<LinkEvent::Disconnected>(r.seen)) {
    if (d->descriptor.path == path) {
      ++losses;
      EXPECT_TRUE(std::holds_alternative<DisconnectReason::Lost>(d->reason.value));
    }
  }
  EXPECT_EQ(losses, 1u);
  EXPECT_EQ(r.link.state().devices.size(), 3u);

  // Clears the losses and any earlier events, which lets the count of exactly one Connected below
  // stand for the return alone.
  r.seen.clear();
  r.demo.units[0].lock()->reconnect();
  ASSERT_TRUE(poll_until(r.link, r.seen, [&] { return r.link.state().device(path) != nullptr; }));
  const auto back = of<LinkEvent::Connected>(r.seen);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back.front()->snapshot->descriptor.path, path);
}

// A source whose enumeration blocks while the test holds it: a worker stuck in a long call.
struct StuckBackend {
  using Transport = backend::EmulatorBackend::Transport;
  backend::EmulatorBackend inner;
  // The flags are shared pointers because the worker works on its own copy of the source; the test
  // reaches that copy through them.
  std::shared_ptr<std::atomic<bool>> stuck = std::make_shared<std::atomic<bool>>(true);
  std::shared_ptr<std::atomic<bool>> entered = std::make_shared<std::atomic<bool>>(false);

  backend::Result<std::vector<DeviceDescriptor>> enumerate() {
    entered->store(true);
    // If the test ends early with `stuck` still set, the link's destructor joins the worker all
    // the same. This limit keeps that join from hanging.
    const auto limit = std::chrono::steady_clock::now() + 5s;
    while (stuck->load() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
    return inner.enumerate();
  }
  backend::Result<Transport> open(const DeviceDescriptor& d) { return inner.open(d); }
};

TEST(Worker, ShutdownKeepsItsDeadlineWhileTheWorkerIsBusy) {
  StuckBackend source;
  auto stuck = source.stuck;
  auto entered = source.entered;
  auto link = Zev3Link::spawn(source, fast_options(std::make_shared<base::VirtualClock>()));
  link.set_activity(true, true, true);
  const auto limit = std::chrono::steady_clock::now() + 5s;
  while (!entered->load() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(entered->load());

  const auto started = std::chrono::steady_clock::now();
  // False means that the deadline passed before the worker ended.
  EXPECT_FALSE(link.stop(100ms));
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 100ms);
  // Must come before the link goes out of scope, or the join there waits until the enumeration's
  // own 5 s limit.
  stuck->store(false);
  // Past the deadline the worker is not left behind: the link joins it when it ends.
}

// A source that counts its copies alive: the worker holds one until its thread ends.
struct CountedBackend {
  using Transport = backend::EmulatorBackend::Transport;
  backend::EmulatorBackend inner;
  // The number it points to is not used; the pointer's use count does the counting, one for each
  // copy of the source.
  std::shared_ptr<int> alive = std::make_shared<int>(0);

  backend::Result<std::vector<DeviceDescriptor>> enumerate() { return inner.enumerate(); }
  backend::Result<Transport> open(const DeviceDescriptor& d) { return inner.open(d); }
};

TEST(Worker, ALinkDestroyedWithoutShutdownJoinsItsWorker) {
  CountedBackend source;
  const auto alive = source.alive;
  {
    auto link = Zev3Link::spawn(source, fast_options(std::make_shared<base::VirtualClock>()));
    link.set_activity(true, true, true);
  }
  // Every copy the thread held is gone: it was joined, not left to end while the test goes on.
  EXPECT_EQ(alive.use_count(), 2);  // `source` and `alive`
  {
    auto link = Zev3Link::spawn(source, fast_options(std::make_shared<base::VirtualClock>()));
    Zev3Link::shutdown(std::move(link), 4s);
  }
  // An explicit shutdown has to release the worker's copy just as the destructor did.
  EXPECT_EQ(alive.use_count(), 2);
}

TEST(Worker, WithoutActivityNothingIsEnumeratedAndRunsFindNoUnit) {
  auto clock = std::make_shared<base::VirtualClock>();
  auto demo = demo::build_units(demo::select_products(std::nullopt, catalogue()), {}, clock);
  auto link = Zev3Link::spawn(demo.backend, fast_options(clock));
  // `set_activity` is left out on purpose. The handle still gives a ticket, and the worker answers
  // it with NotConnected.
  auto ticket = link.handle().run("emulator:1", Op::ReadStatus{}, false);
  ASSERT_TRUE(ticket);
  const auto got = ticket->wait(5s);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, ErrorKind::NotConnected);
  EXPECT_TRUE(link.poll().size() == 1u);  // the Finished event only: no listing
  Zev3Link::shutdown(std::move(link), 4s);
}

}  // namespace
