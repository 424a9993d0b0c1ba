// The write guard's check of one sub preset image. A sub the guard does not recognise is the
// worst case: the exact comparisons fail, then the responses, then 22 levels of the base sub
// around the level estimate (each ruled out by its response unless only its encoding can tell),
// then the measurement program. The reference in the same run is one encoding of that sub
// channel, what each of those 22 levels would cost without that test; an image at a new
// level, recognised by its response, shows the usual cost of a write.
#include <benchmark/benchmark.h>

#include "align/design.hpp"
#include "link/guard.hpp"

namespace {

using ampwire::iir::Biquad;

// A sub with every one of its 15 biquads in use, sharing one amplifier with a two-way head.
struct Fixture {
  align::Encoder encoder;
  guard::GuardRef guard;
  std::vector<std::uint8_t> new_level;
  std::vector<std::uint8_t> foreign;

  static Fixture make() {
    auto encoder = *align::Encoder::with_firmware(align_test::speaker(align_test::busy_sub_filters(), 20, 0, 40, -2.0), false);
    const auto held = encoder.compose(0, align::SubKind::Normal, 0.0)->image;
    auto g = *guard::GuardRef::create("BENCH-1", 1, encoder, *ampwire::iir::PresetSector::parse(ampwire::model::Model::Zev3_213, held));
    auto new_level = encoder.compose(-12, align::SubKind::Normal, -3.7)->image;
    // The sub with one of its room-mode filters changed: recognised by nothing.
    auto sections = encoder.base().channels[0].sections;
    sections[6] = align_test::peak(41, 3.0, 5.0);
    ampwire::iir::IirChannel channel{sections, -2.0, 20, false};
    auto foreign = held;
    const auto record = channel.encode(20, false)->record;
    std::copy(record.begin(), record.end(), foreign.begin());
    return {std::move(encoder), std::move(g), std::move(new_level), std::move(foreign)};
  }
};

const Fixture& fixture() {
  static const Fixture f = Fixture::make();
  return f;
}

void BM_EncodeSubChannel(benchmark::State& state) {
  const auto& sub = fixture().encoder.base().channels[0];
  for (auto _ : state) benchmark::DoNotOptimize(align::encode_channel(sub, sub.gain_db - 3.7));
}
BENCHMARK(BM_EncodeSubChannel)->Unit(benchmark::kMillisecond);

void BM_CheckImageAtANewLevel(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) {
    auto verdict = f.guard.check_image(f.new_level);
    if (!verdict || !*verdict) state.SkipWithError("the encoder's image was not recognised");
    benchmark::DoNotOptimize(verdict);
  }
}
BENCHMARK(BM_CheckImageAtANewLevel)->Unit(benchmark::kMillisecond);

void BM_CheckImageOfAForeignSub(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) {
    auto verdict = f.guard.check_image(f.foreign);
    if (verdict) state.SkipWithError("a foreign sub was accepted");
    benchmark::DoNotOptimize(verdict);
  }
}
BENCHMARK(BM_CheckImageOfAForeignSub)->Unit(benchmark::kMillisecond);

}  // namespace
