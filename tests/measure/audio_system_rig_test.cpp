/*
 * Opens rigs on fake audio devices and checks which engine they get, what reaches each channel,
 * what a take counts and how it ends. A rig is opened, started, fed with write, moved on with
 * wait, then stopped. A DrivenClock built on the host carries output to input where a test needs
 * sound, while a VirtualClock serves tests of opening alone. ENGINE is shared by the whole process
 * and keeps streams between rigs, so the fixture empties it around each test, and loops that build
 * a new host for each case mostly empty it themselves.
 */
#include "measure/audio/system_rig.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "audio_driven_clock.hpp"
#include "measure/program.hpp"
#include "measure/rig.hpp"
#include "platform/audio_fake.hpp"

namespace measure::audio {
namespace {

using namespace std::chrono_literals;
using platform::audio::BufferRange;
using platform::audio::Error;
using platform::audio::ErrorKind;
using platform::audio::FakeDevice;
using platform::audio::FakeHost;
using testing::DrivenClock;

// The ranges accept rates from 8000 Hz, so the upper limit alone decides whether the preferred
// 96000 Hz can be had.
ConfigRange rig_range(std::uint16_t channels, std::uint32_t max_rate = 96000) {
  return ConfigRange{channels, 8000, max_rate, SampleFormat::F32, BufferRange{16, 4096}};
}

// One device serves both directions under one name, which lets the fixture's open() pass the same
// name for output and input. The rate limit applies to both sides.
FakeDevice box(std::string name, std::uint16_t out_channels, std::uint16_t in_channels,
               std::uint32_t max_rate = 96000) {
  return FakeDevice{.name = std::move(name),
                    .input = true,
                    .output = true,
                    .input_ranges = {rig_range(in_channels, max_rate)},
                    .output_ranges = {rig_range(out_channels, max_rate)}};
}

// The failure's debug form, or "success".
template <class T>
std::string failure(const std::expected<T, MeasureError>& result) {
  // A result that unexpectedly succeeds yields a string that no expected error matches, so the
  // comparison fails and prints both sides instead of reading an absent error.
  return result ? "success" : result.error().debug();
}
// Renders an expected error the same way failure() renders the actual one, so tests compare like
// with like.
std::string debug_of(MeasureError error) { return error.debug(); }

// Every test starts and ends without a cached engine.
class MeasureSystemRig : public ::testing::Test {
 protected:
  // The guard returned by lock() is a temporary that goes at the end of the statement, so a later
  // opening does not find the lock still held here.
  void SetUp() override { ENGINE.lock()->reset(); }
  void TearDown() override { ENGINE.lock()->reset(); }

  // Passes no stop flag. Tests that need one call SystemRig::open directly.
  std::expected<SystemRig, MeasureError> open(FakeHost& host, base::Clock& clock,
                                              std::vector<std::size_t> channels = {},
                                              std::optional<Loopback> loopback = {},
                                              std::optional<std::uint32_t> rate = {},
                                              std::string_view device = "Box") {
    return SystemRig::open(host, clock, device, device, rate, std::move(channels), loopback);
  }
};

// Reuse shows in two ways: the host has built no further streams, and the first engine's first
// stream is not released. A replacement must show the opposite in both.
TEST_F(MeasureSystemRig, AFittingEngineIsReusedAndAnyOtherIsReplaced) {
  struct Case {
    std::string what;
    std::vector<std::size_t> channels;
    std::optional<Loopback> loopback;
    std::optional<std::uint32_t> rate;
    bool reused;
  };
  // The first rig of each case is a warm-up's: no channels, no loopback, automatic rate.
  const Case cases[] = {
      {"the same request", {}, {}, {}, true},
      {"channels the engine has", {0, 1}, {}, {}, true},
      {"a loopback", {0, 1}, Loopback{2, 1}, {}, false},
      {"a rate request", {}, {}, 48000, false},
  };
  for (const auto& c : cases) {
    ENGINE.lock()->reset();
    FakeHost host({box("Box", 4, 2)});
    base::VirtualClock clock;
    // The rig is a temporary and is gone before the second opening, leaving only the cached engine
    // behind.
    ASSERT_TRUE(open(host, clock)) << c.what;
    const std::size_t built = host.streams().size();
    auto rig = open(host, clock, c.channels, c.loopback, c.rate);
    ASSERT_TRUE(rig) << c.what << ": " << rig.error().text();
    EXPECT_EQ(host.streams().size() == built, c.reused) << c.what;
    EXPECT_EQ(host.streams()[0]->released(), !c.reused) << c.what;
  }

  // A stream error between takes leaves an unhealthy engine: the next opening starts afresh.
  FakeHost host({box("Box", 2, 1)});
  base::VirtualClock clock;
  ASSERT_TRUE(open(host, clock));
  host.last(Direction::Output)->fail(Error{ErrorKind::Other, "device unplugged"});
  ASSERT_TRUE(open(host, clock));
  // Two openings with an output and an input stream each make 2 + 2 = 4. Had the first engine been
  // reused, there would still be 2.
  EXPECT_EQ(host.streams().size(), 4u);
  EXPECT_TRUE(host.streams()[1]->released());
}

TEST_F(MeasureSystemRig, ALoopbackPlaysBesideTheChannelsAndIsRecordedBesideTheMicrophone) {
  FakeHost host({box("Box", 4, 2)});
  DrivenClock clock(host);
  // Plays one take of 0.5 on the rig and returns the last output frame, one value per output
  // channel. The frame must come from the 4800 written samples, so the number of waits must not
  // outlast them.
  const auto frame_played = [&](SystemRig& rig, std::vector<std::size_t> wanted = {}) {
    EXPECT_TRUE(rig.start(std::make_shared<std::atomic<bool>>(false), 1.0f));
    if (!wanted.empty()) rig.set_channels(wanted);
    rig.write(std::vector<float>(4800, 0.5f));
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(rig.wait());
    return clock.last_frame;
  };
  {
    // Output 3 wired to input 1 (from 0): four output channels and two input channels needed.
    auto rig = open(host, clock, {0, 1}, Loopback{3, 1});
    ASSERT_TRUE(rig) << rig.error().text();
    EXPECT_EQ(host.last(Direction::Input)->config().channels, 2u);
    // Channel 2 is neither in the list {0, 1} nor the loopback's output 3, so it alone stays
    // silent.
    EXPECT_EQ(frame_played(*rig), (std::vector<double>{0.5, 0.5, 0.0, 0.5}));
    // Wanting none of the rig's channels plays all of them, the loopback's with them.
    EXPECT_EQ(frame_played(*rig, {2}), (std::vector<double>{0.5, 0.5, 0.0, 0.5}));
    // Only channel 1 of the rig's two is wanted, and the loopback's output 3 is added whatever the
    // choice: channels 1 and 3 play.
    EXPECT_EQ(frame_played(*rig, {1}), (std::vector<double>{0.0, 0.5, 0.0, 0.5}));
  }
  {
    // An empty list adds nothing: one output channel needed, every channel plays.
    auto rig = open(host, clock, {}, Loopback{3, 1});
    ASSERT_TRUE(rig) << rig.error().text();
    EXPECT_EQ(frame_played(*rig), (std::vector<double>{0.5, 0.5, 0.5, 0.5}));
  }
  // Four outputs satisfy output 3, but loopback input 1, counted from 0, needs two input channels
  // and this device has one. The refusal therefore comes from the input side.
  FakeHost mono({box("Mono", 4, 1)});
  EXPECT_EQ(failure(open(mono, clock, {}, Loopback{3, 1}, {}, "Mono")),
            debug_of(MeasureError::Device{"Mono: no usable stream format with 2 channels or more"}));

  // The microphone's input cannot be the loopback's; that is refused before any device is asked.
  host.list_error = Error{ErrorKind::Other, "no devices"};
  // With list_error set, looking up a device would fail with "no devices", so receiving the
  // loopback message proves the order of the checks. The message counts inputs from one: index 0
  // is reported as input 1.
  EXPECT_EQ(failure(open(host, clock, {}, Loopback{1, 0})), debug_of(MeasureError::Device{"the loopback input cannot be the microphone's (input 1)"}));
}

// Bit n of the mask stands for output channel n. With the rig's channels 0, 1 and 5 the full mask
// is 1 + 2 + 32 = 0b100011, and a loopback on output 3 adds 8, giving 0b101011.
TEST(MeasureSystemRigMask, WantedChannelsOfTheRigPlayWithTheLoopback) {
  const std::vector<std::size_t> rig = {0, 1, 5};
  struct Case {
    std::vector<std::size_t> wanted;
    std::optional<std::size_t> loopback;
    std::uint64_t mask;
  };
  const Case cases[] = {
      {{}, {}, 0b100011},
      {{1}, {}, 0b10},
      {{1}, 3, 0b1010},
      {{7, 9}, 3, 0b101011},  // none of the rig's: all of them
      {{5, 0}, {}, 0b100001},
  };
  for (const auto& c : cases)
    EXPECT_EQ(playing_mask(rig, c.wanted, c.loopback), c.mask) << c.mask;
  // The mask has 64 bits, so channels 64 and 70 have no place in it and are left out. Only channel
  // 2 remains, as 0b100.
  EXPECT_EQ(playing_mask(std::vector<std::size_t>{2, 64, 70}, {}, {}), 0b100u);
}

TEST_F(MeasureSystemRig, TheRateIs96000WhereBothDevicesTakeIt) {
  struct Case {
    std::string what;
    FakeDevice device;
    std::optional<std::uint32_t> rate;
    std::uint32_t opened;
    std::size_t streams_built;
  };
  FakeDevice refusing = box("Box", 2, 1);
  // This device lists 96000 Hz in its ranges yet refuses it on opening, so the fallback to 48000
  // Hz has to follow a failed attempt and not just the ranges.
  refusing.refused_rates = {96000};
  const Case cases[] = {
      {"both take it", box("Box", 2, 1), {}, 96000, 2},
      {"only up to 48000", box("Box", 2, 1, 48000), {}, 48000, 2},
      {"the opening fails", refusing, {}, 48000, 2},
      {"a request", box("Box", 2, 1), 44100, 44100, 2},
  };
  for (const auto& c : cases) {
    ENGINE.lock()->reset();
    FakeHost host({c.device});
    base::VirtualClock clock;
    auto rig = open(host, clock, {}, {}, c.rate);
    ASSERT_TRUE(rig) << c.what << ": " << rig.error().text();
    EXPECT_EQ(rig->out_rate(), c.opened) << c.what;
    EXPECT_EQ(rig->in_rate(), c.opened) << c.what;
    // The refused attempt at 96000 Hz must leave no stream in the host's list, so even that case
    // counts 2.
    EXPECT_EQ(host.streams().size(), c.streams_built) << c.what;
    EXPECT_EQ(rig->output(), fmt::format("Box ({} Hz, 2 ch, F32)", c.opened)) << c.what;
  }
}

TEST_F(MeasureSystemRig, AChannelTheDeviceLacksIsRefused) {
  FakeHost host({box("Box", 2, 1)});
  base::VirtualClock clock;
  // Channels count from 0, so asking for channel 5 needs a format with 5 + 1 = 6 channels.
  EXPECT_EQ(failure(open(host, clock, {0, 5})),
            debug_of(MeasureError::Device{"Box: no usable stream format with 6 channels or more"}));
  EXPECT_TRUE(host.streams().empty());
}

TEST_F(MeasureSystemRig, OpeningWaitsForTheHolderOnlyUntilAStopOrItsLimit) {
  FakeHost host({box("Box", 2, 1)});
  std::atomic<bool> release{false};
  std::atomic<bool> held{false};
  // Until the join below, checks must be EXPECT and not ASSERT: an ASSERT returns from the test on
  // failure, and destroying a thread that is still joinable terminates the process.
  std::thread holder([&] {
    auto lock = ENGINE.lock();
    // Set only once the lock is taken, so the openings below are sure to find the engine busy.
    held = true;
    while (!release) std::this_thread::sleep_for(1ms);
  });
  while (!held) std::this_thread::sleep_for(1ms);

  base::VirtualClock clock;
  auto stop = std::make_shared<std::atomic<bool>>(true);
  // The flag is already set while the lock is held elsewhere, so the wait ends as a stop and not
  // with the busy message.
  EXPECT_EQ(failure(SystemRig::open(host, clock, "Box", "Box", {}, {}, {}, stop)), "Stopped");
  const auto begin = clock.now();
  EXPECT_TRUE(
      open(host, clock).error().as<MeasureError::Device>()->text.starts_with("the audio devices stay busy"));
  // The limit is measured on the clock handed to open(), here a virtual one, so the test checks
  // the full wait without depending on real time.
  EXPECT_GE(clock.now() - begin, SystemRig::ENGINE_WAIT);
  EXPECT_TRUE(host.streams().empty());
  release = true;
  holder.join();
  // After the join the holder's guard is gone, so the same request now succeeds.
  EXPECT_TRUE(open(host, clock));
}

// Freshly started streams do not keep time yet (a sound server may hand its recorders what it
// rendered ahead): a fresh engine's output plays half a second before the rig is handed out, a
// reused one is handed out at once, and a stop ends the wait.
TEST_F(MeasureSystemRig, AFreshEngineRunsHalfASecondBeforeItsFirstTake) {
  FakeHost host({box("Box", 2, 1)});
  DrivenClock clock(host);
  {
    auto rig = open(host, clock);
    ASSERT_TRUE(rig);
    EXPECT_EQ(rig->out_rate(), 96000u);
  }
  const std::size_t settled = clock.played.size();
  // Half a second at 96000 Hz is 48000 frames. The upper bound allows for whole buffers, up to
  // 4096 frames beyond that.
  EXPECT_GE(settled, 48000u);
  EXPECT_LT(settled, 48000u + 4 * 1024u);
  ASSERT_TRUE(open(host, clock));
  // Not one more frame was played during the second opening, so the reused engine did not settle
  // again.
  EXPECT_EQ(clock.played.size(), settled);

  // Without this the engine would be reused and there would be no settling wait for the stop to
  // end.
  ENGINE.lock()->reset();
  auto stop = std::make_shared<std::atomic<bool>>(true);
  EXPECT_EQ(failure(SystemRig::open(host, clock, "Box", "Box", {}, {}, {}, stop)), "Stopped");
}

TEST_F(MeasureSystemRig, ATakeCountsFromItsStart) {
  FakeHost host({box("Box", 2, 1)});
  DrivenClock clock(host);
  auto rig = open(host, clock);
  ASSERT_TRUE(rig);
  const auto stop = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(rig->start(stop, 1.0f));
  std::vector<float> loud(3000, 0.95f);
  EXPECT_EQ(rig->write(loud), loud.size());
  // An error of kind Xrun is counted and the take goes on, as the waits below require. An error of
  // kind Other makes the engine unhealthy instead.
  host.last(Direction::Input)->fail(Error{ErrorKind::Xrun, "buffer underrun or overrun"});
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(rig->wait());
  const runner::RigStats first = rig->stop();
  EXPECT_EQ(first.xruns, 1u);
  EXPECT_EQ(first.input_peak, 0.95f);
  // Each of the 3000 samples at 0.95 counts as clipped, so the threshold lies below full scale.
  EXPECT_EQ(first.clipped, 3000u);
  EXPECT_GT(first.underruns, 0u) << "the queue ran dry before the end was announced";
  EXPECT_GT(rig->played(), 0u);

  // A second take on the same rig: nothing of the first is counted.
  ASSERT_TRUE(rig->start(stop, 1.0f));
  EXPECT_EQ(rig->played(), 0u);
  // Stopping without having written or waited must give default statistics, which shows that
  // start() clears the peak and the counters alike.
  EXPECT_EQ(rig->stop(), runner::RigStats{});
}

TEST_F(MeasureSystemRig, AProgramComesBackThroughTheRunner) {
  FakeHost host({box("Box", 4, 2)});
  DrivenClock clock(host);
  // Input 0, the microphone, hears output 0, and input 1, the loopback, hears output 3, matching
  // the channel list and the Loopback given to open().
  clock.wires = {0, 3};
  auto rig = open(host, clock, {0}, Loopback{3, 1}, 48000);
  ASSERT_TRUE(rig) << rig.error().text();
  const program::Program program =
      program::ProgramBuilder(48000, -12, -20, false, 7).reference().build();
  const auto stop = std::make_shared<std::atomic<bool>>(false);
  // A knock on the microphone early in the lead-in silence.
  clock.spike = {5, 0.9f};
  std::vector<float> segment_peaks;
  runner::NoSwitch no_switch;
  // The callback reads the peak once per segment. Reading also starts a new peak, which is why the
  // knock does not linger into the last segment's value.
  auto take = runner::run(*rig, no_switch, program, stop, [&](std::size_t) {
    segment_peaks.push_back(rig->next_segment_peak());
  });
  ASSERT_TRUE(take) << take.error().text();

  std::vector<float> signal;
  // Rebuilds the whole signal by joining the segments in order, as the reference for the
  // recording.
  for (std::size_t i = 0; i < program.segments.size(); ++i) {
    const auto s = program.render(i);
    signal.insert(signal.end(), s.begin(), s.end());
  }
  // The microphone and the loopback carry the same signal, the microphone whole pairs only.
  ASSERT_EQ(take->mic.size(), take->loopback.size());
  ASSERT_GE(take->mic.size(), signal.size());
  // Finds where the signal starts in the recording. The knock is skipped by its exact value, as it
  // falls into the silence before the signal and would be taken for its start.
  const auto first = std::ranges::find_if(take->mic, [](float v) { return v != 0.0f && v != 0.9f; });
  ASSERT_NE(first, take->mic.end());
  const auto at = static_cast<std::size_t>(first - take->mic.begin());
  // The program begins with silence, so its own first nonzero sample is what corresponds to the
  // one found in the recording.
  const auto onset = static_cast<std::size_t>(std::ranges::find_if(signal, [](float v) { return v != 0.0f; }) -
                                              signal.begin());
  // Both are unsigned, so at - onset would wrap around if the signal seemed to start earlier than
  // it can.
  ASSERT_GE(at, onset);
  // Sample i of the signal lies at at - onset + i in the recording. With onset 100 and at 700,
  // sample 100 is compared with 700 and 101 with 701. The second condition stops at the end of the
  // recording, which may cut off the signal's tail.
  for (std::size_t i = onset; i < signal.size() && at - onset + i < take->mic.size(); ++i) {
    ASSERT_EQ(take->mic[at - onset + i], signal[i]) << i;
    ASSERT_EQ(take->loopback[at - onset + i], signal[i]) << i;
  }
  // The take's peak is the whole take's, whatever the progress lines read meanwhile: the knock,
  // which only the line of the segment it fell into shows.
  EXPECT_EQ(take->stats.input_peak, 0.9f);
  // The knock is the one clipped sample, so the program itself stays below the clipping threshold.
  EXPECT_EQ(take->stats.clipped, 1u);
  ASSERT_EQ(segment_peaks.size(), program.segments.size());
  EXPECT_EQ(*std::ranges::max_element(segment_peaks), 0.9f);
  EXPECT_LT(segment_peaks.back(), 0.5f);
  EXPECT_EQ(take->stats.underruns, 0u);
  EXPECT_EQ(take->stats.overflows, 0u);
}


TEST_F(MeasureSystemRig, StallsAndStreamErrorsEndTheTakeAndDiscardTheEngine) {
  // before_start acts between opening and start(), during_take after one successful wait. The
  // error is the text that start() or a later wait() must return.
  struct Case {
    std::string what;
    std::function<void(DrivenClock&, FakeHost&)> before_start;
    std::function<void(DrivenClock&, FakeHost&)> during_take;
    std::string error;
  };
  const auto none = [](DrivenClock&, FakeHost&) {};
  const Case cases[] = {
      {"flush never acknowledged", [](DrivenClock& c, FakeHost&) { c.output_runs = false; }, none,
       "Out: stream stalled"},
      {"output stuck with samples queued", none, [](DrivenClock& c, FakeHost&) { c.output_runs = false; },
       "Out: stream stalled"},
      {"input stuck", none, [](DrivenClock& c, FakeHost&) { c.input_runs = false; }, "Mic: stream stalled"},
      {"stream error", none,
       [](DrivenClock&, FakeHost& h) { h.last(Direction::Input)->fail(Error{ErrorKind::Other, "device unplugged"}); },
       "device unplugged"},
  };
  // ENGINE needs no reset between these cases, because each must end with the engine already
  // discarded.
  for (const auto& c : cases) {
    // Separate devices for output and input let the error text show which side stalled.
    FakeHost host({FakeDevice{.name = "Out", .output = true, .output_ranges = {rig_range(2)}},
                   FakeDevice{.name = "Mic", .input = true, .input_ranges = {rig_range(1)}}});
    DrivenClock clock(host);
    {
      auto rig = SystemRig::open(host, clock, "Out", "Mic", {}, {}, {});
      ASSERT_TRUE(rig) << c.what;
      c.before_start(clock, host);
      auto result = rig->start(std::make_shared<std::atomic<bool>>(false), 1.0f);
      // When the flush is never acknowledged, start() itself fails, and its error is checked below
      // without a take.
      if (result) {
        rig->write(std::vector<float>(4800, 0.5f));
        ASSERT_TRUE(rig->wait()) << c.what;
        c.during_take(clock, host);
        const auto begin = clock.now();
        while (result && clock.now() - begin < 3s) result = rig->wait();
        // A stall may be reported only after 2 s without progress, and the loop gives up at 3 s. A
        // stream error has no such minimum.
        if (c.error.ends_with("stalled")) {
          EXPECT_GE(clock.now() - begin, 2s) << c.what;
        }
      }
      ASSERT_FALSE(result) << c.what;
      EXPECT_EQ(failure(result), debug_of(MeasureError::Device{c.error})) << c.what;
    }
    EXPECT_FALSE(running_rates()) << c.what << ": the engine was kept";
    for (const auto& stream : host.streams()) EXPECT_TRUE(stream->released()) << c.what;
  }

  // An idle output (nothing queued) and a take without trouble keep the engine.
  FakeHost host({box("Box", 2, 1)});
  DrivenClock clock(host);
  {
    auto rig = open(host, clock);
    ASSERT_TRUE(rig->start(std::make_shared<std::atomic<bool>>(false), 1.0f));
    // The output stands still as in the stall cases, but nothing was written. Only queued samples
    // that do not move count as a stall, so all the waits must succeed.
    clock.output_runs = false;
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(rig->wait());
    rig->stop();
  }
  EXPECT_TRUE(running_rates());
}

// Setting the flag alone changes nothing in the output. The rig looks at it inside write, wait and
// faded, and whichever is called first starts the fade, even a write of no samples.
TEST_F(MeasureSystemRig, AStopRequestFadesTheOutputAtTheNextCall) {
  const std::pair<std::string, std::function<void(SystemRig&)>> triggers[] = {
      {"write", [](SystemRig& rig) { rig.write({}); }},
      {"wait", [](SystemRig& rig) { ASSERT_TRUE(rig.wait()); }},
      {"faded", [](SystemRig& rig) { EXPECT_FALSE(rig.faded()); }},
  };
  for (const auto& [what, trigger] : triggers) {
    ENGINE.lock()->reset();
    FakeHost host({box("Box", 1, 1)});
    DrivenClock clock(host);
    auto rig = open(host, clock, {}, {}, 48000);
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(rig->start(stop, 1.0f));
    // 40000 samples last about 833 ms at 48000 Hz, longer than the 300 ms slept below, so the
    // silence at the end comes from the fade and not from an empty queue.
    rig->write(std::vector<float>(40000, 0.5f));
    clock.sleep_for(100ms);
    *stop = true;
    clock.sleep_for(100ms);
    // 100 ms after the request the signal still plays, since no call has given the rig a chance to
    // see the flag.
    EXPECT_NE(clock.played.back(), 0.0f) << what << ": the output faded by itself";
    trigger(*rig);
    const std::size_t from = clock.played.size();
    clock.sleep_for(100ms);
    EXPECT_TRUE(rig->faded()) << what;
    // The fade takes 2400 frames (50 ms); everything later is silence.
    ASSERT_GT(clock.played.size(), from + 2400) << what;
    // Counting from 0, index 2398 is the fade's 2399th frame and still audible, while index 2399,
    // its 2400th, is the first silent one. This pins the length to the frame.
    EXPECT_GT(clock.played[from + 2398], 0.0f) << what;
    EXPECT_TRUE(std::all_of(clock.played.begin() + static_cast<std::ptrdiff_t>(from + 2399), clock.played.end(),
                            [](float v) { return v == 0.0f; }))
        << what;
  }
}

TEST_F(MeasureSystemRig, AWarmUpLeavesRunningStreamsBehind) {
  FakeHost host({box("Box", 2, 1)});
  warm_up(host, "Box", "Box", 44100);
  // warm_up() takes no clock and returns no result, so the test polls in real time. If the
  // deadline passes, running_rates() is still empty and the comparison below fails.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!running_rates() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(running_rates(), (std::pair<std::uint32_t, std::uint32_t>{44100, 44100}));

  // A measurement with the same choice finds them running.
  base::VirtualClock clock;
  ASSERT_TRUE(open(host, clock, {0, 1}, {}, 44100));
  // Still the two streams of the warm-up: channels 0 and 1 at 44100 Hz fit its engine, so nothing
  // new was built.
  EXPECT_EQ(host.streams().size(), 2u);
}

}  // namespace
}  // namespace measure::audio
