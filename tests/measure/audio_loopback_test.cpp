// The engine's streams on a real audio path: PortAudio, ALSA's pulse plugin and a private sound
// server whose null sink records what is played.
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "audio_loopback.hpp"
#include "measure/audio/engine.hpp"

namespace measure::audio {
namespace {

using Clock = std::chrono::steady_clock;

// A signal that never repeats within a take, so it lines up with its recording at one offset only.
std::vector<float> noise(std::size_t n) {
  std::vector<float> out(n);
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (auto& v : out) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    v = static_cast<float>(static_cast<std::int32_t>(state >> 32)) * 0x1p-33f;  // within ±0.25
  }
  return out;
}

// Where `signal` begins in `recorded`: the first position where its first 64 samples follow.
std::optional<std::size_t> offset_of(const std::vector<float>& signal,
                                     const std::vector<float>& recorded) {
  constexpr std::size_t PROBE = 64;
  for (std::size_t k = 0; k + PROBE <= recorded.size(); ++k)
    if (std::equal(signal.begin(), signal.begin() + PROBE, recorded.begin() + k)) return k;
  return std::nullopt;
}

// One take of four seconds of noise through the engine, as the runner plays one: flushed, kept
// 0.2 s ahead of playback, recorded half a second past the end.
struct Take {
  bool interrupted = false;
  std::optional<std::size_t> latency;
  std::size_t differing = 0;
  std::optional<std::size_t> first_differing;
};

Take take_through(Engine& engine, const testing::LoopbackServer& server) {
  const std::size_t server_underruns = server.underruns();
  Shared& s = *engine.shared;
  s.ceiling = 1.0f;
  const std::uint64_t generation = s.generation.fetch_add(1) + 1;
  const auto flush_deadline = Clock::now() + std::chrono::seconds(2);
  while (s.flushed.load() != generation && Clock::now() < flush_deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(s.flushed.load(), generation);
  engine.from_input.discard();
  const std::uint64_t xruns = s.xruns, underruns = s.underruns, overflows = s.overflows;
  s.finishing = false;
  s.recording = true;

  const std::vector<float> signal = noise(4 * 48000);
  std::vector<float> recorded;
  const auto drain = [&] {
    const std::size_t old = recorded.size();
    recorded.resize(old + engine.from_input.available());
    recorded.resize(old + engine.from_input.pop(std::span(recorded).subspan(old)));
  };
  std::size_t written = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (written < signal.size() && Clock::now() < deadline) {
    const std::uint64_t limit = s.played.load() + 9600;
    const std::size_t ahead = limit > written ? limit - written : 0;
    const auto chunk = std::span(signal).subspan(written, std::min(ahead, signal.size() - written));
    written += engine.to_output.push(chunk);
    drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  s.finishing = true;
  while (recorded.size() < signal.size() + 24000 && Clock::now() < deadline) {
    drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  s.recording = false;
  EXPECT_EQ(written, signal.size());
  EXPECT_GE(recorded.size(), signal.size() + 24000) << "the recording stalled";

  Take take;
  take.interrupted = s.xruns != xruns || s.underruns != underruns || s.overflows != overflows ||
                     server.underruns() != server_underruns;
  if (recorded.size() < signal.size() + 24000) return take;
  take.latency = offset_of(signal, recorded);
  if (!take.latency) return take;
  for (std::size_t i = 0; i < signal.size(); ++i) {
    if (recorded[*take.latency + i] == signal[i]) continue;
    ++take.differing;
    if (!take.first_differing) take.first_differing = i;
  }
  return take;
}

TEST(MeasureAudioLoopback, TheEnginePlaysAndRecordsEverySampleThroughARealDevice) {
  testing::LoopbackServer server;
  if (auto why = server.unavailable()) {
    if (std::getenv("CI") != nullptr) FAIL() << "the loopback sound server must run in CI: " << *why;
    GTEST_SKIP() << "no loopback sound server here: " << *why;
  }
  Host& host = platform::audio::default_host();
  const auto output = find(host, Direction::Output, testing::LoopbackServer::DEVICE);
  const auto input = find(host, Direction::Input, testing::LoopbackServer::DEVICE);
  ASSERT_TRUE(output) << output.error().text;
  ASSERT_TRUE(input) << input.error().text;
  auto engine = Engine::open_at(host, *output, *input, 1, std::nullopt, 48000);
  ASSERT_TRUE(engine) << engine.error().text;
  ASSERT_EQ(engine->output.sample_rate, 48000u);
  ASSERT_EQ(engine->input.sample_rate, 48000u);

  ASSERT_EQ(engine->output.format, SampleFormat::F32) << "samples would be converted on the way";
  ASSERT_EQ(engine->input.format, SampleFormat::F32) << "samples would be converted on the way";

  // On a loaded machine the program or the sound server may miss a period now and then: the
  // engine reports its own xruns, the server's log those of the server (which fills the gap with
  // silence and plays the rest later, so the recording shifts). Such a take says nothing about the
  // engine and is taken again, a few times at most. A take without any must come back sample for
  // sample.
  for (int attempt = 1;; ++attempt) {
    const Take take = take_through(*engine, server);
    if (!take.interrupted || attempt == 3) {
      EXPECT_FALSE(take.interrupted) << "every take had an xrun, an underrun or an overflow";
      EXPECT_TRUE(engine->healthy());
      ASSERT_TRUE(take.latency) << "the signal never came back";
      EXPECT_LT(*take.latency, 24000u) << "more than half a second of latency";
      EXPECT_EQ(take.differing, 0u) << "samples changed on the way, latency " << *take.latency
                                    << ", first at " << take.first_differing.value_or(0);
      return;
    }
  }
}

}  // namespace
}  // namespace measure::audio
