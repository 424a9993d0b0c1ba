/*
 * Carries out what the user chose in the upgrade window and, once an upgrade has settled, drops
 * what it made stale. Before a start the open offer keeps the window up, afterwards the manager's
 * record does, so closing has to clear both. The step after an upgrade acts only on a breaking
 * one.
 */
#include "app/amp_upgrade.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/amp_upgrade_texts.hpp"
#include "app/device/session.hpp"
#include "app/device/upgrade.hpp"
#include "text/i18n_format.hpp"

namespace app::amp_upgrade {

using namespace amp_upgrade_texts;

i18n::Message completes() { return i18n::format(BASE_IN_PRESET_1); }

i18n::Message breaking_short() { return i18n::format(SETTINGS_RESET); }

i18n::Message kept() { return i18n::format(SETTINGS_KEPT); }

std::string title_of(const Offer& offer) {
  if (!offer.to) return {};
  const auto& to = *offer.to;
  // A resumed offer shows the target alone even when the held version is known: from 1.2 to 1.4
  // reads "v1.4".
  const std::string transition = offer.from && !offer.resume ? fmt::format("v{} \u27a1 v{}", *offer.from, to.version)
                                                             : fmt::format("v{}", to.version);
  return fmt::format("{} {} {}", to.name, to.variant, transition);
}

std::string percent(float progress) {
  const double shown = std::round(static_cast<double>(progress) * 100.0);
  // Casting a NaN or an infinity to an integer is undefined, so either shows as 0.
  return fmt::format("{}\u00a0%", static_cast<long long>(std::isfinite(shown) ? shown : 0.0));
}

bool window_up(const State& state, const device::Devices& devices) {
  return state.open.has_value() || devices.upgrades().record().has_value();
}

void apply(Action action, State& state, device::Devices& devices, const device::Wanted& wanted, const Offer& offer,
           bool before) {
  switch (action) {
    case Action::Start: {
      devices.close_upgrade();
      if (auto started = devices.start_upgrade(offer, wanted); !started) devices.show_problem(started.error());
      // Cleared after a failed start too: the problem reports the error, and the offer no longer
      // keeps the window up.
      state.open.reset();
      return;
    }
    case Action::SendLogoAgain: devices.retry_logo(); return;
    case Action::Close:
      if (devices.upgrades().runs()) return;
      devices.close_upgrade();
      state.open.reset();
      if (before && !offer.factory && offer.to) state.dismissed.push_back(offer.to->canonical_name);
      return;
  }
}

void pump(const Application& app) {
  const auto done = app.devices.settle_upgrade();
  if (!done || !done->breaking) return;
  app.history.clear();
  // Left in place, these values would be restored by the application's put_back_after_raw over the
  // settings just reset.
  app.before_raw.reset();
  app.devices.forget_before_raw();
  if (!done->factory && app.forget_measurements) app.forget_measurements();
}

}  // namespace app::amp_upgrade
