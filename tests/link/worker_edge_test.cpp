// The worker's harder paths, driven directly over its two channels with a device source that can
// refuse to open a unit, fail its enumeration, show a unit in bootloader mode or hold the worker
// inside an enumeration while the test queues commands behind it. Emulated units run in virtual
// time and the worker's cadence is shortened, so every wait below is bounded and short.
#include "link/worker_run.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <sstream>

#include "align/design.hpp"
#include "catalogue.hpp"
#include "link/demo.hpp"
#include "link/guard.hpp"

namespace {

using namespace amplink;
using namespace std::chrono_literals;
using ampwire::transport::DeviceMode;
using link_test::catalogue;

// What the test changes in the source while the worker runs; shared with every copy.
struct Faults {
  std::mutex mutex;
  std::set<std::string> unopenable;    // open() fails with a transport error
  std::set<std::string> unplugged;     // left out of the listing
  std::set<std::string> bootloader;    // listed in bootloader mode
  bool enumeration_fails = false;
  bool hold_enumeration = false;       // the next enumeration waits until cleared (at most 5 s)
  std::map<std::string, int> opens;    // open() calls per path
  int enumerations = 0;
  std::atomic<bool> held{false};
};

struct FaultyBackend {
  using Transport = backend::EmulatorBackend::Transport;
  backend::EmulatorBackend inner;
  std::shared_ptr<Faults> faults = std::make_shared<Faults>();

  backend::Result<std::vector<DeviceDescriptor>> enumerate() {
    bool hold = false;
    {
      std::lock_guard lock(faults->mutex);
      ++faults->enumerations;
      hold = faults->hold_enumeration;
    }
    if (hold) {
      faults->held.store(true);
      const auto limit = std::chrono::steady_clock::now() + 5s;
      for (;;) {
        {
          std::lock_guard lock(faults->mutex);
          if (!faults->hold_enumeration) break;
        }
        if (std::chrono::steady_clock::now() > limit) break;
        std::this_thread::sleep_for(1ms);
      }
    }
    std::lock_guard lock(faults->mutex);
    if (faults->enumeration_fails) {
      return ampwire::error::fail(ampwire::error::Error(ampwire::error::Error::Transport{"the HID layer is busy"}));
    }
    auto list = *inner.enumerate();
    std::erase_if(list, [&](const DeviceDescriptor& d) { return faults->unplugged.contains(d.path); });
    for (auto& d : list) {
      if (faults->bootloader.contains(d.path)) d.mode = DeviceMode::Bootloader;
    }
    return list;
  }
  backend::Result<Transport> open(const DeviceDescriptor& d) {
    {
      std::lock_guard lock(faults->mutex);
      ++faults->opens[d.path];
      if (faults->unopenable.contains(d.path)) {
        return ampwire::error::fail(ampwire::error::Error(ampwire::error::Error::Transport{"device busy"}));
      }
    }
    return inner.open(d);
  }
};

// One worker on its own thread, with the test holding both other ends of its channels.
struct Rig {
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  demo::DemoUnits demo;
  FaultyBackend source;
  std::optional<base::Sender<Command>> commands;
  std::optional<base::Receiver<LinkEvent>> events;
  std::vector<LinkEvent> seen;
  std::jthread thread;

  explicit Rig(std::function<void(LinkOptions&)> adjust = {})
      : demo(demo::build_units(demo::select_products(std::nullopt, catalogue()), {}, clock)) {
    source.inner = demo.backend;
    LinkOptions o;
    o.models = {speaker_system::DspModel::Fa253, speaker_system::DspModel::Fa50x, speaker_system::DspModel::Fa501,
                speaker_system::DspModel::Fa123, speaker_system::DspModel::Fa251};
    o.scan_every = 10ms;
    o.poll_every = 20ms;
    o.drain_every = 10ms;
    o.retry_hold = 30ms;
    o.keep_open = 0ms;
    o.input_eq_only = false;
    o.clock = clock;
    if (adjust) adjust(o);
    auto [command_tx, command_rx] = base::channel<Command>();
    auto [event_tx, event_rx] = base::channel<LinkEvent>();
    commands.emplace(std::move(command_tx));
    events.emplace(std::move(event_rx));
    thread = std::jthread([b = source, o = std::move(o), rx = std::make_shared<base::Receiver<Command>>(std::move(command_rx)),
                           tx = std::make_shared<base::Sender<LinkEvent>>(std::move(event_tx))]() mutable {
      worker::run(std::move(b), std::move(o), std::move(*rx), std::move(*tx));
    });
  }
  ~Rig() {
    send(Command::Shutdown{});
    // Closing the channel too guarantees the worker ends even if a command went astray.
    commands.reset();
  }

  template <class C>
  void send(C c) {
    if (commands) commands->send(Command{std::move(c)});
  }
  void activity(bool active, bool poll, bool scan) { send(Command::Activity{active, poll, scan}); }
  // Runs an operation with no reply channel; its result comes back as Finished.
  void run(std::string path, Op op, std::uint64_t ticket, bool urgent = false) {
    send(Command::Run{std::nullopt, std::move(path), std::make_shared<const Op>(std::move(op)), ticket, urgent});
  }

  // Collects events until `done` holds (bounded: 5 s).
  template <class Pred>
  bool until(Pred done) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
      auto got = events->recv_for(5ms);
      if (auto* e = std::get_if<LinkEvent>(&got)) seen.push_back(std::move(*e));
      if (done()) return true;
    }
    return false;
  }
  // Collects events for a fixed time.
  void settle(std::chrono::milliseconds span) {
    const auto deadline = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < deadline) {
      auto got = events->recv_for(2ms);
      if (auto* e = std::get_if<LinkEvent>(&got)) seen.push_back(std::move(*e));
    }
  }

  template <class E>
  std::vector<const E*> of() const {
    std::vector<const E*> out;
    for (const auto& e : seen) {
      if (const auto* x = std::get_if<E>(&e.value)) out.push_back(x);
    }
    return out;
  }
  template <class E>
  std::size_t count_for(const std::string& path) const {
    std::size_t n = 0;
    for (const auto* e : of<E>()) {
      if constexpr (requires { e->descriptor; }) {
        n += e->descriptor.path == path;
      } else if constexpr (requires { e->snapshot; }) {
        n += e->snapshot->descriptor.path == path;
      } else {
        n += e->path == path;
      }
    }
    return n;
  }
  const LinkEvent::Finished* finished(std::uint64_t ticket) const {
    for (const auto* f : of<LinkEvent::Finished>()) {
      if (f->ticket == ticket) return f;
    }
    return nullptr;
  }
  bool connected(const std::string& path) { return until([&] { return count_for<LinkEvent::Connected>(path) > 0; }); }
  template <class F>
  void change(F f) {
    std::lock_guard lock(source.faults->mutex);
    f(*source.faults);
  }
  int opens(const std::string& path) {
    std::lock_guard lock(source.faults->mutex);
    return source.faults->opens[path];
  }
  // Waits for a whole scan begun after this call (two more listings), however slow the machine.
  bool scanned() {
    const auto listings = [&] {
      std::lock_guard lock(source.faults->mutex);
      return source.faults->enumerations;
    };
    const int before = listings();
    return until([&] { return listings() >= before + 2; });
  }
};

TEST(WorkerEdges, AUnitThatCannotBeOpenedIsTriedFourTimesThenLeftUntilReplugged) {
  const std::string path = "emulator:2";
  Rig r;
  r.change([&](Faults& f) { f.unopenable.insert(path); });
  r.activity(true, true, true);
  ASSERT_TRUE(r.until([&] { return r.count_for<LinkEvent::ConnectFailed>(path) >= 4; }));
  // Ten times the retry hold: a fifth attempt would have come long since.
  r.settle(300ms);
  EXPECT_EQ(r.opens(path), 4);
  const auto failed = r.of<LinkEvent::ConnectFailed>();
  ASSERT_EQ(r.count_for<LinkEvent::ConnectFailed>(path), 4u);
  for (const auto* f : failed) {
    EXPECT_EQ(f->error.kind, ErrorKind::OpenFailed) << f->error.detail;
    EXPECT_NE(f->error.detail.find("device busy"), std::string::npos) << f->error.detail;
  }
  EXPECT_EQ(r.count_for<LinkEvent::Connecting>(path), 4u);
  // The other units are not held up by it.
  EXPECT_EQ(r.of<LinkEvent::Connected>().size(), r.demo.units.size() - 1);

  // Unplugged for a scan and plugged in again, it is opened as soon as it can be.
  r.change([&](Faults& f) {
    f.unplugged.insert(path);
    f.unopenable.erase(path);
  });
  ASSERT_TRUE(r.scanned());
  EXPECT_EQ(r.opens(path), 4);
  r.change([&](Faults& f) { f.unplugged.erase(path); });
  ASSERT_TRUE(r.connected(path));
  EXPECT_EQ(r.opens(path), 5);
}

TEST(WorkerEdges, AConnectCommandGivesAUnitLeftAloneFourFreshAttempts) {
  const std::string path = "emulator:1";
  Rig r;
  r.change([&](Faults& f) { f.unopenable.insert(path); });
  r.activity(true, true, true);
  ASSERT_TRUE(r.until([&] { return r.count_for<LinkEvent::ConnectFailed>(path) >= 4; }));
  r.send(Command::Connect{path});
  ASSERT_TRUE(r.until([&] { return r.count_for<LinkEvent::ConnectFailed>(path) >= 5; }));
  // The count started again: three more automatic attempts follow, then none.
  ASSERT_TRUE(r.until([&] { return r.count_for<LinkEvent::ConnectFailed>(path) >= 8; }));
  r.settle(300ms);
  EXPECT_EQ(r.opens(path), 8);
}

TEST(WorkerEdges, EnumerationFailuresAreReportedOncePerRun) {
  Rig r;
  r.change([](Faults& f) { f.enumeration_fails = true; });
  r.activity(true, true, true);
  r.settle(150ms);
  int scans = 0;
  r.change([&](Faults& f) { scans = f.enumerations; });
  ASSERT_GE(scans, 3);
  ASSERT_EQ(r.of<LinkError>().size(), 1u);
  EXPECT_NE(r.of<LinkError>().front()->detail.find("the HID layer is busy"), std::string::npos);

  r.change([](Faults& f) { f.enumeration_fails = false; });
  ASSERT_TRUE(r.until([&] { return r.of<LinkEvent::Connected>().size() == r.demo.units.size(); }));
  EXPECT_EQ(r.of<LinkEvent::Listed>().size(), 1u);

  // Failing again after a success is reported again, and the open units stay open.
  r.change([](Faults& f) { f.enumeration_fails = true; });
  r.settle(150ms);
  EXPECT_EQ(r.of<LinkError>().size(), 2u);
  EXPECT_TRUE(r.of<LinkEvent::Disconnected>().empty());
}

// The worker's own word for keeping a unit open, read from a log sink that stays safe to read
// while the worker writes to it; the default logger comes back when the test ends.
class KeptOpenLog {
 public:
  KeptOpenLog() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096)), previous_(spdlog::default_logger()) {
    auto logger = std::make_shared<spdlog::logger>("edge", sink_);
    logger->set_level(spdlog::level::debug);
    spdlog::set_default_logger(logger);
  }
  ~KeptOpenLog() { spdlog::set_default_logger(previous_); }
  bool kept_open(const std::string& path) const {
    const auto lines = sink_->last_formatted();
    return std::ranges::any_of(lines, [&](const std::string& l) { return l.find("[zev3] keeping " + path + " open") != std::string::npos; });
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  std::shared_ptr<spdlog::logger> previous_;
};

TEST(WorkerEdges, ARequestedReleaseWaitsForTheSettingsSaveAfterAWriteOnly) {
  // Whether a unit was kept open is read from what the worker says, never from how long a busy
  // machine took to close it; only the wait itself is measured, and it can only be longer.
  KeptOpenLog log;
  Rig r([](LinkOptions& o) { o.keep_open = 400ms; });
  r.activity(true, true, true);
  ASSERT_TRUE(r.until([&] { return r.of<LinkEvent::Connected>().size() == r.demo.units.size(); }));

  // After a read the unit is closed at once.
  r.run("emulator:1", Op::ReadStatus{}, 1);
  ASSERT_TRUE(r.until([&] { return r.finished(1) != nullptr; }));
  r.send(Command::Release{std::string("emulator:1")});
  ASSERT_TRUE(r.until([&] { return r.count_for<LinkEvent::Disconnected>("emulator:1") == 1; }));
  EXPECT_FALSE(log.kept_open("emulator:1"));

  // After a write it stays open for the rest of the save time.
  r.run("emulator:2", Op::Volume{-20}, 2);
  ASSERT_TRUE(r.until([&] { return r.finished(2) != nullptr; }));
  ASSERT_TRUE(r.finished(2)->result) << r.finished(2)->result.error().detail;
  const auto started = std::chrono::steady_clock::now();
  r.send(Command::Release{std::string("emulator:2")});
  ASSERT_TRUE(r.until([&] { return r.count_for<LinkEvent::Disconnected>("emulator:2") == 1; }));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
  EXPECT_TRUE(log.kept_open("emulator:2"));
  const auto* d = r.of<LinkEvent::Disconnected>().back();
  EXPECT_TRUE(std::holds_alternative<DisconnectReason::Requested>(d->reason.value));

  // A unit written to and then lost is closed at once.
  r.run("emulator:3", Op::Volume{-20}, 3);
  ASSERT_TRUE(r.until([&] { return r.finished(3) != nullptr; }));
  r.change([](Faults& f) { f.unplugged.insert("emulator:3"); });
  ASSERT_TRUE(r.until([&] { return r.count_for<LinkEvent::Disconnected>("emulator:3") == 1; }));
  EXPECT_FALSE(log.kept_open("emulator:3"));
}

// A guard for one preset of a unit, as the application builds it.
std::shared_ptr<const guard::GuardRef> guard_of(const std::string& serial, std::uint8_t preset) {
  auto encoder = align::Encoder::with_firmware(align_test::speaker(), false);
  EXPECT_TRUE(encoder.has_value());
  auto image = encoder->compose(0, align::SubKind::Normal, 0.0);
  EXPECT_TRUE(image.has_value());
  const auto held = *ampwire::iir::PresetSector::parse(ampwire::model::Model::Zev3_213, image->image);
  auto g = guard::GuardRef::create(serial, preset, *encoder, held);
  EXPECT_TRUE(g.has_value());
  return std::make_shared<const guard::GuardRef>(std::move(*g));
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

bool missing_guard(const LinkEvent::Finished* f, const std::string& serial) {
  if (!f || f->result || f->result.error().kind != ErrorKind::Guard) return false;
  return f->result.error().message().en.find(guard::missing(serial, 1).en) != std::string::npos;
}

TEST(WorkerEdges, GuardsAndUrgentRunsOvertakeTheOperationsQueuedBeforeThem) {
  const std::string path = "emulator:1";
  Rig r;
  r.send(Command::Connect{path});
  ASSERT_TRUE(r.connected(path));
  const auto serial = trimmed(r.of<LinkEvent::Connected>().front()->snapshot->identity.serial);
  // Without a guard, switching a FIR off is refused for want of one.
  r.run(path, Op::FirEnabled{false, 1, 1}, 1);
  ASSERT_TRUE(r.until([&] { return r.finished(1) != nullptr; }));
  ASSERT_TRUE(missing_guard(r.finished(1), serial)) << r.finished(1)->result.error().message().en;

  // Keep the worker inside an enumeration while commands pile up behind it.
  r.change([](Faults& f) { f.hold_enumeration = true; });
  r.send(Command::Connect{"emulator:99"});
  const auto limit = std::chrono::steady_clock::now() + 5s;
  while (!r.source.faults->held.load() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(r.source.faults->held.load());
  r.run(path, Op::FirEnabled{false, 1, 1}, 2);
  r.run(path, Op::ReadStatus{}, 3, true);
  r.run(path, Op::ReadStatus{}, 4);
  r.run(path, Op::ReadStatus{}, 5, true);
  r.send(Command::SetGuard{serial, 1, guard_of(serial, 1)});
  r.change([](Faults& f) { f.hold_enumeration = false; });
  ASSERT_TRUE(r.until([&] { return r.of<LinkEvent::Finished>().size() == 5; }));

  std::vector<std::uint64_t> order;
  for (const auto* f : r.of<LinkEvent::Finished>()) order.push_back(f->ticket);
  EXPECT_EQ(order, (std::vector<std::uint64_t>{1, 3, 5, 2, 4}));
  // The guard arrived last but was installed before the queued switch ran.
  EXPECT_FALSE(missing_guard(r.finished(2), serial));
}

TEST(WorkerEdges, AGuardOfferedForAnotherPresetLeavesNoneForTheUnit) {
  const std::string path = "emulator:1";
  Rig r;
  r.send(Command::Connect{path});
  ASSERT_TRUE(r.connected(path));
  const auto serial = trimmed(r.of<LinkEvent::Connected>().front()->snapshot->identity.serial);

  std::ostringstream log;
  auto logger = std::make_shared<spdlog::logger>("edge", std::make_shared<spdlog::sinks::ostream_sink_mt>(log));
  auto previous = spdlog::default_logger();
  spdlog::set_default_logger(logger);
  r.send(Command::SetGuard{serial, 1, guard_of(serial, 1)});
  r.run(path, Op::FirEnabled{false, 1, 1}, 1);
  r.send(Command::SetGuard{serial, 1, guard_of(serial, 2)});
  r.run(path, Op::FirEnabled{false, 1, 1}, 2);
  const bool done = r.until([&] { return r.finished(2) != nullptr; });
  spdlog::set_default_logger(previous);
  ASSERT_TRUE(done);

  EXPECT_FALSE(missing_guard(r.finished(1), serial));
  EXPECT_TRUE(missing_guard(r.finished(2), serial));
  EXPECT_NE(log.str().find(fmt::format("[zev3] guard of {} preset 2 offered for {} preset 1: not installed, and "
                                       "none is left for that unit",
                                       serial, serial)),
            std::string::npos)
      << log.str();
}

// A serial that the application hands over comes from files it reads (a session journal, a system
// record): a line feed in it must not start a forged log line, nor an escape sequence reach the
// terminal the log is read in.
TEST(WorkerEdges, ASerialFromOutsideReachesTheLogEscaped) {
  const std::string path = "emulator:1";
  const std::string hostile = "A1\n[2026-01-01 00:00:00] [error] forged\x1b[2J";
  Rig r;
  r.send(Command::Connect{path});
  ASSERT_TRUE(r.connected(path));

  std::ostringstream log;
  auto logger = std::make_shared<spdlog::logger>("edge", std::make_shared<spdlog::sinks::ostream_sink_mt>(log));
  logger->set_level(spdlog::level::trace);
  auto previous = spdlog::default_logger();
  spdlog::set_default_logger(logger);
  r.send(Command::SetGuard{hostile, 1, guard_of(hostile, 1)});
  r.run(path, Op::ReadStatus{}, 1);
  const bool done = r.until([&] { return r.finished(1) != nullptr; });
  spdlog::set_default_logger(previous);
  ASSERT_TRUE(done);

  const auto text = log.str();
  EXPECT_NE(text.find("guard of A1\\n[2026-01-01 00:00:00] [error] forged\\x1b[2J preset 1 installed"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("\n[2026-01-01"), std::string::npos) << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
}

TEST(WorkerEdges, AUnitInBootloaderModeIsOpenedOnlyOnRequestAndStaysHeldUntilUnplugged) {
  const std::string path = "emulator:3";
  Rig r;
  r.change([&](Faults& f) { f.bootloader.insert(path); });
  r.activity(true, true, true);
  ASSERT_TRUE(r.until([&] { return r.of<LinkEvent::Connected>().size() == r.demo.units.size() - 1; }));
  r.settle(50ms);
  EXPECT_EQ(r.count_for<LinkEvent::Connecting>(path), 0u);

  r.send(Command::Connect{path});
  ASSERT_TRUE(r.until([&] { return r.count_for<LinkEvent::ConnectFailed>(path) == 1; }));
  EXPECT_EQ(r.count_for<LinkEvent::Connecting>(path), 1u);
  EXPECT_EQ(r.of<LinkEvent::ConnectFailed>().back()->error.kind, ErrorKind::Bootloader);
  EXPECT_EQ(r.opens(path), 0);

  // Back in application mode without being unplugged: still held.
  r.change([&](Faults& f) { f.bootloader.erase(path); });
  r.settle(100ms);
  EXPECT_EQ(r.count_for<LinkEvent::Connecting>(path), 1u);
  // Unplugged and plugged in again: opened by itself.
  r.change([&](Faults& f) { f.unplugged.insert(path); });
  ASSERT_TRUE(r.scanned());
  r.change([&](Faults& f) { f.unplugged.erase(path); });
  ASSERT_TRUE(r.connected(path));
}

TEST(WorkerEdges, WithPollingOffAnOpenUnitIsAskedForNothing) {
  Rig r;
  r.activity(true, false, true);
  ASSERT_TRUE(r.until([&] { return r.of<LinkEvent::Connected>().size() == r.demo.units.size(); }));
  const auto requests = [&] { return r.demo.units[0].lock()->received.size(); };
  const auto before = requests();
  r.settle(150ms);
  EXPECT_EQ(requests(), before);
  // Switching polling on polls at once.
  r.activity(true, true, true);
  const auto limit = std::chrono::steady_clock::now() + 2s;
  while (requests() == before && std::chrono::steady_clock::now() < limit) r.settle(5ms);
  EXPECT_GT(requests(), before);
}

}  // namespace
