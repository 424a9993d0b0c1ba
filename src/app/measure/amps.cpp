/*
 * Passes the measurement workflow's questions and session commands straight to the application's
 * device manager, keeping no state of its own, so an answer is only as fresh as the call.
 */
#include "app/measure/amps.hpp"

#include "app/device/session.hpp"

namespace app::measurement {

std::span<const amplink::DeviceSnapshot> DevicesAmps::connected() const {
  return devices_.link_state().devices;
}

const device::Unit* DevicesAmps::unit(std::string_view key) const {
  const auto it = devices_.units().find(key);
  // The pointer leads into the manager's own table, so look the unit up again rather than keep it.
  return it == devices_.units().end() ? nullptr : &it->second;
}

const std::optional<i18n::Message>& DevicesAmps::notice() const { return devices_.system_notice(); }

device::Session DevicesAmps::session() const { return devices_.sessions().state(); }

std::optional<double> DevicesAmps::subs_lowpass_hz() const { return devices_.subs_lowpass_hz(); }

std::optional<double> DevicesAmps::subs_volume_offset_db() const { return devices_.subs_volume_offset_db(); }

Offsets DevicesAmps::preset_offsets() const { return devices_.preset_offsets(); }

std::optional<i18n::Message> DevicesAmps::begin_session() { return devices_.begin_session(); }

std::expected<std::vector<measure::session::Probe>, i18n::Message> DevicesAmps::arm_probes(
    std::span<const std::pair<std::size_t, std::string>> targets) {
  // The base is read when the probes are armed, so one set after construction counts; a null
  // pointer is passed on like an empty base.
  std::optional<models::Base> none;
  return devices_.arm_probes(targets, base_ ? *base_ : none);
}

void DevicesAmps::end_session() { devices_.end_session(); }

void DevicesAmps::emergency_stop() { devices_.emergency_stop(); }

void DevicesAmps::restore_sound() { devices_.restore_sound(); }

}  // namespace app::measurement
