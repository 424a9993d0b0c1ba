// What the systems store needs of the amplifier manager beyond the operations `device::Devices`
// offers itself: the system notice it rewrites every pass, the subwoofer offset of a system
// opened without its amplifiers, and the volume offsets the units hold and their writes. The application
// gives the store one set of hooks over its manager; `held_hooks` keeps the two slots itself
// until the manager carries them.
#pragma once

#include <memory>
#include <optional>

#include "app/device/device.hpp"
#include "app/measure/offsets.hpp"
#include "text/i18n.hpp"

namespace app::systems {

class ManagerHooks {
 public:
  virtual ~ManagerHooks() = default;
  // Why measuring waits for a system; none once a key is set or nothing is connected.
  virtual void set_system_notice(std::optional<i18n::Message> notice) = 0;
  virtual const std::optional<i18n::Message>& system_notice() const = 0;
  // The subwoofers' offset stored with the system shown without its amplifiers.
  virtual void set_offline_sub_offset(std::optional<double> db) = 0;
  // The subwoofers' volume offset the units hold, or none when it is not known.
  virtual std::optional<double> subs_volume_offset_db(const device::Devices& devices) const = 0;
  // Moves the subwoofers' levels by `db` through the manager's queued writes.
  virtual void shift_sub_levels(device::Devices& devices, double db) = 0;
  // The volume offsets the units hold, per side (empty while none is known).
  virtual measurement::Offsets preset_offsets(const device::Devices& devices) const = 0;
  // Brings the units to a table of volume offsets through the manager's queued writes.
  virtual void set_volume_offsets(device::Devices& devices, const measurement::Offsets& offsets) = 0;
};

// Hooks that keep the notice and the offline offset themselves. The held offset is the offline
// one while no unit is connected and unknown otherwise; a shift is logged, not written, until
// the manager offers one.
class HeldHooks : public ManagerHooks {
 public:
  void set_system_notice(std::optional<i18n::Message> notice) override {
    notice_ = std::move(notice);
  }
  const std::optional<i18n::Message>& system_notice() const override { return notice_; }
  void set_offline_sub_offset(std::optional<double> db) override { offline_db_ = db; }
  std::optional<double> subs_volume_offset_db(const device::Devices& devices) const override;
  void shift_sub_levels(device::Devices& devices, double db) override;
  measurement::Offsets preset_offsets(const device::Devices&) const override { return {}; }
  void set_volume_offsets(device::Devices& devices, const measurement::Offsets& offsets) override;

 private:
  std::optional<i18n::Message> notice_;
  std::optional<double> offline_db_;
};

std::shared_ptr<ManagerHooks> held_hooks();

}  // namespace app::systems
