#include "app/measure/amps.hpp"

#include <chrono>

#include <spdlog/spdlog.h>

#include "ampwire/iir.hpp"

namespace app::measure {

std::optional<std::array<std::uint32_t, 3>> delays_of(std::span<const std::uint8_t> image) {
  auto sector = ampwire::iir::PresetSector::parse(ampwire::model::Model::Zev3_213, image);
  if (!sector || sector->channels.size() < 3) return std::nullopt;
  std::array<std::uint32_t, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!sector->channels[i]) return std::nullopt;
    out[i] = sector->channels[i]->delay_samples;
  }
  return out;
}

std::span<const amplink::DeviceSnapshot> DevicesAmps::connected() const {
  return devices_.link_state().devices;
}

const device::Unit* DevicesAmps::unit(std::string_view key) const {
  const auto it = devices_.units.find(key);
  return it == devices_.units.end() ? nullptr : &it->second;
}

// ---- adapter functions: the manager's own operations replace these once it has them ----

std::optional<double> DevicesAmps::subs_lowpass_hz() const { return std::nullopt; }

std::optional<double> DevicesAmps::subs_volume_offset_db() const { return std::nullopt; }

Offsets DevicesAmps::preset_offsets() const { return {}; }

std::optional<i18n::Message> DevicesAmps::begin_session() {
  if (auto refusal = devices_.base_refusal()) return refusal;
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  for (const auto& snapshot : devices_.link_state().devices) {
    const auto it = devices_.units.find(snapshot.descriptor.path);
    if (it == devices_.units.end()) continue;
    auto& unit = it->second;
    journal::Journal j;
    j.serial = snapshot.identity.serial;
    j.preset = device::current_preset(snapshot.status);
    j.created_unix_s = now > 0 ? static_cast<std::uint64_t>(now) : 0;
    j.volume_db = snapshot.status.master_volume_db;
    j.input = snapshot.status.forced_input;
    j.eq_active = snapshot.status.presets[j.preset - 1].eq_on();
    for (std::size_t c = 0; c < 3 && c < snapshot.status.mute.channels.size(); ++c) {
      j.channel_mutes[c] = snapshot.status.mute.channels[c];
    }
    j.global_mute = snapshot.status.mute.global;
    j.original = unit.image;
    j.input_eq = unit.eq_block;
    devices_.journals.keep(j);
    unit.journal = std::move(j);
  }
  devices_.session = device::Session::Measuring;
  devices_.link().set_activity(true, true, false);
  return std::nullopt;
}

void DevicesAmps::end_session() {
  for (auto& [key, unit] : devices_.units) unit.journal.reset();
  devices_.session = device::Session::Idle;
  devices_.link().set_activity(true, true, true);
}

void DevicesAmps::emergency_stop() {
  spdlog::warn("measurement: emergency stop");
  devices_.pending.clear();
  for (auto& [key, unit] : devices_.units) unit.journal.reset();
  devices_.session = device::Session::SoundCut;
  devices_.link().set_activity(true, true, true);
}

void DevicesAmps::restore_sound() {
  if (devices_.session == device::Session::SoundCut) devices_.session = device::Session::Idle;
}

}  // namespace app::measure
