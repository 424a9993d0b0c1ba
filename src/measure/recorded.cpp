/*
 * Turns a finished take into a position that can be shown and saved, and writes that position to a
 * folder. `analysed` runs the analysis, refuses a sub that is too quiet, then derives the curves
 * and the site offset from the responses that remain. Curves and FRD files share one time window
 * and one calibration gain, so a shown curve and its exported file agree. The take's samples live
 * either in memory or in files, and `with_samples` hides which, so `write` works for both.
 * `adopt_sub_ir` changes the responses and the curves together.
 */
#include "measure/recorded.hpp"

#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "measure/export.hpp"
#include "measure/mute_switch.hpp"

namespace measure::session {

namespace {

constexpr double BEFORE_S = 0.1;
constexpr double AFTER_S = 0.5;
constexpr double SUB_HEARD_MIN_DB = 10.0;

// The calibration gives the microphone's deviation in dB, and the negated exponent undoes it: +6
// dB at a frequency gives a factor of about 0.5. Without a calibration the factor is 1.
double cal_gain(const std::optional<cal::MicCal>& cal, double freq) {
  return cal ? std::pow(10.0, -cal->db_at(freq) / 20.0) : 1.0;
}

analysis::Spectrum calibrated(const analysis::Ir& ir, const std::optional<cal::MicCal>& cal) {
  auto s = ir.spectrum(BEFORE_S, AFTER_S);
  if (cal) {
    for (std::size_t k = 0; k < s.bins.size(); ++k) {
      // Bin k lies at k × rate / fft_len: at 48000 Hz with 65536 points, bin 100 is about 73.2 Hz.
      const double f = static_cast<double>(k) * s.rate / static_cast<double>(s.fft_len);
      s.bins[k] = s.bins[k] * cal_gain(cal, f);
    }
  }
  return s;
}

}  // namespace

std::optional<Ways> way_of(program::Routing routing) {
  switch (way_code(routing)) {
    case 1:
      return Ways::Sub;
    case 6:
      return Ways::Speaker;
    case 7:
      return Ways::Both;
    default:
      return std::nullopt;
  }
}

std::string_view stem(Ways way) {
  switch (way) {
    case Ways::Sub:
      return "sub";
    case Ways::Speaker:
      return "tete";
    case Ways::Both:
      return "ensemble";
  }
  return "";
}

std::vector<Curve> curves_of(std::span<const analysis::Ir> irs, const std::optional<cal::MicCal>& cal) {
  std::vector<Curve> out;
  for (const auto& ir : irs) {
    if (const auto way = way_of(ir.routing)) out.emplace_back(*way, calibrated(ir, cal));
  }
  return out;
}

Recorded Recorded::analysed(std::size_t target, std::string output_desc, std::string input_desc,
                            program::Program program, runner::Take take, const std::optional<cal::MicCal>& cal) {
  // The analysis reads the program and the take, so it has to run before both are moved into the
  // result below.
  auto analysis = analysis::analyse(program, take);
  analysis::release_sweep_references();
  if (analysis) {
    analysis->samples = std::vector<double>{};  // `= {}` would keep its storage
    for (const auto& ir : analysis->irs) {
      if (way_code(ir.routing) != 1) continue;
      // An empty `heard` does not refuse the take; only a measured level under the limit does.
      const auto heard = ir.heard_db(30.0, 100.0);
      if (heard && *heard < SUB_HEARD_MIN_DB) {
        // This assignment destroys the responses the loop is walking through, so the `break` must
        // follow at once.
        analysis = std::unexpected(MeasureError::SubSilent{*heard});
        break;
      }
    }
  }
  // The values follow the order in which `Recorded` declares its fields. Curves and offset start
  // empty and are filled from `r.analysis`, which a refused take does not have.
  Recorded r{std::move(take), std::move(output_desc), std::move(input_desc), std::move(program), {}, std::move(analysis),
             std::nullopt, std::nullopt, target, std::nullopt};
  if (r.analysis) {
    r.curves = curves_of(r.analysis->irs, cal);
    r.offset = analysis::site_offset(*r.analysis);
  }
  return r;
}

Recorded Recorded::from_analysis(const Recorded& recording, analysis::Analysis analysis,
                                 const std::optional<cal::MicCal>& cal) {
  // Computed before `analysis` is moved into the new position.
  auto curves = curves_of(analysis.irs, cal);
  return Recorded{recording.take.without_samples(), recording.output_desc, recording.input_desc, recording.program,
                  std::move(curves),         std::move(analysis),   std::nullopt,         std::nullopt,
                  recording.target,          std::nullopt};
}

Recorded without_samples(const Recorded& recording) {
  return Recorded{recording.take.without_samples(), recording.output_desc, recording.input_desc,
                  recording.program,         recording.curves,      recording.analysis,
                  recording.offset,          recording.sub_ir,      recording.target,
                  std::nullopt};
}

void Recorded::leave_samples_in(SampleFiles files) {
  take = take.without_samples();
  sample_files = std::move(files);
}

std::expected<void, MeasureError> Recorded::with_samples(const SamplesUse& use) const {
  // Without files the take in memory is whole and goes to `use` directly, uncopied.
  if (!sample_files) return use(take);
  // A local copy receives the samples, so they leave memory when this call returns; `use` must not
  // keep a reference to them.
  auto whole = take.without_samples();
  const auto read = [&](const exports::HeldWav& file, std::vector<float>& into) -> std::expected<void, MeasureError> {
    auto wav = file.read();
    if (!wav) return std::unexpected(wav.error());
    // The file is the one read when the recording was; anything else is not these samples.
    if (wav->rate != take.in_rate) {
      return std::unexpected(
          exports::file_error(file.path(), fmt::format("{} Hz in place of {} Hz", wav->rate, take.in_rate)));
    }
    into = std::move(wav->samples);
    return {};
  };
  if (auto r = read(sample_files->mic, whole.mic); !r) return r;
  if (sample_files->loopback) {
    if (auto r = read(*sample_files->loopback, whole.loopback); !r) return r;
  }
  return use(whole);
}

void adopt_sub_ir(Recorded& recording, analysis::Ir ir, const std::optional<cal::MicCal>& cal) {
  if (!recording.analysis) return;
  for (const auto& [way, spectrum] : recording.curves) {
    if (way == Ways::Sub) return;
  }
  auto spectrum = calibrated(ir, cal);
  auto& irs = recording.analysis->irs;
  // `ir` is copied here because `sub_ir` takes the original below. The spectrum was computed first
  // for the same reason.
  irs.insert(irs.begin(), ir);
  recording.curves.insert(recording.curves.begin(), Curve{Ways::Sub, std::move(spectrum)});
  recording.sub_ir = std::move(ir);
}

std::vector<double> frd_frequencies() {
  constexpr std::size_t LAST = 528;
  std::vector<double> f;
  f.reserve(LAST + 1);
  // Equal steps in the logarithm give about 48 points per octave; k = 264, halfway, gives 10 ×
  // √2000, about 447.2 Hz.
  const double step = std::log(2000.0) / static_cast<double>(LAST);
  for (std::size_t k = 0; k < LAST; ++k) f.push_back(10.0 * std::exp(static_cast<double>(k) * step));
  // Written as a literal because the exponential could miss 20 kHz by a rounding error.
  f.push_back(20000.0);
  return f;
}

std::expected<void, MeasureError> Recorded::write(const std::filesystem::path& folder,
                                                  const std::optional<cal::MicCal>& cal) const {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(exports::file_error(folder, ec.message()));
  const auto recording = with_samples([&](const runner::Take& whole) {
    return exports::write_wav(folder / "enregistrement.wav", whole.mic, whole.in_rate);
  });
  if (!recording) return recording;
  // A refused take still gets its recording and its session record, but no response files.
  if (analysis) {
    const auto freqs = frd_frequencies();
    for (const auto& ir : analysis->irs) {
      const auto way = way_of(ir.routing);
      if (!way) continue;
      const std::string name(stem(*way));
      const std::vector<float> samples(ir.samples.begin(), ir.samples.end());
      if (auto r = exports::write_wav(folder / (name + ".wav"), samples, ir.rate); !r) return r;
      auto values = ir.response(freqs, BEFORE_S, AFTER_S);
      if (cal) {
        // The same correction as in `calibrated`, applied here at the FRD frequencies instead of
        // the FFT bins.
        for (std::size_t k = 0; k < values.size(); ++k) values[k] = values[k] * cal_gain(cal, freqs[k]);
      }
      if (auto r = exports::write_frd(folder / (name + ".frd"), freqs, values); !r) return r;
    }
  }
  const auto record = exports::SessionRecord::of(output_desc, input_desc, program, take, &analysis);
  return record.save(folder / "session.json");
}

}  // namespace measure::session
