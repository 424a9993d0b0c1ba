// The listener's bass shelf: a setting (gain, corner) becomes a snapped low-shelf band, and a band
// a unit already holds is read back as a setting. The tone presets, and the bands a preset plays.
#include <algorithm>
#include <cmath>
#include <utility>

#include "products/product.hpp"

namespace product {

namespace {

// Onto the shelf's steps (halves away from zero) and within its gains; a gain that is not finite
// is 0, and a negative zero becomes zero.
double gain_on_steps(const BassShelf& shelf, double gain_db) {
  const double stepped = std::isfinite(gain_db) ? shelf.step_db * std::round(gain_db / shelf.step_db) : 0.0;
  return std::min(std::max(stepped, shelf.min_db), shelf.max_db) + 0.0;
}

double corner_in_range(const std::pair<double, double>& range, double hz) {
  return std::min(std::max(std::round(hz), range.first), range.second);
}

}  // namespace

eqmodel::Band BassShelf::band_at_hz(double gain_db, double corner_hz) const {
  const double corner =
      hz_range && std::isfinite(corner_hz) ? corner_in_range(*hz_range, corner_hz) : hz;
  return eqmodel::Band{ampwire::eq::EqBandType::ShelfLo, corner, q, gain_on_steps(*this, gain_db),
                       true}
      .snapped();
}

bool BassShelf::holds(const eqmodel::Band& held) const {
  const double f = held.snapped().freq_hz;
  bool corner_ok = false;
  if (hz_range) {
    corner_ok = f >= hz_range->first - 0.5 && f <= hz_range->second + 0.5;
  } else {
    const double f0 = band_at_hz(0.0, hz).freq_hz;
    corner_ok = std::fabs(f - f0) <= 1e-6 * std::max(std::fabs(f0), 1.0);
  }
  return corner_ok && held.enabled && held.kind == ampwire::eq::EqBandType::ShelfLo;
}

double BassShelf::freq_of(const eqmodel::Band& held) const {
  if (!hz_range || !holds(held)) return hz;
  const double f = held.snapped().freq_hz;
  return std::isfinite(f) ? corner_in_range(*hz_range, f) : hz;
}

double BassShelf::gain_of(const eqmodel::Band& held) const {
  return holds(held) ? gain_on_steps(*this, held.gain_db) : 0.0;
}

eqmodel::Band Tone::band_in(std::uint8_t preset) const {
  const auto& b = presets[std::clamp<std::uint8_t>(preset, 1, 3) - 1u];
  return {b.kind, b.freq_hz, b.q, b.gain_db, b.enabled};
}

eqmodel::EqModel as_played(const Product* product, eqmodel::EqModel eq, const PresetPlay& play) {
  if (!product) return eq;
  const auto in_range = [](std::uint8_t band) { return band >= 1 && band <= eqmodel::BANDS; };
  const auto* tone = product->tone && in_range(product->tone->band) ? &*product->tone : nullptr;
  const auto* shelf = product->bass_shelf && in_range(product->bass_shelf->band) ? &*product->bass_shelf : nullptr;
  const bool shared = tone && shelf && tone->band == shelf->band;
  if (shelf && play.shelf && !(shared && play.tone_over_shelf)) eq.bands[shelf->band - 1u] = *play.shelf;
  if (tone && (!shared || play.tone_over_shelf)) eq.bands[tone->band - 1u] = tone->band_in(play.preset);
  return eq;
}

eqmodel::EqModel as_played(const Product* product, eqmodel::EqModel eq, std::uint8_t preset) {
  return as_played(product, std::move(eq), PresetPlay{preset, std::nullopt, false});
}

}  // namespace product
