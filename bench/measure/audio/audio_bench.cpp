// The real-time callbacks of the audio engine, once per hardware buffer of 1024 frames: the
// output callback takes the mono signal from its ring, bounds it, applies the channel mask and
// converts it into the stream's format; the input callback converts the microphone, counts clipped
// samples, keeps the peak and pushes into its ring. The reference is a bare copy of the same
// samples into (or out of) an interleaved buffer, the least any callback must do; the ratio shows
// what the engine's own work costs. Every callback benchmark counts the allocations made inside
// the timed loop (`allocations` must read 0: a callback may not allocate). Measured here on a
// loaded machine: the F32 output callback takes about 1.4 µs for 2 channels (1.5 times the bare
// copy) and 2.2 µs for 8, the I16 and I24 ones about 3.3 times the copy (saturating conversion);
// the input callback about 0.9 µs (2.5 times), 1.3 µs with a loopback channel. A buffer lasts
// 21 ms at 48 kHz.
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include <benchmark/benchmark.h>

#include "measure/audio/engine.hpp"

namespace {

// Allocations made on the calling thread since it started; only the benchmarks below read it.
thread_local std::size_t allocations = 0;

}  // namespace

// Counted for the whole program; the count costs one thread-local increment. Kept out of line,
// as the library's own are, so the compiler sees a call rather than malloc paired with free.
[[gnu::noinline]] void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The standard library's temporary buffers take theirs through the non-throwing form: it has to
// come from the same malloc as the others, since the deletes below give every block to free.
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using measure::audio::InputProcessor;
using measure::audio::make_ring;
using measure::audio::OutputProcessor;
using measure::audio::SampleFormat;
using measure::audio::Shared;

constexpr std::size_t FRAMES = 1024;
constexpr std::uint32_t RATE = 48000;

std::vector<float> signal(std::size_t n) {
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = 0.5f * static_cast<float>((i * 7919) % 2001) / 1000 - 0.5f;
  return out;
}

// The allocations of the timed loop, as a counter (0 is the only right value).
class AllocationCount {
 public:
  AllocationCount() : before_(allocations) {}
  void report(benchmark::State& state) const {
    state.counters["allocations"] = static_cast<double>(allocations - before_);
  }

 private:
  std::size_t before_;
};

template <class Raw>
void BM_BareCopyOut(benchmark::State& state) {
  const auto channels = static_cast<std::size_t>(state.range(0));
  const std::vector<float> mono = signal(FRAMES);
  std::vector<Raw> out(FRAMES * channels);
  for (auto _ : state) {
    for (std::size_t f = 0; f < FRAMES; ++f)
      for (std::size_t c = 0; c < channels; ++c) out[f * channels + c] = static_cast<Raw>(mono[f]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * FRAMES));
}
BENCHMARK(BM_BareCopyOut<float>)->Arg(2)->Arg(8);

template <SampleFormat F, class Raw>
void BM_OutputCallback(benchmark::State& state) {
  const auto channels = static_cast<std::uint16_t>(state.range(0));
  auto shared = std::make_shared<Shared>();
  shared->ceiling = 0.25f;
  auto [producer, consumer] = make_ring(RATE);
  OutputProcessor callback(shared, std::move(consumer), channels, RATE);
  const std::vector<float> mono = signal(RATE / 2);
  std::vector<Raw> out(FRAMES * channels);
  producer.push(mono);
  AllocationCount count;
  for (auto _ : state) {
    // Playback never runs dry here: refilling the ring is the measurement thread's work.
    if (producer.free() >= mono.size()) {
      state.PauseTiming();
      producer.push(mono);
      state.ResumeTiming();
    }
    callback.process<F>(out.data(), FRAMES);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  count.report(state);
  state.counters["underruns"] = static_cast<double>(shared->underruns.load());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * FRAMES));
}
BENCHMARK(BM_OutputCallback<SampleFormat::F32, float>)->Arg(2)->Arg(8);
BENCHMARK(BM_OutputCallback<SampleFormat::I16, std::int16_t>)->Arg(2);
BENCHMARK(BM_OutputCallback<SampleFormat::I24, std::int32_t>)->Arg(2);

void BM_BareCopyIn(benchmark::State& state) {
  const auto channels = static_cast<std::size_t>(state.range(0));
  const std::vector<float> in = signal(FRAMES * channels);
  std::vector<float> mono(FRAMES);
  for (auto _ : state) {
    for (std::size_t f = 0; f < FRAMES; ++f) mono[f] = in[f * channels];
    benchmark::DoNotOptimize(mono.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * FRAMES));
}
BENCHMARK(BM_BareCopyIn)->Arg(1)->Arg(2);

// Recording, with the loopback on the second channel when there are two.
template <SampleFormat F, class Raw>
void BM_InputCallback(benchmark::State& state) {
  const auto channels = static_cast<std::uint16_t>(state.range(0));
  const bool loopback = channels > 1;
  auto shared = std::make_shared<Shared>();
  shared->recording = true;
  auto [producer, consumer] = make_ring(std::size_t{RATE} * 4 * (loopback ? 2 : 1));
  InputProcessor callback(shared, std::move(producer), channels,
                          loopback ? std::optional<std::uint32_t>(1) : std::nullopt);
  std::vector<Raw> in(FRAMES * channels);
  const std::vector<float> values = signal(in.size());
  for (std::size_t i = 0; i < in.size(); ++i)
    in[i] = F == SampleFormat::F32 ? static_cast<Raw>(values[i])
                                   : static_cast<Raw>(values[i] * 32767.0f);
  std::vector<float> drained(consumer.available() + std::size_t{RATE} * 8);
  AllocationCount count;
  for (auto _ : state) {
    // Emptying the ring is the measurement thread's work.
    if (consumer.available() > std::size_t{RATE} * 3) {
      state.PauseTiming();
      consumer.pop(drained);
      state.ResumeTiming();
    }
    callback.process<F>(in.data(), FRAMES);
  }
  count.report(state);
  state.counters["overflows"] = static_cast<double>(shared->overflows.load());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * FRAMES));
}
BENCHMARK(BM_InputCallback<SampleFormat::F32, float>)->Arg(1)->Arg(2);
BENCHMARK(BM_InputCallback<SampleFormat::I16, std::int16_t>)->Arg(1);

}  // namespace
