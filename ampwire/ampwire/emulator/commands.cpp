// The emulated application firmware's command handling: every request the protocol client sends,
// and a few service commands it does not, answered as a ZEV3 module answers them. Refusals are
// result codes inside normal replies; nothing here fails.
#include <algorithm>

#include "ampwire/codec.hpp"
#include "ampwire/emulator/emulator.hpp"
#include "ampwire/storage.hpp"
#include "base/bytes.hpp"

namespace ampwire::emulator {

using namespace std::chrono_literals;

namespace {

// Total time of n EEPROM writes one after another; zero writes take no time.
Time times(Time unit, std::size_t n) { return unit * static_cast<std::int64_t>(n); }

// The most a flash transfer may announce; received bytes beyond it can never be committed.
constexpr std::size_t TRANSFER_MAX = 1498;

}  // namespace

// ---- settings helpers -----------------------------------------------------------------------

std::int16_t Emulator::settings_i16(std::size_t pos) const { return static_cast<std::int16_t>(settings_u16(pos)); }

std::uint16_t Emulator::settings_u16(std::size_t pos) const { return *base::le::read<std::uint16_t>(settings_, pos); }

void Emulator::set_settings_u16(std::size_t pos, std::uint16_t v) { base::le::write<std::uint16_t>(settings_, pos, v); }

// Presets 1 to 3 map to settings bytes 12 to 14, so preset 2 reads byte 13. Any other number gives
// 0, which apply_link treats as automatic input choice.
std::uint8_t Emulator::input_byte(std::uint8_t preset) const {
  return preset >= 1 && preset <= 3 ? settings_[11 + preset] : 0;
}

// Four channel bits on the ZEV3-224, three on the other models; the global mute in bit 7 is left
// out.
std::uint8_t Emulator::mute_bits() const { return settings_[6] & (config.is_224() ? 0x0F : 0x07); }

// The threshold is 1.2 on the ZEV3-224 and 5.6 elsewhere, so 5.5 is older while 5.6 and 6.0 are
// newer. The result selects the identification layout and the global delays.
bool Emulator::newer_firmware() const {
  const auto major = config.firmware_major;
  const auto minor = config.firmware_minor;
  return config.is_224() ? (major > 1 || (major == 1 && minor >= 2)) : (major > 5 || (major == 5 && minor >= 6));
}

bool Emulator::has_global_delays() const { return newer_firmware(); }

// Starts with an empty EEPROM session at address 0: the first two staged bytes are the address,
// and data is appended from position 2.
void Emulator::reset_session() {
  staging_.assign(264, 0xFF);
  staging_[0] = 0;
  staging_[1] = 0;
  staged_len_ = 2;
  staged_flash_ = false;
}

// ---- status ---------------------------------------------------------------------------------

packet::Bytes Emulator::status_image() const {
  // Assembles the 64-byte state from three sources: the stored settings, single EEPROM bytes and
  // live values. Bytes 2 to 33 are copied first and some then overwritten, so the copy must stay
  // ahead of those lines. From byte 35 on the layout depends on the model.
  packet::Bytes s{};
  const bool is224 = config.is_224();
  s[0] = 0x05;
  // While no valid preset is loaded, the stored selection stands in for it.
  const std::uint8_t preset = dsp.active_preset >= 1 && dsp.active_preset <= 3 ? dsp.active_preset : settings_[2];
  s[1] = input_byte(preset) & 0x0F;
  for (std::size_t i = 2; i <= 33; ++i) s[i] = settings_[i];
  if (!is224) s[5] = s[32] = s[33] = 0;
  // In a SET this byte selects the optional EEPROM items. Reporting 0 means that a client which
  // edits this image and sends it back triggers none of them by accident.
  s[23] = 0;
  s[24] = eeprom.get(0xBA);
  s[25] = eeprom.get(0xBB);
  s[26] = eeprom.get(0xFA);

  const std::uint8_t input = status_input();
  const bool signal = signal_on(input);
  const std::uint16_t input_level =
      input >= 4 && input <= 7 && signal ? static_cast<std::uint16_t>(input_level_ / 100) : 0;
  const std::uint8_t password = eeprom.get(0x20);
  // A first byte of 0 (cleared) or 0xFF (erased EEPROM) counts as no password.
  const bool password_set = password != 0 && password != 0xFF;
  const bool playing = dsp.on && !hard_mute_;
  // Any load state but Idle reports loading; after that post_load_ can keep the flag up a little
  // longer.
  const bool loading = load_state_ != LoadState::Idle ? true : post_load_;

  s[50] = input;
  s[51] = static_cast<std::uint8_t>((signal ? 1 : 0) | (password_set ? 2 : 0) | (unlocked_ ? 4 : 0));
  base::le::write<std::uint16_t>(s, 52, static_cast<std::uint16_t>(output_volume_));
  if (is224) {
    base::le::write<std::uint16_t>(s, 35, input_level);
    base::le::write<std::uint16_t>(s, 37, supply_values_[0]);
    base::le::write<std::uint16_t>(s, 39, supply_values_[1]);
    for (std::size_t i = 0; i < 4; ++i) base::le::write<std::uint16_t>(s, 41 + 2 * i, channel_values_[i]);
    for (std::size_t i = 0; i < 4; ++i)
      s[54 + i] = sensor_kinds_[i] == 0 || sensor_kinds_[i] == 9 ? 0x80 : temperatures_[i];
    s[60] = static_cast<std::uint8_t>((reboot_pending_ ? 1 : 0) | (playing ? 2 : 0) | (unlocked_ ? 8 : 0));
    s[61] = static_cast<std::uint8_t>((loading ? 1 : 0) | (dsp.mute_override ? 4 : 0));
    s[62] = signal ? 1 : 0;
  } else {
    s[35] = eeprom.get(0xBD);
    s[36] = eeprom.get(0xBE);
    base::le::write<std::uint16_t>(s, 44, input_level);
    base::le::write<std::uint16_t>(s, 46, supply_values_[0]);
    base::le::write<std::uint16_t>(s, 48, channel_values_[0]);
    const std::uint8_t c = hw_id_[2] & 0x1F;
    s[55] = temperatures_[0];
    // For these four codes the first temperature is reported in both places.
    s[56] = c == 3 || c == 4 || c == 6 || c == 7 ? temperatures_[0] : temperatures_[1];
    s[59] = static_cast<std::uint8_t>((reboot_pending_ ? 1 : 0) | (playing ? 2 : 0) | (unlocked_ ? 8 : 0) |
                                      (signal ? 0x20 : 0));
    s[60] = static_cast<std::uint8_t>((loading ? 1 : 0) | (dsp.mute_override ? 4 : 0) | (alternating_ ? 0x40 : 0));
    base::le::write<std::uint16_t>(s, 61, static_cast<std::uint16_t>(level_offset_));
  }
  return s;
}

// ---- dispatch -------------------------------------------------------------------------------

std::optional<Time> Emulator::dispatch(const packet::Request& r) {
  // Routes by command code. The handlers fill only the reply bytes they need and count on tx_
  // being zero beforehand; the value they return is the time their EEPROM writes take. Command
  // 0x40 gives no time and schedules a reboot instead.
  switch (r.code()) {
    case 0x03:
      return handle_project(r);
    case 0x04:
      return handle_protection(r);
    case 0x05:
      // Sub-code 0 is a SET and others only read, except on first-generation protocol, where each
      // 05 request is taken as a SET.
      if (r.sub() == 0 || config.first_gen_protocol) return handle_set(r);
      write_status_into_tx();
      return Time::zero();
    case 0x06:
      return handle_identify(r);
    case 0x08:
      return handle_service(r);
    case 0x40:
      eeprom.set(0xFF, 0);
      reboot_pending_ = true;
      schedule(Scheduled::Kind::Reboot, now_ + config.reboot_delay, 0, true);
      return std::nullopt;
    case 0x64:
      return handle_session(r);
    case 0x65:
      return handle_read(r);
    case 0x66:
      return handle_config(r);
    case 0x67:
      return handle_mixer(r);
    case 0x68:
    case 0x69:
      return handle_eeprom_byte(r);
    case 0x6A:
      return handle_delays(r);
    default:
      return Time::zero();  // 64 zero bytes
  }
}

// ---- 03 project name, 04 protection ---------------------------------------------------------

void Emulator::write_chunk(std::uint16_t address, std::span<const std::uint8_t> bytes, std::size_t n) {
  // Copies up to the first zero and leaves the rest of the field zero: the bytes 41 42 00 43 are
  // stored as 41 42 00 00, so old content does not remain behind a shorter text.
  std::vector<std::uint8_t> field(n, 0);
  for (std::size_t i = 0; i < n && i < bytes.size(); ++i) {
    field[i] = bytes[i];
    if (bytes[i] == 0) break;
  }
  // The chunk goes through the staging buffer that command 0x64 uses. It therefore replaces an
  // open storage session, and later session replies show this address.
  staging_[0] = static_cast<std::uint8_t>(address >> 8);
  staging_[1] = static_cast<std::uint8_t>(address);
  std::copy(field.begin(), field.end(), staging_.begin() + 2);
  staged_len_ = n + 2;
  staged_flash_ = false;
  eeprom.page_write(address, field);
}

void Emulator::build_project(std::uint8_t sub) {
  tx_[0] = 0x03;
  tx_[1] = sub;
  const auto name = eeprom.read(0x30, 32);
  std::copy(name.begin(), name.end(), tx_.begin() + 2);
}

std::optional<Time> Emulator::handle_project(const packet::Request& r) {
  const auto& b = r.bytes;
  if (r.sub() != 0) {
    build_project(0);
    return Time::zero();
  }
  // The 32-byte name is stored as two 16-byte writes, each cut at its own first zero. That is why
  // the reply time is two write times.
  write_chunk(0x30, std::span(b).subspan(2, 16), 16);
  write_chunk(0x40, std::span(b).subspan(18, 16), 16);
  build_project(0);
  return times(config.eeprom_write_time, 2);
}

// The action is chosen by byte 2, not by the sub-code. Byte 1 of the reply carries the result and
// stays 0 when an action is refused or unknown.
std::optional<Time> Emulator::handle_protection(const packet::Request& r) {
  const auto& b = r.bytes;
  const Time ewt = config.eeprom_write_time;
  tx_[0] = 0x04;
  switch (b[2]) {
    case 0:
      write_chunk(0x20, std::span(b).subspan(3, 16), 16);
      tx_[1] = 1;
      return ewt;
    case 2: {
      // Comparison ends at the stored terminating zero, so request bytes after it do not matter. A
      // stored text of 16 characters has no terminator and is compared in full.
      bool match = true;
      for (std::size_t i = 0; i < 16; ++i) {
        const std::uint8_t stored = eeprom.get(static_cast<std::uint16_t>(0x20 + i));
        if (b[3 + i] != stored) {
          match = false;
          break;
        }
        if (stored == 0) break;
      }
      unlocked_ = match;
      tx_[1] = match ? 1 : 0;
      return Time::zero();
    }
    case 3:
      // The code is kept in memory here and marked for saving; action 4 compares with the copy in
      // EEPROM.
      clear_code_ = *base::le::read<std::uint16_t>(b, 3);
      mark_dirty(0x400);
      tx_[1] = 1;
      return Time::zero();
    case 4:
      // The in-memory code is overwritten with the one at 0x1E before the comparison. A match
      // zeroes only the first password byte, which is enough for the status to report that no
      // password is set.
      clear_code_ = eeprom.u16(0x1E);
      if (clear_code_ != *base::le::read<std::uint16_t>(b, 3)) return Time::zero();
      eeprom.set(0x20, 0);
      clear_code_ = 0;
      tx_[1] = 1;
      return ewt;
    case 5:
      // Three fields of 16, 32 and 8 bytes fill the 56 bytes from 0x50 that action 6 reads back.
      // Each field is cut at its own first zero, and the read-back stops at the first zero it
      // meets.
      write_chunk(0x50, std::span(b).subspan(3, 16), 16);
      write_chunk(0x60, std::span(b).subspan(19, 32), 32);
      write_chunk(0x80, std::span(b).subspan(51, 8), 8);
      tx_[1] = 1;
      return times(ewt, 3);
    case 6: {
      tx_[1] = 3;
      for (std::size_t i = 0; i < 56; ++i) {
        const std::uint8_t c = eeprom.get(static_cast<std::uint16_t>(0x50 + i));
        tx_[2 + i] = c;
        if (c == 0) break;
      }
      return Time::zero();
    }
    default:
      return Time::zero();
  }
}

// ---- 05 state SET ---------------------------------------------------------------------------

std::optional<Time> Emulator::handle_set(const packet::Request& r) {
  // Takes over the settings, stores the optional items, marks changed groups for saving and
  // updates the live DSP values. Preset, input and volume changes take effect later in apply_link,
  // so the reply shows the new settings next to the old output volume.
  const auto& b = r.bytes;
  const bool is224 = config.is_224();
  // The copy from before the SET lets the later steps react to real changes only.
  const std::array<std::uint8_t, 64> old = settings_;

  for (std::size_t pos : {2, 3, 4, 6, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 28, 29, 30, 11, 31})
    settings_[pos] = b[pos];
  settings_[7] = is224 ? (b[7] & 0x03) : b[7];
  if (is224)
    for (std::size_t pos : {5, 27, 32, 33}) settings_[pos] = b[pos];

  // Byte 23 says which optional items to store. Each counts as one write in the reply time, even
  // when it covers two bytes: a value of 0x03 costs two write times.
  std::size_t items = 0;
  if (b[23] & 0x01) {
    eeprom.set(0xBA, b[24]);
    eeprom.set(0xBB, b[25]);
    ++items;
  }
  if (b[23] & 0x02) {
    eeprom.set(0xFA, b[26]);
    ++items;
  }
  if (!is224 && (b[23] & 0x04)) {
    eeprom.set(0xBC, b[27]);
    settings_[27] = b[27];
    ++items;
  }
  if (!is224 && (b[23] & 0x08)) {
    eeprom.set(0xBD, b[35]);
    eeprom.set(0xBE, b[36]);
    ++items;
  }

  const auto changed = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i <= to; ++i)
      if (old[i] != settings_[i]) return true;
    return false;
  };
  // Each bit stands for one group of settings, and a SET that changes nothing marks nothing. The
  // mutes in byte 6 belong to no group. Byte 27 has one only on the ZEV3-224, because other models
  // write it straight to EEPROM above.
  std::uint32_t mask = 0;
  if (changed(3, 4)) mask |= 0x1;
  if (changed(8, 8)) mask |= 0x2;
  if (changed(2, 2)) mask |= 0x4;
  if (changed(9, 10)) mask |= 0x8;
  if (!is224 && changed(11, 11)) mask |= 0x10;
  if (changed(7, 7)) mask |= 0x20;
  if (changed(15, 20)) mask |= 0x40;
  if (changed(12, 14)) mask |= 0x80;
  if (changed(21, 22)) mask |= 0x100;
  if (changed(28, 33)) mask |= 0x200;
  if (is224 && changed(5, 5)) mask |= 0x800;
  if (is224 && changed(11, 11)) mask |= 0x1000;
  if (is224 && changed(27, 27)) mask |= 0x2000;
  mark_dirty(mask);
  if (changed(2, 2)) preset_changed_ = true;

  if (dsp.on) {
    const std::uint8_t mutes = mute_bits();
    // Channel mutes reach the DSP only when they differ from the last ones passed on. Repeating
    // the same bits after the noise generator has changed the DSP mutes has no effect, which is
    // why the client clears and sets them.
    if (!mute_latch_ || *mute_latch_ != mutes) {
      mute_latch_ = mutes;
      for (std::size_t i = 0; i < dsp.channel_mutes.size(); ++i) dsp.channel_mutes[i] = (mutes >> i) & 1;
    }
  }
  const std::uint8_t p = dsp.active_preset;
  // During a load the preset values are left alone. When idle, bytes 28 to 30 supply the value of
  // presets 1 to 3, limited by the DSP's mask.
  if (p >= 1 && p <= 3 && load_state_ == LoadState::Idle) {
    if (!dsp.override_default) dsp.preset_value = settings_[27 + p] & dsp.preset_mask & 0x0F;
    if (dsp.on) dsp.input_flag = input_byte(p) & 0x10;
  } else if (load_state_ == LoadState::Idle && dsp.on) {
    dsp.input_flag = false;
  }
  const std::uint16_t control = settings_u16(9);
  dsp.control_bit4 = control & 0x10;
  if (!is224) {
    if (old[10] != settings_[10]) dsp.control_high = settings_[10];
    const std::uint8_t f = settings_[11] & 7;
    // Codes 0, 1 and 2 become 2, 3 and 4; the remaining codes give 0.
    dsp.filter_code = f <= 2 ? static_cast<std::uint8_t>(f + 2) : 0;
  }
  // Control bit 0x04 or a zero delay leaves the work to the pending flag. Otherwise apply_link is
  // scheduled, and a client has to poll to see the volume take effect.
  if ((control & 0x04) || config.apply_delay == Time::zero())
    apply_pending_ = true;
  else
    schedule(Scheduled::Kind::ApplyLink, now_ + config.apply_delay);

  write_status_into_tx();
  return times(config.eeprom_write_time, items);
}

void Emulator::apply_level() {
  // Adds the preset's offset to the master level and limits the sum: a master of -2000 with an
  // offset of 300 gives -1700. Preset 1 has its offset at byte 15, preset 2 at 17 and preset 3 at
  // 19.
  const std::int16_t master = applied_master_;
  int level = master;
  // In this mode level_offset_ is the base, and the master is added only while control bit 0x20 is
  // clear.
  if (!config.is_224() && config.level_offset_mode)
    level = level_offset_ + ((settings_u16(9) & 0x20) ? 0 : master);
  const std::uint8_t p = dsp.active_preset;
  if (p >= 1 && p <= 3) level += settings_i16(13 + 2 * p);
  level = std::clamp(level, -9600, 1800);
  output_volume_ = static_cast<std::int16_t>(level);
  // While noise runs the DSP keeps its own level. The computed one is still remembered, and
  // stopping the noise calls this method again.
  if (!dsp.noise) dsp.volume = output_volume_;
}

void Emulator::apply_link() {
  // The latches hold what was last applied, so calling this again without a new setting does
  // nothing. The preset comes first because the input and level below depend on the active one.
  if (settings_[2] != loaded_preset_latch_) {
    loaded_preset_latch_ = settings_[2];
    if (dsp.on || load_state_ != LoadState::Idle) start_reload(false);
  }
  const std::uint8_t wanted = input_byte(dsp.active_preset) & 0x0F;
  // An input change is put off while a preset loads: the latch stays as it is, and a later call
  // sees the difference again. Input 0 asks for automatic selection.
  if (wanted != selected_input_latch_ && load_state_ == LoadState::Idle) {
    selected_input_latch_ = wanted;
    dsp.active_input = wanted != 0 ? wanted : auto_input();
  }
  const std::int16_t master = settings_i16(3);
  const bool bit7 = settings_[6] & 0x80;
  // Only with an unchanged master is the global mute bit passed to the DSP; a SET that changes
  // both is handled as a volume change below.
  if (master == applied_master_) {
    if (bit7 != mute_override_latch_ && dsp.on) {
      mute_override_latch_ = bit7;
      dsp.mute_override = bit7 || dsp.override_default;
    }
    return;
  }
  post_load_ = false;
  // A new master volume clears the stored global mute, even if the same SET asked for it. The
  // client depends on this when it waits for the change and then mutes again.
  settings_[6] &= 0x7F;
  applied_master_ = master;
  // In standby only the stored values change, since there is no running output to adjust.
  if (!dsp.on) return;
  apply_level();
  mute_override_latch_ = false;
  dsp.mute_override = dsp.override_default;
}

// ---- 06 identification ----------------------------------------------------------------------

void Emulator::build_info() {
  const bool is224 = config.is_224();
  tx_[0] = 0x06;
  tx_[1] = hw_id_[4];
  tx_[2] = config.firmware_major;
  tx_[3] = config.firmware_minor;
  const bool display = config.display_module ? true : display_boot_;
  tx_[4] = static_cast<std::uint8_t>((config.default_input_alt ? 0x02 : 0) | (config.flash_transfer ? 0x08 : 0) |
                                     (display ? 0x10 : 0) | (!is224 && config.level_offset_mode ? 0x04 : 0));
  const auto version = eeprom.read(0x690, 4);
  if (is224) {
    tx_[5] = 0x04;
    tx_[6] = 0x0F;
    tx_[7] = 0x0A;
    tx_[8] = newer_firmware() ? 0x95 : 0x4A;
    tx_[9] = 3;
    std::copy(sensor_kinds_.begin(), sensor_kinds_.end(), tx_.begin() + 10);
    tx_[14] = static_cast<std::uint8_t>(hw_id_[3] | (display_flag_ ? 0x20 : 0));
    // An erased version field, four bytes of 0xFF, is replaced by 0, 0, 1, 0. Other models report
    // the bytes as stored.
    const bool erased = std::ranges::all_of(version, [](std::uint8_t v) { return v == 0xFF; });
    const std::array<std::uint8_t, 4> fallback{0, 0, 1, 0};
    for (std::size_t i = 0; i < 4; ++i) tx_[15 + i] = erased ? fallback[i] : version[i];
    tx_[50] = 0x00;
    tx_[51] = 0x08;
    tx_[52] = 0x00;
    tx_[53] = 0x04;
    return;
  }
  const std::uint8_t c = hw_id_[2];
  const std::uint8_t low5 = c & 0x1F;
  const bool bit5 = c & 0x20;
  // Starts at 1, adds one unless the low five bits are 3 or 4, and one more for bit 5. An id byte
  // of 0x25 gives 1 + 1 + 1 = 3.
  tx_[5] = static_cast<std::uint8_t>(1 + (low5 != 3 && low5 != 4 ? 1 : 0) + (bit5 ? 1 : 0));
  if (newer_firmware()) {
    tx_[6] = 0x0F;
    tx_[7] = 0x0A;
    tx_[8] = 0x95;
  } else {
    tx_[6] = tx_[7] = tx_[8] = 0x0F;
    tx_[9] = tx_[10] = bit5 ? 0x20 : 0x30;
    tx_[11] = bit5 ? 0x20 : 0;
  }
  tx_[12] = 3;
  tx_[13] = low5;
  // First-generation protocol takes its version from 0x190 and stops there. The newer form adds
  // 0x80 to byte 14, reads the version from 0x690 and appends the four words.
  if (config.first_gen_protocol) {
    tx_[14] = bit5 ? 1 : 0;
    const auto gen1 = eeprom.read(0x190, 4);
    std::copy(gen1.begin(), gen1.end(), tx_.begin() + 15);
  } else {
    tx_[14] = static_cast<std::uint8_t>((bit5 ? 1 : 0) + 0x80);
    std::copy(version.begin(), version.end(), tx_.begin() + 15);
    base::le::write<std::uint16_t>(tx_, 50, hw_id_[3] == 1 && (c & 0x80) ? 1125 : 4500);
    base::le::write<std::uint16_t>(tx_, 52, 1500);
    base::le::write<std::uint16_t>(tx_, 54, 1500);
    base::le::write<std::uint16_t>(tx_, 56, 1500);
  }
}

std::optional<Time> Emulator::handle_identify(const packet::Request& r) {
  const auto& b = r.bytes;
  switch (r.sub()) {
    case 0x01:
      build_info();
      // Asking for the device information also ends the unlocked state, so a client has to unlock
      // after identifying, not before.
      unlocked_ = false;
      break;
    case 0x02:
      write_status_into_tx();
      break;
    case 0x03:
      build_hw(0);
      break;
    case 0xFA: {
      // The reply another command would give, without doing anything.
      const std::uint8_t c = b[2];
      const std::uint8_t s = b[3];
      switch (c) {
        case 0x03:
          build_project(s);
          break;
        case 0x04:
          tx_[0] = 0x04;
          tx_[1] = s;
          break;
        case 0x05:
          write_status_into_tx();
          break;
        case 0x06:
          build_info();
          break;
        case 0x08:
          build_service(s);
          break;
        case 0x64:
          tx_[0] = 0x64;
          tx_[1] = s;
          tx_[2] = staging_[1];
          tx_[3] = staging_[0];
          break;
        case 0x65: {
          tx_[0] = 0x65;
          tx_[1] = 0xFA;
          // The sub-code becomes the high address byte and the command code the low one: sub-code
          // 0x02 reads from 0x0265.
          const auto data = eeprom.read(static_cast<std::uint16_t>((s << 8) | 0x65), 62);
          std::copy(data.begin(), data.end(), tx_.begin() + 2);
          break;
        }
        case 0x66:
          build_hw(s);
          break;
        case 0x67:
          build_mixer(s);
          break;
        case 0x68:
        case 0x69:
          tx_[0] = c;
          tx_[1] = s;
          tx_[2] = eeprom.get(c == 0x68 ? 0xF9 : 0xF8);
          break;
        default:
          tx_[0] = c;
          break;
      }
      break;
    }
    default:
      break;  // 64 zero bytes
  }
  return Time::zero();
}

// ---- 08 service -----------------------------------------------------------------------------

void Emulator::build_service(std::uint8_t result) {
  tx_[0] = 0x08;
  tx_[1] = result;
  base::le::write<std::uint32_t>(tx_, 2, ticks_);
  base::le::write<std::uint32_t>(tx_, 6, active_ticks_);
  base::le::write<std::uint16_t>(tx_, 10, load_count_);
  tx_[15] = 2;
  // The remaining time is given as 0 while no countdown runs, whatever value is left in
  // countdown_.
  base::le::write<std::uint16_t>(tx_, 16, countdown_running_ ? countdown_ : 0);
  tx_[18] = countdown_running_ ? 1 : 0;
}

// Also abandons a load in progress and stops the noise, so a later wake starts from an idle state.
void Emulator::go_standby() {
  load_state_ = LoadState::Idle;
  post_load_ = false;
  ++standby_count_;
  dsp.on = false;
  dsp.noise = false;
  countdown_running_ = false;
  emit_unsolicited();
}

// Each service changes the state first and leaves its result in one variable; the reply is built
// at the end and so shows the counters after the change. A result of 0 stands for an unknown
// service as well as for one that did not apply.
std::optional<Time> Emulator::handle_service(const packet::Request& r) {
  const auto& b = r.bytes;
  const bool idle = load_state_ == LoadState::Idle;
  const bool transfer = config.flash_transfer;
  std::uint8_t result = 0;
  switch (r.sub()) {
    case 0x00:
      if (dsp.on || !idle) {
        go_standby();
        result = 1;
      }
      break;
    case 0x01:
      // Waking needs a DSP that is off and not already loading; otherwise the result stays 0.
      if (!dsp.on && idle) {
        wake_armed_ = false;
        start_reload(true);
        result = 1;
      }
      break;
    case 0x02:
      // Answers 1 even in standby, where nothing is reloaded.
      if (dsp.on || !idle) start_reload(false);
      result = 1;
      break;
    case 0x14:
      display_boot_ = true;
      result = config.display_module;
      break;
    case 0x15:
      result = config.display_module;
      break;
    case 0x16:
      result = 1;
      break;
    case 0x1E:
      // With the DSP off the result stays 0, which start_noise on the client side turns into an
      // error.
      if (config.first_gen_protocol || !dsp.on) break;
      if (b[2] == 0) {
        if (dsp.noise) {
          dsp.noise = false;
          // Stopping clears all channel mutes in the DSP without restoring the earlier ones,
          // although the settings still hold them. This is what stop_noise repairs by writing the
          // mutes again.
          std::ranges::fill(dsp.channel_mutes, std::uint8_t{0});
          apply_level();
        }
      } else {
        dsp.noise = true;
        std::ranges::fill(dsp.channel_mutes, std::uint8_t{1});
        dsp.volume = -5500;
      }
      result = 1;
      break;
    case 0x28:
      if (!transfer) break;
      // The largest accepted length is 1498, the same limit that caps the received bytes. A longer
      // one is refused before the previous transfer is touched.
      if (*base::le::read<std::uint16_t>(b, 2) >= 1499) {
        result = 2;
        break;
      }
      transfer_len_ = *base::le::read<std::uint16_t>(b, 2);
      transfer_data_.clear();
      transfer_crc_ = *base::le::read<std::uint16_t>(b, 4);
      transfer_init_ = *base::le::read<std::uint16_t>(b, 6);
      transfer_state_ = 2;
      // The output is muted from here until the final step of service 0x2B lifts it after a
      // successful commit.
      settings_[6] |= 0x80;
      if (dsp.on) {
        mute_override_latch_ = true;
        dsp.mute_override = true;
      }
      result = 1;
      break;
    case 0x29:
      if (!transfer) break;
      // One request carries up to 60 bytes, starting at byte 4. Bytes beyond the cap are dropped
      // while the answer stays 1.
      for (std::size_t i = 0; i < std::min<std::size_t>(b[2], 60); ++i)
        if (transfer_data_.size() < TRANSFER_MAX) transfer_data_.push_back(b[4 + i]);
      result = 1;
      break;
    case 0x2B:
      if (!transfer) break;
      if (b[2] == 1) {
        const auto data = std::span(transfer_data_);
        // Too little data or a wrong CRC ends in result 2. The CRC covers only the announced
        // length with the sender's initial value, so surplus bytes do not disturb it.
        if (data.size() >= transfer_len_ &&
            codec::crc16(data.first(transfer_len_), transfer_init_) == transfer_crc_) {
          // The area must be erased first, because the copy below can only clear bits, as flash
          // does. The largest block is 6 header bytes plus 1498, or 1504, well within the 4096
          // erased.
          std::fill_n(flash.data.begin() + 0x2000, 0x1000, std::uint8_t{0xFF});
          std::vector<std::uint8_t> block;
          for (std::uint16_t v : {transfer_len_, transfer_crc_, transfer_init_}) base::le::append(block, v);
          block.insert(block.end(), data.begin(), data.begin() + transfer_len_);
          for (std::size_t i = 0; i < block.size(); ++i) flash.data[0x2000 + i] &= block[i];
          transfer_state_ = 1;
          result = 1;
        } else {
          transfer_state_ = 0;
          result = 2;
        }
      } else if (b[2] == 0xFF) {
        // Finishing depends on the commit: state 0 answers 0x14, and state 1 lifts the mute and
        // answers 1. A transfer that was started but not committed is in state 2 and gets 0.
        if (transfer_state_ == 0) {
          result = 0x14;
        } else if (transfer_state_ == 1) {
          settings_[6] &= 0x7F;
          if (dsp.on) {
            mute_override_latch_ = false;
            dsp.mute_override = dsp.override_default;
          }
          result = 1;
        }
      } else {
        result = b[2] == 0x02 ? 0 : 10;
      }
      break;
    case 0x32:
      switch (b[2]) {
        case 0:
          // Lifting the hard mute answers 0 while the DSP is on. Action 2 only reports, and counts
          // a DSP that is off as muted.
          hard_mute_ = false;
          result = dsp.on ? 0 : 1;
          break;
        case 1:
          hard_mute_ = true;
          result = 1;
          break;
        case 2:
          result = hard_mute_ || !dsp.on ? 1 : 0;
          break;
        default:
          result = 10;
          break;
      }
      break;
    case 0x80:
      if (b[2] == 0) {
        result = 0x80;
      } else {
        // The counters are cleared before the reply is built, so the answer already shows zeros.
        ticks_ = active_ticks_ = 0;
        load_count_ = 0;
        result = 0x81;
      }
      break;
    case 0xFF:
      reboot_pending_ = true;
      schedule(Scheduled::Kind::Reboot, now_ + config.reboot_delay, 0, false);
      result = 1;
      break;
    default:
      break;
  }
  build_service(result);
  return Time::zero();
}

// ---- 64 storage session, 65 read ------------------------------------------------------------

void Emulator::build_session(std::uint8_t status) {
  tx_[0] = 0x64;
  tx_[1] = status;
  // Staged bytes 0 and 1 go out swapped. For an EEPROM session this returns the address low byte
  // first, as the request gave it.
  tx_[2] = staging_[1];
  tx_[3] = staging_[0];
}

// A write takes three steps in order: sub-code 0 sets the target address, 1 appends data, 2
// commits. The staging buffer carries the address ahead of the data between them. Sub-code 3
// reloads the input EQ and 4 erases a flash sector.
std::optional<Time> Emulator::handle_session(const packet::Request& r) {
  const auto& b = r.bytes;
  std::uint8_t status = 0;
  Time delay = Time::zero();
  switch (r.sub()) {
    case 0x00:
      std::ranges::fill(staging_, std::uint8_t{0xFF});
      // Byte 5 selects the memory. The address arrives low byte first and is staged high byte
      // first: for flash address 0x012345 the request holds 45 23 01 and the buffer 02 01 23 45,
      // with data from position 4.
      if (b[5] == 0 || config.first_gen_protocol) {
        staging_[0] = b[3];
        staging_[1] = b[2];
        staged_len_ = 2;
        staged_flash_ = false;
      } else {
        staging_[0] = 0x02;
        staging_[1] = b[4];
        staging_[2] = b[3];
        staging_[3] = b[2];
        staged_len_ = 4;
        staged_flash_ = true;
      }
      break;
    case 0x01: {
      const std::size_t capacity = session_capacity();
      // Data beyond the capacity is dropped. A request has room for 61 data bytes, so a larger
      // count is filled up with zeros. Status 1 tells the client that the buffer is full.
      for (std::size_t i = 0; i < b[2] && staged_len_ < capacity; ++i) staging_[staged_len_++] = i >= 61 ? 0 : b[3 + i];
      status = staged_len_ >= capacity ? 1 : 0;
      break;
    }
    case 0x02: {
      if (staged_flash_) {
        if (staging_[0] == 0x02) {
          // Both faults are looked up before either is acted on, so a bit-flip fault is used up
          // even when the write is lost.
          const auto lose = fault::take(faults, fault::Filter::LoseFlashWrite, r);
          const auto flip = fault::take(faults, fault::Filter::FlipFlashBit, r);
          if (!lose) {
            const std::uint32_t address = (std::uint32_t{staging_[1]} << 16) | (std::uint32_t{staging_[2]} << 8) | staging_[3];
            std::vector<std::uint8_t> data(staging_.begin() + 4, staging_.begin() + static_cast<std::ptrdiff_t>(staged_len_));
            // Clears the lowest bit of the first byte, which shows only if that byte was odd: 0x35
            // becomes 0x34, while 0x34 stays.
            if (flip && !data.empty()) data[0] &= 0xFE;
            flash.page_program(address, data, now_, config.page_program_time);
          }
        }
      } else {
        if (!fault::take(faults, fault::Filter::LoseEepromWrite, r)) {
          const auto address = static_cast<std::uint16_t>((staging_[0] << 8) | staging_[1]);
          eeprom.page_write(address, std::span(staging_).subspan(2, staged_len_ - 2));
        }
        // The EEPROM write time is added even when the write is lost, so the timing does not give
        // the fault away. Flash programming gets its time passed to page_program instead.
        delay = config.eeprom_write_time;
      }
      // A commit can carry a follow-up: 1 selects the preset in byte 3. Setting the latch as well
      // keeps apply_link from starting a second reload for the same change.
      if (b[2] == 1) {
        settings_[2] = b[3];
        loaded_preset_latch_ = b[3];
        mark_dirty(0x4);
        if (dsp.on || load_state_ != LoadState::Idle) start_reload(false);
      } else if (b[2] == 2) {
        // Follow-up 2 switches the DSP off before a full start, and the reply time grows by 2200
        // ms.
        dsp.on = false;
        wake_armed_ = false;
        start_reload(true);
        delay += 2200ms;
      }
      break;
    }
    case 0x03:
      load_input_eq(settings_[2]);
      break;
    case 0x04: {
      if (b[5] != 1) {
        status = 3;
        break;
      }
      const std::uint32_t address = b[2] | (std::uint32_t{b[3]} << 8) | (std::uint32_t{b[4]} << 16);
      // The checks run in order: an address of 0x40000 or more gives 1, then bad alignment gives
      // 2. The ZEV3-224 requires the start of a sector, the other models only an even address. An
      // erase skipped by a fault still answers 0.
      if (b[4] > 3) {
        status = 1;
      } else if (config.is_224() ? address % memory::FLASH_SECTOR != 0 : (b[2] & 1) != 0) {
        status = 2;
      } else if (!fault::take(faults, fault::Filter::SkipErase, r)) {
        flash.sector_erase(address, now_, config.sector_erase_time);
      }
      break;
    }
    default:
      break;
  }
  build_session(status);
  return delay;
}

// Returns at most 62 bytes but echoes the requested count: asking for 100 gives 62 bytes and the
// number 100. Reading also sets staged_flash_, which a commit consults, so a read from the other
// memory must not come between staging and commit.
std::optional<Time> Emulator::handle_read(const packet::Request& r) {
  const auto& b = r.bytes;
  const std::size_t n = std::min<std::size_t>(b[1], 62);
  std::vector<std::uint8_t> data;
  if (b[5] == 0 || config.first_gen_protocol) {
    data = eeprom.read(*base::le::read<std::uint16_t>(b, 2), n);
    staged_flash_ = false;
  } else {
    data = flash.read(b[2] | (std::uint32_t{b[3]} << 8) | (std::uint32_t{b[4]} << 16), n, now_);
    staged_flash_ = true;
  }
  tx_[0] = 0x65;
  tx_[1] = b[1];
  std::copy(data.begin(), data.end(), tx_.begin() + 2);
  return Time::zero();
}

// ---- 66 configuration, 67 mixer, 68/69 EEPROM bytes, 6A global delays ------------------------

void Emulator::build_hw(std::uint8_t sub) {
  tx_[0] = 0x66;
  tx_[1] = sub;
  if (config.is_224()) {
    std::copy(sensor_kinds_.begin(), sensor_kinds_.end(), tx_.begin() + 7);
    tx_[11] = static_cast<std::uint8_t>(hw_id_[3] | (display_flag_ ? 0x20 : 0));
    tx_[12] = hw_id_[4];
    for (std::size_t i = 0; i < 3; ++i) tx_[15 + i] = eeprom.get(static_cast<std::uint16_t>(0x15 + i));
    std::copy(hw_block_a_.begin(), hw_block_a_.end(), tx_.begin() + 20);
    std::copy(hw_block_b_.begin(), hw_block_b_.end(), tx_.begin() + 50);
    return;
  }
  const std::uint8_t b = eeprom.get(0x1B);
  tx_[10] = hw_id_[2] & 0x1F;
  tx_[11] = hw_id_[3] & 0x1F;
  tx_[12] = hw_id_[4];
  // Unpacks the flag bits of EEPROM byte 0x1B, the reverse of the packing in handle_config: 0xE5
  // gives 1 in byte 13 and 0x81 in byte 14.
  tx_[13] = (b >> 5) & 1;
  tx_[14] = static_cast<std::uint8_t>(((b >> 6) & 1) | (b & 0x80));
  for (std::size_t i = 0; i < 3; ++i) tx_[15 + i] = eeprom.get(static_cast<std::uint16_t>(0x15 + i));
  base::le::write<std::uint16_t>(tx_, 18, config.hw_limits_word);
  // The range holds 42 bytes, so together with the offset of 20 the reply is filled up to byte 61.
  const auto words = eeprom.read(0x90, 0xBA - 0x90);
  std::copy(words.begin(), words.end(), tx_.begin() + 20);
}

std::optional<Time> Emulator::handle_config(const packet::Request& r) {
  const auto& b = r.bytes;
  if (r.sub() == 0) {
    build_hw(b[2]);
    return Time::zero();
  }
  std::size_t count = 0;
  // Writes only bytes that differ and counts them, so the reply time follows the real number of
  // changes, and repeating a configuration costs none.
  const auto put = [&](std::uint16_t address, std::uint8_t value) {
    if (eeprom.get(address) == value) return;
    eeprom.set(address, value);
    ++count;
  };
  if (config.is_224()) {
    for (std::size_t i = 0; i < 4; ++i) put(static_cast<std::uint16_t>(0xAC + i), b[7 + i]);
    put(0x1C, b[11]);
    for (std::size_t i = 0; i < 3; ++i) put(static_cast<std::uint16_t>(0x15 + i), b[15 + i]);
    std::array<std::uint8_t, 20> block_a{};
    std::copy_n(b.begin() + 20, 20, block_a.begin());
    // Out-of-range values are corrected, not refused: a byte of 30 becomes 23, and a word of 0
    // becomes 1.
    for (std::size_t i = 8; i < 12; ++i) block_a[i] = std::clamp<std::uint8_t>(block_a[i], 5, 23);
    for (std::size_t i = 12; i < 20; i += 2) {
      const auto v = std::clamp<std::uint16_t>(*base::le::read<std::uint16_t>(block_a, i), 1, 10000);
      base::le::write<std::uint16_t>(block_a, i, v);
    }
    std::array<std::uint8_t, 8> block_b{};
    std::copy_n(b.begin() + 50, 8, block_b.begin());
    // Compared after the limits were applied, so a value that is corrected back to the stored one
    // marks nothing for saving.
    if (block_a != hw_block_a_ || block_b != hw_block_b_) {
      hw_block_a_ = block_a;
      hw_block_b_ = block_b;
      mark_dirty(0x4000);
    }
  } else {
    // Packs four request fields into one byte: bits 0 to 4 from byte 10, bit 5 from byte 13, bits
    // 6 and 7 from byte 14.
    put(0x1B, static_cast<std::uint8_t>((b[14] & 0x80) | (b[10] & 0x1F) | ((b[13] & 1) << 5) | ((b[14] & 1) << 6)));
    put(0x1C, static_cast<std::uint8_t>((config.config_top_bits & 0xE0) | (b[11] & 0x1F)));
    for (std::size_t i = 0; i < 3; ++i) put(static_cast<std::uint16_t>(0x15 + i), b[15 + i]);
    for (std::size_t i = 0; i < 42; ++i) put(static_cast<std::uint16_t>(0x90 + i), b[20 + i]);
  }
  build_hw(b[2]);
  return times(config.eeprom_write_time, count);
}

void Emulator::build_mixer(std::uint8_t sub) {
  tx_[0] = 0x67;
  tx_[1] = sub;
  // The ZEV3-224 keeps its mixer in memory and marks it for saving later, while other models use
  // the 36 EEPROM bytes from 0xD0 directly. That is why only the latter report write time.
  if (config.is_224()) {
    std::copy(mixer_.begin(), mixer_.end(), tx_.begin() + 2);
  } else {
    const auto bytes = eeprom.read(0xD0, 36);
    std::copy(bytes.begin(), bytes.end(), tx_.begin() + 2);
  }
}

std::optional<Time> Emulator::handle_mixer(const packet::Request& r) {
  const auto& b = r.bytes;
  // Byte 2 comes back as the reply's sub-code. In a write it is also the first mixer byte.
  const std::uint8_t echo = b[2];
  std::size_t count = 0;
  if (r.sub() != 0) {
    if (config.is_224()) {
      std::array<std::uint8_t, 30> mixer{};
      std::copy_n(b.begin() + 2, 30, mixer.begin());
      if (mixer != mixer_) {
        mixer_ = mixer;
        mark_dirty(0x8000);
      }
    } else {
      for (std::size_t i = 0; i < 36; ++i) {
        const auto address = static_cast<std::uint16_t>(0xD0 + i);
        if (eeprom.get(address) == b[2 + i]) continue;
        eeprom.set(address, b[2 + i]);
        ++count;
      }
    }
  }
  build_mixer(echo);
  return config.is_224() ? Time::zero() : times(config.eeprom_write_time, count);
}

std::optional<Time> Emulator::handle_eeprom_byte(const packet::Request& r) {
  const auto& b = r.bytes;
  const std::uint16_t address = r.code() == 0x68 ? 0xF9 : 0xF8;
  Time delay = Time::zero();
  if (r.sub() != 0) {
    // The byte is written, and the write time charged, even if the value is the same as before.
    eeprom.set(address, b[2]);
    if (r.code() == 0x69) display_byte_ = b[2];
    delay = config.eeprom_write_time;
  }
  tx_[0] = r.code();
  tx_[1] = b[2];
  tx_[2] = eeprom.get(address);
  return delay;
}

std::optional<Time> Emulator::handle_delays(const packet::Request& r) {
  const auto& b = r.bytes;
  if (!has_global_delays()) return Time::zero();
  const std::uint8_t p = b[3];
  // The preset range is checked before the block address is dereferenced. Other numbers change
  // nothing but still get the full listing below.
  if (p >= 1 && p <= 3) {
    const auto block = *storage::delay_block_addr(p);
    switch (r.sub()) {
      case 1:
        // Changes the value in memory, marks it for saving, and takes effect at once if the preset
        // is playing.
        global_delays_[p - 1] = *base::le::read<std::uint16_t>(b, 4);
        mark_dirty(0x10000);
        if (p == dsp.active_preset) dsp.global_delay = global_delays_[p - 1];
        break;
      case 2:
        // The request has one slot per preset. Here slots are 8 bytes wide, so preset 2 uses bytes
        // 12 to 19, stored behind the first four bytes of its block. Sub-code 3 replaces 12 bytes
        // from the start of the block, for preset 3 from byte 28.
        eeprom.write(static_cast<std::uint16_t>(block + 4), std::span(b).subspan(4 + 8 * (p - 1), 8));
        break;
      case 3:
        eeprom.write(block, std::span(b).subspan(4 + 12 * (p - 1), 12));
        break;
      default:
        break;
    }
  }
  tx_[0] = 0x6A;
  tx_[3] = p;
  // Lists the blocks of all three presets whatever preset was asked for, at bytes 4, 16 and 28.
  // They are read from EEPROM, not from global_delays_.
  for (std::uint8_t q = 1; q <= 3; ++q) {
    const auto bytes = eeprom.read(*storage::delay_block_addr(q), storage::DELAY_BLOCK_LEN);
    std::copy(bytes.begin(), bytes.end(), tx_.begin() + 4 + 12 * (q - 1));
  }
  return Time::zero();
}

}  // namespace ampwire::emulator
