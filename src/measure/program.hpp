// Measurement programs: what the audio output plays during one take, as a list of silences and
// test signals, each routed to a set of amplifier outputs, at one rate and one peak level. The
// measurement session and the command-line test assemble them with `ProgramBuilder`; the runner
// renders one segment at a time just before playing it; the analysis reads the same program back.
// The JSON forms are stored in kept measurements and session files: their field names and order
// are a file format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "measure/signals.hpp"

namespace measure::program {

// Which outputs play during a segment. The output switch gives the word its meaning; programs and
// runners only compare two routings for equality.
using Routing = std::uint32_t;

// What a segment plays. `Reference` and `Chirp` sound the same; the analysis tells them apart by
// their kind. Only a `Sweep` carries a spec.
struct Signal {
  enum class Kind : std::uint8_t { Silence = 0, Reference = 1, Chirp = 2, Probe = 3, Sweep = 4 };

  Kind kind = Kind::Silence;
  signals::SweepSpec spec{};  // the sweep's; zero for the other kinds

  static Signal silence() { return {Kind::Silence, {}}; }
  static Signal reference() { return {Kind::Reference, {}}; }
  static Signal chirp() { return {Kind::Chirp, {}}; }
  static Signal probe() { return {Kind::Probe, {}}; }
  static Signal sweep(const signals::SweepSpec& spec) { return {Kind::Sweep, spec}; }

  bool is(Kind k) const { return kind == k; }
  // "Silence", "Reference", "Chirp", "Probe" or "Sweep".
  std::string_view name() const;
  // "Reference", "Sweep(SweepSpec { f1: 20.0, f2: 20000.0, seconds: 5.0 })".
  std::string debug() const;

  friend bool operator==(const Signal&, const Signal&) = default;
};

struct Segment {
  Signal signal;
  Routing routing = 0;
  std::uint64_t len = 0;  // samples at the program's rate

  friend bool operator==(const Segment&, const Segment&) = default;
};

struct Program {
  std::uint32_t rate = 0;  // the output device runs at exactly this rate
  double peak_db = 0.0;    // chirps and sweeps, dB full scale
  double probe_db = -20.0;  // probe chirps, never louder than peak_db
  std::vector<Segment> segments;
  bool self_timed = false;  // timed from its own sweep rather than from reference chirps

  // The mono samples of one segment, every non-silent sample held within ± the peak amplitude.
  // An index past the end, or a peak level that is not a number, is a programming error (fatal).
  std::vector<float> render(std::size_t index) const;

  friend bool operator==(const Program&, const Program&) = default;
};

// The builder's timing: the silence a program starts with, the length of a chirp (a timing
// reference's, a probe's), the least silence after any signal, and the least a program ends with.
inline constexpr double LEAD_S = 0.5;
inline constexpr double CHIRP_S = 0.5;
inline constexpr double LEAST_GAP_S = 0.5;
inline constexpr double LEAST_END_S = 1.0;

// What the builder makes of `sweeps` sweeps of `sweep_s` seconds, each followed by `gap_s`, between
// its two timing references: how long it plays, and how many segments it has.
constexpr double sweeps_seconds(std::size_t sweeps, double sweep_s, double gap_s) {
  const double reference = CHIRP_S + LEAST_GAP_S;
  const double last_reference = CHIRP_S + (LEAST_GAP_S > LEAST_END_S ? LEAST_GAP_S : LEAST_END_S);
  const double sweep = sweep_s + (gap_s > LEAST_GAP_S ? gap_s : LEAST_GAP_S);
  return LEAD_S + reference + static_cast<double>(sweeps) * sweep + last_reference;
}
constexpr std::size_t sweeps_segments(std::size_t sweeps) { return 1 + 2 + 2 * sweeps + 2; }

// Assembles a program so that every signal is followed by at least half a second of silence on
// its own routing and a program with measurement signals ends with a timing reference and at
// least a second of silence. It starts with half a second of silence on the reference routing.
class ProgramBuilder {
 public:
  ProgramBuilder(std::uint32_t rate, double peak_db, double probe_db, bool self_timed, Routing reference_routing);

  // A reference-band chirp, then silence for max(gap, 0.5) s (a NaN gap counts as 0.5 s).
  ProgramBuilder& chirp(Routing routing, double gap_s);
  // A probe chirp, then silence as for `chirp`.
  ProgramBuilder& probe(Routing routing, double gap_s);
  // A sweep of max(round(seconds × rate), 2) samples, then silence as for `chirp`.
  ProgramBuilder& sweep(Routing routing, const signals::SweepSpec& spec, double gap_s);
  // Half a second of reference chirp and half a second of silence on the reference routing;
  // nothing for a self-timed program.
  ProgramBuilder& reference();

  // The finished program; the builder is left empty.
  Program build();

 private:
  std::uint64_t samples(double seconds) const;
  ProgramBuilder& signal_then_gap(Signal signal, Routing routing, std::uint64_t len, double gap_s);

  Program program_;
  Routing reference_routing_;
};

// ---- JSON forms -------------------------------------------------------------------------------

nlohmann::ordered_json to_json(const Signal& signal);
nlohmann::ordered_json to_json(const Segment& segment);
nlohmann::ordered_json to_json(const Program& program);

// Readers accept keys in any order and skip unknown ones. A program's "probe_db" defaults to −20
// and "self_timed" to false; every other field is required. A number written as null (how a
// non-finite value is stored) reads as NaN. Refusals carry the reader's text.
std::expected<Signal, std::string> signal_from_json(const nlohmann::ordered_json& j);
std::expected<Segment, std::string> segment_from_json(const nlohmann::ordered_json& j);
std::expected<Program, std::string> program_from_json(const nlohmann::ordered_json& j);

// The program as text: compact (kept measurements) or indented by two spaces (session files).
std::string to_text(const Program& program, bool indented);

}  // namespace measure::program
