/*
 * Builds a measurement program, turns its segments into samples, and converts it to and from JSON.
 * The builder collects segments in playing order, pairing each signal with a silence, and build()
 * closes the list and hands it over. Rendering handles one segment at a time from the program's
 * rate and levels and changes nothing in the program. The JSON writers nest from program to
 * segment to signal; the readers follow the same path and stop at the first refusal, passing its
 * text up unchanged.
 */
#include "measure/program.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "base/numbers.hpp"
#include "measure/json.hpp"
#include "process/crash.hpp"

namespace measure::program {

namespace {

// Indexed by the numeric value of Signal::Kind. The same strings go into stored JSON, so renaming
// an entry makes kept files unreadable, and signal_from_json relies on Sweep being last.
constexpr std::array<std::string_view, 5> NAMES = {"Silence", "Reference", "Chirp", "Probe", "Sweep"};

// −20 dB gives 10^−1 = 0.1 of full scale; 0 dB gives 1.0.
double amplitude(double db) { return std::pow(10.0, db / 20.0); }

}  // namespace

std::string_view Signal::name() const { return NAMES[static_cast<std::size_t>(kind)]; }

std::string Signal::debug() const {
  if (kind == Kind::Sweep) return fmt::format("Sweep({})", spec.debug());
  return std::string(name());
}

std::vector<float> Program::render(std::size_t index) const {
  crash::check(index < segments.size(), "a program segment past the end was rendered");
  const Segment& segment = segments[index];
  const double peak = amplitude(peak_db);
  const auto r = static_cast<double>(rate);
  std::vector<double> samples;
  switch (segment.signal.kind) {
    case Signal::Kind::Silence:
      // Silence takes its sample count from len, while the other kinds return as many samples as
      // their generator makes. It also returns before the check on the peak, so a program with a
      // NaN level still renders its silences.
      return std::vector<float>(segment.len, 0.0F);
    case Signal::Kind::Reference:
    case Signal::Kind::Chirp:
      samples = signals::chirp(signals::REFERENCE_CHIRP, r, peak);
      break;
    case Signal::Kind::Probe:
      // With probe_db at −20 and peak_db at −30 the chirp is made at −30 dB, about 0.032, instead
      // of being made at 0.1 and flattened by the clamp below.
      samples = signals::chirp(signals::PROBE_CHIRP, r, amplitude(base::min(probe_db, peak_db)));
      break;
    case Signal::Kind::Sweep:
      samples = signals::sweep(segment.signal.spec, r, peak);
      break;
  }
  // A stored null peak_db arrives here as NaN. Comparisons with NaN are false, so the clamp below
  // would let samples through without a limit.
  crash::check(!std::isnan(peak), "a program's peak level is not a number");
  std::vector<float> out(samples.size());
  std::transform(samples.begin(), samples.end(), out.begin(),
                 [peak](double x) { return static_cast<float>(std::clamp(x, -peak, peak)); });
  return out;
}

// ---- builder ----------------------------------------------------------------------------------

ProgramBuilder::ProgramBuilder(std::uint32_t rate, double peak_db, double probe_db, bool self_timed,
                               Routing reference_routing)
    : program_{rate, peak_db, probe_db, {}, self_timed}, reference_routing_(reference_routing) {
  // samples() reads program_.rate, which the initialiser list has already set. At a rate of 48000
  // this segment is 24000 samples long.
  program_.segments.push_back({Signal::silence(), reference_routing_, samples(LEAD_S)});
}

std::uint64_t ProgramBuilder::samples(double seconds) const {
  return base::round_saturate<std::uint64_t>(seconds * static_cast<double>(program_.rate));
}

// At 48000 a gap of 0.2 s becomes the 0.5 s minimum, 24000 samples. Since the silence keeps the
// signal's routing, the routing does not change between a sound and its decay.
ProgramBuilder& ProgramBuilder::signal_then_gap(Signal signal, Routing routing, std::uint64_t len, double gap_s) {
  program_.segments.push_back({signal, routing, len});
  // Every signal is followed by at least half a second on its own routing, so the room decays
  // before the next one.
  program_.segments.push_back({Signal::silence(), routing, samples(base::max(gap_s, LEAST_GAP_S))});
  return *this;
}

ProgramBuilder& ProgramBuilder::chirp(Routing routing, double gap_s) {
  return signal_then_gap(Signal::chirp(), routing, samples(CHIRP_S), gap_s);
}

ProgramBuilder& ProgramBuilder::probe(Routing routing, double gap_s) {
  return signal_then_gap(Signal::probe(), routing, samples(CHIRP_S), gap_s);
}

ProgramBuilder& ProgramBuilder::sweep(Routing routing, const signals::SweepSpec& spec, double gap_s) {
  // A sweep so short that it rounds to nothing, such as 0.00001 s at 48000 (0.48 samples), still
  // gets a length of 2.
  return signal_then_gap(Signal::sweep(spec), routing, std::max<std::uint64_t>(samples(spec.seconds), 2), gap_s);
}

ProgramBuilder& ProgramBuilder::reference() {
  // This covers the closing call from build() as well, so a self-timed program holds no reference
  // chirps however it is assembled.
  if (program_.self_timed) return *this;
  program_.segments.push_back({Signal::reference(), reference_routing_, samples(CHIRP_S)});
  program_.segments.push_back({Signal::silence(), reference_routing_, samples(LEAST_GAP_S)});
  return *this;
}

Program ProgramBuilder::build() {
  // Reference chirps do not count as measuring: a program of just those and silences gets no
  // closing reference.
  const bool measures = std::any_of(program_.segments.begin(), program_.segments.end(), [](const Segment& s) {
    return s.signal.is(Signal::Kind::Chirp) || s.signal.is(Signal::Kind::Probe) || s.signal.is(Signal::Kind::Sweep);
  });
  // After reference() and one 5 s sweep with a 1 s gap, the finished program lasts 0.5 + 1 + 6 +
  // 1.5 = 9 s in 7 segments. sweeps_seconds and sweeps_segments count on this layout and must
  // change with it.
  if (measures) reference();
  // A second build() with nothing added in between finds the list empty, where back() would be
  // undefined.
  if (!program_.segments.empty()) {
    // The constructor and each signal method end on a silence, so this lengthens quiet and not
    // sound: at 48000 a closing 24000 samples becomes 48000, while a longer gap is kept.
    auto& last = program_.segments.back().len;
    last = std::max<std::uint64_t>(last, samples(LEAST_END_S));
  }
  Program out = std::move(program_);
  // The settings are copied back from `out` because program_ has been moved from. The leading
  // silence comes only from the constructor, so segments added after this point start without it.
  program_ = Program{out.rate, out.peak_db, out.probe_db, {}, out.self_timed};
  return out;
}

// ---- JSON -------------------------------------------------------------------------------------

json::Json to_json(const Signal& signal) {
  // A sweep becomes an object with the single key "Sweep", the other kinds a bare string such as
  // "Chirp"; signal_from_json tells the two apart by JSON type.
  if (signal.kind == Signal::Kind::Sweep) {
    json::Json j = json::Json::object();
    j["Sweep"] = signals::to_json(signal.spec);
    return j;
  }
  return json::Json(std::string(signal.name()));
}

json::Json to_json(const Segment& segment) {
  json::Json j = json::Json::object();
  j["signal"] = to_json(segment.signal);
  j["routing"] = segment.routing;
  j["len"] = segment.len;
  return j;
}

json::Json to_json(const Program& program) {
  json::Json segments = json::Json::array();
  for (const Segment& segment : program.segments) segments.push_back(to_json(segment));
  json::Json j = json::Json::object();
  j["rate"] = program.rate;
  // An infinite level is also written as null, so it comes back as NaN and not as infinity.
  j["peak_db"] = json::number(program.peak_db);
  j["probe_db"] = json::number(program.probe_db);
  j["segments"] = std::move(segments);
  j["self_timed"] = program.self_timed;
  return j;
}

std::expected<Signal, std::string> signal_from_json(const json::Json& j) {
  static constexpr std::string_view EXPECTED = "enum Signal";
  if (j.is_string()) {
    const auto& name = j.get_ref<const std::string&>();
    // k is both the index in NAMES and the value of Kind. The bound of 4 leaves out Sweep, which
    // as a bare string would lack its spec and is refused just below with its own text.
    for (std::size_t k = 0; k < 4; ++k)
      if (name == NAMES[k]) return Signal{static_cast<Signal::Kind>(k), {}};
    if (name == "Sweep") return std::unexpected(std::string("invalid type: unit variant, expected newtype variant"));
    return std::unexpected(fmt::format(
        "unknown variant `{}`, expected one of `Silence`, `Reference`, `Chirp`, `Probe`, `Sweep`", name));
  }
  // The single key names the kind. An empty object, or one with two keys, falls through to the
  // type refusal at the end.
  if (j.is_object() && j.size() == 1) {
    const std::string& name = j.begin().key();
    const json::Json& spec = j.begin().value();
    if (name != "Sweep")
      return std::unexpected(fmt::format(
          "unknown variant `{}`, expected one of `Silence`, `Reference`, `Chirp`, `Probe`, `Sweep`", name));
    auto sweep = signals::sweep_spec_from_json(spec);
    if (!sweep) return std::unexpected(sweep.error());
    return Signal::sweep(*sweep);
  }
  return std::unexpected(json::invalid_type(j, EXPECTED));
}

std::expected<Segment, std::string> segment_from_json(const json::Json& j) {
  if (auto ok = json::expect_object(j, "struct Segment"); !ok) return std::unexpected(ok.error());
  // Fields are looked up by key in this fixed order, so when several are missing the refusal names
  // `signal` first, whatever order the text has.
  auto signal = json::required(j, "signal", signal_from_json);
  if (!signal) return std::unexpected(signal.error());
  auto routing = json::required(j, "routing", json::to_u32);
  if (!routing) return std::unexpected(routing.error());
  auto len = json::required(j, "len", json::to_u64);
  if (!len) return std::unexpected(len.error());
  return Segment{*signal, *routing, *len};
}

std::expected<Program, std::string> program_from_json(const json::Json& j) {
  if (auto ok = json::expect_object(j, "struct Program"); !ok) return std::unexpected(ok.error());
  Program program;
  auto rate = json::required(j, "rate", json::to_u32);
  if (!rate) return std::unexpected(rate.error());
  program.rate = *rate;
  auto peak = json::required(j, "peak_db", json::to_f64);
  if (!peak) return std::unexpected(peak.error());
  program.peak_db = *peak;
  // An absent key keeps the default from the struct, but a null that is present reads as NaN.
  if (const json::Json* probe = json::find(j, "probe_db")) {
    auto value = json::to_f64(*probe);
    if (!value) return std::unexpected(value.error());
    program.probe_db = *value;
  }
  auto segments = json::require(j, "segments");
  if (!segments) return std::unexpected(segments.error());
  if (!(*segments)->is_array()) return std::unexpected(json::invalid_type(**segments, "a sequence"));
  // One bad segment refuses the whole program, so no partial list is returned; an empty array is
  // accepted.
  for (const json::Json& item : **segments) {
    auto segment = segment_from_json(item);
    if (!segment) return std::unexpected(segment.error());
    program.segments.push_back(std::move(*segment));
  }
  if (const json::Json* self_timed = json::find(j, "self_timed")) {
    auto value = json::to_bool(*self_timed);
    if (!value) return std::unexpected(value.error());
    program.self_timed = *value;
  }
  return program;
}

std::string to_text(const Program& program, bool indented) {
  // A program holds no text, so writing it cannot meet invalid UTF-8.
  return json::dump(to_json(program), indented).value_or(std::string());
}

}  // namespace measure::program
