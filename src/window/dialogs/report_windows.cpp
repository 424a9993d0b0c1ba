#include "window/dialogs/report_windows.hpp"

#include <fmt/format.h>

#include <utility>

#include "app/device/debounce.hpp"
#include "window/dialogs/diagnostic.hpp"

namespace app::view {

namespace {

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view BLANK = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(BLANK);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(BLANK) - first + 1);
}

// The sender's answer: the sent notice, or the failure shown with the note given back.
void sent(dialogs::State& state, const std::expected<void, std::string>& handed, std::string note) {
  if (handed) {
    state.report_sent = true;
    state.report_send_failed.reset();
    return;
  }
  state.report_note = std::move(note);
  state.report_send_failed = handed.error();
}

}  // namespace

bool diagnostic_busy(const device::Devices& devices) {
  for (const auto& snapshot : devices.link_state().devices) {
    const auto it = devices.units().find(snapshot.descriptor.path);
    if (it == devices.units().end() || !it->second.read) return true;
  }
  if (!devices.queue().idle() || devices.debounced().waiting()) return true;
  return devices.base_refusal().has_value();
}

void send_report(dialogs::Context& context) {
  auto& state = context.state;
  auto taken = context.actions.take_report();
  if (!taken) return;
  auto report = std::move(*taken);
  std::string note = std::exchange(state.report_note, {});
  const auto handed = context.actions.send_measurement_report(report, note);
  // A report the sender could not take stays pending, so that "Send" can try again.
  if (!handed) context.actions.keep_report(std::move(report));
  sent(state, handed, std::move(note));
}

void send_diagnostic(dialogs::Context& context) {
  auto& state = context.state;
  const systems::Record* record = nullptr;
  if (context.systems.current()) record = context.systems.record(*context.systems.current());
  auto diagnostic = diagnostic::report(context.devices, record);
  std::string note = std::exchange(state.report_note, {});
  std::string text = std::move(diagnostic.text);
  if (const auto words = trimmed(note); !words.empty()) text = fmt::format("What the user says: {}\n\n{}", words, text);
  const auto handed =
      context.actions.send_report(std::move(text), report::Kind::Diagnostic, std::move(diagnostic.files));
  sent(state, handed, std::move(note));
}

}  // namespace app::view
