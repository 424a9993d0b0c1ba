// Whole-preset uploads and the read-back of a preset's IIR filters: everything is checked and
// encoded before the first write, then IIR sector, FIR blobs, input-EQ block, project name and
// state write go out in that order, and the preset is activated as asked. Included by
// ampwire/client.hpp.
#pragma once

#include <algorithm>

#include "ampwire/client.hpp"
#include "ampwire/iir_upload.hpp"
#include "ampwire/protection.hpp"

namespace ampwire::client {

// Picks the bounds that upload_preset hands to the IIR encoder, so a delay outside them is judged
// before anything is written. The tests run from most to least specific, and the first match
// decides.
template <transport::Transport T>
iir::DelayLimits Zev3<T>::iir_delay_limits() const {
  // The global-delay gate is asked before the model: a ZEV3-224 whose gate is open gets 14000 and
  // true, not the 7000 and false of the next line.
  if (gate_.global_delay()) return {1000, 14000, true};
  if (model_ == model::Model::Zev3_224) return {1000, 7000, false};
  // Without an identity this is false and the smaller 3000 applies. Only an identity that reports
  // third_channel as false raises the value to 4500.
  const bool two_channel = identity_ && identity_->info.third_channel == false;
  const std::uint32_t v = two_channel ? 4500 : 3000;
  return {v, v, false};
}

// Reads the flash sector in chunks and parses it for the model, then adds the EEPROM delay block
// when global delays are available. Any failed read or parse returns its error at once, so a
// caller does not receive a sector that lacks its delay block.
template <transport::Transport T>
error::Result<iir::PresetSector> Zev3<T>::read_preset_iir(std::uint8_t preset) {
  using error::fail;
  const auto address = storage::preset_sector(preset);
  if (!address) return fail(address.error());
  auto bytes = storage_read_chunks(storage::Memory::Flash, *address, iir::sector_len(model_), storage::FLASH_SIZE);
  if (!bytes) return fail(std::move(bytes.error()));
  auto sector = iir::PresetSector::parse(model_, *bytes);
  if (!sector) return fail(std::move(sector.error()));
  if (gate_.global_delay()) {
    auto block = storage_read_chunks(storage::Memory::Eeprom, *storage::delay_block_addr(preset),
                                     storage::DELAY_BLOCK_LEN, storage::EEPROM_SIZE);
    if (!block) return fail(std::move(block.error()));
    sector->delay_block = iir::DelayBlock::parse(*block);
  }
  return sector;
}

// Writes an already encoded image in a fixed order: mark CRC slots invalid, rewrite the flash
// sector, store the new CRCs, then the delay block and the global delay. A failure returns
// immediately without undoing earlier steps, so stopping during the flash write leaves the slots
// marked invalid.
template <transport::Transport T>
error::Result<iir::IirReport> Zev3<T>::iir_write_sector(std::uint8_t preset, const iir::PresetImage& image,
                                                        const StageProgressFn& progress) {
  using error::fail;
  const auto address = storage::preset_sector(preset);
  if (!address) return fail(address.error());
  iir::IirReport report;
  report.sector_address = *address;
  report.encodings = image.encodings;
  report.global_delay_samples = image.global_delay_samples;

  if (timing_.write_crc_slots) {
    // The amplifier must not trust the old CRCs while the sector is being rewritten.
    for (const auto& slot : iir::invalidated_slots(model_)) {
      auto at = storage::crc_slot_addr(preset, slot);
      if (!at) return fail(std::move(at.error()));
      const std::uint8_t invalid = storage::CRC_SLOT_INVALID;
      // One byte, at offset 3 of the slot, is enough to mark it. The loop after the flash write
      // replaces slot contents through crc_slot_bytes.
      if (auto w = eeprom_write(static_cast<std::uint16_t>(*at + 3), std::span(&invalid, 1)); !w) {
        return fail(std::move(w.error()));
      }
    }
  }
  // The callback may be empty, so it is tested inside the lambda before each forwarded step.
  auto flash = flash_write(*address, image.image, [&](const Progress& p) {
    if (progress) progress("preset sector", p);
  });
  if (!flash) return fail(std::move(flash.error()));
  report.flash = *flash;
  // This must stay behind the successful flash write: a CRC stored earlier would vouch for data
  // that is not yet in the sector.
  if (timing_.write_crc_slots) {
    for (const auto& crc : image.crcs) {
      auto at = storage::crc_slot_addr(preset, crc.slot);
      if (!at) return fail(std::move(at.error()));
      if (auto w = eeprom_write(*at, storage::crc_slot_bytes(crc.crc)); !w) return fail(std::move(w.error()));
      report.crc_writes.push_back({crc.slot, *at, crc.crc});
    }
  }
  // The block goes to EEPROM first, then its global_samples value is sent again in a request of
  // its own. In the emulator that request also changes the delay of a preset that is playing,
  // which a plain EEPROM write does not do.
  if (image.delay_block) {
    const auto bytes = image.delay_block->to_bytes();
    if (auto w = eeprom_write(*storage::delay_block_addr(preset), bytes); !w) return fail(std::move(w.error()));
    auto global = packet::delays_set_global(preset, image.delay_block->global_samples);
    if (!global) return fail(std::move(global.error()));
    if (auto r = request(*global); !r) return fail(std::move(r.error()));
    report.delay_block = image.delay_block;
  }
  return report;
}

// Turns what was written and what is playing into one action. Filters take precedence over the
// input EQ: when both were written, only the full preset reload runs. The active argument should
// come from the latest status, because it decides between loading and leaving the amplifier alone.
template <transport::Transport T>
error::Result<iir::ActivationOutcome> Zev3<T>::iir_activate(std::uint8_t preset, iir::Activation activation,
                                                            bool filters_written, bool eq_written, bool active) {
  using iir::Activation;
  using iir::ActivationOutcome;
  // New data for a preset that is not playing needs no reload. With preset 1 playing and preset 2
  // uploaded, Select switches to 2, and the other choices report Untouched.
  if (!active) {
    if (activation != Activation::Select) return ActivationOutcome::Untouched;
    if (auto s = select_preset(preset); !s) return error::fail(std::move(s.error()));
    return ActivationOutcome::Selected;
  }
  if (filters_written) {
    if (activation == Activation::Keep) return ActivationOutcome::ReloadPending;
    if (auto r = reload_active_preset(); !r) return error::fail(std::move(r.error()));
    return ActivationOutcome::Reloaded;
  }
  if (eq_written && activation != Activation::Keep) {
    const std::uint8_t presets[] = {preset};
    // The call takes a list of presets, hence the one-element array. The first member of its
    // result decides between Current and Untouched.
    auto r = eq_reload_if_active(presets);
    if (!r) return error::fail(std::move(r.error()));
    return r->first ? ActivationOutcome::Current : ActivationOutcome::Untouched;
  }
  // Reached when no filters were written and either no EQ was written or Keep was asked for. An EQ
  // held back by Keep is reported as ReloadPending.
  return eq_written ? ActivationOutcome::ReloadPending : ActivationOutcome::Current;
}

// Works in phases: encode, check the lock, write, activate, then settle what had to wait for the
// reload. Errors up to the lock check leave the amplifier unchanged; later ones return at once,
// and the parts already written stay written.
template <transport::Transport T>
error::Result<iir::UploadReport> Zev3<T>::upload_preset(std::uint8_t preset, const iir::PresetConfig& config,
                                                        iir::Activation activation, const ProgressFn& progress) {
  using error::Error;
  using error::fail;
  using iir::Activation;

  // ---- everything is checked and encoded before the first exchange ----
  if (auto p = packet::check_preset(preset); !p) return fail(std::move(p.error()));
  std::optional<iir::PresetImage> image;
  if (config.iir) {
    auto encoded = config.iir->encode(model_, iir_delay_limits());
    if (!encoded) return fail(std::move(encoded.error()));
    image = std::move(*encoded);
  }
  std::vector<fir::PreparedFir> blobs;
  if (config.fir) {
    // An unknown identity does not block the upload; only a known one that reports no FIR support
    // is refused here.
    if (identity_ && !identity_->info.fir_capable) return fail(Error::unsupported("this device has no FIR"));
    auto prepared = config.fir->prepare(model_);
    if (!prepared) return fail(std::move(prepared.error()));
    blobs = std::move(*prepared);
  }
  {
    // The setters' own rules, on a throw-away edit: the same refusals and texts as the state
    // write below would give, but before anything is written.
    status::StatusEdit probe;
    probe.model = model_;
    if (config.source) {
      if (auto ok = probe.set_input(preset, *config.source); !ok) return fail(std::move(ok.error()));
    }
    if (config.volume_offset_db) {
      if (auto ok = probe.set_volume_offset_db(preset, *config.volume_offset_db); !ok) {
        return fail(std::move(ok.error()));
      }
    }
  }
  if (config.project_name) {
    // Only the verdict is used and the built request is dropped. The name itself is sent later by
    // iir_write_project_name.
    if (auto ok = packet::project_name_write(*config.project_name); !ok) return fail(std::move(ok.error()));
  }
  // Holds the encoded EQ bytes and also serves as the flag that an EQ was supplied, for the
  // progress total, the state write and the activation.
  std::optional<std::array<std::uint8_t, eq::BLOCK_LEN>> block;
  if (config.eq) {
    auto encoded = config.eq->to_block();
    if (!encoded) return fail(std::move(encoded.error()));
    block = *encoded;
  }

  // ---- the amplifier's lock ----
  std::vector<status::ProtectedItem> items;
  if (config.iir || config.fir) items.push_back(status::ProtectedItem::UploadFilters);
  if (config.eq) items.push_back(status::ProtectedItem::Equalizer);
  if (config.source) items.push_back(status::ProtectedItem::InputSource);
  if (config.volume_offset_db || config.project_name) items.push_back(status::ProtectedItem::DeviceSettings);
  // This status serves twice: for the lock check and as the first answer to whether the preset is
  // playing.
  auto before = read_status();
  if (!before) return fail(std::move(before.error()));
  if (auto ok = protection::Policy(model_, timing_.gate_off).check_status(*before, items); !ok) {
    return fail(std::move(ok.error()));
  }

  // ---- progress ----
  std::size_t grand = image ? (image->image.size() + 255) / 256 + 1 : 1;
  // Sizes are counted in 256-byte pages, rounded up: a padded blob of 600 bytes adds (600 + 255) /
  // 256 = 3. A preset image adds one step on top of its pages, and an input EQ adds one.
  for (const auto& b : blobs) grand += (b.blob.padded().size() + 255) / 256;
  if (block) grand += 1;
  iir::Tally tally(progress, grand);
  const StageProgressFn to_tally = [&](std::string_view stage, const Progress& p) { tally.on(stage, p); };

  iir::UploadReport report;
  report.preset = preset;

  // ---- writes ----
  if (image) {
    auto written = iir_write_sector(preset, *image, to_tally);
    if (!written) return fail(std::move(written.error()));
    report.iir = std::move(*written);
    report.warnings.insert(report.warnings.end(), image->warnings.begin(), image->warnings.end());
  }
  if (config.fir && !blobs.empty()) {
    // Clearing has to precede the blob writes. A FIR configuration that prepares no blobs skips
    // both steps but still reaches the flag update in the state write.
    if (auto ok = fir_clear_clobbered(preset, *config.fir); !ok) return fail(std::move(ok.error()));
    auto written = fir_write_blobs(preset, blobs, to_tally);
    if (!written) return fail(std::move(written.error()));
    report.fir = std::move(*written);
  }
  if (block) {
    auto written = write_eq_block(preset, *block, [&](const Progress& p) { tally.on("input EQ", p); });
    if (!written) return fail(std::move(written.error()));
    report.eq = *written;
  }
  if (config.project_name) {
    if (auto ok = iir_write_project_name(*config.project_name); !ok) return fail(std::move(ok.error()));
    report.project_name = *config.project_name;
  }

  // ---- state write ----
  const bool filters_written = image.has_value() || !blobs.empty();
  // Set inside the first state write and used by the second one after activation, so they have to
  // outlive the callback.
  std::optional<std::uint8_t> deferred_fir_flags;
  bool deferred_eq_on = false;
  bool active = before->preset == preset;
  if (config.fir || config.volume_offset_db || config.source || config.eq_active) {
    auto written = write_status([&](status::StatusEdit& edit) -> error::Result<void> {
      // write_status may run this callback again on a newly read status. Resetting both keeps a
      // deferral from an abandoned attempt out of the final one.
      deferred_fir_flags.reset();
      deferred_eq_on = false;
      // Parsed from the bytes this attempt edits, not from the status read before the uploads, so
      // a preset switched in the meantime is taken into account.
      auto now = status::StatusReport::parse(model_, packet::Report{edit.before});
      if (!now) return error::fail(std::move(now.error()));
      const bool is_active = now->preset == preset;
      const std::size_t i = preset - 1u;
      if (config.fir) {
        const std::uint8_t current = now->fir_flags[i].value;
        const auto application = now->fir_application[i];
        // A FIR freshly written into the playing preset stays off until the reload has loaded it.
        const bool disable = activation != Activation::Keep && is_active && !blobs.empty();
        // The first result is what is written now, the second what should hold in the end. They
        // can differ only when disable is true, and the difference is then kept for the write
        // after the reload.
        const auto flags = config.fir->resulting_flags(model_, current, application, disable);
        const auto settled = config.fir->resulting_flags(model_, current, application, false);
        if (auto ok = edit.set_fir_flags(preset, flags.flags); !ok) return ok;
        if (flags.application != application) {
          if (auto ok = edit.set_fir_application(preset, flags.application); !ok) return ok;
        }
        if (flags.flags != settled.flags) deferred_fir_flags = settled.flags;
        // Reports the settled flags, which hold only after the deferred write at the end has gone
        // through.
        report.fir_status = fir::FirState{settled.flags, flags.application};
      }
      if (config.eq_active) {
        auto byte = edit.preset_byte(preset);
        if (!byte) return error::fail(std::move(byte.error()));
        // Bit 0x10 of the preset byte is the equaliser's on switch.
        const bool already_on = (*byte & 0x10) != 0;
        // Deferral needs all conditions together: the EQ is off, is to be switched on, has a new
        // block, belongs to the playing preset, and activation is not Keep. In the other cases the
        // switch is written right away.
        if (already_on || !*config.eq_active || !block || activation == Activation::Keep || !is_active) {
          if (auto ok = edit.set_eq_active(preset, *config.eq_active); !ok) return ok;
        } else {
          // Switching on a fresh equaliser of the playing preset waits for its reload.
          deferred_eq_on = true;
        }
      }
      if (config.source) {
        if (auto ok = edit.set_input(preset, *config.source); !ok) return ok;
      }
      if (config.volume_offset_db) {
        if (auto ok = edit.set_volume_offset_db(preset, *config.volume_offset_db); !ok) return ok;
      }
      return {};
    });
    if (!written) return fail(std::move(written.error()));
    report.status_written = true;
    // The status returned by the write is newer than the one read before the uploads, so it
    // decides the activation.
    active = written->preset == preset;
  } else if (activation != Activation::Keep) {
    // With no state write there is no newer status. It is read again because another preset may
    // have been selected during the uploads.
    auto fresh = read_status();
    if (!fresh) return fail(std::move(fresh.error()));
    active = fresh->preset == preset;
  }

  // ---- activation ----
  auto outcome = iir_activate(preset, activation, filters_written, block.has_value(), active);
  if (!outcome) return fail(std::move(outcome.error()));
  report.activation = *outcome;

  if (deferred_fir_flags || deferred_eq_on) {
    // Runs only after activation succeeded, when the new filters or EQ are loaded. It changes
    // nothing but the deferred switches.
    auto settled = write_status([&](status::StatusEdit& edit) -> error::Result<void> {
      if (deferred_fir_flags) {
        if (auto ok = edit.set_fir_flags(preset, *deferred_fir_flags); !ok) return ok;
      }
      if (deferred_eq_on) return edit.set_eq_active(preset, true);
      return {};
    });
    if (!settled) return fail(std::move(settled.error()));
  }
  tally.finish();
  return report;
}

}  // namespace ampwire::client
