// Reading and resolving a realistic filter-design project, as the administrator's load does on the
// UI thread (aim: well under 10 ms together). The reference is the bare XML parse of the same
// text, the floor any reader of this format pays; the ratios show what decoding, checks and the
// resolution's response measures add.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "design/hfd/base.hpp"
#include "design/hfd/parse.hpp"
#include "test_support/designs.hpp"

namespace {

// Each section carries coefficients computed by `butterworth`, and `{}` prints a double in the
// shortest decimals that read back exactly, so the parser meets numbers of realistic length.
// `next` is the id this section's single sink connects to.
std::string section(int id, int group, int n, bool high_pass, double hz, int next) {
  const auto s = test_support::butterworth(high_pass, hz);
  return fmt::format(
      "<processobj id=\"{}\" title=\"BQ {}\" processtype=\"ptBiquad\" groupid=\"{}\" posx=\"1\" posy=\"1\">"
      "<filtertype value=\"ftButterworth\"/><f1 value=\"{}\"/><q1 value=\"0.7071\"/><gain value=\"0\"/>"
      "<b0 value=\"{}\"/><b1 value=\"{}\"/><b2 value=\"{}\"/><a1 value=\"{}\"/><a2 value=\"{}\"/>"
      "<sinks><sink connectedTo=\"{}\"/></sinks></processobj>\n",
      id, n, group, hz, s.b0, s.b1, s.b2, s.a1, s.a2, next);
}

// The filename is only text built from the group; the taps themselves stand inline as one element
// each, so they make up the bulk of the project's bytes.
std::string fir(int id, int group, std::size_t taps) {
  std::string out = fmt::format(
      "<processobj id=\"{}\" title=\"FIR\" processtype=\"ptFir\" groupid=\"{}\" enabled=\"true\">"
      "<filename value=\"C:\\fir\\out{}.txt\"/><loaded value=\"true\"/><firobjectused value=\"true\"/>"
      "<ntaps value=\"{}\"/>",
      id, group, group, taps);
  for (std::size_t k = 0; k < taps; ++k) {
    // A unit impulse followed by a small decaying cosine: the tail's envelope starts near 0.01 and
    // has fallen to about 0.0037 at tap 200.
    out += fmt::format("<coefficient index=\"{}\" value=\"{}\"/>", k,
                       k == 0 ? 1.0 : 0.01 * std::exp(-double(k) / 200.0) * std::cos(0.3 * double(k)));
  }
  return out + "</processobj>\n";
}

// Three presets of a three-way speaker: per-output FIRs of 1500 taps, an input FIR of 4500 taps,
// and plain IIR; ten sections per output.
std::string project() {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<project version=\"524\">\n"
                    "<device productnr=\"6\" procsamplingrate=\"93750\" fusionamp=\"6\" presetcount=\"3\" "
                    "fircapable=\"true\">\n";
  // The presets differ in their FIRs: 1 has one per output, 2 a single one with group -1, 3 none.
  // The count must agree with `presetcount` above, the benchmark's arguments and the loop in
  // `BM_ReadAndResolveAll`.
  for (int p = 1; p <= 3; ++p) {
    xml += fmt::format("<preset index=\"{}\"><eqActive value=\"false\"/>\n", p);
    if (p == 2) xml += fir(999, -1, 4500);
    for (int g = 1; g <= 3; ++g) {
      // Ids within a preset stay distinct through these offsets: for way 2 the output is 200, its
      // sections 201 to 210, the FIR 240, the delay 250 and the gain 251; 999 lies outside them
      // all.
      const int base = g * 100;
      xml += fmt::format(
          "<processobj id=\"{}\" title=\"Out\" processtype=\"ptImpulse\" groupid=\"{}\"><outputname value=\"Way {}\"/>"
          "<applicationSelect value=\"{}\"/><sinks><sink connectedTo=\"{}\"/></sinks></processobj>\n",
          base, g, g, p == 1 ? 1 : 0, base + 1);
      for (int n = 1; n <= 10; ++n) {
        // Way 1 is low-pass at 100 Hz and way 2 high-pass at 2200 Hz throughout. Way 3 is a band:
        // sections 1 and 2 high-pass at 250 Hz, 3 and 4 low-pass at 2200 Hz, 5 to 10 low-pass at
        // 20 kHz.
        const bool high = g == 2 || (g == 3 && n <= 2);
        const double hz = g == 1 ? 100.0 : g == 2 ? 2200.0 : (n <= 2 ? 250.0 : 2200.0);
        // Sections are chained by their sinks; the tenth leads to the delay at `base + 50`.
        xml += section(base + n, g, n, high, (g == 3 && n > 2 && n > 4) ? 20000.0 : hz, n < 10 ? base + n + 1 : base + 50);
      }
      if (p == 1) xml += fir(base + 40, g, 1500);
      xml += fmt::format(
          "<processobj id=\"{}\" title=\"Delay\" processtype=\"ptDelay\" groupid=\"{}\"><delay value=\"{}\"/></processobj>\n"
          "<processobj id=\"{}\" title=\"Gain\" processtype=\"ptGain\" groupid=\"{}\"><gain value=\"-2\"/></processobj>\n",
          base + 50, g, 10 * g, base + 51, g);
    }
    xml += "</preset>\n";
  }
  return xml + "</device>\n</project>\n";
}

const std::string& text() {
  // Built once and kept, so the benchmarks all work on the same bytes.
  static const std::string t = project();
  return t;
}

void BM_Reference_XmlParse(benchmark::State& state) {
  for (auto _ : state) {
    pugi::xml_document doc;
    benchmark::DoNotOptimize(doc.load_buffer(text().data(), text().size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_Reference_XmlParse)->Unit(benchmark::kMillisecond);

void BM_Read(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(hfd::parse::parse_bytes(text()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);

void BM_ResolvePreset(benchmark::State& state) {
  // Parsed outside the loop, so that only the resolution is timed.
  const auto p = hfd::parse::parse_bytes(text());
  if (!p) {
    state.SkipWithError(p.error().en.c_str());
    return;
  }
  const auto preset = static_cast<std::uint8_t>(state.range(0));
  for (auto _ : state) {
    auto b = hfd::base::resolve(*p, preset, std::nullopt);
    if (!b) state.SkipWithError(b.error().en.c_str());
    benchmark::DoNotOptimize(b);
  }
}
// The smallest-once run takes just the first argument, hence preset 1 with its per-output FIRs.
BENCHMARK(BM_ResolvePreset)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// What loading a base file costs: read it, then resolve every preset.
void BM_ReadAndResolveAll(benchmark::State& state) {
  // One parse serves all three resolutions, so the FIR text is decoded once per iteration.
  for (auto _ : state) {
    auto p = hfd::parse::parse_bytes(text());
    for (std::uint8_t i = 1; i <= 3; ++i) benchmark::DoNotOptimize(hfd::base::resolve(*p, i, std::nullopt));
  }
}
BENCHMARK(BM_ReadAndResolveAll)->Unit(benchmark::kMillisecond);

}  // namespace
