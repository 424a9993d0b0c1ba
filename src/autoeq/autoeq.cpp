/*
 * Computes the target curves in dB at a given frequency, reads and writes them as settings text,
 * and lays out a starting equaliser. shape_db is the entry to the curves and sends each kind of
 * target to its own formula. The rest is numeric groundwork on plain lists: a median, a moving
 * average and a per-frequency term. Apart from filling the structs they return, the functions keep
 * no state, so they can be called in any order.
 */
#include "autoeq/autoeq.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

#include "base/numbers.hpp"
#include "response/response.hpp"
#include "text/notation.hpp"

namespace autoeq {
namespace {

// A field's name in the text and the place its value goes to; read_fields writes through the
// pointer.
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
    // An optional field that is absent leaves its target alone, so the struct's default stands.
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
// One level in dB for each knot above. The knots are stored as log10 of the frequency because
// pchip_log interpolates on that axis; the target gives 6 dB at 20 Hz, 0 at 200 Hz and -5 at 20
// kHz.
constexpr std::array<double, 5> HARMAN_DB = {6.0, 5.0, 0.0, -0.5, -5.0};

// 20·log10(2): a slope in dB per octave divided by it is the order of the filter it implies.
constexpr double DB_PER_ORDER = 6.020599913279624;

// The bass lift has fallen to half at the knee, where r is 1: 3 dB becomes 1.5 dB. The tilt starts
// at 1 000 Hz, so -0.5 dB per octave gives -1 dB at 4 000 Hz.
double house_db(const House& h, double f) {
  // The knee is held within fixed limits before the division below, whatever the settings say.
  const double knee = base::min(base::max(h.knee_hz, HOUSE_KNEE_HZ.first), HOUSE_KNEE_HZ.second);
  const double r = f / knee;
  // For f <= 0 the logarithm is NaN or −∞, and fmax gives 0.
  return h.bass_db / (r * r + 1.0) + h.treble_db_per_octave * base::max(std::log2(f / 1000.0), 0.0);
}

// Sums three independent parts: a lifted band, the bass shelf and the low-pass. Each adds nothing
// when its settings do not describe a usable shape, which also keeps the logarithms away from zero
// and negative numbers.
double relief_db(const Relief& r, double f) {
  double out = 0.0;
  // The lift is a raised cosine over log frequency: 0 at both ends and full at their geometric
  // mean. From 100 to 400 Hz it peaks at 200 Hz, where the cosine is -1.
  if (r.lo_hz > 0 && r.hi_hz > r.lo_hz && r.lo_hz <= f && f <= r.hi_hz)
    out += r.relief_db * 0.5 *
           (1.0 - std::cos(2.0 * std::numbers::pi * std::log(f / r.lo_hz) / std::log(r.hi_hz / r.lo_hz)));
  out += relief_bass_db(r, f);
  // At lowpass_hz the power is 1 and the loss 20·log10(2), about 6 dB. Far above it, each octave
  // costs close to lowpass_db_per_octave.
  if (f > 0 && r.lowpass_hz > 0 && r.lowpass_db_per_octave > 0)
    out -= 20.0 * std::log10(1.0 + std::pow(f / r.lowpass_hz, r.lowpass_db_per_octave / DB_PER_ORDER));
  return out;
}

}  // namespace

// Full lift up to bass_hz, then a half cosine over log frequency down to 0 at bass_end_hz. If the
// end does not lie above bass_hz, the shelf simply stops at bass_hz, and the division by the
// logarithm of their ratio is not reached.
double relief_bass_db(const Relief& r, double f) {
  if (!(r.bass_db != 0 && r.bass_hz > 0 && f < base::max(r.bass_hz, r.bass_end_hz))) return 0.0;
  if (f <= r.bass_hz) return r.bass_db;
  // With 6 dB, 100 Hz and 400 Hz, the value at 200 Hz is 3 dB: half the log distance, where the
  // cosine is 0.
  return r.bass_db * 0.5 *
         (1.0 + std::cos(std::numbers::pi * std::log(f / r.bass_hz) / std::log(r.bass_end_hz / r.bass_hz)));
}

// Interpolates smoothly between knots without overshoot. `xs` holds log10 frequencies in strictly
// rising order, since equal neighbours would divide by zero, while `freq_hz` is in plain Hz. Extra
// entries in the longer list are ignored.
double pchip_log(std::span<const double> xs, std::span<const double> ys, double freq_hz) {
  const std::size_t n = std::min(xs.size(), ys.size());
  if (n == 0) return 0.0;
  // The floor keeps the logarithm finite for a frequency of 0 or below, which then normally falls
  // before the first knot.
  const double x = std::log10(base::max(freq_hz, 1e-9));
  // Outside the knots the curve stays level at the end values. Past these two returns there are at
  // least two knots, so n - 2 cannot wrap.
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
    // Secants of opposite sign, or a flat one, make the product 0 or less. Written negated, the
    // test catches a NaN too.
    if (!(d0 * d1 > 0)) return 0.0;
    const double h0 = h(k - 1), h1 = h(k);
    // With equal spacing and secants 1 and 3 this gives 1.5 rather than their mean of 2: the
    // gentler side weighs more.
    return 3.0 * (h0 + h1) / ((h0 + 2.0 * h1) / d0 + (2.0 * h0 + h1) / d1);
  };
  std::size_t s = n - 2;
  // Takes the first segment whose right knot is not below x.
  for (std::size_t k = 0; k + 1 < n; ++k)
    if (x <= xs[k + 1]) {
      s = k;
      break;
    }
  const double hs = h(s);
  const double t = (x - xs[s]) / hs;
  const double u = 1.0 - t;
  // Cubic Hermite form: t = 0 gives ys[s] and t = 1 gives ys[s + 1], so neighbouring segments
  // meet. The slopes are per unit of x and need the factor hs, because t runs from 0 to 1 over the
  // segment.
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

// The field names must match those target_from_notation looks for. All of Relief's fields are
// written, including those the reader accepts as absent.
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

// Refuses unknown names and wrong types with a text. Flat and Harman must come as bare names;
// House needs all its fields, Relief just the first three.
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
    // These may be missing from the text. The second read runs only if the first succeeded, so the
    // first error is the one reported.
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
    // An absent anchor keeps the default; one that is present must be a pair of numbers.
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

// Spreads the bands evenly over log frequency between `a` and `b`, given in either order. Both
// must be above 0 for the ratio to make sense.
eqmodel::EqModel default_eq(const Roles& roles, double a, double b) {
  using ampwire::eq::EqBandType;
  const double lo = base::min(a, b), hi = base::max(a, b);
  eqmodel::EqModel model;
  for (std::size_t k = 0; k < BANDS; ++k) {
    // A band takes the first kind its role lists, or BoostCut when the role lists none.
    const EqBandType kind = roles[k].kinds.empty() ? EqBandType::BoostCut : roles[k].kinds.front();
    // The exponents 1/18, 3/18 and so on are the middles of nine equal parts of the span. Between
    // 20 and 20 000 Hz, k = 4 gives the exponent 1/2 and thus about 632 Hz.
    const double hz = lo * std::pow(hi / lo, static_cast<double>(2 * k + 1) / 18.0);
    model.bands[k] = eqmodel::Band{kind, hz, 0.7, 0.0, true}.snapped();
  }
  return model;
}

// Takes its own copy, as sorting reorders it. An even count gives the mean of the middle two, so
// 4, 1, 3, 2 yields 2.5; an empty list gives 0.
double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  // std::sort needs a consistent order, which a plain < does not provide once a NaN is in the
  // list.
  std::sort(values.begin(), values.end(), base::total_less);
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// `w` counts neighbours on each side, so a full window has 2w + 1 values. Near the ends it shrinks
// and the divisor with it: 1, 2, 6 with w = 1 gives 1.5, 3, 4.
std::vector<double> moving_average(std::span<const double> values, std::size_t w) {
  const std::size_t n = values.size();
  std::vector<double> out(n);
  // Running sums keep this linear in the list whatever the width.
  std::vector<double> prefix(n + 1, 0.0);
  // prefix[i] is the sum of the first i values, so the sum from `from` to `to` inclusive is
  // prefix[to + 1] - prefix[from].
  for (std::size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + values[i];
  for (std::size_t i = 0; i < n; ++i) {
    // The indices are unsigned; without the test, i - w would wrap to a huge number near the
    // start.
    const std::size_t from = i > w ? i - w : 0;
    const std::size_t to = std::min(i + w, n - 1);
    out[i] = (prefix[to + 1] - prefix[from]) / static_cast<double>(to + 1 - from);
  }
  return out;
}

// Gives 4·sin²(π·f / sample rate) for each frequency, in the same order: 0 at 0 Hz, 2 at a quarter
// of the sample rate and 4 at half of it.
std::vector<double> phi(std::span<const double> freqs_hz) {
  std::vector<double> out;
  out.reserve(freqs_hz.size());
  for (double f : freqs_hz) {
    const double s = std::sin(std::numbers::pi * f / response::SAMPLE_RATE_HZ);
    out.push_back(4.0 * s * s);
  }
  return out;
}

}  // namespace autoeq
