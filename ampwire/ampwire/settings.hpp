// An amplifier's user settings: read out of a status report (`DeviceSettings`) and changed
// through a state SET (`SettingsUpdate::apply` on a status edit, which the client's
// `write_status` then sends). The link reads the settings for its device snapshot, checks the
// protected items an update touches (`items`) and runs the update in one status write.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "ampwire/error.hpp"
#include "ampwire/model.hpp"
#include "ampwire/packet.hpp"
#include "ampwire/status.hpp"
#include "ampwire/status_edit.hpp"

namespace ampwire::settings {

// Bits of the option word (status bytes 9 and 10).
namespace option {
inline constexpr std::uint16_t SIGNAL_DETECTION = 1u << 0;
inline constexpr std::uint16_t BTL12 = 1u << 1;
inline constexpr std::uint16_t SLAVE = 1u << 2;
inline constexpr std::uint16_t WAKE_ON_LINE = 1u << 3;
inline constexpr std::uint16_t SOFT_CLIP = 1u << 4;
inline constexpr std::uint16_t SUBIN_ABSOLUTE = 1u << 5;  // ZEV3-213; on the ZEV3-224 half of BTL 3+4
inline constexpr std::uint16_t XLR_GAIN_JUMPER = 1u << 6;  // ZEV3-213
inline constexpr std::uint16_t RCA_GAIN_JUMPER = 1u << 7;  // ZEV3-213
inline constexpr std::uint16_t BTL34 = 1u << 8;            // ZEV3-224, with bit 5
}  // namespace option

// The current value of every user setting, from one status report.
struct DeviceSettings {
  model::Model model = model::Model::Zev3_213;
  status::Options options;  // the whole option word
  status::PowerMode power_mode;
  std::uint8_t power_off_minutes = 0;
  bool signal_detection = false;
  bool wake_on_line = false;
  bool slave = false;
  bool soft_clip = false;
  bool btl12 = false;
  std::optional<bool> btl34;            // ZEV3-224 only
  std::optional<bool> subin_absolute;   // ZEV3-213 only
  std::optional<bool> xlr_gain_jumper;  // ZEV3-213 only
  std::optional<bool> rca_gain_jumper;  // ZEV3-213 only
  std::optional<status::DacConfig> dac;
  std::optional<status::ChannelSelect> channel_select;
  std::optional<bool> motion_feedback;
  status::DetectionLevels detection_levels;
  std::optional<double> startup_volume_db;
  std::array<double, 3> volume_offsets_db{};
  status::DisplayBrightness display;
  status::StandbyLed standby_led = status::StandbyLed::Off;
  std::array<bool, 3> lock_volume{};
  std::array<bool, 3> lock_source{};
  std::array<bool, 3> adc_digital_out{};

  static DeviceSettings from_status(const status::StatusReport& s);
  friend bool operator==(const DeviceSettings&, const DeviceSettings&) = default;
};

// A requested change of any subset of the settings; an absent field stays as it is.
struct SettingsUpdate {
  std::optional<status::PowerMode> power_mode;
  std::optional<std::uint8_t> power_off_minutes;
  std::optional<bool> signal_detection;
  std::optional<bool> wake_on_line;
  std::optional<bool> slave;
  std::optional<bool> soft_clip;
  std::optional<bool> btl12;
  std::optional<bool> btl34;
  std::optional<bool> subin_absolute;
  std::optional<bool> xlr_gain_jumper;
  std::optional<bool> rca_gain_jumper;
  std::optional<status::DacConfig> dac;
  std::optional<status::ChannelSelect> channel_select;
  std::optional<bool> motion_feedback;
  std::optional<status::DetectionLevels> detection_levels;
  std::optional<std::optional<double>> startup_volume_db;  // some(none) clears the startup volume
  std::array<std::optional<double>, 3> volume_offsets_db{};
  std::optional<status::DisplayBrightness> display;
  std::optional<status::StandbyLed> standby_led;
  std::array<std::optional<bool>, 3> lock_volume{};
  std::array<std::optional<bool>, 3> lock_source{};
  std::array<std::optional<bool>, 3> adc_digital_out{};

  // Writes the update into the edit's SET image, checking each value against the platform.
  // The first refusal stops it and names the setting: InvalidArgument "power mode must be
  // standby or low power", OutOfRange "power-off time (min)", Unsupported "{} exists only on
  // the ZEV3-213" / "BTL 3+4 exists only on the ZEV3-224" / "channel select exists only on the
  // ZEV3-213 (224: routing)" / "motion feedback exists only on the ZEV3-213", OutOfRange
  // "channel select", InvalidArgument "LockVolume / LockSource can only be set on a slave
  // (SPEC §3.3.3)", and the edit setters' own errors. The caller then drops the edit unsent.
  error::Result<void> apply(status::StatusEdit& edit) const;
  // The protected items the update touches, each once, in the lock's order of checking.
  std::vector<status::ProtectedItem> items() const;

  friend bool operator==(const SettingsUpdate&, const SettingsUpdate&) = default;
};

// The infrared-remote settings.
struct IrSettings {
  std::uint8_t rc5_address = 0;  // the RC-5 address the amplifier answers to
  packet::IrKeyAction key_action;
  friend bool operator==(const IrSettings&, const IrSettings&) = default;
};

}  // namespace ampwire::settings
