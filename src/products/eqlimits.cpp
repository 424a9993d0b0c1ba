#include "products/eqlimits.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include "products/eqlimits_texts.hpp"
#include "text/i18n_format.hpp"
#include "text/text.hpp"

namespace eqlimits {

namespace grid {

const std::array<double, POINTS>& points() {
  static const std::array<double, POINTS> built = [] {
    std::array<double, POINTS> f{};
    // In this order of operations, so that every build of the grid gives the same doubles.
    for (std::size_t i = 0; i + 1 < POINTS; ++i)
      f[i] = 10.0 * std::exp(static_cast<double>(i) * std::log(2000.0) / 239.0);
    f[POINTS - 1] = 20000.0;  // the formula gives a hair less
    return f;
  }();
  return built;
}

}  // namespace grid

namespace {

using namespace eqlimits_texts;

using grid::POINTS;
using Curve = std::array<double, POINTS>;

// sin²(ω/2) at each grid point. The magnitude is evaluated in this form because near 10 Hz the
// sections' numerator and denominator almost vanish; with coefficients on the 8.24 grid their
// sums at DC are exact, so only the small φ terms carry rounding.
const Curve& phi() {
  static const Curve built = [] {
    Curve out{};
    for (std::size_t i = 0; i < POINTS; ++i) {
      const double s = std::sin(std::numbers::pi * grid::GRID[i] / ampwire::eq::SAMPLE_RATE_HZ);
      out[i] = s * s;
    }
    return out;
  }();
  return built;
}

// The terms of |H(e^jω)|² of a section: |B|² = n0 − φ·(n1 − n2·φ) over |A|² = d0 − φ·(d1 − d2·φ).
// From |B|² = (b0+b1+b2)² − 4(b0·b1 + 4·b0·b2 + b1·b2)·φ + 16·b0·b2·φ², and the same for the
// denominator 1 − a1·z⁻¹ − a2·z⁻², whose coefficients are 1, −a1, −a2.
struct Power {
  double n0, n1, n2, d0, d1, d2;

  explicit Power(const ampwire::eq::EqBiquad& s)
      : n0((s.b0 + s.b1 + s.b2) * (s.b0 + s.b1 + s.b2)),
        n1(4.0 * (s.b0 * s.b1 + 4.0 * s.b0 * s.b2 + s.b1 * s.b2)),
        n2(16.0 * s.b0 * s.b2),
        d0((1.0 - s.a1 - s.a2) * (1.0 - s.a1 - s.a2)),
        d1(4.0 * (-s.a1 - 4.0 * s.a2 + s.a1 * s.a2)),
        d2(-16.0 * s.a2) {}

  // |H|² at the grid point whose sin²(ω/2) is `p`.
  double at(double p) const { return (n0 - p * (n1 - n2 * p)) / (d0 - p * (d1 - d2 * p)); }
};

// 20·log10 |H| of a section at every grid point.
Curve curve_of(const ampwire::eq::EqBiquad& s) {
  const Power power(s);
  const Curve& p = phi();
  Curve out{};
  for (std::size_t i = 0; i < POINTS; ++i) out[i] = 10.0 * std::log10(power.at(p[i]));
  return out;
}

bool kept(const Limits& limits, std::size_t band) {
  return std::find(limits.kept_out.begin(), limits.kept_out.end(), band) != limits.kept_out.end();
}

// The limits against one equaliser in which one band (or none) varies in gain: the other counted
// bands' curves are computed once, and summed in band order around the varying one so that every
// evaluation adds exactly as a plain walk over the bands would.
class Evaluator {
 public:
  static constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();

  Evaluator(const Limits& limits, const eqmodel::EqModel& model, double give_back_db,
            std::size_t varying)
      : limits_(limits), varying_(varying) {
    allowance_from_20_ = std::fmax(give_back_db, 0.0) + 0.5;  // a NaN give-back counts as 0
    before_.fill(-0.0);
    for (std::size_t i : limits.counted(model)) {
      if (i == varying) continue;
      own_ = std::fmax(own_, model.bands[i].gain_db - limits.boost_db);
      const Curve c = curve_of(model.bands[i].section());
      if (varying == NONE || i < varying) {
        for (std::size_t p = 0; p < POINTS; ++p) before_[p] += c[p];
      } else {
        after_.push_back(c);
      }
    }
    if (varying != NONE) band_ = model.bands[varying];
  }

  // Whether the excess with the varying band at `gain_db` is above `threshold`. Each grid point
  // is compared as a power ratio against the one the band may reach there, so no logarithm is
  // taken while bisecting.
  bool exceeds(double gain_db, double threshold) const {
    eqmodel::Band band = band_;
    band.gain_db = gain_db;
    if (!band.acts()) return own_ > threshold;
    if (std::fmax(own_, gain_db - limits_.boost_db) > threshold) return true;
    const Power power(band.section());
    const Curve& room = room_for(threshold);
    const Curve& p = phi();
    for (std::size_t i = 0; i < POINTS; ++i)
      if (power.at(p[i]) > room[i]) return true;
    return false;
  }

  // The excess with the varying band at `gain_db`.
  Excess excess(double gain_db) const {
    double e = own_;
    bool flag = false;
    double value = limits_.boost_db;
    std::optional<Curve> own_curve;
    if (varying_ != NONE) {
      eqmodel::Band band = band_;
      band.gain_db = gain_db;
      if (band.acts()) {
        e = std::fmax(e, gain_db - limits_.boost_db);
        own_curve = curve_of(band.section());
      }
    }
    const auto& f = grid::GRID;
    for (std::size_t p = 0; p < POINTS; ++p) {
      double sum = before_[p];
      if (own_curve) sum += (*own_curve)[p];
      for (const Curve& c : after_) sum += c[p];
      const bool below = f[p] < limits_.no_boost_hz;
      const double allowance = !below ? limits_.boost_db : f[p] < 20.0 ? 0.5 : allowance_from_20_;
      if (sum - allowance > e) {
        e = sum - allowance;
        flag = below;
        value = below ? limits_.no_boost_hz : limits_.boost_db;
      }
    }
    return Excess{std::fmax(e, -1000.0), flag, value};
  }

 private:
  // Per grid point, the largest |H|² of the varying band that keeps the sum within `threshold`.
  const Curve& room_for(double threshold) const {
    if (room_threshold_ != threshold) {
      const auto& f = grid::GRID;
      for (std::size_t p = 0; p < POINTS; ++p) {
        double others = before_[p];
        for (const Curve& c : after_) others += c[p];
        const bool below = f[p] < limits_.no_boost_hz;
        const double allowance = !below ? limits_.boost_db : f[p] < 20.0 ? 0.5 : allowance_from_20_;
        room_[p] = std::pow(10.0, (threshold + allowance - others) / 10.0);
      }
      room_threshold_ = threshold;
    }
    return room_;
  }

  const Limits& limits_;
  std::size_t varying_;
  mutable Curve room_{};
  mutable double room_threshold_ = std::numeric_limits<double>::quiet_NaN();
  eqmodel::Band band_;
  double allowance_from_20_ = 0.5;
  double own_ = -std::numeric_limits<double>::infinity();
  Curve before_{};
  std::vector<Curve> after_;
};

}  // namespace

i18n::Message Reason::message() const {
  // The number is written as the interface writes numbers now; the message is made when it is
  // shown, so it always matches the language it is shown in.
  if (kind_ == Kind::NoBoostBelow) {
    const std::string hz = app::text::hz_value(value_);
    return i18n::format(NO_BOOST_BELOW, hz);
  }
  const std::string db = app::text::number(0, false, value_);
  return i18n::format(kind_ == Kind::CutLimited ? CUT_LIMITED : BOOST_LIMITED, db);
}

std::vector<std::size_t> Limits::counted(const eqmodel::EqModel& model) const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < eqmodel::BANDS; ++i)
    if (!kept(*this, i) && model.bands[i].acts()) out.push_back(i);
  return out;
}

Excess Limits::excess_given(const eqmodel::EqModel& model, double give_back_db) const {
  return Evaluator(*this, model, give_back_db, Evaluator::NONE).excess(0.0);
}

std::optional<Reason> Limits::clamp(eqmodel::EqModel& model, std::size_t band) const {
  const eqmodel::Band& b = model.bands.at(band);
  if (kept(*this, band) || !(b.gain_db > 0) || !b.enabled) return std::nullopt;
  const Evaluator evaluator(*this, model, 0.0, band);
  const double threshold = std::fmax(evaluator.excess(0.0).excess_db, 0.0) + 0.05;
  const Excess worst = evaluator.excess(b.gain_db);
  if (worst.excess_db <= threshold) return std::nullopt;
  double lo = 0.0;
  double hi = b.gain_db;
  for (int step = 0; step < 30; ++step) {
    const double mid = (lo + hi) * 0.5;
    if (evaluator.exceeds(mid, threshold))
      hi = mid;
    else
      lo = mid;
  }
  model.bands[band].gain_db = std::fmax(std::floor(lo * 10.0) / 10.0, 0.0);
  // The limit named is the one that stops the band just above where it is held: far beyond it,
  // at the gain asked for, another limit may be the worst (a band typed up to +30 dB goes past
  // the boost limit by more than it goes past the no-boost rule that holds it at +2.5 dB).
  const Excess holding = evaluator.excess(hi);
  return holding.no_boost ? Reason::no_boost_below(holding.value) : Reason::boost_limited(holding.value);
}

std::vector<Limits> Limits::of_allotment(const autoeq::Allotment& allotment,
                                         std::optional<double> default_no_boost_hz) {
  std::vector<Limits> out;
  const std::size_t groups = std::max<std::size_t>(allotment.reserved_bands.size(), 1);
  for (std::size_t g = 0; g < groups; ++g) {
    Limits limits;
    if (g < allotment.reserved_bands.size())
      for (std::uint8_t number : allotment.reserved_bands[g])
        if (number >= 1 && number <= eqmodel::BANDS) limits.kept_out.push_back(number - 1u);
    limits.boost_db = allotment.rules.max_boost_db;
    std::optional<double> own;
    if (g < allotment.no_boost_below_hz.size()) own = allotment.no_boost_below_hz[g];
    limits.no_boost_hz = own ? *own : default_no_boost_hz.value_or(0.0);
    out.push_back(std::move(limits));
  }
  return out;
}

}  // namespace eqlimits
