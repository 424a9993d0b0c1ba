#include "window/dialogs/dialog.hpp"

#include "text/i18n_format.hpp"
#include "window/dialogs/dialog_texts.hpp"
#include "window/dialogs/prompts.hpp"

namespace app::dialogs {

using namespace dialog_texts;

std::optional<i18n::Message> sub_reset_refusal(const device::Devices& devices) {
  if (!devices.eq_only()) return std::nullopt;
  return i18n::format(SUB_RESET_EQ_ONLY);
}

void restore_factory_settings(Context& context) {
  // Where the subwoofers cannot be written, their wanted values stay what the units hold, so
  // that nothing on screen claims a reset that never reaches them.
  const bool subs_writable = !sub_reset_refusal(context.devices);
  if (subs_writable) {
    context.wanted.adjustments.sub_gain_db = 0.0;
    context.wanted.adjustments.sub_delay_samples = 0;
  }
  context.actions.eq_defaults();
  if (!subs_writable) return;
  context.wanted.store();
  context.wanted.sub_chosen = true;
  const auto at = context.devices.now() + device::SUB_DEBOUNCE;
  context.devices.writes().send_sub_at(at);
  if (!context.actions.restore_pending()) context.actions.follow_sub(at);
}

float width_of(const Dialog& dialog, float window_width) {
  struct Width {
    float window;
    float operator()(const TestProfile&) const { return 400; }
    float operator()(const FactorySettings&) const { return 400; }
    float operator()(const EqDefaults&) const { return 400; }
    float operator()(const About&) const { return 380; }
    float operator()(const Systems&) const { return 560; }
    float operator()(const Diagnostic&) const { return 440; }
    float operator()(const Report&) const { return 440; }
    float operator()(const Products&) const { return 560; }
    float operator()(const KeptMeasurements&) const { return 420; }
    float operator()(const MicGuide&) const { return guide_width(window); }
  };
  return std::visit(Width{window_width}, dialog);
}

}  // namespace app::dialogs
