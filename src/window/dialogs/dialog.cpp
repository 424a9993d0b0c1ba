/*
 * Answers two questions about a dialog without drawing it: how wide its content is, and whether
 * the restore must warn about the subwoofers.
 */
#include "window/dialogs/dialog.hpp"

#include "text/i18n_format.hpp"
#include "window/dialogs/dialog_texts.hpp"
#include "window/dialogs/prompts.hpp"

namespace app::dialogs {

using namespace dialog_texts;

// The message is shown as a warning under the restore question; it does not lock the button.
std::optional<i18n::Message> sub_reset_refusal(const device::Devices& devices) {
  if (!devices.eq_only()) return std::nullopt;
  return i18n::format(SUB_RESET_EQ_ONLY);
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
  // The visitor needs an overload for every kind, so a new dialog does not compile until it has a
  // width here.
  return std::visit(Width{window_width}, dialog);
}

}  // namespace app::dialogs
