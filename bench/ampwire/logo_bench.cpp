// The logo from a large picture: a 4096 × 4096 RGBA PNG, as many pixels as a logo source may
// have. The reference is the box filter alone on the same pixels (`from_rgba8`), so the ratio
// shows what decoding adds; the picture is loaded once when a speaker model is read, and should
// stay well under a second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ampwire/logo.hpp"
#include "logo/png_writer.hpp"

namespace {

using ampwire::logo::Fit;
using ampwire::logo::LogoImage;
using ampwire::logo::LogoOptions;
namespace png = ampwire::testing::png;

constexpr std::uint32_t SIDE = 4096;

// Smooth gradients with a little texture and a soft alpha ramp, so the file compresses like a
// rendered logo rather than like noise or a flat colour.
const std::vector<std::uint8_t>& rgba() {
  static const std::vector<std::uint8_t> pixels = [] {
    std::vector<std::uint8_t> out(std::size_t{4} * SIDE * SIDE);
    for (std::uint32_t y = 0; y < SIDE; ++y) {
      for (std::uint32_t x = 0; x < SIDE; ++x) {
        std::uint8_t* p = out.data() + 4 * (std::size_t{y} * SIDE + x);
        p[0] = static_cast<std::uint8_t>(x / 16);
        p[1] = static_cast<std::uint8_t>(y / 16);
        p[2] = static_cast<std::uint8_t>((x ^ y) & 0x3F);
        p[3] = static_cast<std::uint8_t>(255 - (x + y) / 64);
      }
    }
    return out;
  }();
  return pixels;
}

const std::vector<std::uint8_t>& file() {
  static const std::vector<std::uint8_t> bytes = [] {
    png::Picture p;
    p.width = p.height = SIDE;
    p.colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
    p.rows = rgba();
    return png::encode(p);
  }();
  return bytes;
}

void BM_Reference_FromRgba8(benchmark::State& state) {
  const auto& pixels = rgba();
  const LogoOptions options{static_cast<Fit>(state.range(0)), {0, 0, 0}};
  for (auto _ : state) benchmark::DoNotOptimize(LogoImage::from_rgba8(SIDE, SIDE, pixels, options));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pixels.size()));
}
BENCHMARK(BM_Reference_FromRgba8)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FromPng(benchmark::State& state) {
  const auto& bytes = file();
  const LogoOptions options{static_cast<Fit>(state.range(0)), {0, 0, 0}};
  for (auto _ : state) {
    auto logo = LogoImage::from_png(bytes, options);
    if (!logo) state.SkipWithError("the picture was refused");
    benchmark::DoNotOptimize(logo);
  }
  state.counters["file_MiB"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_FromPng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
