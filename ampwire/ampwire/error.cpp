/*
 * Puts protocol errors into words in two forms: a sentence to read, and a structural form that
 * names the variant and its fields. Both visit the stored variant with one lambda per alternative
 * and no catch-all, so an alternative added to the error type does not compile until each form has
 * wording for it. The protected-item names come from a table here, which both forms use for a
 * locked item. The error itself is left unchanged.
 */
#include "ampwire/error.hpp"

#include <array>
#include <cmath>

#include "base/numbers.hpp"

namespace ampwire::status {

// The enum value is the index into the table, so the names must stay in enum order: Equalizer is
// 11 and reads names[11]. The views point at string literals, so the result outlives the call.
std::string_view debug(ProtectedItem item) {
  // The size is written out: a name left out of the list would compile and leave an empty view at
  // the end.
  static constexpr std::array<std::string_view, 14> names = {
      "InputSource",    "VolumeMute", "Preset",           "DeviceSettings", "SoftclipLim",
      "Btl",            "MasterSlave", "UploadFilters",   "UpdateFirmware", "DacFilter",
      "DigitalLeftRight", "Equalizer", "MotionFeedback", "Routing",
  };
  const auto i = static_cast<std::size_t>(item);
  // A value cast from a raw number can lie above 13; it gets the type's name instead of a read
  // past the table.
  return i < names.size() ? names[i] : std::string_view("ProtectedItem");
}

}  // namespace ampwire::status

namespace ampwire::error {

namespace {

// Joins the call operators of several lambdas into one overload set, from which std::visit picks
// by the type of the alternative held.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Doubled braces are fmt's escape for literal ones, so code 2 begins "Os { code: 2, message: ".
std::string io_debug(const std::error_code& code) {
  return fmt::format("Os {{ code: {}, message: {} }}", code.value(), base::debug(code.message()));
}

// A value refused as out of range may be anything a file held: 1.8e308 is said in a few
// characters, not in its 309 digits.
std::string value_text(double v) {
  // The magnitude lets one pair of limits serve both signs.
  const double size = std::fabs(v);
  // Zero is excluded by name because it would otherwise count as below 1e-6. NaN and the
  // infinities also take the plain form; 1e15 is already brief, 1e-6 still plain.
  return std::isfinite(v) && size != 0.0 && (size < 1e-6 || size >= 1e15) ? base::brief(v) : base::plain(v);
}

}  // namespace

// std::visit needs the same return type from every lambda, hence the explicit std::string around
// fixed texts.
std::string Error::display() const {
  return std::visit(
      Overloaded{
          [](const OutOfRange& e) { return fmt::format("{} out of range: {}", e.what, value_text(e.value)); },
          [](const InvalidArgument& e) { return "invalid argument: " + e.text; },
          [](const Refused& e) { return "refused by the safety gate: " + e.text; },
          [](const Timeout& e) { return fmt::format("timeout: no 0x{:02X} reply to {}", e.expected, e.request); },
          [](const NotResponding& e) {
            return fmt::format("device not responding ({} consecutive timeouts)", e.count);
          },
          [](const LoadTimeout& e) {
            return "preset load did not complete within " + base::debug(e.waited);
          },
          [](const Disconnected&) { return std::string("device disconnected"); },
          [](const Transport& e) { return "transport error: " + e.text; },
          [](const Protocol& e) { return "unexpected reply: " + e.text; },
          [](const NotApplied& e) {
            return "state write not applied (bytes " + base::debug(e.bytes) + " differ)";
          },
          [](const VerifyFailed& e) { return fmt::format("verification failed at 0x{:05X}: {}", e.addr, e.detail); },
          [](const FlashWriteFailed& e) { return fmt::format("flash write failed at 0x{:05X}", e.addr); },
          [](const BusFailure& e) { return fmt::format("storage bus failure (commit status 0x{:02X})", e.status); },
          [](const Bootloader&) {
            return std::string(
                "device is in bootloader mode; flash a firmware image to recover it (tarnic firmware "
                "recover)");
          },
          [](const ModelMismatch& e) {
            return fmt::format("model mismatch: USB says {}, device type byte is 0x{:02X}", model::debug(e.usb),
                               e.device_type);
          },
          [](const Unsupported& e) { return "unsupported: " + e.text; },
          [](const Locked& e) {
            return fmt::format("device is locked: {} is not allowed", status::debug(e.item));
          },
          [](const NotFound& e) { return "device not found: " + e.text; },
          [](const Io& e) { return "I/O error: " + e.code.message(); },
      },
      v_);
}

// Numbers are decimal here where the display text uses hex: a time-out waiting for reply 0x1F says
// "expected: 31".
std::string Error::debug() const {
  return std::visit(
      Overloaded{
          [](const OutOfRange& e) {
            // The value bypasses value_text and keeps its decimal point, so preset 4 gives "value:
            // 4.0".
            return fmt::format("OutOfRange {{ what: {}, value: {} }}", base::debug(e.what), base::debug(e.value));
          },
          [](const InvalidArgument& e) { return "InvalidArgument(" + base::debug(e.text) + ")"; },
          [](const Refused& e) { return "Refused(" + base::debug(e.text) + ")"; },
          [](const Timeout& e) {
            return fmt::format("Timeout {{ request: {}, expected: {} }}", base::debug(e.request), e.expected);
          },
          [](const NotResponding& e) { return fmt::format("NotResponding({})", e.count); },
          [](const LoadTimeout& e) { return "LoadTimeout(" + base::debug(e.waited) + ")"; },
          [](const Disconnected&) { return std::string("Disconnected"); },
          [](const Transport& e) { return "Transport(" + base::debug(e.text) + ")"; },
          [](const Protocol& e) { return "Protocol(" + base::debug(e.text) + ")"; },
          [](const NotApplied& e) { return "NotApplied { bytes: " + base::debug(e.bytes) + " }"; },
          [](const VerifyFailed& e) {
            return fmt::format("VerifyFailed {{ addr: {}, detail: {} }}", e.addr, base::debug(e.detail));
          },
          [](const FlashWriteFailed& e) { return fmt::format("FlashWriteFailed {{ addr: {} }}", e.addr); },
          [](const BusFailure& e) { return fmt::format("BusFailure({})", e.status); },
          [](const Bootloader&) { return std::string("Bootloader"); },
          [](const ModelMismatch& e) {
            return fmt::format("ModelMismatch {{ usb: {}, device_type: {} }}", model::debug(e.usb), e.device_type);
          },
          [](const Unsupported& e) { return "Unsupported(" + base::debug(e.text) + ")"; },
          [](const Locked& e) { return fmt::format("Locked({})", status::debug(e.item)); },
          [](const NotFound& e) { return "NotFound(" + base::debug(e.text) + ")"; },
          [](const Io& e) { return "Io(" + io_debug(e.code) + ")"; },
      },
      v_);
}

}  // namespace ampwire::error
