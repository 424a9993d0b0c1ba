// The amplifier upgrade as the user sees it: a notice that an upgrade is available, and a modal
// window that explains it before it starts, shows its progress and reports how it ended; with the
// application's step after an upgrade. The main view calls `show` once per frame right after the
// self-update's notices (drawing in amp_upgrade_window.cpp); the application's logic calls `pump`
// once per pass after the manager's. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/device/device.hpp"
#include "app/device/upgrade.hpp"
#include "app/history.hpp"
#include "text/i18n.hpp"

namespace app::amp_upgrade {

using Offer = device::upgrade::Offer;

// The two fields of the application state only this window uses.
struct State {
  // The offer whose window is open before any upgrade started.
  std::optional<Offer> open;
  // The canonical names of the speaker models whose offer the user put off during this run.
  std::vector<std::string> dismissed;
};

// What the user asked of the window this frame.
enum class Action : std::uint8_t { Start = 0, SendLogoAgain = 1, Close = 2 };

// An action with the offer the window showed; `before`: it showed the offer, not the record.
struct Chosen {
  Action action = Action::Close;
  Offer offer;
  bool before = false;
};

i18n::Message completes();
i18n::Message breaking_short();
i18n::Message kept();
// "Orne 2 v1.2 ➡ v1.4", or "Orne 2 v1.4" for a completion or an offer without a held version.
std::string title_of(const Offer& offer);
// "49 %": the progress in whole percent, halves away from zero, with a no-break space.
std::string percent(float progress);

// Whether the window is up: an offer opened before its update started, or the record of one, until
// it is closed.
bool window_up(const State& state, const device::Devices& devices);

// Carries out an action of the window. `before`: the window showed the offer, not the record.
// Start drops an ended record and starts the offer (an error becomes the manager's problem);
// Close forgets an ended record and, for an offer put off before it started, remembers its model
// as dismissed (never a factory offer). Closing is ignored while an upgrade runs.
void apply(Action action, State& state, device::Devices& devices, const device::Wanted& wanted, const Offer& offer,
           bool before);

// What the step after an upgrade changes in the application besides the manager.
struct Application {
  device::Devices& devices;
  history::History<device::Values>& history;
  // The wanted values kept before a raw measurement.
  std::optional<device::Values>& before_raw;
  // Forgets the measurements and the automatic equaliser.
  std::function<void()> forget_measurements;
};
// Once per upgrade, when it is done: after an upgrade that reset the settings, the undo history,
// the values kept before a raw measurement and (unless it was a factory upgrade) the measurements
// are forgotten. A non-breaking upgrade changes nothing here.
void pump(const Application& app);

// ---- drawing (amp_upgrade_window.cpp) ----

// The notice or the window, and the action the user chose, for the application to `apply`.
// `measuring`: a measurement run exists. `offset`: where the self-update's notices left room, in
// points from the bottom. `wait`: why an update may not start now; what starts one is locked,
// saying so.
std::optional<Chosen> show(State& state, const device::Devices& devices, bool measuring, float offset,
                           const std::optional<i18n::Message>& wait = std::nullopt);
// The content before the upgrade starts, and during and after it.
std::optional<Action> before(const device::Devices& devices, const Offer& offer,
                             const std::optional<i18n::Message>& wait = std::nullopt);
std::optional<Action> during(const device::upgrade::Upgrading& record,
                             const std::optional<i18n::Message>& wait = std::nullopt);

}  // namespace app::amp_upgrade
