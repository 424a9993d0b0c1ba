/*
 * Models a nine-band equaliser and carries it between plain numbers, the protocol's types and
 * JSON. Values are snapped to fixed steps before they are designed, validated or encoded, so a
 * computed curve and an encoded equaliser start from the same numbers. Band::section turns one
 * band into filter coefficients, and the response methods combine the bands that act. to_input_eq
 * leads to the protocol and from_block back from it, with notes on what could not be taken over as
 * it was. The JSON readers check shape and types but not ranges, which are left to to_input_eq and
 * out_of_range.
 */
#include "products/eqmodel.hpp"

#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <cstdint>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/numbers.hpp"
#include "products/eqmodel_texts.hpp"
#include "text/i18n_format.hpp"
#include "text/json_read.hpp"
#include "text/json_text.hpp"

namespace eqmodel {

using namespace eqmodel_texts;

// Exact products of a 53-bit significand and a scale, shifted by up to 126 bits.
__extension__ typedef unsigned __int128 U128;

using ampwire::eq::EqBandType;
using ampwire::eq::EqBiquad;
using json = nlohmann::ordered_json;

// ---- snapping -----------------------------------------------------------------------------

double snap(double x, double scale) {
  // Infinities and NaN pass through unchanged, so a NaN gain still counts as acting in Band::acts.
  if (!std::isfinite(x)) return x;
  if (x == 0.0) return 0.0;
  // x = m·2^e exactly, m a 53-bit integer; the rounding is decided on m·s·2^e, never on the
  // rounded product x·s (100.005 lies below the tie and must stay 100.0).
  int exp2 = 0;
  // frexp gives a fraction in [0.5, 1), so 53 bits hold every significant bit of x and the cast to
  // an integer loses nothing.
  const double frac = std::frexp(std::fabs(x), &exp2);
  const auto m = static_cast<std::uint64_t>(std::ldexp(frac, 53));
  const int e = exp2 - 53;
  // The scale must be a positive whole number, since the cast drops any fraction. At 100 or 1000
  // the product stays below 2^63.
  const auto s = static_cast<std::uint64_t>(scale);
  const U128 product = static_cast<U128>(m) * s;
  U128 n = 0;
  constexpr U128 limit = static_cast<U128>(1) << 63;
  if (e >= 0) {
    // From e = 0 up, x is a whole number and already lies on a step. Shifting by at most 40 keeps
    // the product below 2^103, within the 128 bits.
    if (e > 40) return x;
    n = product << e;
    if (n >= limit) return x;
  } else if (-e <= 126) {
    const int shift = -e;
    n = product >> shift;
    const U128 rest = product - (n << shift);
    const U128 half = static_cast<U128>(1) << (shift - 1);
    // Ties go to the even step: at scale 1000, 0.0625 is 62.5 steps and becomes 0.062, while
    // 0.1875 is 187.5 steps and becomes 0.188.
    if (rest > half || (rest == half && (n & 1) != 0)) ++n;
    if (n >= limit) return x;
  }
  // n is still 0 when x was too small for the shift, so such a value becomes 0.
  const double magnitude = static_cast<double>(static_cast<std::uint64_t>(n)) / scale;
  // Adding 0.0 turns a negative zero into a plain one: −0.0004 at scale 1000 gives 0.0, not −0.0.
  return (std::signbit(x) ? -magnitude : magnitude) + 0.0;
}

// ---- Band ---------------------------------------------------------------------------------

Band Band::snapped() const {
  // Steps are 0.01 Hz for the frequency and 0.001 for Q and gain: 99.996 Hz becomes 100 Hz, and
  // 2.9996 dB becomes 3 dB.
  return Band{kind, snap(freq_hz, 100.0), snap(q, 1000.0), snap(gain_db, 1000.0), enabled};
}

ampwire::eq::EqBand Band::to_protocol() const {
  return ampwire::eq::EqBand{kind, freq_hz, q, gain_db, enabled};
}

EqBiquad Band::section() const {
  // The design is taken through its fixed-point words and back, so curves show the coefficients as
  // rounded for the protocol, not the ideal ones.
  auto designed = snapped().to_protocol().design();
  // A band that cannot be designed passes the signal through, so callers need no error path while
  // computing a curve.
  if (!designed) return EqBiquad::pass_through();
  auto words = designed->words();
  if (!words) return *designed;
  constexpr double unit = 1.0 / 16777216.0;  // 2^-24
  const auto& w = *words;                    // b2, b1, b0, a2, a1
  // The words are stored in another order than the fields b0, b1, b2, a1, a2, hence the crossed
  // indices. A word of 16777216 reads as 1.0.
  return EqBiquad{w[2] * unit, w[1] * unit, w[0] * unit, w[4] * unit, w[3] * unit};
}

// The snapped gain decides: 0.0004 dB counts as none, while 0.0006 dB becomes 0.001 dB and acts.
bool Band::acts() const { return enabled && snap(gain_db, 1000.0) != 0.0; }

std::string Band::debug() const {
  return fmt::format("Band {{ kind: {}, freq_hz: {}, q: {}, gain_db: {}, enabled: {} }}",
                     ampwire::eq::name(kind), base::debug(freq_hz), base::debug(q),
                     base::debug(gain_db), base::debug(enabled));
}

// ---- EqModel ------------------------------------------------------------------------------

EqModel EqModel::hfd_default() {
  EqModel model;
  // Every band is enabled but at 0 dB, so is_flat holds for this model.
  for (std::size_t i = 0; i < BANDS; ++i)
    model.bands[i] = Band{EqBandType::BoostCut, DEFAULT_HZ[i], 0.7, 0.0, true};
  return model;
}

EqModel EqModel::snapped() const {
  EqModel out;
  for (std::size_t i = 0; i < BANDS; ++i) out.bands[i] = bands[i].snapped();
  return out;
}

double EqModel::magnitude_db(double freq_hz) const {
  // Sections in series multiply, so their decibels add. Each call designs the acting bands afresh;
  // for many frequencies, responses designs them once.
  double sum = 0.0;
  for (const Band& band : bands)
    if (band.acts()) sum += band.section().magnitude_db(freq_hz);
  return sum;
}

bool EqModel::is_flat() const {
  for (const Band& band : bands)
    if (band.acts()) return false;
  return true;
}

std::vector<EqBiquad> EqModel::sections() const {
  // Bands that do not act are skipped, so an index in this list is not a band number, and a flat
  // equaliser gives an empty list.
  std::vector<EqBiquad> out;
  for (const Band& band : bands)
    if (band.acts()) out.push_back(band.section());
  return out;
}

std::vector<response::C64> EqModel::responses(std::span<const double> freqs_hz) const {
  const std::vector<EqBiquad> acting = sections();  // designed once, used at every frequency
  std::vector<response::C64> out;
  out.reserve(freqs_hz.size());
  for (double f : freqs_hz) {
    const double w = 2.0 * std::numbers::pi * f / ampwire::eq::SAMPLE_RATE_HZ;
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = std::polar(1.0, -2.0 * w);
    std::complex<double> h = 1.0;
    // The feedback terms are subtracted, matching the sign convention of a1 and a2. With no acting
    // section h stays 1.
    for (const EqBiquad& s : acting) h *= (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 - s.a1 * z1 - s.a2 * z2);
    out.push_back(response::C64{h.real(), h.imag()});
  }
  return out;
}

std::optional<std::string> out_of_range(const EqModel& model) {
  // Disabled bands are checked too, and only the first failure is reported. A value that snaps
  // onto a limit passes.
  for (const auto& band : model.bands) {
    if (auto ok = band.snapped().to_protocol().validate(); !ok) return ok.error().display();
  }
  return std::nullopt;
}

std::expected<ampwire::eq::InputEq, i18n::Message> EqModel::to_input_eq(
    std::optional<bool> active) const {
  // Validation and encoding both use this snapped copy; the caller's model keeps its own values.
  const EqModel model = snapped();
  std::array<ampwire::eq::EqBand, BANDS> protocol_bands{};
  for (std::size_t i = 0; i < BANDS; ++i) {
    protocol_bands[i] = model.bands[i].to_protocol();
    if (auto ok = protocol_bands[i].validate(); !ok) {
      const std::string why = ok.error().display();
      const std::size_t n = i + 1;
      return std::unexpected(i18n::format(BAND_OUT_OF_RANGE, n, why));
    }
  }
  auto input = ampwire::eq::InputEq::from_bands(protocol_bands);
  if (!input) {
    // Nine bands always fit; kept as a refusal rather than a crash should that ever change.
    const std::string why = input.error().display();
    return std::unexpected(i18n::Message::same(why));
  }
  input->active = active;
  // A trial encoding whose block is discarded: it turns an equaliser that cannot be encoded into a
  // refusal here. It comes after active is set, so it tests exactly what is returned.
  if (auto block = input->to_block(); !block) {
    const std::string why = block.error().display();
    return std::unexpected(i18n::format(CANNOT_ENCODE, why));
  }
  return *input;
}

std::string EqModel::debug() const {
  std::string out = "EqModel { bands: [";
  for (std::size_t i = 0; i < BANDS; ++i) {
    if (i) out += ", ";
    out += bands[i].debug();
  }
  return out + "] }";
}

// ---- from a block -------------------------------------------------------------------------

namespace {

Band default_off(std::size_t index) {
  // Unlike the bands of hfd_default, this one is disabled: it fills a place from which no band
  // could be read.
  return Band{EqBandType::BoostCut, DEFAULT_HZ[index], 0.7, 0.0, false};
}

Band of_protocol(const ampwire::eq::EqBand& band) {
  return Band{band.kind, band.freq_hz, band.q, band.gain_db, band.enabled};
}

i18n::Message note_recalculated(std::size_t n) { return i18n::format(BAND_RECALCULATED, n); }

i18n::Message note_foreign(std::size_t n) { return i18n::format(BAND_FOREIGN, n); }

}  // namespace

ReadBack from_block(const ampwire::eq::EqBlock& block) {
  ReadBack out;
  // An erased block has no bands to read, so the default model stands in and exact is cleared.
  if (block.erased) {
    out.model = EqModel::hfd_default();
    out.exact = false;
    out.notes.push_back(BLOCK_EMPTY);
    return out;
  }
  const ampwire::eq::InputEq input = block.to_input_eq();
  for (std::size_t i = 0; i < BANDS; ++i) {
    const auto& section = input.sections[i];
    if (const auto* band = std::get_if<ampwire::eq::EqBand>(&section)) {
      out.model.bands[i] = of_protocol(*band);
    } else if (std::holds_alternative<ampwire::eq::Bypass>(section)) {
      // A bypassed section is an ordinary state: it adds no note and leaves exact alone.
      out.model.bands[i] = default_off(i);
    } else {
      out.exact = false;
      const auto& record = block.records[i];
      // A NaN frequency or Q fails these comparisons as well, so it is treated as unusable.
      const bool usable = record.kind && record.freq_hz > 0.0 && record.q > 0.0;
      // The fallback kind only fills the field; without a stored kind the record is not usable and
      // this band is dropped.
      const ampwire::eq::EqBand stored{record.kind.value_or(EqBandType::BoostCut), record.freq_hz,
                                       record.q, record.gain_db, record.enabled};
      if (usable && stored.validate()) {
        // Only the stored parameters are taken over. The section's coefficients are not kept,
        // which is why the note is added and exact is false.
        out.model.bands[i] = of_protocol(stored);
        out.notes.push_back(note_recalculated(i + 1));
      } else {
        out.model.bands[i] = default_off(i);
        out.notes.push_back(note_foreign(i + 1));
      }
    }
  }
  return out;
}

// ---- JSON ---------------------------------------------------------------------------------

json to_json(const Band& band) {
  json j = json::object();
  j["kind"] = std::string(ampwire::eq::name(band.kind));
  // Values are written unsnapped. The library writes a NaN or infinity as null, which number reads
  // back as NaN.
  j["freq_hz"] = band.freq_hz;
  j["q"] = band.q;
  j["gain_db"] = band.gain_db;
  j["enabled"] = band.enabled;
  return j;
}

json to_json(const EqModel& model) {
  json bands = json::array();
  for (const Band& band : model.bands) bands.push_back(to_json(band));
  json j = json::object();
  j["bands"] = std::move(bands);
  return j;
}

std::string to_json_text(const EqModel& model, bool indented) {
  return indented ? to_json(model).dump(2) : to_json(model).dump();
}

namespace {

using json_text::invalid_type;

std::string duplicate(std::string_view key) { return fmt::format("duplicate field `{}`", key); }

std::expected<double, std::string> number(const json& v) {
  if (v.is_null()) return std::nan("");  // how a non-finite value is written
  if (!v.is_number()) return std::unexpected(invalid_type(v, "f64"));
  return v.get<double>();
}

}  // namespace

std::expected<Band, std::string> band_from_json(const json& value) {
  static constexpr std::array<std::string_view, 5> KEYS{"kind", "freq_hz", "q", "gain_db", "enabled"};
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct Band"));
  // Which of two values was meant nobody knows: the band is refused rather than take the last.
  if (auto twice = json_read::repeated_among(value, KEYS)) return std::unexpected(duplicate(*twice));
  Band band;
  for (std::string_view key : KEYS)
    if (!value.contains(key)) return std::unexpected(fmt::format("missing field `{}`", key));
  const json& kind = value.at("kind");
  if (!kind.is_string()) return std::unexpected(invalid_type(kind, "enum EqBandType"));
  auto parsed = ampwire::eq::band_type_from_json(kind);
  if (!parsed)
    return std::unexpected(fmt::format(
        "unknown variant `{}`, expected one of `BoostCut`, `ShelfLo`, `ShelfHi`",
        kind.get_ref<const std::string&>()));
  band.kind = *parsed;
  // The pointers lead into the local band, which is returned only once every field has been read.
  // Ranges are not checked, so NaN gets through.
  for (auto [key, field] : {std::pair{"freq_hz", &band.freq_hz}, std::pair{"q", &band.q},
                            std::pair{"gain_db", &band.gain_db}}) {
    auto x = number(value.at(key));
    if (!x) return std::unexpected(x.error());
    *field = *x;
  }
  const json& enabled = value.at("enabled");
  if (!enabled.is_boolean()) return std::unexpected(invalid_type(enabled, "a boolean"));
  band.enabled = enabled.get<bool>();
  return band;
}

std::expected<EqModel, std::string> model_from_json(const json& value) {
  static constexpr std::array<std::string_view, 1> KEYS{"bands"};
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct EqModel"));
  if (auto twice = json_read::repeated_among(value, KEYS)) return std::unexpected(duplicate(*twice));
  if (!value.contains("bands")) return std::unexpected("missing field `bands`");
  const json& bands = value.at("bands");
  if (!bands.is_array()) return std::unexpected(invalid_type(bands, "an array of length 9"));
  // Eight or ten bands are refused; nothing is padded or cut off.
  if (bands.size() != BANDS)
    return std::unexpected(
        fmt::format("invalid length {}, expected an array of length 9", bands.size()));
  EqModel model;
  for (std::size_t i = 0; i < BANDS; ++i) {
    auto band = band_from_json(bands[i]);
    // The first faulty band ends the reading, and its error is passed on without the band's
    // number.
    if (!band) return std::unexpected(band.error());
    model.bands[i] = *band;
  }
  return model;
}

}  // namespace eqmodel
