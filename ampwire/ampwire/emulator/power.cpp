// The emulated firmware's life around its memories: power-on from the stored settings (repaired
// from the factory block when unusable), preset loading with its timing and its handling of
// damaged images, and the settings save.
#include <algorithm>

#include "ampwire/emulator/emulator.hpp"
#include "ampwire/storage.hpp"
#include "base/bytes.hpp"

namespace ampwire::emulator {

namespace {

constexpr std::uint16_t DELAY_TAG = 0x6463;
constexpr std::size_t MAX_CHANNEL_DELAY = 1000;
constexpr std::uint16_t MAX_GLOBAL_DELAY = 14000;

// Needs at least four bytes. Erased flash and a read made while the flash is busy both give 0xFF
// throughout, so both count as unusable.
bool record_unusable(std::span<const std::uint8_t> record, bool is224) {
  if (record[2] == 0xFF || record[3] == 0xFF) return true;
  return is224 && record[0] == 0xFF && record[1] == 0xFF;
}

// The sector of any preset byte: the amplifier computes it without a range check.
std::uint32_t sector_of(std::uint8_t preset) {
  return storage::PRESET_SECTOR_BASE + storage::FLASH_SECTOR * preset;
}

// Offset of output channel i's record in a preset sector.
std::uint32_t record_offset(bool is224, std::size_t i) {
  // On the ZEV3-224 the first 0x200 bytes of the sector belong to the header, so channel 0 starts
  // at 0x200; otherwise it starts at 0.
  return static_cast<std::uint32_t>(0x200 * (is224 ? i + 1 : i));
}

}  // namespace

// ---- power-on -------------------------------------------------------------------------------

bool Emulator::settings_usable() const {
  const std::uint8_t preset = eeprom.get(0x03);
  // Checked first because the preset number forms the next address: presets 1 to 3 select 0x10 to
  // 0x12.
  if (preset < 1 || preset > 3) return false;
  if ((eeprom.get(static_cast<std::uint16_t>(0x0F + preset)) & 0x0F) > 7) return false;
  if (config.is_224()) {
    for (std::uint16_t a = 0x98; a <= 0x9B; ++a)
      if (eeprom.get(a) < 5 || eeprom.get(a) > 23) return false;
    // Four 16-bit words, each from 1 to 10000; an erased word reads 65535 and so fails too.
    for (std::uint16_t a = 0x9C; a < 0xA4; a += 2)
      if (eeprom.u16(a) < 1 || eeprom.u16(a) > 10000) return false;
    // The word at 0x05 fails only when both of its bytes are 0xFF, so a single 0xFF byte there is
    // accepted.
    return eeprom.u16(0x05) != 0xFFFF && eeprom.get(0xBC) != 0xFF;
  }
  if (eeprom.get(0x05) == 0xFF && eeprom.get(0x06) == 0xFF) return false;
  for (std::uint16_t a = 0xCC; a <= 0xCF; ++a)
    if (eeprom.get(a) == 0xFF) return false;
  return true;
}

// Copies the stored fields to their places in settings_, whose order differs from the EEPROM's,
// and replaces some erased or out-of-range values with defaults. The address and position pairs
// must stay in step with save_now, or a saved field would come back in another place.
void Emulator::load_settings() {
  const bool is224 = config.is_224();
  const auto copy = [&](std::size_t pos, std::uint16_t address, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) settings_[pos + i] = eeprom.get(static_cast<std::uint16_t>(address + i));
  };
  copy(3, 0x00, 2);
  copy(8, 0x02, 1);
  copy(2, 0x03, 1);
  copy(6, 0x04, 1);
  copy(9, 0x05, 2);
  copy(7, 0x09, 1);
  if (is224) settings_[7] &= 0x03;
  copy(15, 0x0A, 6);
  copy(12, 0x10, 3);
  copy(21, 0x13, 2);
  clear_code_ = eeprom.u16(0x1E);
  // settings_usable rejects an erased 0xBC only on the ZEV3-224, so the other platform can still
  // arrive here with 0xFF.
  settings_[27] = eeprom.get(0xBC) == 0xFF ? 0 : eeprom.get(0xBC);
  if (is224) {
    copy(28, 0x88, 6);
    copy(5, 0xBD, 1);
    copy(11, 0xBE, 1);
    const auto a = eeprom.read(0x90, hw_block_a_.size());
    std::ranges::copy(a, hw_block_a_.begin());
    const auto b = eeprom.read(0xB0, hw_block_b_.size());
    std::ranges::copy(b, hw_block_b_.begin());
    const auto m = eeprom.read(0xD0, mixer_.size());
    std::ranges::copy(m, mixer_.begin());
  } else {
    copy(11, 0x08, 1);
    copy(28, 0xCC, 4);
  }

  display_byte_ = eeprom.get(0xF8) > 2 ? 0 : eeprom.get(0xF8);
  const std::uint8_t id1 = eeprom.get(0xF9);
  // Values outside 10 to 63, an erased byte included, become 16.
  hw_id_[1] = id1 >= 10 && id1 <= 63 ? id1 : 16;
  if (is224) {
    const std::uint8_t code = eeprom.get(0x1C);
    hw_id_[2] = 0;
    // One byte carries two things: 0x25 gives 5 here and sets the display flag through bit 0x20.
    // An erased byte has that bit set as well, so it is tested for separately in both places.
    hw_id_[3] = code == 0xFF ? 0 : code & 0x1F;
    display_flag_ = code != 0xFF && (code & 0x20);
    for (std::size_t i = 0; i < 4; ++i) {
      const std::uint8_t k = eeprom.get(static_cast<std::uint16_t>(0xAC + i));
      sensor_kinds_[i] = k == 0xFF ? 0 : k;
    }
  } else if (eeprom.get(0x1B) == 0xFF || eeprom.get(0x1D) == 0xFF) {
    hw_id_[2] = 1;
    hw_id_[3] = 0;
  } else {
    hw_id_[2] = eeprom.get(0x1B);
    hw_id_[3] = eeprom.get(0x1C) & 0x1F;
  }
  const auto u32_or_zero = [&](std::uint16_t address) {
    const auto b = eeprom.read(address, 4);
    // Only four 0xFF bytes together mean an erased counter; a count such as 255, with a single
    // 0xFF byte, is kept.
    if (std::ranges::all_of(b, [](std::uint8_t v) { return v == 0xFF; })) return std::uint32_t{0};
    return static_cast<std::uint32_t>(*base::le::read<std::int32_t>(b, 0));
  };
  ticks_ = u32_or_zero(0xC0);
  active_ticks_ = u32_or_zero(0xC4);
  load_count_ = eeprom.u16(0xC8) == 0xFFFF ? 0 : eeprom.u16(0xC8);

  serial_.clear();
  for (std::uint8_t c : eeprom.read(storage::SERIAL_ADDR, storage::IDENTITY_STRING_LEN)) {
    // The string ends at the first byte below 0x20, which includes the zero padding written by
    // put_str.
    if (c < 0x20) break;
    serial_.push_back(static_cast<char>(c));
  }
  level_offset_ = 0;
}

// Derives the per-preset delay blocks from the channel records in flash. The area is erased first,
// so a preset skipped below has no tag and delay_block reports it as absent.
void Emulator::rebuild_delay_blocks() {
  for (std::uint16_t a = 0x400; a <= 0x4FF; ++a) eeprom.set(a, 0xFF);
  const bool is224 = config.is_224();
  const std::size_t channels = dsp.channels.size();
  for (std::uint8_t p = 1; p <= 3; ++p) {
    std::vector<std::uint16_t> delays;
    for (std::size_t i = 0; i < channels; ++i) {
      const auto head = flash.read(sector_of(p) + record_offset(is224, i), 4, now_);
      // One unusable head ends the list early, and the size check below then skips the whole
      // preset instead of writing a partial block.
      if (head[2] == 0xFF || head[3] == 0xFF) break;
      delays.push_back(*base::le::read<std::uint16_t>(head, 0));
    }
    if (delays.size() != channels) continue;
    // The smallest delay becomes the shared one and the channels store what exceeds it: 100, 130
    // and 90 give a global delay of 90 and entries 10, 40 and 0.
    const std::uint16_t d = *std::ranges::min_element(delays);
    std::array<std::uint8_t, 12> block{};
    base::le::write<std::uint16_t>(block, 0, d);
    base::le::write<std::uint16_t>(block, 2, DELAY_TAG);
    for (std::size_t i = 0; i < channels; ++i) {
      // The difference cannot be negative because d is the minimum. Anything above 1000 is cut to
      // 1000, so that channel's delay is shortened.
      const auto v = static_cast<std::uint16_t>(std::min<std::size_t>(delays[i] - d, MAX_CHANNEL_DELAY));
      base::le::write<std::uint16_t>(block, 4 + 2 * i, v);
    }
    eeprom.write(*storage::delay_block_addr(p), block);
  }
}

// The preset must be one that has a block address, since the lookup is dereferenced unchecked; the
// callers here pass 1 to 3. The tag is the sole sign that a block was written.
std::optional<std::array<std::uint8_t, 12>> Emulator::delay_block(std::uint8_t preset) const {
  const auto bytes = eeprom.read(*storage::delay_block_addr(preset), storage::DELAY_BLOCK_LEN);
  if (*base::le::read<std::uint16_t>(bytes, 2) != DELAY_TAG) return std::nullopt;
  std::array<std::uint8_t, 12> block{};
  std::ranges::copy(bytes, block.begin());
  return block;
}

// The order matters: settings are repaired before they are loaded, and delay blocks are rebuilt
// before their global delays are read. The load at the end depends on the latches and settings
// prepared above it.
void Emulator::power_on() {
  if (bootloader_) return;
  const bool is224 = config.is_224();
  if (!settings_usable()) firmware::write_factory_settings(eeprom, config.platform());
  load_settings();

  const bool newer = newer_firmware();
  // The second byte tells newer from older firmware: 1,2 against 1,1 on the ZEV3-224, and 5,6
  // against 5,5 otherwise.
  const std::array<std::uint8_t, 2> marker =
      is224 ? std::array<std::uint8_t, 2>{1, static_cast<std::uint8_t>(newer ? 2 : 1)}
            : std::array<std::uint8_t, 2>{5, static_cast<std::uint8_t>(newer ? 6 : 5)};
  if (newer && (eeprom.get(0x18) != marker[0] || eeprom.get(0x19) != marker[1])) rebuild_delay_blocks();
  // Older firmware writes its marker too, so the next start with newer firmware finds a mismatch
  // and rebuilds the blocks. Writing it before the comparison above would hide that mismatch.
  eeprom.write(0x18, marker);

  for (std::uint8_t p = 1; p <= 3; ++p) {
    const auto block = delay_block(p);
    const std::uint16_t global = block ? *base::le::read<std::uint16_t>(*block, 0) : 0;
    // A value above 14000 is dropped to 0 rather than clamped; this also covers an erased word in
    // a tagged block.
    global_delays_[p - 1] = global > MAX_GLOBAL_DELAY ? 0 : global;
  }

  if (is224) {
    hw_id_[4] = config.default_input_alt ? 0x22 : 0x20;
  } else {
    const bool g = hw_id_[2] & 0x40;
    const bool l = config.level_offset_mode;
    const bool d = config.default_input_alt;
    // Level-offset mode takes precedence over the alternate input. With bit 0x40 clear the two
    // give 0x11 and 0x12, with it set 0x15 and 0x16, and with neither mode the result is 0x10 both
    // ways.
    hw_id_[4] = g ? (l ? 0x15 : d ? 0x16 : 0x10) : (l ? 0x11 : d ? 0x12 : 0x10);
  }
  // Must come after load_settings, which on the ZEV3-213 treats 0xFF at this address as a missing
  // identity; an earlier write would mask that case.
  eeprom.set(0x1D, hw_id_[4]);
  eeprom.set(storage::BOOT_MARKER, 2);

  const std::uint16_t control = settings_u16(9);
  // An empty latch makes the next finish_load that has the DSP on write the channel mutes,
  // whatever their bits are.
  mute_latch_.reset();
  applied_master_ = settings_i16(3);
  mute_override_latch_ = false;
  loaded_preset_latch_ = settings_[2];
  selected_input_latch_ = input_byte(settings_[2]) & 0x0F;
  preset_changed_ = false;
  countdown_running_ = false;
  wake_armed_ = false;
  dsp.control_bit4 = control & 0x10;
  const std::uint8_t f = settings_[11] & 7;
  // Settings 0, 1 and 2 become codes 2, 3 and 4; 3 to 7 become 0.
  dsp.filter_code = f <= 2 ? static_cast<std::uint8_t>(f + 2) : 0;
  dsp.control_high = static_cast<std::uint8_t>(control >> 8);
  // A low nibble of 0 means no fixed input, so the automatic choice is used. finish_load applies
  // the same rule.
  dsp.active_input = selected_input_latch_ != 0 ? selected_input_latch_ : auto_input();

  // The load is completed on the spot instead of after the load time. The event that start_reload
  // queued finds this token already finished and does nothing. With bit 0x08 clear nothing is
  // loaded and the wake is armed instead.
  if (control & 0x08) {
    start_reload(true);
    finish_load(load_token_);
  } else {
    wake_armed_ = true;
  }
}

// ---- preset loading -------------------------------------------------------------------------

void Emulator::start_reload(bool power_on_load) {
  post_load_ = false;
  const std::uint8_t s = settings_[2];
  const bool valid = s >= 1 && s <= 3;
  // An invalid preset keeps the loaded FIR mode. The ZEV3-224 has a mode byte per preset, where a
  // value above 1 also keeps the loaded mode but forces a fresh load. The other platform packs the
  // modes as bits: 0b010 in settings_[31] gives mode 1 for preset 2.
  std::uint8_t mode = dsp.loaded_fir_mode;
  bool fresh = false;
  if (valid && config.is_224()) {
    mode = settings_[30 + s];
    if (mode > 1) {
      mode = dsp.loaded_fir_mode;
      fresh = true;
    }
  } else if (valid) {
    mode = (settings_[31] >> (s - 1)) & 1;
  }
  // A reload that replaces an unfinished power-on load is still treated as a power-on load, so
  // finish_load still sends the unsolicited message and skips the apply-at-once mute.
  const bool pol = power_on_load || (load_state_ != LoadState::Idle && power_on_load_);
  // A DSP that is off needs a fresh load, because the fresh branch of finish_load is what turns it
  // back on.
  fresh = fresh || pol || mode != dsp.loaded_fir_mode || !dsp.on || load_state_ == LoadState::LoadingFresh;
  if (fresh) dsp.on = false;

  // The new token makes the finish event of a replaced load stale, so two quick reloads end in one
  // finish, timed from the second.
  load_token_ = ++standby_count_;
  pending_fir_mode_ = mode;
  power_on_load_ = pol;
  load_state_ = fresh ? LoadState::LoadingFresh : LoadState::Loading;
  const Time took = fresh ? config.load_time + config.fresh_load_time : config.load_time;
  schedule(Scheduled::Kind::FinishLoad, now_ + took, load_token_);
}

// If the flash is busy at this moment the bytes read as 0xFF and the words come out as -1.
std::vector<std::int32_t> Emulator::flash_words(std::uint32_t address, std::size_t count) const {
  const auto bytes = flash.read(address, 4 * count, now_);
  std::vector<std::int32_t> words(count);
  for (std::size_t i = 0; i < count; ++i) words[i] = *base::le::read<std::int32_t>(bytes, 4 * i);
  return words;
}

// Copies a preset's channel records into the DSP. The ZEV3-224 takes the records all or none,
// while the other platform takes them one by one and stops at the first unusable one. Sets
// override_default for a damaged image, so the caller must clear that flag beforehand.
void Emulator::stream_preset(std::uint8_t s, std::optional<std::array<std::uint8_t, 12>> block, std::uint16_t global) {
  const bool is224 = config.is_224();
  const std::uint32_t sector = sector_of(s);
  const auto take = [&](std::size_t channel, std::span<const std::uint8_t> record) {
    auto& ch = dsp.channels[channel];
    // The words follow the 4-byte head; the last one (q = 14, w = 4) starts at 300 and ends
    // exactly at the 304-byte record length.
    for (std::size_t q = 0; q < 15; ++q)
      for (std::size_t w = 0; w < 5; ++w) ch.biquads[q][w] = *base::le::read<std::int32_t>(record, 4 + 4 * (5 * q + w));
    ch.delay = *base::le::read<std::uint16_t>(record, 0);
    if (block) {
      const std::uint16_t entry = *base::le::read<std::uint16_t>(*block, 4 + 2 * channel);
      // The block's entry replaces the delay in the record; an entry above 1000 is ignored and the
      // record's delay stays.
      if (entry <= MAX_CHANNEL_DELAY) ch.delay = entry;
    }
  };

  if (is224) {
    const auto header = flash.read(sector, 4, now_);
    std::vector<std::vector<std::uint8_t>> records;
    bool usable = !record_unusable(header, true);
    // Checks the whole image before any channel is changed, so a bad later record cannot leave a
    // mix of old and new channels.
    for (std::size_t i = 0; i < dsp.channels.size(); ++i) {
      records.push_back(flash.read(sector + record_offset(true, i), memory::RECORD_LEN, now_));
      usable = usable && !record_unusable(records.back(), true);
    }
    if (!usable) {
      // A damaged image plays nothing: the first biquad of every channel is zeroed and the
      // firmware keeps the outputs muted.
      dsp.global_delay = 0;
      for (auto& ch : dsp.channels) ch.biquads[0] = {};
      dsp.override_default = true;
      return;
    }
    for (std::size_t i = 0; i < records.size(); ++i) take(i, records[i]);
    // Newer firmware takes the shared delay from the delay block, older firmware from the first
    // two header bytes.
    dsp.global_delay = newer_firmware() ? global : *base::le::read<std::uint16_t>(header, 0);
    return;
  }

  const std::uint8_t c = hw_id_[2];
  const std::uint8_t low5 = c & 0x1F;
  // The channel count comes from the identity byte: 0x01 gives 1 + 1 = 2, 0x21 gives 2 + 1 = 3 and
  // 0x03 gives 1. The minimum keeps the index inside dsp.channels.
  const std::size_t n = std::min<std::size_t>((c & 0x20 ? 2 : 1) + (low5 != 3 && low5 != 4 ? 1 : 0), dsp.channels.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto record = flash.read(sector + record_offset(false, i), memory::RECORD_LEN, now_);
    // This channel and those after it keep the coefficients and delay they had.
    if (record_unusable(record, false)) break;
    take(i, record);
  }
  dsp.global_delay = global;
}

// Applies the load that start_reload set up, unless it is already finished or a newer one has
// replaced it. The preset is read from settings_ now, not when the load began, whereas the FIR
// mode is the one chosen at the start.
void Emulator::finish_load(std::uint64_t token) {
  if (load_state_ == LoadState::Idle || token != load_token_) return;
  const bool fresh = load_state_ == LoadState::LoadingFresh;
  const bool pol = power_on_load_;
  load_state_ = LoadState::Idle;
  const std::uint8_t s = settings_[2];
  const bool valid = s >= 1 && s <= 3;
  const std::uint16_t control = settings_u16(9);

  if (fresh) {
    dsp.loaded_fir_mode = pending_fir_mode_;
    dsp.on = true;
    dsp.noise = false;
    settings_[6] |= 0x80;
    hard_mute_ = false;
    mute_latch_.reset();
    ++load_count_;
    eeprom.set_u16(0xC8, load_count_);
    // With bit 0x04 set, the master level drops to -9600 unless a valid preset's input byte has
    // bit 0x20. With it clear, the level at position 21 is taken over if above -10000; at or below
    // that the current level stays.
    if (control & 0x04) {
      if (!valid || !(input_byte(s) & 0x20)) set_settings_u16(3, static_cast<std::uint16_t>(-9600));
    } else if (settings_i16(21) > -10000) {
      set_settings_u16(3, settings_u16(21));
    }
  }

  std::optional<std::array<std::uint8_t, 12>> block;
  std::uint16_t w = 0;
  if (valid && newer_firmware()) {
    block = delay_block(s);
    w = global_delays_[s - 1];
  }
  // Must precede stream_preset, which raises the flag for a damaged image; the FIR, mute and
  // preset code below reads the outcome.
  dsp.override_default = false;
  stream_preset(s, block, w);
  load_input_eq(s);

  const std::uint8_t fir = valid ? settings_[27 + s] : 0;
  // The high nibble of the byte is a mask and the low nibble holds the values, kept only where the
  // mask is set: 0x53 gives mask 5 and value 1.
  dsp.preset_mask = fir >> 4;
  dsp.preset_value = dsp.override_default ? 0 : static_cast<std::uint8_t>((fir >> 4) & fir);
  // Old filters are dropped first, so a preset without FIRs, an invalid preset or a damaged image
  // does not inherit them.
  dsp.global_fir.reset();
  for (auto& f : dsp.channel_firs) f.reset();
  if (valid && !dsp.override_default) {
    const bool is224 = config.is_224();
    const auto model = config.platform();
    if (dsp.loaded_fir_mode == 0) {
      if (fir & (is224 ? 0x10 : 0x80)) dsp.global_fir = flash_words(*storage::fir_area(model, s), is224 ? 2048 : 4500);
    } else {
      // Bit 4 + i enables channel i, so 0x30 loads filters for the first two channels.
      for (std::size_t i = 0; i < dsp.channel_firs.size(); ++i)
        if ((fir >> (4 + i)) & 1)
          dsp.channel_firs[i] = flash_words(*storage::fir_channel_area(model, s, static_cast<std::uint8_t>(i + 1)),
                                            is224 ? 1024 : 1500);
    }
  }

  dsp.active_preset = valid ? s : 0;
  dsp.input_flag = valid && (input_byte(s) & 0x10);
  selected_input_latch_ = valid ? input_byte(s) & 0x0F : 0;
  dsp.active_input = selected_input_latch_ != 0 ? selected_input_latch_ : auto_input();

  if (dsp.on) {
    const std::uint8_t bits = mute_bits();
    // The mutes are rewritten only when the bits differ from the last ones applied, so a channel
    // mute changed directly in the DSP outlasts a reload with the same bits.
    if (!mute_latch_ || *mute_latch_ != bits) {
      mute_latch_ = bits;
      for (std::size_t i = 0; i < dsp.channel_mutes.size(); ++i) dsp.channel_mutes[i] = (bits >> i) & 1;
    }
  }
  preset_changed_ = false;

  if (!pol && (control & 0x04) && (!valid || (input_byte(s) & 0x0F) == 0)) {
    // Apply-at-once without an input: stay muted until the client sets the volume.
    settings_[6] |= 0x80;
    if (dsp.on) {
      mute_override_latch_ = true;
      dsp.mute_override = true;
    }
    post_load_ = true;
    return;
  }
  const bool was_post = post_load_;
  post_load_ = false;
  // A plain reload leaves bit 0x80 as it was, so a mute set earlier persists; a fresh load set the
  // bit itself above and removes it here.
  if (was_post || fresh) settings_[6] &= 0x7F;
  applied_master_ = settings_i16(3);
  if (dsp.on) {
    apply_level();
    mute_override_latch_ = settings_[6] & 0x80;
    // A damaged image keeps the outputs muted even when the settings bit is clear.
    dsp.mute_override = mute_override_latch_ || dsp.override_default;
  }
  if (pol) emit_unsolicited();
}

void Emulator::load_input_eq(std::uint8_t preset) {
  // Only presets 1 to 3 have a block; the firmware never selects another one itself.
  if (preset < 1 || preset > 3) return;
  // 180 bytes are nine biquads of five 4-byte words, from EEPROM under the first-generation
  // protocol and from flash otherwise.
  const auto bytes = config.first_gen_protocol ? eeprom.read(*gen1::eq_block_addr(preset), 180)
                                               : flash.read(*storage::input_eq_block(preset), 180, now_);
  for (std::size_t q = 0; q < 9; ++q)
    for (std::size_t w = 0; w < 5; ++w) dsp.input_eq[q][w] = *base::le::read<std::int32_t>(bytes, 4 * (5 * q + w));
}

// ---- settings save --------------------------------------------------------------------------

void Emulator::save_now() {
  // Takes the pending mask and clears it, then writes the groups it marks. A bit for a group the
  // current platform lacks is consumed without a write.
  const std::uint32_t m = dirty_;
  dirty_ = 0;
  if (m == 0) return;
  const bool is224 = config.is_224();
  const auto store = [&](std::uint16_t address, std::size_t pos, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) eeprom.set(static_cast<std::uint16_t>(address + i), settings_[pos + i]);
  };
  if (m & 0x1) store(0x00, 3, 2);
  if (m & 0x2) store(0x02, 8, 1);
  if (m & 0x4) store(0x03, 2, 1);
  if (m & 0x8) store(0x05, 9, 2);
  if ((m & 0x10) && !is224) store(0x08, 11, 1);
  if (m & 0x20) store(0x09, 7, 1);
  if (m & 0x40) store(0x0A, 15, 6);
  if (m & 0x80) store(0x10, 12, 3);
  if (m & 0x100) store(0x13, 21, 2);
  // The same bit covers six bytes on the ZEV3-224 and four on the other platform, matching what
  // load_settings reads.
  if (m & 0x200) {
    if (is224)
      store(0x88, 28, 6);
    else
      store(0xCC, 28, 4);
  }
  if (m & 0x400) eeprom.set_u16(0x1E, clear_code_);
  if ((m & 0x800) && is224) store(0xBD, 5, 1);
  if ((m & 0x1000) && is224) store(0xBE, 11, 1);
  if (m & 0x2000) store(0xBC, 27, 1);
  if ((m & 0x4000) && is224) {
    eeprom.write(0x90, hw_block_a_);
    eeprom.write(0xB0, hw_block_b_);
  }
  if ((m & 0x8000) && is224) eeprom.write(0xD0, mixer_);
  // Updates just the first word of each block. The tag and channel entries stay, so a block
  // without a tag still counts as absent afterwards.
  if (m & 0x10000)
    for (std::uint8_t p = 1; p <= 3; ++p) eeprom.set_u16(*storage::delay_block_addr(p), global_delays_[p - 1]);
}

}  // namespace ampwire::emulator
