// Puts a systems store into the state recognition, following or a save would have left it in, so
// that a test can start from there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/systems/systems.hpp"

namespace app::systems {

struct SystemsRig {
  Systems& store;

  std::vector<Record>& records() { return store.records_; }
  Record* record(std::string_view id) { return store.writable_record(id); }
  kept::Store*& kept_store() { return store.kept_store_; }
  std::optional<i18n::Message>& failure() { return store.failure_; }
  std::vector<i18n::Message>& read_failures() { return store.read_failures_; }
  std::vector<std::string>& last_serials() { return store.last_serials_; }
  bool& decided() { return store.decided_; }
  std::vector<std::vector<std::string>>& declined() { return store.declined_; }
  std::optional<Offer>& offer() { return store.offer_; }
  std::optional<std::string>& current() { return store.current_; }
  std::optional<std::string>& offline() { return store.offline_; }
  std::optional<Restore>& restore() { return store.restore_; }
  // The calibration file whose copy failed, if any.
  std::optional<std::filesystem::path> cal_failed() const {
    return store.cal_failed_ ? std::optional(store.cal_failed_->from) : std::nullopt;
  }
};

}  // namespace app::systems
