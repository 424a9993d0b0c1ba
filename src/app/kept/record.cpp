// The JSON form of kept measurements: written compactly in declaration order, read strictly.
#include <cmath>

#include <fmt/format.h>

#include "app/kept/kept.hpp"
#include "design/model.hpp"
#include "measure/json.hpp"
#include "products/eqmodel.hpp"
#include "text/json_text.hpp"

namespace app::kept {

namespace {

using Json = nlohmann::ordered_json;
namespace mj = measure::json;

// The error side is the finished message; each caller below hands it on unchanged, so the first
// failure decides what the user of the reader sees.
template <class T>
using Read = std::expected<T, std::string>;

// The pointer is to `j` itself, not a copy, so it is valid only as long as `j` is.
Read<const Json*> array_of(const Json& j) {
  if (!j.is_array()) return std::unexpected(json_text::invalid_type(j, "a sequence"));
  return &j;
}

// Reads an array element by element with `read_one` and stops at the first that fails: its error
// is returned without the element's index, and the elements already read are discarded. An empty
// array gives an empty vector.
template <class T, class F>
Read<std::vector<T>> list_of(const Json& j, F&& read_one) {
  auto items = array_of(j);
  if (!items) return std::unexpected(items.error());
  std::vector<T> out;
  out.reserve((*items)->size());
  for (const auto& item : **items) {
    auto one = read_one(item);
    if (!one) return std::unexpected(one.error());
    out.push_back(std::move(*one));
  }
  return out;
}

// A number or null (none); a missing key reads as none too.
Read<std::optional<double>> optional_number(const Json& object, std::string_view key) {
  const Json* value = mj::find(object, key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  // Integers pass as well as fractions: 80 reads as 80.0.
  if (!value->is_number()) return std::unexpected(json_text::invalid_type(*value, "f64"));
  return value->get<double>();
}

// The array must have exactly two elements, but either may be null: [-0.5, null] reads as -0.5 and
// none.
Read<std::array<std::optional<double>, 2>> pair_of_numbers(const Json& j) {
  if (!j.is_array()) return std::unexpected(json_text::invalid_type(j, "an array of length 2"));
  if (j.size() != 2) return std::unexpected(fmt::format("invalid length {}, expected an array of length 2", j.size()));
  std::array<std::optional<double>, 2> out;
  for (std::size_t i = 0; i < 2; ++i) {
    // The entry stays none, as `out` starts with both empty.
    if (j[i].is_null()) continue;
    if (!j[i].is_number()) return std::unexpected(json_text::invalid_type(j[i], "f64"));
    out[i] = j[i].get<double>();
  }
  return out;
}

Json pair_json(const std::array<std::optional<double>, 2>& values) {
  return Json::array({mj::number(values[0]), mj::number(values[1])});
}

// Checks types only; the ranges of `rate` and `t0` are left to `plausible`, which sees the whole
// record.
Read<KeptIr> ir_from_json(const Json& j) {
  if (auto ok = mj::expect_object(j, "struct KeptIr"); !ok) return std::unexpected(ok.error());
  auto segment = mj::required(j, "segment", mj::to_u64);
  if (!segment) return std::unexpected(segment.error());
  auto routing = mj::required(j, "routing", mj::to_u32);
  if (!routing) return std::unexpected(routing.error());
  auto rate = mj::required(j, "rate", mj::to_u32);
  if (!rate) return std::unexpected(rate.error());
  auto t0 = mj::required(j, "t0", mj::to_u64);
  if (!t0) return std::unexpected(t0.error());
  // Filled by position, so this order must follow the declaration of `KeptIr`. `routing` and
  // `rate` are read the same way, and swapping them would still compile.
  return KeptIr{*segment, *routing, *rate, *t0};
}

Read<std::string> text_of(const Json& j) {
  if (!j.is_string()) return std::unexpected(json_text::invalid_type(j, "a string"));
  return j.get<std::string>();
}

// Output first, then input. `to_json` writes the two entries back in the same order.
Read<std::array<std::string, 2>> devices_from_json(const Json& j) {
  if (!j.is_array()) return std::unexpected(json_text::invalid_type(j, "a tuple of size 2"));
  if (j.size() != 2) return std::unexpected(fmt::format("invalid length {}, expected a tuple of size 2", j.size()));
  auto output = text_of(j[0]);
  if (!output) return std::unexpected(output.error());
  auto input = text_of(j[1]);
  if (!input) return std::unexpected(input.error());
  return std::array<std::string, 2>{std::move(*output), std::move(*input)};
}

// Both bounds are allowed values.
Read<void> rate_in_range(std::uint32_t rate) {
  if (rate < MIN_RATE || rate > MAX_RATE) {
    return std::unexpected(
        fmt::format("invalid value: integer `{}`, expected a sample rate from {} to {} Hz", rate, MIN_RATE, MAX_RATE));
  }
  return {};
}

// At most `seconds` at `rate`.
Read<void> samples_in_range(std::uint64_t n, double seconds, std::uint32_t rate) {
  // The limit is worked out in floating point, so the product cannot wrap as an integer one could.
  // With 2 s at 48000 Hz, 96000 samples pass and 96001 are refused.
  if (static_cast<double>(n) > seconds * rate) {
    return std::unexpected(fmt::format("invalid value: integer `{}`, expected at most {} s of samples", n, seconds));
  }
  return {};
}

Read<void> sweep_in_range(const measure::signals::SweepSpec& spec) {
  // Infinity is above 0, so the comparison alone would let it through; a NaN fails both tests.
  const auto positive = [](double v) { return std::isfinite(v) && v > 0.0; };
  if (!positive(spec.f1) || !positive(spec.f2)) {
    return std::unexpected(fmt::format("invalid value: {}, expected frequencies above 0 Hz", spec.debug()));
  }
  if (!positive(spec.seconds) || spec.seconds > MAX_SEGMENT_S) {
    return std::unexpected(fmt::format("invalid value: {}, expected a sweep of at most {} s", spec.debug(), MAX_SEGMENT_S));
  }
  return {};
}

// Refuses a record that this program cannot have written, before anything is allocated for it.
Read<void> plausible(const KeptRecord& r) {
  const auto& program = r.program;
  // The rates come first because the sample limits below are multiples of them: an unchecked rate
  // would stretch every limit that follows.
  for (const auto rate : {program.rate, r.take.in_rate, r.take.out_rate}) {
    if (auto ok = rate_in_range(rate); !ok) return ok;
  }
  std::uint64_t total = 0;
  for (const auto& segment : program.segments) {
    if (auto ok = samples_in_range(segment.len, MAX_SEGMENT_S, program.rate); !ok) return ok;
    total += segment.len;  // each is bounded above, so the sum cannot wrap
    // The running total is tested after each segment, so segments that are each short enough are
    // still refused once together they exceed the take's limit, and the loop ends there.
    if (auto ok = samples_in_range(total, MAX_TAKE_S, program.rate); !ok) return ok;
    // `spec` is looked at only for a sweep; a segment of another kind is held to its length alone.
    if (segment.signal.is(measure::program::Signal::Kind::Sweep)) {
      if (auto ok = sweep_in_range(segment.signal.spec); !ok) return ok;
    }
  }
  // Starts are counted at the output rate, not at the program's.
  for (const auto start : r.take.starts) {
    if (auto ok = samples_in_range(start, MAX_TAKE_S, r.take.out_rate); !ok) return ok;
  }
  // The adopted response carries its own rate, which has to pass before `t0` is measured against
  // it.
  if (r.adopted) {
    if (auto ok = rate_in_range(r.adopted->rate); !ok) return ok;
    if (auto ok = samples_in_range(r.adopted->t0, MAX_SEGMENT_S, r.adopted->rate); !ok) return ok;
  }
  return {};
}

// Reads the fields in the order `to_json` writes them and returns at the first error, so a caller
// never gets a half-filled record.
Read<KeptRecord> record_from_json(const Json& j) {
  if (auto ok = mj::expect_object(j, "struct KeptRecord"); !ok) return std::unexpected(ok.error());
  KeptRecord r;
  auto target = mj::required(j, "target", mj::to_u64);
  if (!target) return std::unexpected(target.error());
  r.target = *target;
  auto devices = mj::required(j, "devices", devices_from_json);
  if (!devices) return std::unexpected(devices.error());
  r.devices = std::move(*devices);
  auto program = mj::required(j, "program", measure::program::program_from_json);
  if (!program) return std::unexpected(program.error());
  r.program = std::move(*program);
  auto take = mj::required(j, "take", measure::runner::take_from_json);
  if (!take) return std::unexpected(take.error());
  r.take = std::move(*take);
  // A missing key and a null mean the same here: nothing adopted.
  if (const Json* adopted = mj::find(j, "adopted"); adopted != nullptr && !adopted->is_null()) {
    auto ir = ir_from_json(*adopted);
    if (!ir) return std::unexpected(ir.error());
    r.adopted = *ir;
  }
  // Comes last because the checks compare values across the program, the take and the adopted
  // response.
  if (auto ok = plausible(r); !ok) return std::unexpected(ok.error());
  return r;
}

// `ordered_json` keeps keys as they are inserted, so the order of these assignments is the order
// in the text.
Json to_json(const KeptRecord& r) {
  Json j = Json::object();
  j["target"] = r.target;
  j["devices"] = Json::array({r.devices[0], r.devices[1]});
  j["program"] = measure::program::to_json(r.program);
  j["take"] = measure::runner::to_json(r.take);
  if (r.adopted) {
    // A braced list whose items are all pairs starting with a string becomes an object, not an
    // array of arrays.
    j["adopted"] = Json{{"segment", r.adopted->segment},
                        {"routing", r.adopted->routing},
                        {"rate", r.adopted->rate},
                        {"t0", r.adopted->t0}};
  } else {
    // The key is written even when nothing is adopted, so each record has the same set of keys.
    j["adopted"] = nullptr;
  }
  return j;
}

// Targets, switches, time and records must be present; the calibration, low-pass, sub offset and
// offsets may be missing and then keep the defaults of `Kept`.
Read<Kept> kept_from_json(const Json& j) {
  if (auto ok = mj::expect_object(j, "struct Kept"); !ok) return std::unexpected(ok.error());
  Kept k;
  auto targets = mj::required(j, "targets", [](const Json& v) {
    return list_of<measurement::TargetInfo>(v, measurement::target_info_from_json);
  });
  if (!targets) return std::unexpected(targets.error());
  k.targets = std::move(*targets);
  auto switches = mj::required(j, "switches", [](const Json& v) {
    return list_of<measure::session::Switch>(v, measure::session::switch_from_json);
  });
  if (!switches) return std::unexpected(switches.error());
  k.switches = std::move(*switches);
  // Unlike `adopted` in a record, a null is handed to the reader too; only a missing key skips it.
  if (const Json* cal = mj::find(j, "cal")) {
    auto named = measure::cal::named_mic_cal_from_json(*cal);
    if (!named) return std::unexpected(named.error());
    k.cal = std::move(*named);
  }
  auto when = mj::required(j, "when_unix_s", mj::to_u64);
  if (!when) return std::unexpected(when.error());
  k.when_unix_s = *when;
  // Each record passes through `plausible`, so a single implausible one refuses the whole text.
  auto measured = mj::required(j, "measured", [](const Json& v) { return list_of<KeptRecord>(v, record_from_json); });
  if (!measured) return std::unexpected(measured.error());
  k.measured = std::move(*measured);
  auto lowpass = optional_number(j, "lowpass_hz");
  if (!lowpass) return std::unexpected(lowpass.error());
  k.lowpass_hz = *lowpass;
  auto sub_offset = optional_number(j, "sub_offset_db");
  if (!sub_offset) return std::unexpected(sub_offset.error());
  k.sub_offset_db = *sub_offset;
  if (const Json* offsets = mj::find(j, "offsets")) {
    auto read = offsets_from_json(*offsets);
    if (!read) return std::unexpected(read.error());
    k.offsets = *read;
  }
  return k;
}

}  // namespace

Json to_json(const measurement::Offsets& offsets) {
  Json j = Json::object();
  j["monitors_db"] = pair_json(offsets.monitors_db);
  j["subs_db"] = pair_json(offsets.subs_db);
  return j;
}

// Once the offsets are given, both pairs are required; a level that is not set has to be a null
// inside its pair.
std::expected<measurement::Offsets, std::string> offsets_from_json(const Json& j) {
  if (auto ok = mj::expect_object(j, "struct Offsets"); !ok) return std::unexpected(ok.error());
  auto monitors = mj::required(j, "monitors_db", pair_of_numbers);
  if (!monitors) return std::unexpected(monitors.error());
  auto subs = mj::required(j, "subs_db", pair_of_numbers);
  if (!subs) return std::unexpected(subs.error());
  return measurement::Offsets{*monitors, *subs};
}

// Writes the keys in the order `kept_from_json` reads them. A key renamed here has to be renamed
// there too.
std::expected<std::string, std::string> to_text(const Kept& k) {
  Json j = Json::object();
  Json targets = Json::array();
  for (const auto& t : k.targets) targets.push_back(measurement::to_json(t));
  j["targets"] = std::move(targets);
  Json switches = Json::array();
  for (const auto& s : k.switches) switches.push_back(measure::session::to_json(s));
  j["switches"] = std::move(switches);
  j["cal"] = measure::cal::to_json(k.cal);
  j["when_unix_s"] = k.when_unix_s;
  Json measured = Json::array();
  for (const auto& r : k.measured) measured.push_back(to_json(r));
  j["measured"] = std::move(measured);
  j["lowpass_hz"] = mj::number(k.lowpass_hz);
  j["sub_offset_db"] = mj::number(k.sub_offset_db);
  j["offsets"] = to_json(k.offsets);
  return mj::dump(j, false);
}

// Changes `kept` in place and returns one message for each equaliser removed; an empty list means
// that nothing was touched. The targets themselves stay, as do their equalisers within range.
std::vector<std::string> drop_out_of_range(Kept& kept) {
  std::vector<std::string> dropped;
  for (auto& target : kept.targets) {
    const auto side = target.side == measurement::Side::Left ? "left" : "right";
    if (target.held_eq) {
      if (const auto why = eqmodel::out_of_range(*target.held_eq)) {
        dropped.push_back(fmt::format("held equaliser of the {} speaker `{}`: {}", side, target.serial, *why));
        target.held_eq.reset();
      }
    }
    // Entries are emptied, not erased, so the others keep their index. The message counts from 1:
    // index 0 is reported as "held equaliser 1".
    for (std::size_t g = 0; g < target.held_eqs.size(); ++g) {
      auto& eq = target.held_eqs[g];
      if (!eq) continue;
      if (const auto why = eqmodel::out_of_range(*eq)) {
        dropped.push_back(
            fmt::format("held equaliser {} of the {} speaker `{}`: {}", g + 1, side, target.serial, *why));
        eq.reset();
      }
    }
  }
  return dropped;
}

// Gives back equalisers that are out of range as they were read: the caller has to run
// `drop_out_of_range` on the result.
std::expected<Kept, std::string> kept_from_text(std::string_view text) {
  // A number beyond a double's range reads as the largest of its sign, as in a system's record,
  // so that an equaliser holding one is ignored by `drop_out_of_range` rather than the whole step.
  auto parsed = model::parse_record_json(text, {.keys = RECORD_KEYS, .overflow_to_largest = true});
  if (!parsed) return std::unexpected(parsed.error());
  return kept_from_json(*parsed);
}

}  // namespace app::kept
