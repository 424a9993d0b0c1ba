// The catalogue's small queries: logos, FIR readiness, admitted DSP families.
#include <algorithm>

#include "products/models/names.hpp"

namespace models {

// Compares addresses, so a copy of a catalogue logo is not known, even with the same picture.
// Models without a logo are passed over.
bool known_logo(const ModelLogo& logo, Models models) {
  return std::any_of(models.begin(), models.end(), [&](const ModelRef& m) { return m->logo && &*m->logo == &logo; });
}

bool known_logo(const ampwire::logo::LogoImage& image, Models models) {
  return std::any_of(models.begin(), models.end(),
                     [&](const ModelRef& m) { return m->logo && &m->logo->image == &image; });
}

bool fir_ready(const model::BasePreset& base, const ampwire::status::StatusReport& status, std::uint8_t preset) {
  // Presets count from 1 and the status arrays from 0, so this guard has to come before the
  // subtraction: preset 0 would index far outside them.
  if (preset < 1 || preset > 3) return false;
  const ampwire::status::FirFlags flags = status.fir_flags[preset - 1u];
  const ampwire::status::FirApplication application = status.fir_application[preset - 1u];
  const auto ready = [&](unsigned channel) { return flags.channel_loaded(channel) && flags.channel_enabled(channel); };

  if (const ampwire::fir::FirFilter* input = base.fir.global_filter()) {
    // Channel 4 is the input FIR.
    return !input->enabled || (ready(4) && application.code == 0);
  }
  if (const auto* outputs = base.fir.channel_filters()) {
    const auto plays = [](const std::optional<ampwire::fir::FirFilter>& f) { return f && f->enabled; };
    // Output filters count as ready only under code 1. Filter k = 0 needs channel 1 both loaded
    // and enabled, and absent or disabled filters ask nothing.
    if (application.code == 1) {
      for (std::size_t k = 0; k < outputs->size(); ++k)
        if (plays((*outputs)[k]) && !ready(static_cast<unsigned>(k + 1))) return false;
      return true;
    }
    // Under another code, one enabled output filter is enough to answer no.
    return std::none_of(outputs->begin(), outputs->end(), plays);
  }
  return true;
}

std::vector<speaker_system::DspModel> admitted(Models models, std::span<const product::ProductRef> products) {
  std::vector<speaker_system::DspModel> out;
  for (const ModelRef& m : models)
    for (speaker_system::DspModel d : m->system.models()) out.push_back(d);
  for (const product::ProductRef& p : products) out.insert(out.end(), p->amps.begin(), p->amps.end());
  // std::unique drops only neighbouring repeats, so the sort must come first. The result is
  // ascending, with each family once.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<speaker_system::DspModel> dsp_models() {
  const std::vector<product::ProductRef>& products = product::PRODUCTS.list();
  return admitted(MODELS, products);
}

}  // namespace models
