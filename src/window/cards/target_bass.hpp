// The target's bass and the calibration choice at the top of the automatic-EQ block, for systems
// whose products bring their own equaliser rules: how far the target raises the bass, and the
// natural or dry rules. The settings are worked out here; `target_bass` (window library) draws
// the rows and asks for a new computation when a proposal or a computation is under way.
#pragma once

#include <optional>

#include "app/measure/measure.hpp"
#include "autoeq/autoeq.hpp"
#include "products/speaker_system/speaker_system.hpp"

namespace app::measure_view {

// What the automatic equaliser does for these rows.
class AutoEqActions {
 public:
  virtual ~AutoEqActions() = default;
  // A proposal is shown or a computation runs: a change of its settings computes it again.
  virtual bool under_way() const = 0;
  virtual void start_auto_eq() = 0;
  // The measurement settings as the user changed them.
  virtual void change_settings(measurement::MeasureSettings settings) = 0;
};

// The product's target bass and the one the row shows (the user's, on the half decibel, 0 to 12 dB).
struct TargetBass {
  double product_db = 0;
  // The value the row shows: the one in force on the row's grid (a product's value may lie off
  // it, or above 12 dB).
  double shown_db = 0;
  // The user's value is in force: "Default" can bring the product's back.
  bool own = false;
};
TargetBass target_bass_of(const measurement::MeasureSettings& settings, const autoeq::Rules& product);

// Stores what the user did with the row: a value set (`edited`), or the product's value asked
// back (`to_default`, which forgets the user's value whatever the product's value is). The
// setting is kept only when it differs from the product's. Nothing is stored without an action,
// so that a product value off the half-decibel grid is shown snapped without becoming the
// user's. The new value in force, when it changed.
std::optional<double> settle_target_bass(measurement::MeasureSettings& settings, const autoeq::Rules& product,
                                         std::optional<double> edited, bool to_default);

// The first place whose product has dry rules: the calibration row is shown for it.
bool has_dry_rules(const speaker_system::System& system);

// Draws the rows for the system and applies their changes. `wait`: why a change of them may not
// be computed now (a measurement holds the units, they or the kept measurements are still being
// read); the rows are then locked with it as their hover, and change nothing.
void target_bass(const measurement::MeasureSettings& settings, const speaker_system::System& system,
                 AutoEqActions& actions, const std::optional<i18n::Message>& wait = std::nullopt);

}  // namespace app::measure_view
