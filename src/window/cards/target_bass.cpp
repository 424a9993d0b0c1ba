/*
 * Works out which target bass is shown and which is stored. Both functions ask
 * settings.rules(product) for the value in force instead of repeating its rounding and limits.
 */
#include "window/cards/target_bass.hpp"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "base/numbers.hpp"
#include "products/product.hpp"

namespace app::measure_view {

TargetBass target_bass_of(const measurement::MeasureSettings& settings, const autoeq::Rules& product) {
  // The value in force is fed back as if the user had set it, which puts a product's value on the
  // grid. This happens on a copy, so the caller's settings gain no value of their own.
  auto on_grid = settings;
  on_grid.target_bass_db = settings.rules(product).bass_db;
  return {product.bass_db, on_grid.rules(product).bass_db, settings.target_bass_db.has_value()};
}

std::optional<double> settle_target_bass(measurement::MeasureSettings& settings, const autoeq::Rules& product,
                                         std::optional<double> edited, bool to_default) {
  const double before = settings.rules(product).bass_db;
  if (to_default) {
    settings.target_bass_db.reset();
  } else if (edited) {
    settings.target_bass_db = *edited;
    // Read back through the rules, so that the value stored is the one in force and not the raw
    // entry.
    const double g = settings.rules(product).bass_db;
    if (g == product.bass_db) {
      settings.target_bass_db.reset();
    } else {
      settings.target_bass_db = g;
    }
  } else {
    return std::nullopt;
  }
  const double after = settings.rules(product).bass_db;
  // The settings may differ even so: dropping a user's value equal to the product's leaves the
  // bass unchanged. The caller therefore compares the settings separately.
  if (after == before) return std::nullopt;
  spdlog::info("automatic equaliser: the target's bass at {} dB (product: {} dB)", base::plain(after),
               base::plain(product.bass_db));
  return after;
}

bool has_dry_rules(const speaker_system::System& system) {
  return std::any_of(system.slots.begin(), system.slots.end(),
                     [](const auto& slot) { return slot.product && slot.product->rules_dry; });
}

}  // namespace app::measure_view
