#include "app/amp_upgrade.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace app::amp_upgrade {

i18n::Message completes() {
  return {"La configuration de base n'est que dans le preset 1 des amplis\u00a0: elle est installée dans les autres "
          "pour pouvoir choisir le preset. Vos réglages sont conservés.",
          "The base configuration is only in preset 1 of the amplifiers: it is installed in the others so that the "
          "preset can be chosen. Your settings are kept.",
          "Die Grundkonfiguration ist nur im Preset 1 der Verstärker: Sie wird in die anderen installiert, damit das "
          "Preset gewählt werden kann. Ihre Einstellungen bleiben erhalten.",
          "Grunnkonfigurasjonen ligger bare i preset 1 på forsterkerne: den installeres i de andre, slik at presetet "
          "kan velges. Innstillingene dine beholdes."};
}

i18n::Message breaking_short() {
  return {"Mise à jour majeure\u00a0: vos réglages seront remis à zéro, il faudra refaire les mesures.",
          "Major update: your settings will be reset, the measurements will have to be made again.",
          "Großes Update: Ihre Einstellungen werden zurückgesetzt, die Messungen sind zu wiederholen.",
          "Større oppdatering: innstillingene dine blir tilbakestilt, og målingene må gjøres på nytt."};
}

i18n::Message kept() {
  return {"Vos réglages (sub, égaliseur) sont conservés.", "Your settings (sub, equaliser) are kept.",
          "Ihre Einstellungen (Sub, Equalizer) bleiben erhalten.", "Innstillingene dine (sub, equalizer) beholdes."};
}

std::string title_of(const Offer& offer) {
  if (!offer.to) return {};
  const auto& to = *offer.to;
  const std::string transition = offer.from && !offer.resume ? fmt::format("v{} \u27a1 v{}", *offer.from, to.version)
                                                             : fmt::format("v{}", to.version);
  return fmt::format("{} {} {}", to.name, to.variant, transition);
}

std::string percent(float progress) {
  const double shown = std::round(static_cast<double>(progress) * 100.0);
  return fmt::format("{}\u00a0%", static_cast<long long>(std::isfinite(shown) ? shown : 0.0));
}

void apply(Action action, State& state, device::Devices& devices, const device::Wanted& wanted, const Offer& offer,
           bool before) {
  switch (action) {
    case Action::Start: {
      devices.close_upgrade();
      if (auto started = devices.start_upgrade(offer, wanted); !started) devices.problem = started.error();
      state.open.reset();
      return;
    }
    case Action::SendLogoAgain: devices.retry_logo(); return;
    case Action::Close:
      if (devices.upgrade_runs()) return;
      devices.close_upgrade();
      state.open.reset();
      if (before && !offer.factory && offer.to) state.dismissed.push_back(offer.to->canonical_name);
      return;
  }
}

void pump(const Application& app) {
  auto& record = app.devices.upgrade;
  if (!record || record->stage != device::upgrade::Stage::Done || record->handled) return;
  record->handled = true;
  if (!record->offer.breaking) return;
  app.history.clear();
  app.before_raw.reset();
  app.devices.before_raw.reset();
  if (!record->offer.factory && app.forget_measurements) app.forget_measurements();
}

}  // namespace app::amp_upgrade
