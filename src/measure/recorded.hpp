// One measured microphone position of one target: the take, where it was played and recorded,
// the program, its analysis (or why the take was refused), the calibrated spectra of its ways and
// the offset between its chirps and probes. The session makes one per measurement, the averaging
// makes the averaged one, and the workflow keeps, shows, averages, saves and exports them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "measure/analyse.hpp"
#include "measure/analysis.hpp"
#include "measure/cal.hpp"
#include "measure/error.hpp"
#include "measure/export.hpp"
#include "measure/program.hpp"
#include "measure/runner.hpp"

namespace measure::session {

// The way a response belongs to, by the way code of its sweep's routing.
enum class Ways : std::uint8_t { Sub = 1, Speaker = 6, Both = 7 };

// None for any way code but 1, 6 and 7: such a response gets no curve and no files.
std::optional<Ways> way_of(program::Routing routing);
// "sub", "tete", "ensemble".
std::string_view stem(Ways way);

using Curve = std::pair<Ways, analysis::Spectrum>;

// The calibrated spectrum of each response that has a way, in order: 100 ms before and 500 ms
// after time zero, the microphone's own response divided out when a calibration is given.
std::vector<Curve> curves_of(std::span<const analysis::Ir> irs, const std::optional<cal::MicCal>& cal);

struct Recorded {
  runner::Take take;        // microphone and loopback samples included
  std::string output_desc;  // "simulation" for the simulated rig
  std::string input_desc;
  program::Program program;
  std::vector<Curve> curves;
  std::expected<analysis::Analysis, MeasureError> analysis;
  std::optional<analysis::SiteOffset> offset;  // none when the analysis failed, or averaged
  std::optional<analysis::Ir> sub_ir;          // taken over from another target
  std::size_t target = 0;
  // The files that hold the take's samples once memory does not (a recording read back from where
  // it was kept): the take then has its account only.
  struct SampleFiles {
    exports::HeldWav mic;
    std::optional<exports::HeldWav> loopback;
  };
  std::optional<SampleFiles> sample_files;

  // Never fails: a refused take holds its error. A sub heard less than 10 dB above its own noise
  // (30 to 100 Hz) turns the analysis into `SubSilent`. The analysis's samples are dropped (the
  // take keeps the recording).
  static Recorded analysed(std::size_t target, std::string output_desc, std::string input_desc,
                           program::Program program, runner::Take take, const std::optional<cal::MicCal>& cal);
  // A new position from another's take, descriptions, program and target with a new analysis.
  // The take's samples stay with the recording they were taken in: a derived position (an
  // average) is shown and compared, never saved or exported.
  static Recorded from_analysis(const Recorded& recording, analysis::Analysis analysis,
                                const std::optional<cal::MicCal>& cal);

  // The take's samples go from memory: `files` hold them.
  void leave_samples_in(SampleFiles files);
  using SamplesUse = std::function<std::expected<void, MeasureError>(const runner::Take&)>;
  // Hands `use` the take with its samples: memory's own, or read again from their files.
  std::expected<void, MeasureError> with_samples(const SamplesUse& use) const;

  // The position's folder (created with its parents): "enregistrement.wav", then per response
  // with a way its WAV and FRD files, then "session.json". Stops at the first file it cannot
  // write; files written before stay.
  std::expected<void, MeasureError> write(const std::filesystem::path& folder,
                                          const std::optional<cal::MicCal>& cal) const;
};

// A copy of the recording without its take's samples, for work that reads only its responses.
Recorded without_samples(const Recorded& recording);

// Takes over another target's sub response, put first among the responses and the curves;
// nothing changes when the position already has a sub curve or its analysis failed.
void adopt_sub_ir(Recorded& recording, analysis::Ir ir, const std::optional<cal::MicCal>& cal);

// The 529 frequencies of the FRD files: 10 Hz × 2000^(k/528), the last exactly 20 kHz.
std::vector<double> frd_frequencies();

}  // namespace measure::session
