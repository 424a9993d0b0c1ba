// A whole measurement run, headless: a 2.1 system of emulated amplifiers behind the real link
// worker, the simulated room as microphone, the session on its own thread. Also the routings a
// target makes, the runs that end early (a stop before anything opens, a level check refused),
// and a stop during the run.
#include "measure/session.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "ampwire/iir_encode.hpp"
#include "link/demo.hpp"
#include "link/worker_run.hpp"
#include "measure/average.hpp"
#include "test_support/files.hpp"
#include "test_support/waits.hpp"

namespace {

using namespace measure;
using namespace measure::session;
using namespace std::chrono_literals;

TEST(Target, RoutingsMergePairsAndPickTheirForm) {
  struct Case {
    std::vector<std::pair<std::size_t, std::uint8_t>> sub, speaker;
    std::uint8_t kind;
    Routing expected;
  };
  const Case cases[] = {
      {{}, {{0, 2}, {0, 4}}, 1, 0x00000006},             // one unit, channel set 6: single-unit form
      {{{3, 1}}, {}, 0, 0x00000301},                      // the sub on unit 3
      {{}, {}, 0, 0x80000001},                            // nothing plays the way: all muted
      {{{2, 1}}, {{0, 6}, {1, 6}}, 1, 0x80000006 | (6u << 3) | (6u << 6)},
      {{{2, 1}}, {{0, 6}}, 2, 0x80000007 | (1u << 9) | (6u << 3)},
      {{{0, 1}}, {{0, 6}}, 2, 0x00000007},                // both ways on one unit merge to 7
      {{{8, 1}}, {{0, 6}}, 2, 0x80000007 | (1u << 27) | (6u << 3)},  // unit 8 is the last the set form holds
  };
  for (const auto& c : cases) {
    Target t;
    t.sub_pairs = c.sub;
    t.speaker_pairs = c.speaker;
    EXPECT_EQ(t.routing(c.kind), c.expected) << std::hex << c.expected;
  }
}

TEST(TargetDeathTest, AUnitPastTheSetFormIsACallersBug) {
  Target t;
  t.sub_pairs = {{9, 1}};
  t.speaker_pairs = {{0, 6}};
  EXPECT_DEATH((void)t.routing(2), "");
}

TEST(Paced, RunsInRealTimeWhenPacedOrWhileASwitchIsInFlight) {
  struct Rig {
    std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
    std::shared_ptr<std::atomic<bool>> switching = std::make_shared<std::atomic<bool>>(false);
    Paced paced;
    Rig(bool real_time, bool switch_in_flight)
        : paced(sim::SimRig(sim::SimConfig::speaker(1)), switching, real_time, clock) {
      switching->store(switch_in_flight);
    }
    // The time the rig spent waiting over `n` blocks.
    base::Clock::Duration blocks(int n) {
      const auto began = clock->now();
      for (int i = 0; i < n; ++i) EXPECT_TRUE(paced.wait());
      return clock->now() - began;
    }
  };
  // Blocks of 256 frames at 48 kHz; the first block of a paced stretch is not waited for.
  const auto block = std::chrono::duration<double>(Rig(true, false).paced.rig().block_duration());
  const auto blocks = [&](int n) { return std::chrono::duration_cast<base::Clock::Duration>(block * n); };

  EXPECT_EQ(Rig(true, false).blocks(20), blocks(19));
  EXPECT_EQ(Rig(false, true).blocks(20), blocks(19));
  EXPECT_EQ(Rig(false, false).blocks(20), base::Clock::Duration::zero());

  {  // a switch that settles ends the pacing; the next one starts a fresh stretch
    Rig rig(false, true);
    EXPECT_EQ(rig.blocks(4), blocks(3));
    rig.switching->store(false);
    EXPECT_EQ(rig.blocks(10), base::Clock::Duration::zero());
    rig.switching->store(true);
    EXPECT_EQ(rig.blocks(4), blocks(3));
  }
  {  // fallen more than a second behind: the pacing starts again instead of catching up
    Rig rig(true, false);
    EXPECT_EQ(rig.blocks(5), blocks(4));
    rig.clock->advance(std::chrono::seconds(2));
    EXPECT_EQ(rig.blocks(3), blocks(2));
    rig.clock->advance(std::chrono::milliseconds(500));  // half a second late: caught up
    EXPECT_EQ(rig.blocks(200), blocks(202) - blocks(2) - std::chrono::milliseconds(500));
  }
}

// ---- running a session ------------------------------------------------------------------------------

struct Outcome {
  std::vector<Event> events;
  const Event::Finished* finished() const {
    const Event::Finished* f = nullptr;
    for (const auto& e : events) {
      if (const auto* x = std::get_if<Event::Finished>(&e.value)) f = x;
    }
    return f;
  }
  template <class E>
  std::vector<const E*> of() const {
    std::vector<const E*> out;
    for (const auto& e : events) {
      if (const auto* x = std::get_if<E>(&e.value)) out.push_back(x);
    }
    return out;
  }
};

// Runs the session on "mesure" until Finished, polling `pump` meanwhile (bounded: 120 s).
Outcome run_session(Plan plan, Audio audio, amplink::LinkHandle link, Stop stop,
                    const std::function<void(const Outcome&)>& pump = nullptr) {
  auto [tx, rx] = base::channel<Event>();
  Outcome out;
  {
    auto thread = spawn(std::move(plan), std::move(audio), std::move(link), std::move(stop), std::move(tx));
    const auto deadline = std::chrono::steady_clock::now() + test_support::HANG_BOUND;
    while (std::chrono::steady_clock::now() < deadline) {
      auto got = rx.recv_for(5ms);
      if (auto* e = std::get_if<Event>(&got)) {
        out.events.push_back(std::move(*e));
      } else if (std::get<base::RecvError>(got) == base::RecvError::Closed) {
        break;
      }
      if (pump) pump(out);
    }
  }
  return out;
}

// A link handle whose worker is gone: a run without amplifiers never sends anything.
amplink::LinkHandle no_link() {
  auto [tx, rx] = base::channel<amplink::Command>();
  return amplink::LinkHandle(std::move(tx), std::make_shared<std::atomic<std::uint64_t>>(1));
}

Audio simulated(sim::SimConfig config) { return Audio{Audio::Simulated{std::move(config), false}}; }

TEST(Session, EndsEarlyWithExactlyOneFinished) {
  {  // a stop before any rig opens: nothing plays
    Plan plan;
    plan.targets = {Target{}};
    Stop stop;
    stop.request();
    const auto out = run_session(plan, simulated(sim::SimConfig::speaker(1)), no_link(), stop);
    ASSERT_EQ(out.events.size(), 1u);
    EXPECT_EQ(out.finished()->outcome.error(), SessionError(SessionError::Play{MeasureError::Stopped{}}));
  }
  {  // no targets, no probes: finished with no switch
    const auto out = run_session(Plan{}, simulated(sim::SimConfig::speaker(1)), no_link(), Stop{});
    ASSERT_EQ(out.events.size(), 1u);
    ASSERT_TRUE(out.finished()->outcome);
    EXPECT_TRUE(out.finished()->outcome->empty());
  }
  {  // a deaf microphone: the level check is silent-free but weak, twice, then the run ends
    Plan plan;
    plan.reference.value = ReferenceSource::SelfTimed{};
    Target t;
    t.sub_pairs = {{0, 1}};
    plan.targets = {t};
    auto config = sim::SimConfig::speaker(3);
    config.deaf_takes = 5;
    const auto out = run_session(plan, simulated(config), no_link(), Stop{});
    const auto refused = out.of<Event::LevelRefused>();
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0]->check.attempt, 1);
    EXPECT_EQ(refused[1]->check.attempt, 2);
    ASSERT_TRUE(std::holds_alternative<Level::Weak>(refused[1]->check.level.value));
    ASSERT_FALSE(out.finished()->outcome);
    EXPECT_TRUE(out.finished()->outcome.error().as<SessionError::Level>());
    EXPECT_TRUE(std::holds_alternative<Event::Finished>(out.events.back().value));
    EXPECT_EQ(out.of<Event::Finished>().size(), 1u);
  }
}

TEST(Session, ASubNotHeardIsPostedBeforeTheRunEnds) {
  Plan plan;
  plan.reference.value = ReferenceSource::Loopback{2, 1};
  Target t;
  t.sub_pairs = {{0, 1}};
  t.speaker_pairs = {{0, 6}};
  plan.targets = {t};
  plan.ways = std::vector<std::uint8_t>{0, 1};
  plan.sweep_seconds = 1.0;
  plan.sweep_gap = 1.5;
  auto config = sim::SimConfig::speaker(2);  // its loopback on, as the plan times by one
  config.drivers[0].gain = 1e-7;  // the sub is unplugged
  const auto out = run_session(plan, simulated(config), no_link(), Stop{});
  const auto recorded = out.of<Event::Recorded>();
  ASSERT_EQ(recorded.size(), 1u);
  ASSERT_FALSE(recorded[0]->recording.analysis);
  const auto* silent = recorded[0]->recording.analysis.error().as<MeasureError::SubSilent>();
  ASSERT_TRUE(silent);
  EXPECT_TRUE(recorded[0]->recording.curves.empty());
  ASSERT_EQ(out.of<Event::Finished>().size(), 1u);
  EXPECT_EQ(out.finished()->outcome.error(), SessionError(SessionError::SubSilent{silent->heard_db}));
  EXPECT_TRUE(std::holds_alternative<Event::Finished>(out.events.back().value));
}

// A worker thread that answers every operation: mutes echoed, writes done, the status scripted.
struct ProbeWorker {
  std::optional<amplink::LinkHandle> handle;
  std::jthread thread;
  ProbeWorker(std::function<amplink::OpResult(const amplink::Op&)> answer) {
    auto [tx, rx] = base::channel<amplink::Command>();
    handle.emplace(std::move(tx), std::make_shared<std::atomic<std::uint64_t>>(1));
    thread = std::jthread([rx = std::move(rx), answer](std::stop_token stop) mutable {
      while (!stop.stop_requested()) {
        auto got = rx.recv_for(2ms);
        auto* c = std::get_if<amplink::Command>(&got);
        if (!c) continue;
        auto& run = std::get<amplink::Command::Run>(c->value);
        if (const auto* m = std::get_if<amplink::Op::Mutes>(&run.op->value)) {
          auto status = std::make_shared<ampwire::status::StatusReport>();
          status->mute.channels.assign(m->channels.begin(), m->channels.end());
          run.reply->send(amplink::OpResult(amplink::OpOutput(amplink::OpOutput::Status(status))));
        } else {
          run.reply->send(answer(*run.op));
        }
      }
    });
  }
};

// A sector whose output 1 holds `sub` and whose other outputs pass the signal unchanged.
std::shared_ptr<const ampwire::iir::PresetSector> sector_with(std::vector<ampwire::iir::Biquad> sub) {
  ampwire::iir::IirPreset preset;
  preset.verbatim = true;
  preset.channels = {{std::move(sub), 0.0, 0, false}, {{}, 0.0, 0, false}, {{}, 0.0, 0, false}};
  const auto image = preset.encode(ampwire::model::Model::Zev3_213, ampwire::iir::DelayLimits{3000, 3000, false});
  EXPECT_TRUE(image);
  return std::make_shared<const ampwire::iir::PresetSector>(
      *ampwire::iir::PresetSector::parse(ampwire::model::Model::Zev3_213, image->image));
}

// The answers of a unit that played the probe of output 1 (preset 1) with these FIR flags and
// this sector.
std::function<amplink::OpResult(const amplink::Op&)> unit_answering(
    std::uint8_t preset, std::uint8_t flags, std::shared_ptr<const ampwire::iir::PresetSector> sector) {
  return [=](const amplink::Op& op) {
    if (op.kind() == amplink::OpKind::ReadStatus) {
      auto s = std::make_shared<ampwire::status::StatusReport>();
      s->preset = preset;
      s->fir_flags[0].value = flags;
      return amplink::OpResult(amplink::OpOutput(amplink::OpOutput::Status(s)));
    }
    if (op.kind() == amplink::OpKind::ReadPresetIir && sector) {
      return amplink::OpResult(amplink::OpOutput(amplink::OpOutput::PresetIir{1, sector}));
    }
    return amplink::OpResult(amplink::OpOutput(amplink::OpOutput::Done{}));
  };
}

TEST(Session, ProbesThatAreNotInPlaceEndTheRunWithTheirReason) {
  const ampwire::iir::Biquad low_pass{0.004914652800950772, 0.009829305601901544, 0.004914652800950772,
                                      1.7921287615682289, -0.8117873727720318};
  struct Case {
    std::function<amplink::OpResult(const amplink::Op&)> answer;
    std::string reason;
  };
  const Case cases[] = {
      {[](const amplink::Op&) { return amplink::OpResult(amplink::OpOutput(amplink::OpOutput::Done{})); },
       "no state block"},
      {unit_answering(2, 0x06, nullptr), "preset 2 plays, not 1"},
      {unit_answering(1, 0x05, nullptr), "FIR flags 0x05: the sub's FIRs are not off alone"},
      {unit_answering(1, 0x02, nullptr), "no IIR sector"},
      {unit_answering(1, 0x02, sector_with({low_pass})), "the sub's IIR sections are not at unity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    ProbeWorker worker(c.answer);
    Plan plan;
    plan.units = {"usb-1"};
    plan.probes = {Probe{nullptr, nullptr, {1}, {2}, 0, true, 1}};
    const auto out = run_session(plan, simulated(sim::SimConfig::speaker(1)), *worker.handle, Stop{});
    ASSERT_EQ(out.of<Event::Finished>().size(), 1u);
    EXPECT_EQ(out.finished()->outcome.error(),
              SessionError(SessionError::Probe{"usb-1", amplink::LinkError(amplink::ErrorKind::NotVerified, c.reason)}));
    EXPECT_EQ(out.of<Event::Progress>().size(), 1u);  // one probe written
    EXPECT_TRUE(out.of<Event::ProbesChecked>().empty());
  }
}

// A plan without targets installs and checks its probes, and ends with the all-muted switch.
TEST(Session, ProbesInPlaceAreReportedOnceInTheirOrder) {
  const ampwire::iir::Biquad half{0.5, 0, 0, 0, 0};
  ProbeWorker worker(unit_answering(1, 0x02, sector_with({{}, half})));
  Plan plan;
  plan.units = {"usb-1", "usb-2"};
  plan.probes = {Probe{nullptr, nullptr, {1}, {2}, 1, true, 1}, Probe{nullptr, nullptr, {1}, {2}, 0, true, 1}};
  const auto out = run_session(plan, simulated(sim::SimConfig::speaker(1)), *worker.handle, Stop{});
  ASSERT_TRUE(out.finished()->outcome) << out.finished()->outcome.error().debug();
  ASSERT_EQ(out.of<Event::ProbesChecked>().size(), 1u);
  const auto& checks = out.of<Event::ProbesChecked>().front()->checks;
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[0].unit, 1u);
  EXPECT_EQ(checks[1].unit, 0u);
  EXPECT_TRUE(checks[0].sub_fir_off);
  ASSERT_TRUE(checks[0].sub_gain_db);
  EXPECT_NEAR(*checks[0].sub_gain_db, -6.02, 0.01);
  EXPECT_EQ(checks[0].debug(), "ProbeCheck { unit: 1, sub_fir_off: true, sub_gain_db: Some(-6.020599913279624), fir_flags: 2 }");
  const auto progress = out.of<Event::Progress>();
  ASSERT_EQ(progress.size(), 2u);
  EXPECT_EQ(progress[1]->fraction, 0.5f);
  EXPECT_EQ(progress[1]->stage, 0);
  EXPECT_EQ(*out.finished()->outcome, (std::vector<Switch>{Switch{ALL_MUTED, {{true, true, true}, {true, true, true}}}}));
}

// ---- the 2.1 system end to end ---------------------------------------------------------------------

const std::vector<product::ProductRef>& catalogue() {
  static const auto built_in = product::build_catalogue({});
  return built_in;
}

amplink::LinkOptions fast_options(std::shared_ptr<base::Clock> clock) {
  amplink::LinkOptions o;
  o.models = {speaker_system::DspModel::Fa253, speaker_system::DspModel::Fa50x, speaker_system::DspModel::Fa501,
              speaker_system::DspModel::Fa123, speaker_system::DspModel::Fa251};
  o.scan_every = 20ms;
  o.poll_every = 50ms;
  o.drain_every = 10ms;
  o.retry_hold = 100ms;
  o.keep_open = 0ms;
  o.clock = std::move(clock);
  return o;
}

// Two monitors and one subwoofer of the demonstration, open on the link.
struct System21 {
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  amplink::demo::DemoUnits demo;
  amplink::Zev3Link link;
  std::vector<std::string> paths;  // left, right, sub
  std::vector<amplink::LinkEvent> seen;

  System21()
      : demo(amplink::demo::build_units(three(), {}, clock)), link(amplink::Zev3Link::spawn(demo.backend, fast_options(clock))) {
    link.set_activity(true, true, true);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (link.state().devices.size() < 3 && std::chrono::steady_clock::now() < deadline) {
      pump();
      std::this_thread::sleep_for(2ms);
    }
    const auto products = three();
    for (std::size_t i = 0; i < 3; ++i) {
      const auto serial = amplink::demo::demo_serial(*products[i], i + 1);
      for (const auto& d : link.state().devices) {
        if (d.identity.serial == serial) paths.push_back(d.descriptor.path);
      }
    }
    link.set_activity(true, true, false);  // no hot-plug scans while measuring
  }
  ~System21() { amplink::Zev3Link::shutdown(std::move(link), 4s); }

  static std::vector<product::ProductRef> three() {
    auto p = amplink::demo::select_products(std::nullopt, catalogue());  // monitor, monitor, sub, sub
    p.resize(3);
    return p;
  }
  void pump() {
    for (auto& e : link.poll()) seen.push_back(std::move(e));
  }
  // The mutes each unit was asked for through the link, in order.
  std::vector<std::size_t> mutes_per_unit() const {
    std::vector<std::size_t> n(paths.size(), 0);
    for (const auto& e : seen) {
      const auto* f = std::get_if<amplink::LinkEvent::Finished>(&e.value);
      if (!f || f->kind != amplink::OpKind::Mutes) continue;
      for (std::size_t i = 0; i < paths.size(); ++i) {
        if (paths[i] == f->path && f->result) ++n[i];
      }
    }
    return n;
  }
};

// The demonstration speaker in the room, its sub 3 ms late; the session gives it the loopback
// its plan times by.
sim::SimConfig room(std::uint64_t seed) {
  auto c = sim::SimConfig::speaker(seed);
  c.in_a_room();
  c.drivers[0].delay_s = 0.003;
  c.targets = {c.drivers, c.drivers};
  return c;
}

Plan plan_21(const std::vector<std::string>& paths) {
  Plan plan;
  plan.reference.value = ReferenceSource::Loopback{2, 1};
  plan.units = paths;
  for (std::size_t side = 0; side < 2; ++side) {
    Target t;
    t.outputs = {side};
    t.speaker_pairs = {{side, 6}};
    t.sub_pairs = {{2, 1}};
    plan.targets.push_back(t);
  }
  plan.ways = std::vector<std::uint8_t>{0, 1};
  plan.sweep_seconds = 2.0;
  plan.sweep_gap = 1.5;
  return plan;
}

// The response the room should give for some drivers of `config`, on the grid of `like`.
analysis::Ir truth(const sim::SimConfig& config, std::initializer_list<std::size_t> drivers, const analysis::Ir& like) {
  analysis::Ir t = like;
  std::fill(t.samples.begin(), t.samples.end(), 0.0);
  for (const auto i : drivers) {
    auto d = config.drivers[i];
    const auto at = t.t0 + static_cast<std::size_t>(std::lround((d.delay_s + config.distance_s) * like.rate));
    for (std::size_t k = at; k < t.samples.size(); ++k) {
      double v = k == at ? 1.0 : 0.0;
      for (auto& f : d.filters) v = f.run(v);
      t.samples[k] += v * d.gain;
    }
  }
  return t;
}

double worst_db(const analysis::Ir& a, const analysis::Ir& b, double lo, double hi) {
  std::vector<double> freqs;
  for (double f = lo; f <= hi; f *= std::pow(2.0, 1.0 / 12)) freqs.push_back(f);
  const auto da = a.spectrum(0.1, 0.5).smoothed_db(freqs, 6);
  const auto db = b.spectrum(0.1, 0.5).smoothed_db(freqs, 6);
  double worst = 0;
  for (std::size_t i = 0; i < freqs.size(); ++i) worst = std::max(worst, std::abs(da[i] - db[i]));
  return worst;
}

TEST(Session, MeasuresA21SystemOverEmulatedAmplifiersAndTheSimulatedRoom) {
  System21 system;
  ASSERT_EQ(system.paths.size(), 3u);
  const auto config = room(11);
  const auto out = run_session(plan_21(system.paths), simulated(config), system.link.handle(), Stop{},
                               [&](const Outcome&) { system.pump(); });
  system.pump();

  ASSERT_EQ(out.of<Event::Finished>().size(), 1u);
  ASSERT_TRUE(std::holds_alternative<Event::Finished>(out.events.back().value));
  const auto& outcome = out.finished()->outcome;
  ASSERT_TRUE(outcome) << outcome.error().debug();
  EXPECT_EQ(out.of<Event::ProbesChecked>().size(), 0u);
  EXPECT_EQ(out.of<Event::LevelChecked>().size(), 2u);

  // Every segment's routing reached the amplifiers: each switch recorded, each unit written.
  std::vector<Routing> routings;
  for (const auto& s : *outcome) routings.push_back(s.routing);
  const Routing left = 0x0006, right = 0x0106, sub = 0x0201;
  EXPECT_EQ(routings, (std::vector<Routing>{left, ALL_MUTED, sub, left, ALL_MUTED, right, ALL_MUTED, sub, right, ALL_MUTED}));
  EXPECT_EQ(outcome->at(2).mutes, (std::vector<Mutes>{{true, true, true}, {true, true, true}, {false, true, true}}));
  for (const auto n : system.mutes_per_unit()) EXPECT_GE(n, 4u);

  const auto recorded = out.of<Event::Recorded>();
  ASSERT_EQ(recorded.size(), 2u);
  const test_support::TempFolder dir;
  for (std::size_t t = 0; t < 2; ++t) {
    const auto& r = recorded[t]->recording;
    EXPECT_EQ(r.target, t);
    ASSERT_TRUE(r.analysis) << r.analysis.error().debug();
    ASSERT_EQ(r.analysis->irs.size(), 2u);
    ASSERT_EQ(r.curves.size(), 2u);
    EXPECT_EQ(r.curves[0].first, Ways::Sub);
    EXPECT_EQ(r.curves[1].first, Ways::Speaker);
    const auto& sub_ir = r.analysis->irs[0];
    const auto& head_ir = r.analysis->irs[1];
    const auto sub_truth = truth(config, {0}, sub_ir);
    const auto head_truth = truth(config, {1, 2}, head_ir);
    // Arrival: within 0.05 ms of where the drivers stand.
    EXPECT_LT(std::abs(average::delay(sub_truth, sub_ir)), 0.05e-3 * 48000) << "target " << t;
    EXPECT_LT(std::abs(average::delay(head_truth, head_ir)), 0.05e-3 * 48000) << "target " << t;
    // Level: within 1 dB, smoothed, over the band each sweep covers.
    EXPECT_LT(worst_db(sub_truth, sub_ir, 40, 400), 1.0) << "target " << t;
    EXPECT_LT(worst_db(head_truth, head_ir, 40, 15000), 1.0) << "target " << t;

    const auto folder = dir.path() / ("position" + std::to_string(t));
    ASSERT_TRUE(r.write(folder, std::nullopt));
    for (const auto* name : {"enregistrement.wav", "sub.wav", "sub.frd", "tete.wav", "tete.frd", "session.json"}) {
      EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    }
  }

  // The same seed gives the same responses. Not to the bit: the mutes land in the recording where
  // the emulated units confirm them, which moves with the machine's load.
  const auto again = run_session(plan_21(system.paths), simulated(config), system.link.handle(), Stop{},
                                 [&](const Outcome&) { system.pump(); });
  const auto recorded_again = again.of<Event::Recorded>();
  ASSERT_EQ(recorded_again.size(), 2u);
  ASSERT_TRUE(recorded_again[1]->recording.analysis);
  const auto& first = recorded[1]->recording.analysis->irs;
  const auto& second = recorded_again[1]->recording.analysis->irs;
  ASSERT_EQ(second.size(), first.size());
  for (std::size_t w = 0; w < first.size(); ++w) {
    EXPECT_LT(std::abs(average::delay(first[w], second[w])), 0.05e-3 * 48000) << "way " << w;
    EXPECT_LT(worst_db(first[w], second[w], w == 0 ? 40 : 100, w == 0 ? 400 : 15000), 0.5) << "way " << w;
  }
}

TEST(Session, AStopDuringTheMeasurementEndsTheRunAndSendsNothingMore) {
  System21 system;
  ASSERT_EQ(system.paths.size(), 3u);
  Stop stop;
  std::size_t at_stop = 0;
  const auto out = run_session(plan_21(system.paths), simulated(room(4)), system.link.handle(), stop,
                               [&](const Outcome& o) {
                                 system.pump();
                                 // Stop once the measurement of the first target is under way.
                                 for (const auto* p : o.of<Event::Progress>()) {
                                   if (p->stage == 2 && p->fraction > 0.3f && !stop.raised()) {
                                     stop.request();
                                     std::this_thread::sleep_for(50ms);
                                     system.pump();
                                     at_stop = system.mutes_per_unit()[0] + system.mutes_per_unit()[2];
                                   }
                                 }
                               });
  ASSERT_TRUE(stop.raised());
  ASSERT_EQ(out.of<Event::Finished>().size(), 1u);
  EXPECT_EQ(out.finished()->outcome.error(), SessionError(SessionError::Play{MeasureError::Stopped{}}));
  EXPECT_TRUE(out.of<Event::Recorded>().empty());
  std::this_thread::sleep_for(100ms);
  system.pump();
  EXPECT_EQ(system.mutes_per_unit()[0] + system.mutes_per_unit()[2], at_stop);
}

}  // namespace
