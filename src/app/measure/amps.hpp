// What the measurement workflow needs of the amplifier manager: the connected units and what
// they hold, the composed system, the system key, and the measurement session (journals, end,
// emergency stop, sound restore). The assistant, the plan and the refusals read and drive the
// manager only through this; the application hands it `DevicesAmps`, tests a small fake.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/device/device.hpp"
#include "app/measure/offsets.hpp"
#include "link/link.hpp"
#include "measure/session.hpp"
#include "products/speaker_system/speaker_system.hpp"
#include "text/i18n.hpp"

namespace app::measurement {

class Amps {
 public:
  virtual ~Amps() = default;

  // ---- what the workflow reads ----
  // The units seen on the link, in link order.
  virtual std::span<const amplink::DeviceSnapshot> connected() const = 0;
  // A known unit by connection path; null when the manager does not know it.
  virtual const device::Unit* unit(std::string_view key) const = 0;
  virtual const speaker_system::System& system() const = 0;
  virtual std::optional<std::size_t> slot_of(std::string_view key) const = 0;
  virtual std::optional<speaker_system::Side> side_of(std::string_view key) const = 0;
  virtual const std::optional<std::string>& system_key() const = 0;
  // What the systems store says about the connected system while it has no key.
  virtual const std::optional<i18n::Message>& notice() const = 0;
  virtual device::Session session() const = 0;
  // The manager runs the demonstration units.
  virtual bool simulated() const = 0;
  virtual bool subs_shared() const = 0;
  // The number of connected subwoofer units.
  virtual std::size_t subs() const = 0;
  virtual std::optional<double> subs_lowpass_hz() const = 0;
  virtual std::optional<double> subs_volume_offset_db() const = 0;
  virtual Offsets preset_offsets() const = 0;

  // ---- the measurement session ----
  // Journals every unit and pauses the hot-plug scan, or says why not.
  virtual std::optional<i18n::Message> begin_session() = 0;
  // The temporary programs of the (unit index of the plan, key) pairs, each journaled and guarded
  // before it can reach its unit, in that order; or why not, and the caller ends the session.
  virtual std::expected<std::vector<measure::session::Probe>, i18n::Message> arm_probes(
      std::span<const std::pair<std::size_t, std::string>> targets) = 0;
  // Ends the session and starts putting the journaled units back.
  virtual void end_session() = 0;
  // Drops pending writes, mutes the journaled units and starts their restore.
  virtual void emergency_stop() = 0;
  // Once the units are back, puts the user's sound settings back.
  virtual void restore_sound() = 0;
  // The handle the measurement thread sends its amplifier operations through.
  virtual std::optional<amplink::LinkHandle> link() const = 0;
};

// The application's amplifier manager behind the workflow's interface.
class DevicesAmps final : public Amps {
 public:
  // `base`, the base configuration in use, arms the probes; without it every probe is refused.
  explicit DevicesAmps(device::Devices& devices, std::optional<models::Base>* base = nullptr)
      : devices_(devices), base_(base) {}

  std::span<const amplink::DeviceSnapshot> connected() const override;
  const device::Unit* unit(std::string_view key) const override;
  const speaker_system::System& system() const override { return *devices_.system(); }
  std::optional<std::size_t> slot_of(std::string_view key) const override { return devices_.slot_of(key); }
  std::optional<speaker_system::Side> side_of(std::string_view key) const override {
    return devices_.side_of(key);
  }
  const std::optional<std::string>& system_key() const override { return devices_.system_key(); }
  const std::optional<i18n::Message>& notice() const override;
  device::Session session() const override;
  bool simulated() const override { return devices_.demo(); }
  bool subs_shared() const override { return devices_.subs_shared(); }
  std::size_t subs() const override { return devices_.subs(); }
  std::optional<double> subs_lowpass_hz() const override;
  std::optional<double> subs_volume_offset_db() const override;
  Offsets preset_offsets() const override;
  std::optional<i18n::Message> begin_session() override;
  std::expected<std::vector<measure::session::Probe>, i18n::Message> arm_probes(
      std::span<const std::pair<std::size_t, std::string>> targets) override;
  void end_session() override;
  void emergency_stop() override;
  void restore_sound() override;
  std::optional<amplink::LinkHandle> link() const override { return devices_.link().handle(); }

 private:
  device::Devices& devices_;
  std::optional<models::Base>* base_;
};

}  // namespace app::measurement
