// The amplifier manager's placement: the side chosen for each unit (kept by serial, so that it
// survives a reconnection), whether the subwoofers share one signal, the system the units form and
// the speaker model it is known as, the record opened without its amplifiers, and whether the
// coupled units still have to be compared. UI thread only.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/device/states.hpp"
#include "app/device/wanted.hpp"
#include "products/models/speaker_model.hpp"
#include "products/speaker_system/speaker_system.hpp"
#include "text/i18n.hpp"

namespace app::device {

class Placement {
 public:
  using Sides = device::Sides;

  const SystemRef& system() const { return system_; }
  // The speaker model the units are recognised as, if any.
  const models::ModelRef& model() const { return model_; }
  // The key of the record the system is kept under, once it has one.
  const std::optional<std::string>& system_key() const { return system_key_; }
  // Keeps the system under that key. True when the placement must be followed again; false when
  // the key is the same or the model only takes the new name.
  [[nodiscard]] bool set_system_key(std::optional<std::string> key);

  // The system the units now compose (none: the empty one), its model named by the record's key.
  // False when the places and the model stay as they were.
  [[nodiscard]] bool settle(const std::optional<SystemRef>& next);
  // The model the units name, and the system it holds.
  void take_model(models::ModelRef model);
  // Neither system nor model.
  void clear_system();

  // The system of a record opened without its amplifiers.
  const std::optional<SystemRef>& offline_system() const { return offline_system_; }
  void use_offline_system(std::optional<SystemRef> system) { offline_system_ = std::move(system); }
  // A record opened without its amplifiers: its system and model become the placement's.
  void open_offline(models::ModelRef model);
  // False when no record was open offline.
  bool close_offline() { return std::exchange(offline_system_, std::nullopt).has_value(); }

  const Sides& sides() const { return sides_; }
  std::optional<speaker_system::Side> side(std::string_view serial) const;
  // Without a side the unit has no place.
  void set_side(std::string_view serial, std::optional<speaker_system::Side> side);
  bool subs_shared() const { return subs_shared_; }
  void set_subs_shared(bool shared) { subs_shared_ = shared; }
  // A record's places: the sides its units had and whether its subwoofers share one signal.
  void take_places(const Sides& sides, bool subs_shared);

  // Why the sides chosen compose no system.
  const std::optional<i18n::Message>& message() const { return message_; }
  void set_message(std::optional<i18n::Message> message) { message_ = std::move(message); }

  // The coupled units are compared again once the manager is quiet.
  void recheck_couplings() { couplings_dirty_ = true; }
  bool couplings_to_check() const { return couplings_dirty_; }
  // The comparison made: why coupled units that should hold the same values do not, if they do not.
  void couplings_checked(std::optional<i18n::Message> message) {
    couplings_dirty_ = false;
    coupling_message_ = std::move(message);
  }
  const std::optional<i18n::Message>& coupling_message() const { return coupling_message_; }

 private:
  friend struct DevicesRig;

  SystemRef system_ = empty_system();
  models::ModelRef model_;
  std::optional<SystemRef> offline_system_;
  std::optional<std::string> system_key_;
  Sides sides_;
  bool subs_shared_ = false;
  std::optional<i18n::Message> message_;
  bool couplings_dirty_ = false;
  std::optional<i18n::Message> coupling_message_;
};

}  // namespace app::device
