#include "window/dialogs/report_windows.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "app/device/session.hpp"
#include "app/device/upgrade.hpp"
#include "text/i18n_format.hpp"
#include "window/dialogs/diagnostic.hpp"
#include "window/dialogs/report_windows_texts.hpp"

namespace app::view {

namespace {

using namespace report_windows_texts;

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

std::optional<i18n::Message> diagnostic_wait(const device::Devices& devices) {
  if (devices.upgrades().runs()) return i18n::format(WAITS_FOR_UPDATE);
  switch (devices.sessions().state()) {
    case device::Session::Measuring: return i18n::format(WAITS_FOR_MEASUREMENT);
    case device::Session::Ending:
    case device::Session::Stopping: return i18n::format(WAITS_FOR_PUT_BACK);
    case device::Session::SoundCut: return i18n::format(WAITS_FOR_SOUND);
    case device::Session::Idle: break;
  }
  // A restore that waits for its unit's password counts as well: until it is done, the unit does
  // not hold what the diagnostic would describe for good.
  const auto& units = devices.units();
  if (std::ranges::any_of(units, [](const auto& entry) { return entry.second.restore.has_value(); })) {
    return i18n::format(WAITS_FOR_PUT_BACK);
  }
  // A write under way is said first, as the status line says it.
  if (devices.sending()) return device::sending_units();
  // A unit still being opened or identified is not listed yet, and does not count: one that never
  // answers would otherwise hold back the very diagnostic that says what the computer sees over USB.
  if (devices.queue().reading() || devices.listed_unread()) return device::reading_units();
  return std::nullopt;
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
