/*
 * Turns the arguments of the measurement test into Options, then carries one take from the audio
 * devices to a folder of files. `main` sends the outcome of `parse` to the usage, to an error or
 * to `measure`, which opens the rig, plays and records, then saves and analyses. Failures travel
 * up as finished text, which `main` prints on stderr. Channels count from 1 in arguments and
 * report, from 0 in Options and in what is built from them. A failed analysis does not end the
 * run: recording, session record and report are still written.
 */
#include "measure/devtest.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "measure/analyse.hpp"
#include "measure/audio/devices.hpp"
#include "measure/audio/system_rig.hpp"
#include "measure/cal.hpp"
#include "measure/export.hpp"
#include "measure/program.hpp"
#include "measure/rig.hpp"
#include "response/response.hpp"

namespace measure::devtest {

// The header's `extern` declaration gives this constant external linkage; without it, a
// namespace-level const would stay private to this unit. `parse` also takes the accented
// "--entrée", which is not listed here.
const std::string_view USAGE =
    "orvane-audio-velamo --mesure-test [--sortie NOM] [--entree NOM] [--canal N] [--boucle S,E] "
    "[--cal FICHIER] [--dossier DOSSIER]\n"
    "\n"
    "  --sortie NOM       périphérique de sortie (nom exact ou partie unique ; sinon celui par "
    "défaut)\n"
    "  --entree NOM       périphérique d'entrée (le micro)\n"
    "  --canal N          canal de sortie qui joue le programme, à partir de 1 (sinon tous)\n"
    "  --boucle S,E       boucle électrique : la sortie S câblée sur l'entrée E du même "
    "périphérique\n"
    "                     (à partir de 1 ; le micro sur l'entrée 1) donne la base de temps ; sans "
    "elle,\n"
    "                     les chirps de référence entendus par le micro\n"
    "  --cal FICHIER      fichier de calibration du micro (UMIK, REW)\n"
    "  --dossier DOSSIER  dossier des fichiers écrits (sinon « mesure-test »)";

namespace {

// The level handed to the program builder; −12 dB is about a quarter of full scale in amplitude.
constexpr double PEAK_DB = -12.0;

// A whole unsigned decimal number of at least 1, an optional leading "+" allowed.
std::optional<std::size_t> counted_from_one(std::string_view text) {
  // A lone "+" leaves an empty text, refused below; "++3" fails too, since from_chars takes no
  // plus sign.
  if (text.starts_with('+')) text.remove_prefix(1);
  std::size_t n = 0;
  // from_chars stops at the first character that is not a digit, so "3x" yields 3 with `end` short
  // of the text's end: hence the comparison. A number too large for size_t comes back as an error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || n == 0)
    return std::nullopt;
  return n;
}

// The result is a view into the caller's text and must not outlive it; a text of nothing but white
// space gives an empty view.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view SPACE = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(SPACE);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(SPACE) - first + 1);
}

// For mistakes in the arguments only: errors from `measure` go out without the usage.
std::string with_usage(std::string_view error) { return fmt::format("{}\n\n{}", error, USAGE); }

// The floor keeps the logarithm finite: a peak of 0 gives −200 dBFS, and 0.5 gives about −6.
double dbfs(double peak) { return 20.0 * std::log10(std::max(peak, 1e-10)); }

void print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

std::string_view detection_kind(const program::Signal& signal) {
  if (signal.is(program::Signal::Kind::Chirp)) return "tête";
  if (signal.is(program::Signal::Kind::Probe)) return "sonde";
  return "référence";
}

// The report: every line is printed as it comes and kept for rapport.txt.
class Report {
 public:
  // Text sent through `print` directly, such as the device lists and the progress lines, does not
  // reach rapport.txt.
  void line(std::string text) {
    text += '\n';
    print(text);
    text_ += text;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

std::expected<void, std::string> list_devices(platform::audio::Host& host) {
  auto names = audio::devices(host);
  if (!names) return std::unexpected(audio::measure_error(names.error()).text());
  print(fmt::format("Sorties :\n  {}\n", fmt::join(names->outputs, "\n  ")));
  print(fmt::format("Entrées :\n  {}\n", fmt::join(names->inputs, "\n  ")));
  print("(le périphérique par défaut pour celui qui n'est pas donné)\n\n");
  return {};
}

// Writes a WAV and an FRD file per impulse response, numbered from 1. The first failure ends the
// loop and leaves the files already written in place.
std::expected<void, std::string> write_responses(const analysis::Analysis& analysis,
                                                 const std::optional<cal::MicCal>& cal,
                                                 const std::filesystem::path& folder) {
  const std::vector<double> freqs = response::log_frequencies(481, 20.0, 20000.0);
  for (std::size_t i = 0; i < analysis.irs.size(); ++i) {
    const analysis::Ir& ir = analysis.irs[i];
    const std::vector<float> samples(ir.samples.begin(), ir.samples.end());
    if (auto w = exports::write_wav(folder / fmt::format("ri-{}.wav", i + 1), samples, ir.rate); !w)
      return std::unexpected(w.error().text());
    std::vector<response::C64> values = ir.response(freqs, 0.1, 0.5);
    // The calibration corrects the FRD values only; the WAV above holds the response as measured.
    // A microphone reading 6 dB high at a frequency has its value there multiplied by 10^(−0.3),
    // about 0.5. The factor is real and positive, so the phase stays as it was.
    if (cal) {
      for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = values[k] * std::pow(10.0, -cal->db_at(freqs[k]) / 20.0);
    }
    if (auto w = exports::write_frd(folder / fmt::format("ri-{}.frd", i + 1), freqs, values); !w)
      return std::unexpected(w.error().text());
  }
  return {};
}

void report_analysis(Report& report, const analysis::Analysis& analysis) {
  // Latency is held in samples: 480 at a rate of 48000 prints as 10.000 ms.
  report.line(fmt::format("Latence : {:.3f} ms ({:.2f} éch.)",
                          analysis.latency / analysis.rate * 1000.0, analysis.latency));
  report.line(fmt::format("Dérive : {:+.2f} ppm", analysis.drift_ppm));
  report.line(fmt::format("Résidu des références : {:.2f} µs RMS", analysis.residual_us));
  for (const auto& d : analysis.detections) {
    report.line(fmt::format(
        "  chirp {} (segment {}) : retard {:.4f} ms, pic / bruit {:.1f} dB, résidu {:+.2f} µs",
        detection_kind(d.signal), d.segment + 1,
        (d.arrival - static_cast<double>(d.emission)) / analysis.rate * 1000.0, d.pnr_db,
        d.residual_us));
  }
  for (const auto& w : analysis.warnings) report.line(fmt::format("Attention : {}", w.text()));
}

}  // namespace

std::variant<Options, Help, std::string> parse(const std::vector<std::string>& args) {
  // Looked for before anything else, so a help switch wins anywhere on the line, even after an
  // unknown option or in the place of a value.
  if (std::ranges::any_of(args, [](const std::string& a) { return a == "--help" || a == "-h"; }))
    return Help{};
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    // Keep this list in step with the branches below: the last `else` takes whatever remains as
    // the folder, so a name added here without its own branch would set the folder.
    const bool known = option == "--sortie" || option == "--entree" || option == "--entrée" ||
                       option == "--canal" || option == "--boucle" || option == "--cal" ||
                       option == "--dossier";
    if (!known) return with_usage(fmt::format("option inconnue {}", option));
    if (i + 1 == args.size()) return with_usage(fmt::format("{} : valeur manquante", option));
    // The next argument is taken as the value whatever it looks like, even another option's name.
    // An option given twice keeps its last value.
    const std::string& value = args[++i];
    if (option == "--sortie") {
      options.output = value;
    } else if (option == "--entree" || option == "--entrée") {
      options.input = value;
    } else if (option == "--canal") {
      const auto n = counted_from_one(value);
      if (!n) return with_usage("--canal : 1, 2…");
      options.channel = *n - 1;
    } else if (option == "--boucle") {
      // Without a comma both halves stay empty and one check refuses them. "3,2" is stored as {2,
      // 1}; "3,2,1" splits at the first comma and fails on "2,1".
      const auto comma = value.find(',');
      const auto out = comma == std::string::npos
                           ? std::nullopt
                           : counted_from_one(trimmed(std::string_view(value).substr(0, comma)));
      const auto in = comma == std::string::npos
                          ? std::nullopt
                          : counted_from_one(trimmed(std::string_view(value).substr(comma + 1)));
      if (!out || !in) return with_usage("--boucle : SORTIE,ENTREE (3,2…)");
      if (*in == 1) return with_usage("--boucle : l'entrée 1 est celle du micro");
      options.loopback = std::pair{*out - 1, *in - 1};
    } else if (option == "--cal") {
      options.cal = value;
    } else {
      options.folder = value;
    }
  }
  return options;
}

int main(const std::vector<std::string>& args) {
  auto parsed = parse(args);
  if (std::holds_alternative<Help>(parsed)) {
    print(fmt::format("{}\n", USAGE));
    return 0;
  }
  std::expected<void, std::string> outcome;
  if (auto* error = std::get_if<std::string>(&parsed))
    outcome = std::unexpected(std::move(*error));
  else
    outcome = measure(std::get<Options>(parsed));
  if (!outcome) {
    std::fputs(fmt::format("{}\n", outcome.error()).c_str(), stderr);
    return 1;
  }
  return 0;
}

std::expected<void, std::string> measure(const Options& options) {
  static base::SystemClock clock;
  return measure(options, platform::audio::default_host(), clock);
}

std::expected<void, std::string> measure(const Options& options, platform::audio::Host& host,
                                         base::Clock& clock) {
  // One missing name is enough to print both lists, and the test then goes on; only a failure to
  // list the devices ends it.
  if (!options.output || !options.input) {
    if (auto listed = list_devices(host); !listed) return listed;
  }
  std::optional<cal::MicCal> cal;
  // Read before the rig is opened, so an unreadable calibration ends the test before any sound is
  // played.
  if (options.cal) {
    auto loaded = cal::MicCal::load(*options.cal);
    if (!loaded) return std::unexpected(loaded.error().text());
    cal = std::move(*loaded);
  }

  std::optional<audio::Loopback> loopback;
  if (options.loopback) loopback = audio::Loopback{options.loopback->first, options.loopback->second};
  std::vector<std::size_t> channels;
  // Left empty when no channel was chosen, which stands for all of them.
  if (options.channel) channels.push_back(*options.channel);
  auto rig = audio::SystemRig::open(host, clock, options.output, options.input, std::nullopt,
                                    std::move(channels), loopback);
  if (!rig) return std::unexpected(rig.error().text());

  // Built after the rig is opened because it needs the output's actual rate. The sweep's 20 to
  // 20000 range is also the one `write_responses` evaluates: change both together.
  const program::Program program =
      program::ProgramBuilder(rig->out_rate(), PEAK_DB, -20.0, false, 7)
          .reference()
          .sweep(7, signals::SweepSpec{20.0, 20000.0, 5.0}, 1.0)
          .reference()
          .build();

  Report report;
  report.line(fmt::format("Sortie : {}", rig->output()));
  report.line(fmt::format("Entrée : {}", rig->input()));
  if (options.loopback)
    report.line(fmt::format("Base de temps : boucle électrique, sortie {} -> entrée {}",
                            options.loopback->first + 1, options.loopback->second + 1));
  else
    report.line("Base de temps : chirps de référence au micro");
  std::uint64_t length = 0;
  for (const auto& s : program.segments) length += s.len;
  report.line(fmt::format("Programme : {:.1f} s, crête {} dBFS",
                          static_cast<double>(length) / program.rate, program.peak_db));

  // The progress lines read the microphone's peak per segment; the take's own peak, which the
  // analysis and session.json judge clipping by, stays that of the whole take.
  runner::NoSwitch no_switch;
  // `run` requires a stop flag; nothing in this function sets it.
  const auto stop = std::make_shared<std::atomic<bool>>(false);
  // Called with the index of a segment, while the peak shown belongs to the one before it, as the
  // printed text says.
  auto take = runner::run(*rig, no_switch, program, stop, [&](std::size_t i) {
    print(fmt::format("  segment {}/{} : {} (crête d'entrée d'avant : {:.1f} dBFS)\n", i + 1,
                      program.segments.size(), program.segments[i].signal.debug(),
                      dbfs(rig->next_segment_peak())));
  });
  // A failed take returns before the folder is created, so it leaves no files.
  if (!take) return std::unexpected(take.error().text());
  const runner::RigStats& stats = take->stats;
  report.line(fmt::format(
      "Enregistré : {:.2f} s à {} Hz, crête {:.1f} dBFS, {} écrêtés (≥ −1 dBFS), pertes : sortie {} "
      "entrée {} décrochages {}",
      static_cast<double>(take->mic.size()) / take->in_rate, take->in_rate, dbfs(stats.input_peak),
      stats.clipped, stats.underruns, stats.overflows, stats.xruns));

  const std::filesystem::path folder = options.folder.value_or("mesure-test");
  // With an error code, a failure becomes a returned message instead of an exception; a folder
  // that already exists is no error.
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(fmt::format("{} : {}", folder.string(), error.message()));
  // Saved ahead of the analysis, so the recording is on disk whatever the analysis gives.
  if (auto w = exports::write_wav(folder / "enregistrement.wav", take->mic, take->in_rate); !w)
    return std::unexpected(w.error().text());

  const auto analysed = analysis::analyse(program, *take);
  if (analysed) {
    report_analysis(report, *analysed);
    if (auto w = write_responses(*analysed, cal, folder); !w) return w;
  } else {
    report.line(fmt::format("Analyse impossible : {}", analysed.error().text()));
  }
  if (options.loopback) {
    if (auto w = exports::write_wav(folder / "boucle.wav", take->loopback, take->in_rate); !w)
      return std::unexpected(w.error().text());
  }
  // The record receives the analysis outcome by address, success or failure alike, so `analysed`
  // has to be alive here.
  const auto record =
      exports::SessionRecord::of(rig->output(), rig->input(), program, *take, &analysed);
  if (auto saved = record.save(folder / "session.json"); !saved)
    return std::unexpected(saved.error().text());

  // Has to come before the report is saved: a line added later would be printed but missing from
  // rapport.txt. An earlier return leaves no rapport.txt, though its lines were already shown.
  report.line(fmt::format("Fichiers dans {}", folder.string()));
  const auto report_path = folder / "rapport.txt";
  if (auto w = exports::write_file(report_path, report.text()); !w)
    return std::unexpected(exports::file_error(report_path, w.error()).text());
  return {};
}

}  // namespace measure::devtest
