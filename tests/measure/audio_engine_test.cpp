/*
 * Exercises the engine that plays and records through one input and one output stream, mostly by
 * driving its callbacks by hand on a FakeHost. Many tests build an Opened, queue samples in the
 * to_output ring, let the fake output pull frames or the fake input deliver them, then check the
 * from_input ring and the counters in Shared. Shared also steers the engine: raising generation
 * asks for a flush and marks a new take, and recording opens the input ring. The test of the
 * global ENGINE needs it to be empty at the start.
 */
#include "measure/audio/engine.hpp"

#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "platform/audio_fake.hpp"

namespace measure::audio {
namespace {

using platform::audio::BufferRange;
using platform::audio::Clocking;
using platform::audio::Error;
using platform::audio::ErrorKind;
using platform::audio::FakeDevice;
using platform::audio::FakeHost;
using platform::audio::FakeStream;

// The stated buffer sizes of 16 to 4096 include 1024. The low minimum rate lets tests open at 1000
// Hz, where a ring of 4 s is only 4000 samples and quick to fill.
ConfigRange engine_range(std::uint16_t channels, SampleFormat format = SampleFormat::F32,
                  std::uint32_t min_rate = 1000, std::uint32_t max_rate = 96000) {
  return ConfigRange{channels, min_rate, max_rate, format, BufferRange{16, 4096}};
}

FakeDevice box(std::uint16_t out_channels, std::uint16_t in_channels,
               SampleFormat format = SampleFormat::F32) {
  return FakeDevice{.name = "Box",
                    .input = true,
                    .output = true,
                    .input_ranges = {engine_range(in_channels, format)},
                    .output_ranges = {engine_range(out_channels, format)}};
}

// An engine on a scripted device, with the streams the test drives.
struct Opened {
  explicit Opened(FakeDevice device, std::optional<std::uint32_t> loopback = {},
                  std::uint32_t rate = 48000)
      : host({std::move(device)}) {
    const Device d = *find(host, Direction::Output, "Box");
    auto opened = Engine::open_at(host, d, *find(host, Direction::Input, "Box"), 1, loopback, rate,
                                  clock);
    EXPECT_TRUE(opened) << opened.error().text;
    engine.emplace(std::move(*opened));
    in = host.last(Direction::Input);
    out = host.last(Direction::Output);
    // Lets samples up to full scale pass unchanged, which the exact comparisons rely on; tests
    // that need another limit set their own.
    shared().ceiling = 1.0f;
  }
  Shared& shared() { return *engine->shared; }
  void queue(std::vector<float> samples) {
    ASSERT_EQ(engine->to_output.push(samples), samples.size());
  }
  // Drains the ring, so a second call returns only what has been recorded since. With a loopback
  // the samples come as pairs, microphone first.
  std::vector<float> recorded() {
    std::vector<float> samples(engine->from_input.available());
    engine->from_input.pop(samples);
    return samples;
  }
  // The first channel of each output frame.
  std::vector<double> pull_mono(std::size_t frames) {
    const auto raw = out->pull(frames);
    std::vector<double> mono;
    for (std::size_t i = 0; i < raw.size(); i += out->config().channels) mono.push_back(raw[i]);
    return mono;
  }

  // Members are destroyed in reverse order, so the engine goes before the host and the clock it
  // was opened with.
  base::VirtualClock clock;
  FakeHost host;
  std::optional<Engine> engine;
  std::shared_ptr<FakeStream> in;
  std::shared_ptr<FakeStream> out;
};

// Both limits are inclusive, as the row of 1024 to 1024 shows. A range that starts above 1024,
// ends below it or is not stated leaves the size unset.
TEST(MeasureAudioEngine, SidesTakeA1024FrameBufferOnlyWhereTheDeviceStatesOneAroundIt) {
  const std::pair<std::optional<BufferRange>, std::optional<std::uint32_t>> cases[] = {
      {BufferRange{14, 4096}, 1024},
      {BufferRange{1024, 1024}, 1024},
      {BufferRange{2048, 4096}, std::nullopt},
      {BufferRange{64, 512}, std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [buffer, expected] : cases) {
    FakeDevice device = box(2, 1);
    device.output_ranges[0].buffer = buffer;
    FakeHost host({device});
    const auto side = Side::open(host, *find(host, Direction::Output, "Box"), Direction::Output,
                                 48000, 1);
    ASSERT_TRUE(side);
    EXPECT_EQ(side->buffer_size, expected);
  }
}

TEST(MeasureAudioEngine, AnInputThatCannotRunAtTheOutputRateRunsAtItsDefault) {
  FakeDevice out{.name = "Out", .output = true, .output_ranges = {engine_range(2, SampleFormat::F32, 48000, 48000)}};
  FakeDevice in{.name = "In",
                .input = true,
                .input_ranges = {engine_range(1, SampleFormat::I16, 44100, 44100)},
                .default_input_rate = 44100};
  FakeHost host({out, in});
  base::VirtualClock clock;
  auto engine = Engine::open_at(host, *find(host, Direction::Output, "Out"),
                                *find(host, Direction::Input, "In"), 2, std::nullopt, 48000, clock);
  ASSERT_TRUE(engine) << engine.error().text;
  EXPECT_EQ(engine->output.describe(), "Out (48000 Hz, 2 ch, F32)");
  EXPECT_EQ(engine->input.describe(), "In (44100 Hz, 1 ch, I16)");
  EXPECT_EQ(engine->requested_rate, 48000u);
  EXPECT_EQ(engine->raw, (std::array<std::optional<bool>, 2>{}));
  // The queue takes one sample per frame whatever the channel count, so 48000 places hold one
  // second at this rate.
  EXPECT_EQ(engine->to_output.free(), 48000u);
  EXPECT_TRUE(engine->healthy());

  EXPECT_EQ(Side::open(host, *find(host, Direction::Input, "In"), Direction::Input, 48000, 2).error(),
            AudioError::device("In: no usable stream format with 2 channels or more"));
}

TEST(MeasureAudioEngine, AMicrophoneThatNeverDeliversFailsAfterTwoSeconds) {
  FakeDevice device = box(2, 1);
  device.silent = true;
  FakeHost host({device});
  base::VirtualClock clock;
  const auto begin = clock.now();
  const Device d = *find(host, Direction::Output, "Box");
  EXPECT_EQ(Engine::open_at(host, d, d, 1, std::nullopt, 48000, clock).error(), AudioError::no_input());
  EXPECT_GT(clock.now() - begin, std::chrono::seconds(2));
  EXPECT_LT(clock.now() - begin, std::chrono::milliseconds(2100));
  // A single stream means that the output is not built before the input has delivered. That input
  // is released although the caller gets no engine.
  ASSERT_EQ(host.streams().size(), 1u);
  EXPECT_TRUE(host.streams()[0]->released());
}

TEST(MeasureAudioEngine, AFacilityFailureReleasesTheStreamsBuiltSoFar) {
  struct Case {
    std::string what;
    FakeDevice out;
    std::size_t built;
  };
  const auto failing = [](auto field) {
    FakeDevice d = box(2, 1);
    d.*field = Error{ErrorKind::Other, "device busy"};
    return d;
  };
  // The device serves both directions and its input is opened first, so the error strikes there: a
  // failed build leaves no stream, a failed start leaves one that must be released.
  const Case cases[] = {
      {"input build", failing(&FakeDevice::build_error), 0},
      {"input start", failing(&FakeDevice::start_error), 1},
  };
  for (const auto& c : cases) {
    FakeHost host({c.out});
    base::VirtualClock clock;
    const Device d = *find(host, Direction::Output, "Box");
    EXPECT_EQ(Engine::open_at(host, d, d, 1, std::nullopt, 48000, clock).error(),
              AudioError::device("device busy"))
        << c.what;
    ASSERT_EQ(host.streams().size(), c.built) << c.what;
    for (const auto& s : host.streams()) EXPECT_TRUE(s->released()) << c.what;
  }

  // The output fails after the input runs: the input is released too.
  for (auto field : {&FakeDevice::build_error, &FakeDevice::start_error}) {
    // The failing output is a device of its own, so the error cannot strike the input on Box.
    FakeDevice out{.name = "Out", .output = true, .output_ranges = {engine_range(2)}};
    out.*field = Error{ErrorKind::Other, "output gone"};
    FakeHost host({out, box(2, 1)});
    base::VirtualClock clock;
    EXPECT_EQ(Engine::open_at(host, *find(host, Direction::Output, "Out"),
                              *find(host, Direction::Input, "Box"), 1, std::nullopt, 48000, clock)
                  .error(),
              AudioError::device("output gone"));
    for (const auto& s : host.streams()) EXPECT_TRUE(s->released());
  }
}

TEST(MeasureAudioEngine, AFlushDiscardsTheQueueAndIsAcknowledged) {
  Opened o(box(2, 1));
  o.queue(std::vector<float>(100, 0.25f));
  EXPECT_EQ(o.pull_mono(64), std::vector<double>(64, 0.25));
  EXPECT_EQ(o.shared().played, 64u);

  // Of the 100 samples 64 have played. The next pull sees the new generation, drops the other 36,
  // gives silence and sets flushed to match; dropped samples do not count as played.
  o.shared().generation.fetch_add(1);
  EXPECT_EQ(o.pull_mono(64), std::vector<double>(64, 0.0));
  EXPECT_EQ(o.shared().flushed, 1u);
  EXPECT_EQ(o.shared().played, 64u);
  // Nothing played since the flush: an empty ring is no underrun yet.
  EXPECT_EQ(o.shared().underruns, 0u);

  // Ten frames meet five samples: played goes from 64 to 69, and the five frames left without a
  // sample count as underruns.
  o.queue(std::vector<float>(5, 0.5f));
  o.pull_mono(10);
  EXPECT_EQ(o.shared().played, 69u);
  EXPECT_EQ(o.shared().underruns, 5u);
  // While finishing is set an empty ring is expected, so ten more silent frames add no underruns.
  o.shared().finishing = true;
  o.pull_mono(10);
  EXPECT_EQ(o.shared().underruns, 5u);
}

// Bit n lets channel n play, and a mask of 0 means all channels. Bit 63 names a channel this
// device lacks, which gives silence and is not treated like 0.
TEST(MeasureAudioEngine, TheMaskChoosesTheChannelsThatPlay) {
  const std::pair<std::uint64_t, std::vector<double>> cases[] = {
      {0, {0.5, 0.5, 0.5}},
      {0b010, {0.0, 0.5, 0.0}},
      {0b101, {0.5, 0.0, 0.5}},
      {std::uint64_t{1} << 63, {0.0, 0.0, 0.0}},
  };
  for (const auto& [mask, frame] : cases) {
    Opened o(box(3, 1));
    o.shared().mask = mask;
    o.queue({0.5f});
    EXPECT_EQ(o.out->pull(1), frame) << mask;
  }
}

TEST(MeasureAudioEngine, TheCeilingBoundsEveryOutputSample) {
  Opened o(box(1, 1));
  o.shared().ceiling = 0.25f;
  o.queue({0.9f, -0.9f, 0.1f});
  EXPECT_EQ(o.pull_mono(3), (std::vector<double>{0.25, -0.25, 0.1f}));
}

TEST(MeasureAudioEngine, AFadeRuns50MillisecondsDownToSilence) {
  Opened o(box(1, 1));
  o.queue(std::vector<float>(3000, 0.5f));
  o.shared().fade_requested = true;
  // At 48000 Hz, 50 ms are 2400 frames, so the first pull ends halfway, at half of 0.5. faded must
  // stay false until the last of those frames has played.
  const auto first = o.pull_mono(1200);
  EXPECT_FALSE(o.shared().faded);
  const auto second = o.pull_mono(1200);
  EXPECT_TRUE(o.shared().faded);
  EXPECT_NEAR(first[0], 0.5, 1e-5);
  EXPECT_NEAR(first[1199], 0.25, 1e-3);
  EXPECT_GT(second[1198], 0.0);
  EXPECT_EQ(second[1199], 0.0);  // the 2400th frame
  // 2400 of the 3000 samples have gone, so this silence comes from the finished fade and not from
  // an empty ring.
  EXPECT_EQ(o.pull_mono(100), std::vector<double>(100, 0.0));
  EXPECT_TRUE(o.shared().faded);
  // The queue still plays out (silently), so the runner sees playback advance.
  EXPECT_EQ(o.shared().played, 2500u);

  // A flush rearms the fade; the flag itself belongs to the rig.
  o.shared().fade_requested = false;
  o.shared().generation.fetch_add(1);
  o.pull_mono(1);  // the flush, acknowledged
  // Queued only after the flush has been acknowledged, since that pull discards what is in the
  // ring, here the 500 old samples.
  o.queue({0.5f});
  EXPECT_EQ(o.pull_mono(1), std::vector<double>{0.5});
  EXPECT_FALSE(o.shared().faded);
}

// Integer formats scale by half their span: in I16, 0.5 becomes 16384 and -1 becomes -32768, while
// +1 would be 32768 and saturates at 32767. F32 passes 1.5 on unchanged.
TEST(MeasureAudioEngine, SamplesAreConvertedAndSaturatedInEveryFormat) {
  struct Case {
    SampleFormat format;
    std::vector<double> out;  // raw values for +1, −1, 0.5, 1.5, tiny positive, tiny negative
    double half_in;           // raw value that reads as 0.5
  };
  const std::vector<float> played = {1.0f, -1.0f, 0.5f, 1.5f, 1e-10f, -1e-10f};
  const Case cases[] = {
      {SampleFormat::F32, {1.0, -1.0, 0.5, 1.5, 1e-10f, -1e-10f}, 0.5},
      {SampleFormat::I32, {2147483647, -2147483648.0, 1073741824, 2147483647, 0, 0}, 1073741824},
      {SampleFormat::I24, {8388607, -8388608, 4194304, 8388607, 0, 0}, 4194304},
      {SampleFormat::I16, {32767, -32768, 16384, 32767, 0, 0}, 16384},
  };
  for (const auto& c : cases) {
    Opened o(box(1, 1, c.format));
    o.shared().ceiling = 2.0f;
    o.queue(played);
    EXPECT_EQ(o.pull_mono(played.size()), c.out) << printed_name(c.format);

    o.shared().recording = true;
    o.in->deliver(std::vector<double>{c.half_in, -c.half_in * 2});
    EXPECT_EQ(o.recorded(), (std::vector<float>{0.5f, -1.0f})) << printed_name(c.format);
  }
}

TEST(MeasureAudioEngine, TheInputRecordsOnlyWhileRecording) {
  Opened o(box(1, 2));
  EXPECT_TRUE(o.shared().started);
  const std::uint64_t before = o.shared().frames;  // the buffer that started the stream
  // Four values are two frames of two channels. They advance the frame count, but 0.95 neither
  // counts as clipped nor sets a peak while recording is off.
  o.in->deliver(std::vector<double>{0.95, 0.0, -0.95, 0.0});
  EXPECT_EQ(o.shared().frames, before + 2);
  EXPECT_TRUE(o.recorded().empty());
  EXPECT_EQ(o.shared().clipped, 0u);
  EXPECT_EQ(o.shared().take_peak, 0.0f);

  o.shared().generation.fetch_add(1);
  o.shared().recording = true;
  // The values of 9 sit on the second channel, which is not a loopback here and must affect
  // neither the samples nor the peak. Only 0.891 counts as clipped; -0.8909 falls below the limit.
  o.in->deliver(std::vector<double>{0.891f, 9, -0.8909f, 9, 0.25, 9});
  EXPECT_EQ(o.shared().start_frame, before + 2);
  EXPECT_EQ(o.recorded(), (std::vector<float>{0.891f, -0.8909f, 0.25f}));
  EXPECT_EQ(o.shared().clipped, 1u);
  EXPECT_EQ(o.shared().take_peak, 0.891f);

  // Later buffers of the same generation keep the take's first frame.
  o.in->deliver(std::vector<double>{0.1, 0.0});
  EXPECT_EQ(o.shared().start_frame, before + 2);
  EXPECT_EQ(o.shared().frames, before + 6);
}

TEST(MeasureAudioEngine, AFullInputRingDropsAndCountsFrames) {
  // At 1000 Hz the input ring holds 4 s: 4000 samples.
  Opened o(box(1, 1), std::nullopt, 1000);
  o.shared().recording = true;
  std::vector<double> ramp(4100);
  // The ramp makes each sample show its place, and these fractions of 8192 are exact in float. The
  // ring keeps the first 4000 samples and the last 100 count as overflows.
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<double>(i) / 8192;
  o.in->deliver(ramp);
  EXPECT_EQ(o.shared().overflows, 100u);
  const auto got = o.recorded();
  ASSERT_EQ(got.size(), 4000u);
  EXPECT_EQ(got[3999], static_cast<float>(3999.0 / 8192));
}

TEST(MeasureAudioEngine, ALoopbackRecordsWholePairsOrNothing) {
  Opened o(box(1, 3), 1u, 1000);
  EXPECT_EQ(o.engine->input.channels, 3u);
  o.shared().recording = true;
  o.in->deliver(std::vector<double>{0.1, 0.2, 0.9, 0.3, 0.4, 0.9});
  EXPECT_EQ(o.recorded(), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));

  // Doubled with a loopback: 8000 places. Fill them, free one: a frame no longer fits.
  o.in->deliver(std::vector<double>(4000 * 3, 0.1));
  float one;
  ASSERT_EQ(o.engine->from_input.pop({&one, 1}), 1u);
  // One free place cannot hold a pair, so the frame is dropped whole and counted once. Storing
  // half of it would swap microphone and loopback in the samples that follow.
  o.in->deliver(std::vector<double>{0.5, 0.6, 0.0});
  EXPECT_EQ(o.shared().overflows, 1u);
  EXPECT_EQ(o.engine->from_input.available(), 7999u);
}

// Peaks are absolute values. next_segment_peak returns the largest since its last call and starts
// over, so 0.2 followed by -0.1 gives 0.2, while take_peak stays at 0.5.
TEST(MeasureAudioEngine, SegmentPeaksRestartWithoutLosingTheTakesPeak) {
  Opened o(box(1, 1));
  o.shared().generation.fetch_add(1);
  o.shared().recording = true;
  o.in->deliver(std::vector<double>{0.5, -0.3});
  EXPECT_EQ(o.shared().next_segment_peak(), 0.5f);
  o.in->deliver(std::vector<double>{0.2});
  o.in->deliver(std::vector<double>{-0.1});
  EXPECT_EQ(o.shared().next_segment_peak(), 0.2f);
  EXPECT_EQ(o.shared().take_peak, 0.5f);

  // A new take starts its segments afresh.
  o.in->deliver(std::vector<double>{0.4});
  // The 0.4 has not been read as a segment yet; the first buffer of the new generation must
  // discard it, leaving 0.05.
  o.shared().generation.fetch_add(1);
  o.in->deliver(std::vector<double>{0.05});
  EXPECT_EQ(o.shared().next_segment_peak(), 0.05f);
}

TEST(MeasureAudioEngine, OnlyErrorsOtherThanXrunsMakeTheEngineUnhealthy) {
  Opened o(box(1, 1));
  o.in->deliver(std::vector<double>(9, 0.0));
  const std::uint64_t frames = o.shared().frames;
  o.out->fail(Error{ErrorKind::Xrun, "buffer underrun or overrun"});
  o.in->fail(Error{ErrorKind::Xrun, "buffer underrun or overrun"});
  EXPECT_EQ(o.shared().xruns, 2u);
  EXPECT_EQ(o.shared().last_xrun_frame, frames + 1);
  EXPECT_TRUE(o.engine->healthy());

  o.out->fail(Error{ErrorKind::Other, "device unplugged"});
  EXPECT_FALSE(o.engine->healthy());
  // take_error hands the text over and clears it, which also makes the engine healthy again; a
  // second call finds nothing.
  EXPECT_EQ(o.shared().take_error(), "device unplugged");
  EXPECT_TRUE(o.engine->healthy());
  EXPECT_EQ(o.shared().take_error(), std::nullopt);
}

TEST(MeasureAudioEngine, RunningRatesNeverWaitForAHolder) {
  EXPECT_EQ(running_rates(), std::nullopt);
  FakeDevice out{.name = "Out", .output = true, .output_ranges = {engine_range(2, SampleFormat::F32, 48000, 48000)}};
  FakeDevice in{.name = "In", .input = true, .input_ranges = {engine_range(1, SampleFormat::F32, 44100, 44100)},
                .default_input_rate = 44100};
  FakeHost host({out, in});
  {
    // While this lock is held running_rates answers with nothing, even once the engine is in
    // place.
    auto lock = ENGINE.lock();
    auto engine = Engine::open_at(host, *find(host, Direction::Output, "Out"),
                                  *find(host, Direction::Input, "In"), 1, std::nullopt, 48000);
    ASSERT_TRUE(engine);
    lock->emplace(std::move(*engine));
    EXPECT_EQ(running_rates(), std::nullopt);
  }
  EXPECT_EQ(running_rates(), (std::pair<std::uint32_t, std::uint32_t>{48000, 44100}));

  auto held = ENGINE.lock();
  std::thread([] {
    EXPECT_EQ(running_rates(), std::nullopt);
    EXPECT_FALSE(ENGINE.try_lock());
  }).join();
  // Destroys the engine under the lock, which releases its streams before the local host goes
  // away, and leaves ENGINE empty.
  held->reset();
  EXPECT_TRUE(host.last(Direction::Output)->released());
}

TEST(MeasureAudioEngine, StreamsRunOnTheirOwnClock) {
  FakeDevice device = box(2, 1);
  device.source = [](std::uint64_t n, std::uint16_t) { return n % 2 ? 0.25f : -0.25f; };
  FakeHost host({device}, Clocking::Timed);
  const Device d = *find(host, Direction::Output, "Box");
  auto engine = Engine::open_at(host, d, d, 1, std::nullopt, 48000);
  ASSERT_TRUE(engine) << engine.error().text;
  Shared& s = *engine->shared;
  // The streams already run on their own, so the ceiling is set before the samples it must not cut
  // are queued.
  s.ceiling = 1.0f;
  s.recording = true;
  std::vector<float> signal(4800);
  for (std::size_t i = 0; i < signal.size(); ++i) signal[i] = static_cast<float>(i) / 8192;
  ASSERT_EQ(engine->to_output.push(signal), signal.size());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (s.played < signal.size() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(s.played, signal.size());
  // The fake stream keeps what a callback wrote only once the callback has returned, a moment
  // after the engine counted it as played.
  std::vector<float> played;
  auto first = played.end();
  for (;;) {
    played = host.last(Direction::Output)->played();
    // Silence came first, while the ring was empty; the signal's first sample is 0.
    first = std::ranges::find_if(played, [](float v) { return v != 0.0f; });
    if (played.end() - first >= static_cast<std::ptrdiff_t>(signal.size() - 1) ||
        std::chrono::steady_clock::now() >= deadline)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // std::equal reads 4799 samples from first without a bounds check, so the length is established
  // here. The comparison starts at signal[1] because signal[0] is 0 and cannot be told from the
  // silence before it.
  ASSERT_GE(played.end() - first, static_cast<std::ptrdiff_t>(signal.size() - 1));
  EXPECT_TRUE(std::equal(signal.begin() + 1, signal.end(), first));
  EXPECT_GT(engine->from_input.available(), 0u);
  EXPECT_EQ(s.take_peak, 0.25f);
}

}  // namespace
}  // namespace measure::audio
