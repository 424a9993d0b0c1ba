/*
 * Turns a parsed status into typed settings, and writes a partial update back into a status image.
 * In an update an unset optional means "leave as it is", so apply touches only what was given, and
 * items lists the protected items those same fields fall under. The model decides which bytes and
 * bits a setting uses and which settings are refused. apply edits the image in place and returns
 * at the first error, with earlier changes already in it.
 */
#include "ampwire/settings.hpp"

namespace ampwire::settings {

using error::Error;
using error::fail;
using error::Result;
using model::Model;

namespace {

bool has(std::uint16_t word, std::uint16_t bit) { return (word & bit) != 0; }

// Bits of the mask above 0xFF are lost in the byte version, so a flag in the high half of the
// options word must be written to byte 10 separately, as btl34 does.
void put(std::uint8_t& byte, unsigned mask, bool on) {
  byte = static_cast<std::uint8_t>(on ? (byte | mask) : (byte & ~mask));
}

void put(std::uint16_t& word, std::uint16_t mask, bool on) {
  word = static_cast<std::uint16_t>(on ? (word | mask) : (word & ~mask));
}

}  // namespace

DeviceSettings DeviceSettings::from_status(const status::StatusReport& s) {
  const bool is213 = s.model == Model::Zev3_213;
  const std::uint16_t w = s.options.value;
  DeviceSettings d;
  d.model = s.model;
  d.options = s.options;
  d.power_mode = s.power_mode;
  d.power_off_minutes = s.power_off_minutes;
  d.signal_detection = has(w, option::SIGNAL_DETECTION);
  d.btl12 = has(w, option::BTL12);
  d.slave = has(w, option::SLAVE);
  d.wake_on_line = has(w, option::WAKE_ON_LINE);
  d.soft_clip = has(w, option::SOFT_CLIP);
  // Flags that the model lacks are not read from the word and keep their defaults.
  if (is213) {
    d.subin_absolute = has(w, option::SUBIN_ABSOLUTE);
    d.xlr_gain_jumper = has(w, option::XLR_GAIN_JUMPER);
    d.rca_gain_jumper = has(w, option::RCA_GAIN_JUMPER);
  } else {
    d.btl34 = has(w, option::BTL34);
  }
  d.dac = s.dac;
  d.channel_select = s.channel_select;
  d.motion_feedback = s.motion_feedback;
  d.detection_levels = s.detection_levels;
  d.startup_volume_db = s.startup_volume_db;
  d.volume_offsets_db = s.volume_offsets_db;
  d.display = s.display;
  d.standby_led = s.standby_led;
  for (std::size_t p = 0; p < 3; ++p) {
    d.lock_volume[p] = s.presets[p].lock_volume();
    d.adc_digital_out[p] = s.presets[p].adc_digital_out();
    d.lock_source[p] = s.presets[p].lock_source();
  }
  return d;
}

Result<void> SettingsUpdate::apply(status::StatusEdit& edit) const {
  auto& img = edit.image;
  const bool is213 = edit.model == Model::Zev3_213;

  // This step has to come first: the lock checks at the end read the slave bit back from the
  // image, so one update can make the device a slave and set its locks.
  if (slave) {
    put(img[9], option::SLAVE, *slave);
    // A master cannot lock its volume or source.
    if (!*slave) {
      // 0xA0 is the volume lock (0x20) and the source lock (0x80) together; the other bits of the
      // preset byte survive, so 0xF5 becomes 0x55.
      for (std::size_t p = 12; p <= 14; ++p) put(img[p], 0xA0, false);
    }
  }

  if (power_mode) {
    if (power_mode->kind == status::PowerMode::Kind::Other) {
      return fail(Error::invalid_argument("power mode must be standby or low power"));
    }
    const auto v = static_cast<std::uint8_t>(power_mode->kind == status::PowerMode::Kind::LowPower ? 1 : 0);
    // On the ZEV3-213 only the low two bits hold the mode and the rest are kept: 0x85 set to
    // standby becomes 0x84. The other model's byte is replaced whole.
    img[7] = is213 ? static_cast<std::uint8_t>((img[7] & 0xFC) | v) : v;
  }

  if (power_off_minutes) {
    if (*power_off_minutes < 1 || *power_off_minutes > 240) {
      return fail(Error::out_of_range("power-off time (min)", *power_off_minutes));
    }
    img[8] = *power_off_minutes;
  }

  {
    struct Bit {
      const std::optional<bool>& value;
      std::uint16_t mask;
      const char* only_213;  // the setting's name when only the ZEV3-213 has it
    };
    const Bit bits[] = {
        {signal_detection, option::SIGNAL_DETECTION, nullptr},
        {wake_on_line, option::WAKE_ON_LINE, nullptr},
        {soft_clip, option::SOFT_CLIP, nullptr},
        {subin_absolute, option::SUBIN_ABSOLUTE, "SUBin absolute"},
        {xlr_gain_jumper, option::XLR_GAIN_JUMPER, "the XLR gain jumper flag"},
        {rca_gain_jumper, option::RCA_GAIN_JUMPER, "the RCA gain jumper flag"},
    };
    // The word is read after the slave step, so that bit is carried along. It is a local copy, so
    // a refused flag leaves bytes 9 and 10 as they were.
    auto word = static_cast<std::uint16_t>(img[9] | (img[10] << 8));
    for (const auto& b : bits) {
      if (!b.value) continue;
      if (b.only_213 && !is213) {
        return fail(Error::unsupported(fmt::format("{} exists only on the ZEV3-213", b.only_213)));
      }
      put(word, b.mask, *b.value);
    }
    img[9] = static_cast<std::uint8_t>(word & 0xFF);
    if (!is213) img[10] = static_cast<std::uint8_t>(word >> 8);  // the ZEV3-213's byte 10 is its DAC
  }

  if (btl12) put(img[9], option::BTL12, *btl12);

  if (btl34) {
    if (is213) return fail(Error::unsupported("BTL 3+4 exists only on the ZEV3-224"));
    // subin_absolute is refused on this model, so the two settings cannot both write this bit.
    put(img[9], option::SUBIN_ABSOLUTE, *btl34);
    put(img[10], 0x01, *btl34);
  }

  if (dac) {
    if (auto ok = edit.set_dac(*dac); !ok) return ok;
  }

  if (channel_select) {
    if (!is213) return fail(Error::unsupported("channel select exists only on the ZEV3-213 (224: routing)"));
    // An unknown selection keeps its raw value, cut to three bits: 9 becomes 1 and is accepted,
    // while 5, 6 and 7 are refused below.
    const std::uint8_t code = channel_select->kind == status::ChannelSelect::Kind::Unknown
                                  ? static_cast<std::uint8_t>(channel_select->value & 0x07)
                                  : static_cast<std::uint8_t>(channel_select->kind);
    if (code >= 5) return fail(Error::out_of_range("channel select", code));
    img[11] = static_cast<std::uint8_t>((img[11] & 0xF8) | code);
  }

  if (motion_feedback) {
    if (!is213) return fail(Error::unsupported("motion feedback exists only on the ZEV3-213"));
    put(img[11], 0x08, *motion_feedback);
  }

  if (detection_levels) {
    if (auto ok = edit.set_detection_levels(detection_levels->on, detection_levels->off); !ok) return ok;
  }
  if (startup_volume_db) {
    if (auto ok = edit.set_startup_volume_db(*startup_volume_db); !ok) return ok;
  }
  for (std::uint8_t p = 1; p <= 3; ++p) {
    if (const auto& db = volume_offsets_db[p - 1]) {
      if (auto ok = edit.set_volume_offset_db(p, *db); !ok) return ok;
    }
  }
  if (display) {
    if (auto ok = edit.set_display_brightness(display->max, display->dim); !ok) return ok;
  }

  if (standby_led) {
    const auto led = static_cast<std::uint8_t>(*standby_led);
    // The low bits of byte 11 hold the channel select on the ZEV3-213, so its LED setting lives in
    // byte 36 and bit 0x08 of byte 23 is set with it.
    auto& byte = is213 ? img[36] : img[11];
    byte = static_cast<std::uint8_t>((byte & 0xFC) | led);
    if (is213) img[23] |= 0x08;
  }

  // Taken from the image, not from the update, so a device that already was a slave counts too.
  const bool is_slave = (img[9] & option::SLAVE) != 0;
  for (std::uint8_t p = 1; p <= 3; ++p) {
    std::uint8_t b = img[11 + p];
    for (auto [value, mask] : {std::pair{lock_volume[p - 1], 0x20u}, std::pair{lock_source[p - 1], 0x80u}}) {
      if (!value) continue;
      // Only setting a lock needs a slave; clearing one is accepted on a master as well.
      if (!is_slave && *value) {
        return fail(Error::invalid_argument("LockVolume / LockSource can only be set on a slave (SPEC §3.3.3)"));
      }
      put(b, mask, *value);
    }
    if (const auto& adc = adc_digital_out[p - 1]) put(b, 0x40, *adc);
    // Runs for each preset even when nothing changed, so an existing byte that set_preset_byte
    // refuses fails the whole update.
    if (auto ok = edit.set_preset_byte(p, b); !ok) return ok;
  }
  return {};
}

std::vector<status::ProtectedItem> SettingsUpdate::items() const {
  using status::ProtectedItem;
  // Tests whether a value was given, not what it is: a lock set to false still counts as a change.
  auto any = [](const auto& list) {
    for (const auto& v : list) {
      if (v) return true;
    }
    return false;
  };
  // The order matters to ProtectionState::check, which names the first locked item. An update with
  // nothing set gives an empty list, which that check lets through.
  std::vector<ProtectedItem> out;
  if (power_mode || power_off_minutes || signal_detection || wake_on_line || subin_absolute || xlr_gain_jumper ||
      rca_gain_jumper || startup_volume_db || any(volume_offsets_db) || detection_levels || display || standby_led ||
      any(lock_volume) || any(lock_source) || any(adc_digital_out)) {
    out.push_back(ProtectedItem::DeviceSettings);
  }
  if (soft_clip) out.push_back(ProtectedItem::SoftclipLim);
  if (btl12 || btl34) out.push_back(ProtectedItem::Btl);
  if (slave) out.push_back(ProtectedItem::MasterSlave);
  if (dac) out.push_back(ProtectedItem::DacFilter);
  if (channel_select) out.push_back(ProtectedItem::DigitalLeftRight);
  if (motion_feedback) out.push_back(ProtectedItem::MotionFeedback);
  return out;
}

}  // namespace ampwire::settings
