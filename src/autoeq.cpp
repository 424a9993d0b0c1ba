/*
 * Turns the target curve into settings text and back, and gives access to a product's equaliser
 * rules by key and checks them. Writing and reading a target share field names that must agree, or
 * saved settings could not be read again. The rule keys and the table of pointers to their numbers
 * are tied together by position alone, so a new rule has to enter both at the same index. Failures
 * come back as error texts in std::expected.
 */
#include "autoeq.hpp"

#include <cmath>
#include <initializer_list>

#include "notation.hpp"

namespace autoeq {
namespace {

// Ties a field's name in the text to the place its value is written to; the pointer must stay
// valid while read_fields runs.
struct Field {
  std::string_view name;
  double* value;
};

// Reads every named float of a variant's record; each one is required.
std::expected<void, std::string> read_fields(const notation::Value& value, std::string_view name,
                                             std::initializer_list<Field> fields) {
  auto record = notation::RecordReader::open(value, name);
  if (!record) return std::unexpected(record.error());
  // Stops at the first field that is missing or not a number. Those before it are already written
  // by then, so a caller must discard the half-filled struct on an error, as target_from_notation
  // does.
  for (const Field& f : fields) {
    auto v = record->require(f.name);
    if (!v) return std::unexpected(v.error());
    auto x = notation::as_double(**v);
    if (!x) return std::unexpected(x.error());
    *f.value = *x;
  }
  return {};
}

}  // namespace

// std::visit needs a Writer overload for each kind of target, so adding a kind to Target fails to
// compile until it is written here. The reader below has no such guard and must be extended by
// hand.
std::string to_notation(const Target& target) {
  using notation::number;
  struct Writer {
    std::string operator()(const Flat&) const { return "Flat"; }
    std::string operator()(const Harman&) const { return "Harman"; }
    std::string operator()(const House& h) const {
      return notation::RecordWriter("House")
          .field("bass_db", number(h.bass_db))
          .field("knee_hz", number(h.knee_hz))
          .field("treble_db_per_octave", number(h.treble_db_per_octave))
          .finish();
    }
    std::string operator()(const Relief& r) const {
      return notation::RecordWriter("Relief")
          .field("relief_db", number(r.relief_db))
          .field("lo_hz", number(r.lo_hz))
          .field("hi_hz", number(r.hi_hz))
          .field("bass_db", number(r.bass_db))
          .field("bass_hz", number(r.bass_hz))
          .field("bass_end_hz", number(r.bass_end_hz))
          .field("anchor_hz", notation::tuple({number(r.anchor_hz[0]), number(r.anchor_hz[1])}))
          .field("lowpass_hz", number(r.lowpass_hz))
          .field("lowpass_db_per_octave", number(r.lowpass_db_per_octave))
          .finish();
    }
  };
  return std::visit(Writer{}, target);
}

// Picks the kind by the variant's name, then reads its fields into a fresh struct that is returned
// once they have all been read.
std::expected<Target, std::string> target_from_notation(const notation::Value& value) {
  auto name = notation::variant_name(value, "Target");
  if (!name) return std::unexpected(name.error());
  // True when the value is a name without a field list. Flat and Harman are accepted in that form
  // alone; with fields they fall through to their own error at the end.
  const bool bare = value.kind == notation::Value::Kind::Name;
  if (*name == "Flat" && bare) return Flat{};
  if (*name == "Harman" && bare) return Harman{};
  if (*name == "House") {
    House h;
    auto read = read_fields(value, "House",
                            {{"bass_db", &h.bass_db},
                             {"knee_hz", &h.knee_hz},
                             {"treble_db_per_octave", &h.treble_db_per_octave}});
    if (!read) return std::unexpected(read.error());
    return h;
  }
  if (*name == "Relief") {
    Relief r;
    auto read = read_fields(value, "Relief",
                            {{"relief_db", &r.relief_db},
                             {"lo_hz", &r.lo_hz},
                             {"hi_hz", &r.hi_hz},
                             {"bass_db", &r.bass_db},
                             {"bass_hz", &r.bass_hz},
                             {"bass_end_hz", &r.bass_end_hz},
                             {"lowpass_hz", &r.lowpass_hz},
                             {"lowpass_db_per_octave", &r.lowpass_db_per_octave}});
    if (!read) return std::unexpected(read.error());
    // The record is opened a second time because read_fields keeps its reader to itself. The
    // result is used unchecked: read_fields has just opened the same value under the same name.
    auto anchor = notation::RecordReader::open(value, "Relief")->require("anchor_hz");
    if (!anchor) return std::unexpected(anchor.error());
    // The anchor is a pair, lower frequency first, so it cannot go through the list of single
    // numbers above.
    auto band = notation::as_tuple(**anchor, 2);
    if (!band) return std::unexpected(band.error());
    for (std::size_t i = 0; i < 2; ++i) {
      auto x = notation::as_double((*band)[i]);
      if (!x) return std::unexpected(x.error());
      r.anchor_hz[i] = *x;
    }
    return r;
  }
  // Reached when one of these two names came with fields, since the bare forms have returned
  // above. This tells a wrong form apart from an unknown name.
  if (*name == "Flat" || *name == "Harman")
    return std::unexpected(std::string("expected a unit variant `") + *name + "`");
  return std::unexpected("unknown variant `" + *name +
                         "`, expected one of `Flat`, `Harman`, `House`, `Relief`");
}

// ---- rules --------------------------------------------------------------------------------

const std::array<std::string_view, RULE_KEY_COUNT> RULE_KEYS = {
    "max_hz",
    "q_max",
    "q_max_above",
    "q_split_hz",
    "low_bands",
    "max_boost_db",
    "max_cut_above_db",
    "peak_dead_db",
    "peak_leave_db",
    "peak_leave_big_db",
    "peak_knee_db",
    "peak_knee_width_db",
    "peak_ramp_db",
    "sub_level_max_db",
    "sub_level_step_db",
    "sub_level_floor_hz",
    "relief_db",
    "relief_lo_hz",
    "relief_hi_hz",
    "bass_db",
    "bass_hz",
    "bass_end_hz",
    "anchor_lo_hz",
    "anchor_hi_hz",
    "alone_anchor_lo_hz",
    "alone_anchor_hi_hz",
    "alone_boost_max_hz",
    "alone_cut_max_hz",
    "alone_lowpass_db_per_octave",
};

// Gives a pointer into `r`, valid as long as `r` is, so that a caller can read or set a rule by
// its index in RULE_KEYS.
double* number_field(Rules& r, std::size_t index) {
  // The entries follow RULE_KEYS one for one. The nullptr at index 4 stands for `low_bands`, an
  // integer that a double pointer cannot reach; without it index 5, "max_boost_db", would yield
  // max_cut_above_db and all later keys would be shifted too.
  double* const fields[RULE_KEY_COUNT] = {
      &r.max_hz,
      &r.q_max,
      &r.q_max_above,
      &r.q_split_hz,
      nullptr,
      &r.max_boost_db,
      &r.max_cut_above_db,
      &r.peak_dead_db,
      &r.peak_leave_db,
      &r.peak_leave_big_db,
      &r.peak_knee_db,
      &r.peak_knee_width_db,
      &r.peak_ramp_db,
      &r.sub_level_max_db,
      &r.sub_level_step_db,
      &r.sub_level_floor_hz,
      &r.relief_db,
      &r.relief_lo_hz,
      &r.relief_hi_hz,
      &r.bass_db,
      &r.bass_hz,
      &r.bass_end_hz,
      &r.anchor_lo_hz,
      &r.anchor_hi_hz,
      &r.alone_anchor_lo_hz,
      &r.alone_anchor_hi_hz,
      &r.alone_boost_max_hz,
      &r.alone_cut_max_hz,
      &r.alone_lowpass_db_per_octave,
  };
  return index < RULE_KEY_COUNT ? fields[index] : nullptr;
}

// Tests the numbers singly and against each other, and gives the same text whichever condition
// fails.
std::expected<void, std::string> Rules::check() const {
  // Plain comparisons throughout, so that a NaN fails every condition it takes part in.
  const auto positive = [](std::initializer_list<double> values) {
    // Written as a negated "finite and above 0" so that a NaN, for which each comparison is false,
    // is refused along with infinity, zero and negative numbers.
    for (double v : values)
      if (!(std::isfinite(v) && v > 0)) return false;
    return true;
  };
  // For rules where 0 is a valid setting, as in the default sub_level_floor_hz of 0.
  const auto non_negative = [](std::initializer_list<double> values) {
    for (double v : values)
      if (!(std::isfinite(v) && v >= 0)) return false;
    return true;
  };
  // Limits that may coincide use <=, so q_max_above may equal q_max. Frequency pairs use <, so
  // that a band has some width: an anchor from 100 to 100 Hz is refused. The defaults pass, for
  // example with q_split_hz 125 below max_hz 500 and peak_leave_db 1 up to peak_leave_big_db 2.
  const bool ok =
      positive({max_hz, q_max, q_max_above, q_split_hz, max_boost_db, max_cut_above_db,
                peak_dead_db, peak_knee_db, peak_knee_width_db, peak_ramp_db, sub_level_step_db,
                alone_anchor_lo_hz, alone_anchor_hi_hz, alone_boost_max_hz, alone_cut_max_hz,
                alone_lowpass_db_per_octave}) &&
      peak_leave_db >= 0 && q_split_hz < max_hz && q_max_above <= q_max &&
      peak_leave_db <= peak_leave_big_db &&
      non_negative({sub_level_max_db, sub_level_floor_hz, relief_db}) && relief_lo_hz > 0 &&
      relief_lo_hz < relief_hi_hz && std::isfinite(bass_db) && bass_db >= 0 && bass_hz > 0 &&
      bass_hz < bass_end_hz && alone_anchor_lo_hz < alone_anchor_hi_hz && anchor_lo_hz > 0 &&
      anchor_lo_hz < anchor_hi_hz;
  if (!ok) return std::unexpected(std::string(CHECK_FAILURE));
  return {};
}

}  // namespace autoeq
