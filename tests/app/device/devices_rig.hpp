// Puts a manager into a state the program reaches only through the amplifiers or a policy of
// another release, so that a test can start from there.
#pragma once

#include "app/device/debounce.hpp"
#include "app/device/device.hpp"
#include "app/device/identification.hpp"
#include "app/device/listening.hpp"
#include "app/device/placement.hpp"
#include "app/device/session.hpp"
#include "app/device/upgrade.hpp"

namespace app::device {

struct DevicesRig {
  Devices& devices;

  std::map<std::string, Unit, std::less<>>& units() { return devices.fleet_.units; }
  JobQueue& queue() { return devices.fleet_.queue; }
  // Forgets the job in flight without its result, as if the link had dropped it.
  void abandon_job() {
    if (const auto& running = queue().running()) queue().finish(running->first);
  }
  // Writable for the tests that stop the worker themselves.
  LinkPort& link() { return *devices.fleet_.link; }
  Debounced& debounced() { return *devices.debounced_; }
  Listening& listening() { return *devices.listening_; }
  bool& eq_only() { return devices.eq_only_; }
  Journals& journals() { return devices.journals_; }
  const std::map<std::string, std::string, std::less<>>& passwords() const { return devices.identification_->passwords_; }
  std::map<std::string, std::vector<std::uint8_t>, std::less<>>& missing() { return devices.upgrades_->missing_; }
  std::optional<upgrade::Upgrading>& upgrade() { return devices.upgrades_->record_; }
  std::optional<std::pair<std::string, Instant>>& identifying() { return devices.identification_->identifying_; }
  std::optional<i18n::Message>& problem() { return devices.problem_; }
  SystemRef& system() { return devices.placement_->system_; }
  models::ModelRef& model() { return devices.placement_->model_; }
  std::optional<std::string>& system_key() { return devices.placement_->system_key_; }
  Placement::Sides& sides() { return devices.placement_->sides_; }
  Sessions& sessions() { return *devices.sessions_; }
  // The next equaliser write puts the tone bands back as well.
  bool restores_tones() const { return devices.sessions_->restore_tones_; }
};

}  // namespace app::device
