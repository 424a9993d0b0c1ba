// The systems window's operations on the application's values: a stored system opened and
// closed without its amplifiers, the offer for replaced units taken, a record's equaliser put back.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"

namespace app {

// Each waits as its button in the window does, by its row of the gate: a click from a window
// drawn before the wait began changes nothing.
std::expected<void, i18n::Message> App::open_offline(std::string_view id) {
  if (auto why = refused(Work::Open, "opening a stored system")) return std::unexpected(std::move(*why));
  return systems_.open_offline(id, devices_, base_, wanted_, settings_.measure);
}

void App::close_offline() {
  if (refused(Work::SystemChoice, "closing a stored system")) return;
  systems_.close_offline(devices_, base_, wanted_);
}

void App::accept_offer() {
  if (refused(Work::SystemChoice, "the offer's acceptance")) return;
  systems_.accept_offer(devices_, base_, wanted_, settings_.measure);
}

void App::restore_system_eq() {
  if (refused(Work::RestoreAnswer, "the system's equaliser put back")) return;
  // What the units held beside the values, which its undo puts back.
  Beside beside;
  beside.kind = Beside::Kind::Restore;
  beside.record = systems_.remembered();
  beside.eq_on_before = eq_on();
  auto restored = systems_.restore_eq(devices_, wanted_);
  if (restored.subs) {
    const Instant at = arm_sub_write();
    if (!before_raw_) follow_sub(at);
  }
  eq_changed();
  // One step, the levels and the notice's answer with the equalisers, so that one undo takes the
  // whole restore back.
  if (history_.push_step(wanted_.values(), restored.offsets.has_value()) && restored.asked) {
    beside.step = history_.step();
    beside.offsets = std::move(restored.offsets);
    beside.asked = std::move(restored.asked);
    beside.levels = std::move(restored.levels);
    acceptance_.recorded(std::move(beside));
  }
}

void App::rename_system(std::string_view id, std::string_view name) {
  if (refused(Work::Rename, "a system's renaming")) return;
  systems_.rename(id, name);
}

std::expected<void, i18n::Message> App::remove_system(std::string_view id) {
  if (auto why = refused(Work::Delete, "a system's removal")) return std::unexpected(std::move(*why));
  return systems_.remove(id);
}

std::expected<void, i18n::Message> App::new_calibration(std::string_view id) {
  if (auto why = refused(Work::NewCalibration, "a new calibration")) return std::unexpected(std::move(*why));
  return systems_.new_calibration(id);
}

void App::decline_offer() {
  if (refused(Work::SystemChoice, "the offer's refusal")) return;
  systems_.decline_offer();
}

void App::keep_units_eq() {
  if (refused(Work::RestoreAnswer, "the units' equaliser kept")) return;
  const bool asked = systems_.restore().has_value();
  systems_.keep_units_eq();
  // The units hold another equaliser than the one accepted, now and at the next start.
  if (asked && acceptance_.held(assistant_)) {
    acceptance_.withdraw();
    keep_acceptance_mark();
  }
}

void App::follow_import() { views_.systems_view.follow_import(systems_); }

std::expected<systems::Exported, i18n::Message> App::export_system(std::string_view id,
                                                                  const std::filesystem::path& archive) {
  if (auto why = refused(Work::Export, "a system's export")) return std::unexpected(std::move(*why));
  return systems_.export_system(id, archive);
}

std::expected<void, i18n::Message> App::import_system(const std::filesystem::path& archive) {
  if (auto why = refused(Work::Import, "a system's import")) return std::unexpected(std::move(*why));
  std::vector<std::string> serials;
  for (const auto& [serial, product, key] : devices_.system_units()) serials.push_back(serial);
  views_.systems_view.start_import(systems_, archive, std::move(serials));
  return {};
}

}  // namespace app
