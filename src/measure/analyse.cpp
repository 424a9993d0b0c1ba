#include "measure/analyse.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <numeric>
#include <ranges>

#include "base/numbers.hpp"
#include "measure/dsp.hpp"
#include "measure/signals.hpp"

namespace measure::analysis {

namespace {

using program::Signal;
using Kind = program::Signal::Kind;

constexpr double MIN_PNR_DB = 30.0;
constexpr float CLIP_LEVEL = 0.891f;

double amplitude(const program::Program& p) { return std::pow(10.0, p.peak_db / 20.0); }

std::size_t rounded(double v) { return base::round_saturate<std::size_t>(v); }

// A search window in whole samples: both bounds raised to 0, the lower rounded down, the upper up.
std::pair<std::size_t, std::size_t> window(double lo, double hi) {
  return {base::saturate<std::size_t>(std::floor(base::max(lo, 0.0))),
          base::saturate<std::size_t>(std::ceil(base::max(hi, 0.0)))};
}

using Window = std::pair<std::size_t, std::size_t>;

std::optional<dsp::Peak> found(const dsp::SearchEnvelope& env, Window w, double rate) {
  return env.first_peak(w.first, w.second, rate);
}

// Where a sweep's deconvolution weighs the response at all: strictly between these frequencies.
struct Weighed {
  double lo = 0.0;
  double hi = 0.0;
};
Weighed weighed(const signals::SweepSpec& spec, double rate) {
  return {spec.f1 / std::numbers::sqrt2, std::min(spec.f2 * std::pow(2.0, 1.0 / 6.0), 0.475 * rate)};
}

// A take reads each reference more than once (the chirp in both timing passes, a sweep in every
// segment that plays it), and making one (synthesising a long sweep, transforming it) costs as
// much as analysing the recording: the transforms are kept per thread for the last few kinds and
// lengths, as long as the take needs them (each is as long as its recording).
struct ReferenceKey {
  bool sweep = false;  // else a chirp
  signals::SweepSpec spec;
  double rate = 0.0;
  double amplitude = 0.0;
  std::size_t n = 0;
  friend bool operator==(const ReferenceKey&, const ReferenceKey&) = default;
};

using ReferenceEntry = std::pair<ReferenceKey, std::shared_ptr<const dsp::ReferenceSpectrum>>;

std::vector<ReferenceEntry>& references() {
  thread_local std::vector<ReferenceEntry> kept;
  return kept;
}

// A sweep's transform goes with its take, but synthesising the sweep again costs the next take
// more than a transform: its unit samples, a fraction of the transform's memory, stay from take to
// take, for the sweeps the last take played.
struct UnitSweep {
  signals::SweepSpec spec;
  double rate = 0.0;
  std::vector<double> samples;
};

std::vector<UnitSweep>& unit_sweeps() {
  thread_local std::vector<UnitSweep> kept;
  return kept;
}

std::span<const double> unit_sweep(const signals::SweepSpec& spec, double rate) {
  // Other callers (the level checks) play the same few sweeps: a bound for any caller.
  constexpr std::size_t KEPT = 4;
  auto& kept = unit_sweeps();
  const auto it = std::find_if(kept.begin(), kept.end(), [&](const UnitSweep& u) { return u.spec == spec && u.rate == rate; });
  if (it != kept.end()) {
    std::rotate(it, it + 1, kept.end());  // the most recent last
    return kept.back().samples;
  }
  if (kept.size() == KEPT) kept.erase(kept.begin());
  kept.push_back(UnitSweep{spec, rate, spec.unit(rate)});
  return kept.back().samples;
}

std::shared_ptr<const dsp::ReferenceSpectrum> reference_of(const ReferenceKey& key) {
  constexpr std::size_t KEPT = 4;
  using Entry = ReferenceEntry;
  auto& kept = references();
  const auto it = std::find_if(kept.begin(), kept.end(), [&](const Entry& e) { return e.first == key; });
  if (it != kept.end()) {
    std::rotate(it, it + 1, kept.end());  // the most recent last
    return kept.back().second;
  }
  // A chirp is sought in its own band only, a sweep's response weighed in its own: the bins
  // outside play no part (a sub's sweep keeps a fiftieth of them). A sweep, as long as its
  // recording, is scaled straight into its transform's storage, as `signals::sweep` scales it.
  const auto band = key.sweep ? weighed(key.spec, key.rate) : Weighed{key.spec.f1, key.spec.f2};
  auto made = std::make_shared<const dsp::ReferenceSpectrum>(
      key.sweep ? dsp::band_reference(
                      key.spec.length(key.rate),
                      [unit = unit_sweep(key.spec, key.rate), a = key.amplitude](std::span<double> out) {
                        std::transform(unit.begin(), unit.begin() + static_cast<std::ptrdiff_t>(out.size()),
                                       out.begin(), [a](double x) { return x * a; });
                      },
                      key.n, band.lo, band.hi, key.rate)
                : dsp::band_reference(signals::chirp(key.spec, key.rate, key.amplitude), key.n, band.lo, band.hi,
                                      key.rate));
  if (kept.size() == KEPT) kept.erase(kept.begin());
  kept.emplace_back(key, made);
  return made;
}

// The band envelope of `signal` against the chirp of `spec` at the program's rate and amplitude,
// kept for the search windows only: the whole would be as large as the take.
dsp::SearchEnvelope chirp_envelope(std::span<const double> signal, const signals::SweepSpec& spec, double rate,
                                   double amplitude, std::span<const Window> windows) {
  const std::size_t n = dsp::correlation_length(signal.size(), signals::chirp_length(spec, rate));
  const auto chirp = reference_of({false, spec, rate, amplitude, n});
  return dsp::band_envelope(signal, *chirp, spec.f1, spec.f2, rate, windows);
}

MeasureError dropout(const runner::RigStats& s) { return MeasureError::Dropout{s.underruns, s.overflows, s.xruns}; }

// An xrun is tolerated only when it came more than 100 ms before the first timing mark arrived.
bool xrun_before(const runner::Take& take, double first_arrival, double rate) {
  const auto& s = take.stats;
  if (s.xruns == 0) return true;
  if (!s.last_xrun_frame) return false;
  const double limit = (first_arrival - 0.1 * rate) * take.in_rate / rate;
  return static_cast<double>(*s.last_xrun_frame) < limit;
}

}  // namespace

void release_sweep_references() {
  std::erase_if(references(), [](const ReferenceEntry& e) { return e.first.sweep; });
}

void release_thread_caches() {
  references() = std::vector<ReferenceEntry>{};
  unit_sweeps() = std::vector<UnitSweep>{};
  dsp::release_scratch();
  dsp::release_long_plans();
}

std::vector<double> to_rate(std::span<const float> samples, std::uint32_t rate, std::uint32_t in_rate) {
  // With room for a drift correction to lengthen it in place (by at most 400 ppm).
  std::vector<double> wide;
  wide.reserve(samples.size() + samples.size() / 2048 + 64);
  wide.assign(samples.begin(), samples.end());
  if (in_rate == rate || rate == 0) return wide;
  const double step = static_cast<double>(in_rate) / rate;
  const auto count = base::saturate<std::size_t>(std::floor(static_cast<double>(wide.size()) / step));
  return dsp::resample(wide, 0.0, step, count);
}

std::vector<double> impulse_response(std::span<const double> recording, const signals::SweepSpec& spec, std::size_t pre,
                                     std::size_t post, double start, double rate, double amp) {
  const auto band = weighed(spec, rate);
  const double g = band.lo;
  const double d = band.hi;
  const double e = std::min(spec.f2, d * std::pow(2.0, -1.0 / 24.0));
  const std::size_t length = spec.length(rate);

  const double whole = std::floor(start);
  const auto first = static_cast<std::int64_t>(whole) - static_cast<std::int64_t>(pre);
  const std::size_t count = pre + post + length;
  const auto len = static_cast<std::int64_t>(recording.size());
  // The excerpt, zero-padded where it reaches past the recording; read in place where it does not.
  std::vector<double> padded;
  std::span<const double> y;
  if (first >= 0 && static_cast<std::size_t>(first) <= recording.size() &&
      count <= recording.size() - static_cast<std::size_t>(first)) {
    y = recording.subspan(static_cast<std::size_t>(first), count);
  } else {
    padded.assign(count, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
      const std::int64_t at = first + static_cast<std::int64_t>(i);
      if (at >= 0 && at < len) padded[i] = recording[static_cast<std::size_t>(at)];
    }
    y = padded;
  }
  const auto x = reference_of({true, spec, rate, amp, dsp::correlation_length(count, length)});
  const double f1 = spec.f1;
  // The tapers' spans in log frequency, worked out once rather than at each of their bins.
  const double rise = std::log(f1 / g);
  const double fall = std::log(d / e);
  const auto weight = [=](double f) {
    if (f <= g || f >= d) return 0.0;
    if (f < f1) {
      const double s = std::sin(std::numbers::pi / 2 * std::log(f / g) / rise);
      return s * s;
    }
    if (f <= e) return 1.0;
    const double s = std::sin(std::numbers::pi / 2 * std::log(f / e) / fall);
    return 1.0 - s * s;
  };
  // Only the window asked for: a response is kept with its measurement.
  auto h = dsp::deconvolve(y, *x, weight, rate, start - whole, pre + post);
  h.resize(pre + post, 0.0);
  h.shrink_to_fit();
  return h;
}

std::optional<SelfTiming> self_timing(const program::Program& program, std::span<const std::uint64_t> starts,
                                      std::span<const double> recording) {
  const auto& segs = program.segments;
  const auto it = std::find_if(segs.begin(), segs.end(), [](const auto& s) { return s.signal.is(Kind::Sweep); });
  if (it == segs.end()) return std::nullopt;
  const auto i = static_cast<std::size_t>(it - segs.begin());
  if (i >= starts.size()) return std::nullopt;
  const double r = program.rate;
  const std::size_t pre = rounded(0.3 * r);
  const auto h = impulse_response(recording, it->signal.spec, pre, program.rate, static_cast<double>(starts[i]), r,
                                  amplitude(program));
  std::size_t peak_at = pre;
  double peak = 0.0;
  for (std::size_t j = pre; j < h.size(); ++j) {
    if (std::abs(h[j]) > peak) {
      peak = std::abs(h[j]);
      peak_at = j;
    }
  }
  const std::size_t guard = rounded(0.02 * r);
  double noise = 0.0;
  if (pre > guard) {
    const std::size_t count = pre - guard;
    for (std::size_t j = 0; j < count; ++j) noise += h[j] * h[j];
    noise /= static_cast<double>(count);
  }
  double pnr = 0.0;
  if (peak > 0) pnr = noise > 0 ? 20.0 * std::log10(std::max(peak / std::sqrt(noise), 1e-10)) : 120.0;
  return SelfTiming{i, static_cast<double>(peak_at) - static_cast<double>(pre), pnr};
}

double reference_pnr(const program::Program& program, const runner::Take& take) {
  const auto& segs = program.segments;
  const auto it = std::find_if(segs.begin(), segs.end(), [](const auto& s) { return s.signal.is(Kind::Reference); });
  if (it == segs.end()) return 0.0;
  const auto i = static_cast<std::size_t>(it - segs.begin());
  if (i >= take.starts.size()) return 0.0;
  const double r = program.rate;
  const auto rec = to_rate(take.mic, program.rate, take.in_rate);
  // To the recording's end.
  const Window w{base::saturate<std::size_t>(static_cast<double>(take.starts[i])), rec.size()};
  const auto env = chirp_envelope(rec, signals::REFERENCE_CHIRP, r, amplitude(program), std::span(&w, 1));
  const auto peak = found(env, w, r);
  return peak ? peak->pnr_db : 0.0;
}

double sweep_pnr(const program::Program& program, const runner::Take& take) {
  const auto rec = to_rate(take.mic, program.rate, take.in_rate);
  const auto timing = self_timing(program, take.starts, rec);
  return timing ? timing->pnr_db : 0.0;
}

std::optional<double> silenced_ms(std::uint32_t rate, std::span<const double> recording,
                                  std::span<const std::pair<double, double>> windows) {
  const std::size_t b = std::max<std::size_t>(rounded(0.1 * rate), 1);
  std::size_t silent = 0;
  for (const auto& [start, length] : windows) {
    const auto from = base::saturate<std::size_t>(std::floor(base::max(start, 0.0)));
    const auto to = std::min(recording.size(), base::saturate<std::size_t>(std::floor(base::max(start + length, 0.0))));
    for (std::size_t j = from; j + b <= to; j += b) {
      double sum = 0.0;
      for (std::size_t i = j; i < j + b; ++i) sum += recording[i] * recording[i];
      if (sum / static_cast<double>(b) < 1e-14) silent += b;
    }
  }
  if (silent == 0) return std::nullopt;
  return static_cast<double>(silent) / rate * 1000.0;
}

std::optional<SiteOffset> site_offset(const Analysis& analysis) {
  const double r = analysis.rate;
  const auto time = [&](const Detection& d) {
    return (d.arrival - static_cast<double>(d.emission) - analysis.latency) / r;
  };
  const Detection* chirp = nullptr;
  SiteOffset out;
  double sum_chirp = 0.0;
  double sum_probe = 0.0;
  out.min_pnr_db = INFINITY;
  for (const auto& d : analysis.detections) {
    if (d.signal.is(Kind::Chirp)) {
      chirp = &d;
    } else if (d.signal.is(Kind::Probe) && chirp) {
      const double tc = time(*chirp);
      const double tp = time(d);
      out.diffs.push_back(tp - tc);
      sum_chirp += tc;
      sum_probe += tp;
      out.min_pnr_db = std::min({out.min_pnr_db, chirp->pnr_db, d.pnr_db});
      chirp = nullptr;
    }
  }
  if (out.diffs.empty()) return std::nullopt;
  const auto n = static_cast<double>(out.diffs.size());
  out.mean_chirp = sum_chirp / n;
  out.mean_probe = sum_probe / n;
  out.mean_diff = std::accumulate(out.diffs.begin(), out.diffs.end(), 0.0) / n;
  for (double diff : out.diffs) out.max_dev = std::max(out.max_dev, std::abs(diff - out.mean_diff));
  return out;
}

std::expected<Analysis, MeasureError> analyse(const program::Program& program, const runner::Take& take) {
  const auto& stats = take.stats;
  if (stats.underruns + stats.overflows != 0) return std::unexpected(dropout(stats));
  if (stats.clipped != 0 || stats.input_peak >= static_cast<double>(CLIP_LEVEL)) {
    return std::unexpected(MeasureError::Clipped{stats.clipped});
  }
  const double r = program.rate;
  const double amp = amplitude(program);
  const auto& segs = program.segments;
  const auto start_of = [&](std::size_t k) { return k < take.starts.size() ? take.starts[k] : std::uint64_t{0}; };

  // The kept sweeps this take does not play would sit beside its analysis for nothing.
  std::erase_if(unit_sweeps(), [&](const UnitSweep& u) {
    return u.rate != r || std::ranges::none_of(segs, [&u](const auto& sg) {
             return sg.signal.is(Kind::Sweep) && sg.signal.spec == u.spec;
           });
  });

  Analysis out;
  out.rate = program.rate;
  auto rec = to_rate(take.mic, program.rate, take.in_rate);
  double offset = 0.0;

  if (!program.self_timed) {
    std::vector<std::size_t> refs;
    for (std::size_t k = 0; k < segs.size(); ++k) {
      if (segs[k].signal.is(Kind::Reference) && k < take.starts.size()) refs.push_back(k);
    }
    if (refs.size() < 2) return std::unexpected(MeasureError::NoReference{});

    const auto& ref_spec = signals::REFERENCE_CHIRP;
    const bool use_loopback = !take.loopback.empty();
    auto search = use_loopback ? to_rate(take.loopback, program.rate, take.in_rate) : std::vector<double>{};

    // First pass: each reference where the first one says it should be. The first is sought
    // within a second of its emission, so the others lie within a second and their tolerance of
    // theirs (and half a sample either way, where the first one's peak was refined to).
    const double e0 = static_cast<double>(start_of(refs[0]));
    const Window first_window = window(e0, e0 + r);
    const auto tolerance = [&](double e) { return 0.005 * r + 0.0005 * (e - e0); };
    std::vector<Window> reads{first_window};
    for (const auto k : refs | std::views::drop(1)) {
      const double e = static_cast<double>(start_of(k));
      const double lo = static_cast<double>(first_window.first) - 0.5 - e0 + e - tolerance(e);
      const double hi = static_cast<double>(first_window.second) + 0.5 - e0 + e + tolerance(e);
      reads.push_back(window(lo - 1.0, hi + 1.0));
    }
    auto env = chirp_envelope(use_loopback ? search : rec, ref_spec, r, amp, reads);
    std::vector<double> arrivals;
    for (const auto k : refs) {
      const double e = static_cast<double>(start_of(k));
      Window w;
      if (arrivals.empty()) {
        w = first_window;
      } else {
        const double p = arrivals[0] - e0 + e;
        const double tol = tolerance(e);
        w = window(p - tol, p + tol);
      }
      const auto peak = found(env, w, r);
      if (!peak || peak->pnr_db < MIN_PNR_DB) {
        if (stats.xruns != 0) return std::unexpected(dropout(stats));
        return std::unexpected(MeasureError::Chirp{k, peak ? peak->pnr_db : 0.0});
      }
      arrivals.push_back(peak->position);
    }
    if (!xrun_before(take, arrivals[0], r)) return std::unexpected(dropout(stats));
    env = dsp::SearchEnvelope{};

    // Drift: the least-squares slope of arrivals against emissions.
    const auto n = static_cast<double>(refs.size());
    double mean_e = 0.0;
    double mean_a = 0.0;
    for (std::size_t i = 0; i < refs.size(); ++i) {
      mean_e += static_cast<double>(start_of(refs[i]));
      mean_a += arrivals[i];
    }
    mean_e /= n;
    mean_a /= n;
    double sxy = 0.0;
    double sxx = 0.0;
    for (std::size_t i = 0; i < refs.size(); ++i) {
      const double de = static_cast<double>(start_of(refs[i])) - mean_e;
      sxy += de * (arrivals[i] - mean_a);
      sxx += de * de;
    }
    const double s = sxy / sxx;
    out.drift_ppm = (s - 1.0) * 1e6;
    if (!(std::abs(out.drift_ppm) <= 400.0)) return std::unexpected(MeasureError::Drift{out.drift_ppm});

    // Correction, then the second pass within ±2 ms of where the line puts each reference.
    const auto correct = [&](std::vector<double>& v) {
      dsp::resample_in_place(v, 0.0, s, base::saturate<std::size_t>(std::floor(static_cast<double>(v.size()) / s)));
    };
    correct(rec);
    if (use_loopback) correct(search);
    const double intercept = (mean_a - s * mean_e) / s;
    std::vector<Window> line;
    for (const auto k : refs) {
      const double t = static_cast<double>(start_of(k)) + intercept;
      line.push_back(window(t - 0.002 * r, t + 0.002 * r));
    }
    auto env2 = chirp_envelope(use_loopback ? search : rec, ref_spec, r, amp, line);
    std::vector<dsp::Peak> peaks;
    for (std::size_t i = 0; i < refs.size(); ++i) {
      const auto peak = found(env2, line[i], r);
      if (!peak || peak->pnr_db < MIN_PNR_DB) {
        return std::unexpected(MeasureError::Chirp{refs[i], peak ? peak->pnr_db : 0.0});
      }
      peaks.push_back(*peak);
    }
    env2 = dsp::SearchEnvelope{};
    search = std::vector<double>{};
    // The chirps' transforms, as long as the take, would sit beside the sweeps' through every
    // deconvolution: the next take makes them again, in a few hundredths of a second.
    std::erase_if(references(), [](const ReferenceEntry& e) { return !e.first.sweep; });
    double latency = 0.0;
    for (std::size_t i = 0; i < refs.size(); ++i) latency += peaks[i].position - static_cast<double>(start_of(refs[i]));
    latency /= n;
    double sum_sq = 0.0;
    std::vector<double> residuals;
    for (std::size_t i = 0; i < refs.size(); ++i) {
      const double res = (peaks[i].position - static_cast<double>(start_of(refs[i])) - latency) / r * 1e6;
      residuals.push_back(res);
      sum_sq += res * res;
    }
    out.latency = latency;
    out.residual_us = std::sqrt(sum_sq / n);
    if (!(out.residual_us <= 10.0)) return std::unexpected(MeasureError::Residual{out.residual_us});
    for (std::size_t i = 0; i < refs.size(); ++i) {
      out.detections.push_back(
          Detection{refs[i], segs[refs[i]].signal, start_of(refs[i]), peaks[i].position, peaks[i].pnr_db, residuals[i]});
    }

    // Chirps and probes, always on the microphone.
    for (const auto& [kind, spec] : {std::pair{Kind::Chirp, signals::REFERENCE_CHIRP}, std::pair{Kind::Probe, signals::PROBE_CHIRP}}) {
      const bool present = std::any_of(segs.begin(), segs.end(), [k = kind](const auto& sg) { return sg.signal.is(k); });
      if (!present) continue;
      std::vector<std::size_t> marks;
      std::vector<Window> near;
      for (std::size_t k = 0; k < segs.size() && k < take.starts.size(); ++k) {
        if (!segs[k].signal.is(kind)) continue;
        const double expected = latency + static_cast<double>(take.starts[k]);
        marks.push_back(k);
        near.push_back(window(expected - 0.02 * r, expected + 0.05 * r));
      }
      const auto env3 = chirp_envelope(rec, spec, r, amp, near);
      for (std::size_t i = 0; i < marks.size(); ++i) {
        const auto k = marks[i];
        const auto peak = found(env3, near[i], r);
        if (!peak || peak->pnr_db < MIN_PNR_DB) return std::unexpected(MeasureError::Chirp{k, peak ? peak->pnr_db : 0.0});
        out.detections.push_back(Detection{k, segs[k].signal, take.starts[k], peak->position, peak->pnr_db, 0.0});
      }
    }
    std::stable_sort(out.detections.begin(), out.detections.end(),
                     [](const Detection& a, const Detection& b) { return a.segment < b.segment; });
    offset = latency;
  } else {
    const auto timing = self_timing(program, take.starts, rec);
    if (!timing) return std::unexpected(MeasureError::NoReference{});
    if (timing->pnr_db < MIN_PNR_DB) return std::unexpected(MeasureError::Chirp{timing->segment, timing->pnr_db});
    if (!xrun_before(take, timing->offset + static_cast<double>(take.starts[timing->segment]), r)) {
      return std::unexpected(dropout(stats));
    }
    offset = timing->offset;
    out.latency = offset;
  }

  std::vector<std::pair<double, double>> windows;
  for (std::size_t k = 0; k < segs.size() && k < take.starts.size(); ++k) {
    if (segs[k].signal.is(Kind::Sweep)) {
      windows.emplace_back(offset + static_cast<double>(take.starts[k]), segs[k].signal.spec.seconds * r);
    }
  }
  if (const auto silent = silenced_ms(program.rate, rec, windows)) {
    return std::unexpected(MeasureError::Processed{*silent});
  }

  const std::size_t pre = rounded(0.1 * r);
  const std::size_t played = std::min(segs.size(), take.starts.size());
  for (std::size_t k = 0; k < played; ++k) {
    if (!segs[k].signal.is(Kind::Sweep)) continue;
    const auto& spec = segs[k].signal.spec;
    const std::size_t post = k + 1 < segs.size() ? base::saturate<std::size_t>(static_cast<double>(segs[k + 1].len)) : 0;
    auto h = impulse_response(rec, spec, pre, post, offset + static_cast<double>(take.starts[k]), r, amp);
    out.irs.push_back(Ir{std::move(h), k, pre, segs[k].routing, program.rate});
    // A sweep's transform, as long as its recording, would sit beside the next sweep's: it goes
    // once no later segment of the take plays the same sweep.
    const auto later = std::ranges::subrange(segs.begin() + static_cast<std::ptrdiff_t>(k + 1),
                                             segs.begin() + static_cast<std::ptrdiff_t>(played));
    if (std::ranges::none_of(later, [&](const auto& sg) { return sg.signal.is(Kind::Sweep) && sg.signal.spec == spec; })) {
      std::erase_if(references(), [&](const ReferenceEntry& e) { return e.first.sweep && e.first.spec == spec; });
    }
  }
  if (std::abs(out.drift_ppm) > 250.0) out.warnings.push_back(Warning::Drift{out.drift_ppm});
  out.samples = std::move(rec);
  return out;
}

}  // namespace measure::analysis
