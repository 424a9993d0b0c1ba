#include "autoeq/autoeq.hpp"

#include <cmath>
#include <initializer_list>
#include <numbers>

#include "base/numbers.hpp"
#include "text/notation.hpp"

namespace autoeq {
namespace {

struct Field {
  std::string_view name;
  double* value;
};

// Reads the named floats of a variant's record; a `required` one must be there, the others keep
// their value when absent.
std::expected<void, std::string> read_fields(const notation::RecordReader& record,
                                             std::initializer_list<Field> fields, bool required) {
  for (const Field& f : fields) {
    auto v = required ? record.require(f.name) : record.take(f.name);
    if (!v) return std::unexpected(v.error());
    if (!*v) continue;
    auto x = notation::as_double(**v);
    if (!x) return std::unexpected(x.error());
    *f.value = *x;
  }
  return {};
}

// The in-room target's knots: 20, 50, 200, 1 000 and 20 000 Hz.
constexpr std::array<double, 5> HARMAN_KNOTS = {1.3010299956639813, 1.6989700043360187,
                                                2.3010299956639813, 3.0, 4.301029995663981};
constexpr std::array<double, 5> HARMAN_DB = {6.0, 5.0, 0.0, -0.5, -5.0};

// 20·log10(2): a slope in dB per octave divided by it is the order of the filter it implies.
constexpr double DB_PER_ORDER = 6.020599913279624;

double house_db(const House& h, double f) {
  const double knee = base::min(base::max(h.knee_hz, 100.0), 200.0);
  const double r = f / knee;
  // For f <= 0 the logarithm is NaN or −∞, and fmax gives 0.
  return h.bass_db / (r * r + 1.0) + h.treble_db_per_octave * base::max(std::log2(f / 1000.0), 0.0);
}

double relief_db(const Relief& r, double f) {
  double out = 0.0;
  if (r.lo_hz > 0 && r.hi_hz > r.lo_hz && r.lo_hz <= f && f <= r.hi_hz)
    out += r.relief_db * 0.5 *
           (1.0 - std::cos(2.0 * std::numbers::pi * std::log(f / r.lo_hz) / std::log(r.hi_hz / r.lo_hz)));
  out += relief_bass_db(r, f);
  if (f > 0 && r.lowpass_hz > 0 && r.lowpass_db_per_octave > 0)
    out -= 20.0 * std::log10(1.0 + std::pow(f / r.lowpass_hz, r.lowpass_db_per_octave / DB_PER_ORDER));
  return out;
}

}  // namespace

double relief_bass_db(const Relief& r, double f) {
  if (!(r.bass_db != 0 && r.bass_hz > 0 && f < base::max(r.bass_hz, r.bass_end_hz))) return 0.0;
  if (f <= r.bass_hz) return r.bass_db;
  return r.bass_db * 0.5 *
         (1.0 + std::cos(std::numbers::pi * std::log(f / r.bass_hz) / std::log(r.bass_end_hz / r.bass_hz)));
}

double pchip_log(std::span<const double> xs, std::span<const double> ys, double freq_hz) {
  const std::size_t n = std::min(xs.size(), ys.size());
  if (n == 0) return 0.0;
  const double x = std::log10(base::max(freq_hz, 1e-9));
  if (n == 1 || x <= xs[0]) return ys[0];
  if (x >= xs[n - 1]) return ys[n - 1];
  const auto h = [&](std::size_t k) { return xs[k + 1] - xs[k]; };
  const auto delta = [&](std::size_t k) { return (ys[k + 1] - ys[k]) / h(k); };
  // Knot slopes: the end secants at the ends, the weighted harmonic mean of the neighbouring
  // secants inside, 0 at an extremum so that the curve never overshoots its knots.
  const auto slope = [&](std::size_t k) {
    if (k == 0) return delta(0);
    if (k == n - 1) return delta(n - 2);
    const double d0 = delta(k - 1), d1 = delta(k);
    if (!(d0 * d1 > 0)) return 0.0;
    const double h0 = h(k - 1), h1 = h(k);
    return 3.0 * (h0 + h1) / ((h0 + 2.0 * h1) / d0 + (2.0 * h0 + h1) / d1);
  };
  std::size_t s = n - 2;
  for (std::size_t k = 0; k + 1 < n; ++k)
    if (x <= xs[k + 1]) {
      s = k;
      break;
    }
  const double hs = h(s);
  const double t = (x - xs[s]) / hs;
  const double u = 1.0 - t;
  return (1.0 + 2.0 * t) * u * u * ys[s] + hs * t * u * u * slope(s) +
         t * t * (3.0 - 2.0 * t) * ys[s + 1] + hs * t * t * (t - 1.0) * slope(s + 1);
}

double shape_db(const Target& target, double f) {
  struct Shape {
    double f;
    double operator()(const Flat&) const { return 0.0; }
    double operator()(const Harman&) const { return pchip_log(HARMAN_KNOTS, HARMAN_DB, f); }
    double operator()(const House& h) const { return house_db(h, f); }
    double operator()(const Relief& r) const { return relief_db(r, f); }
  };
  return std::visit(Shape{f}, target);
}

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

std::expected<Target, std::string> target_from_notation(const notation::Value& value) {
  auto name = notation::variant_name(value, "Target");
  if (!name) return std::unexpected(name.error());
  const bool bare = value.kind == notation::Value::Kind::Name;
  if (*name == "Flat" && bare) return Flat{};
  if (*name == "Harman" && bare) return Harman{};
  if (*name == "House") {
    auto record = notation::RecordReader::open(value, "House");
    if (!record) return std::unexpected(record.error());
    House h;
    auto read = read_fields(*record,
                            {{"bass_db", &h.bass_db},
                             {"knee_hz", &h.knee_hz},
                             {"treble_db_per_octave", &h.treble_db_per_octave}},
                            true);
    if (!read) return std::unexpected(read.error());
    return h;
  }
  if (*name == "Relief") {
    auto record = notation::RecordReader::open(value, "Relief");
    if (!record) return std::unexpected(record.error());
    Relief r;
    auto read = read_fields(*record, {{"relief_db", &r.relief_db}, {"lo_hz", &r.lo_hz}, {"hi_hz", &r.hi_hz}},
                            true);
    if (read)
      read = read_fields(*record,
                         {{"bass_db", &r.bass_db},
                          {"bass_hz", &r.bass_hz},
                          {"bass_end_hz", &r.bass_end_hz},
                          {"lowpass_hz", &r.lowpass_hz},
                          {"lowpass_db_per_octave", &r.lowpass_db_per_octave}},
                         false);
    if (!read) return std::unexpected(read.error());
    auto anchor = record->take("anchor_hz");
    if (!anchor) return std::unexpected(anchor.error());
    if (*anchor) {
      auto band = notation::as_tuple(**anchor, 2);
      if (!band) return std::unexpected(band.error());
      for (std::size_t i = 0; i < 2; ++i) {
        auto x = notation::as_double((*band)[i]);
        if (!x) return std::unexpected(x.error());
        r.anchor_hz[i] = *x;
      }
    }
    return r;
  }
  if (*name == "Flat" || *name == "Harman")
    return std::unexpected(std::string("expected a unit variant `") + *name + "`");
  return std::unexpected("unknown variant `" + *name +
                         "`, expected one of `Flat`, `House`, `Harman`, `Relief`");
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

double* number_field(Rules& r, std::size_t index) {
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

std::expected<void, std::string> Rules::check() const {
  // Plain comparisons throughout, so that a NaN fails every condition it takes part in.
  const auto positive = [](std::initializer_list<double> values) {
    for (double v : values)
      if (!(std::isfinite(v) && v > 0)) return false;
    return true;
  };
  const auto non_negative = [](std::initializer_list<double> values) {
    for (double v : values)
      if (!(std::isfinite(v) && v >= 0)) return false;
    return true;
  };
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
  // Every band's Q range starts at LOWEST_Q; a highest Q below it would reverse the range that
  // the band fit clamps into.
  if (!(q_max >= LOWEST_Q && q_max_above >= LOWEST_Q))
    return std::unexpected(std::string(q_range_failure().text()));
  return {};
}

i18n::Message q_range_failure() {
  return i18n::Message(
      "Règles de l’égaliseur automatique\u00a0: q_max et q_max_above doivent valoir au moins 0,5, "
      "le plus petit Q d’une bande.",
      "Automatic equaliser rules: q_max and q_max_above must be at least 0.5, the lowest Q of a "
      "band.",
      "Regeln des automatischen Equalizers: q_max und q_max_above müssen mindestens 0,5 betragen, "
      "das kleinste Q eines Bandes.",
      "Regler for den automatiske equalizeren: q_max og q_max_above må være minst 0,5, den laveste "
      "Q-verdien for et bånd.");
}

}  // namespace autoeq
