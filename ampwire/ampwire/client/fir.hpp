// FIR blobs into flash with their CRC slots and names, and the status write that first clears
// the loaded bits of FIRs about to be overwritten, so that a failed or partial write never leaves
// a FIR marked loaded over foreign data. Included by ampwire/client.hpp.
#pragma once

#include "ampwire/client.hpp"
#include "ampwire/fir.hpp"

namespace ampwire::client {

// Writes prepared FIRs one after another and keeps the status flags honest around that.
// fir_clear_clobbered turns off the loaded flags that the new config would invalidate.
// fir_write_blobs sends no status write of its own, so the clearing has to be done before it
// starts. For each FIR it goes through flash_write and eeprom_write, which verify by read-back,
// and the first error ends the run with the earlier FIRs already stored.
template <transport::Transport T>
error::Result<void> Zev3<T>::fir_clear_clobbered(std::uint8_t preset, const fir::FirConfig& config) {
  if (auto p = packet::check_preset(preset); !p) return error::fail(std::move(p.error()));
  const std::size_t i = preset - 1u;
  // A cached status that shows nothing to clear saves the whole exchange; with no cached status
  // the decision is left to write_status, which reads a fresh one.
  if (status_ && config.clobbered_loaded_bits(model_, status_->fir_flags[i].value, status_->fir_application[i]) == 0) {
    return {};
  }
  auto written = write_status([&](status::StatusEdit& edit) -> error::Result<void> {
    // The flags are worked out again from the status this edit is based on, because the cached one
    // may be older and write_status may run the edit a second time.
    auto now = status::StatusReport::parse(model_, packet::Report{edit.before});
    if (!now) return error::fail(std::move(now.error()));
    const std::uint8_t flags = now->fir_flags[i].value;
    const std::uint8_t clobbered = config.clobbered_loaded_bits(model_, flags, now->fir_application[i]);
    // Only the clobbered bits drop: flags 0x07 with clobbered 0x02 become 0x05. If nothing is
    // clobbered the edit changes nothing and write_status sends no write.
    return edit.set_fir_flags(preset, static_cast<std::uint8_t>(flags & ~clobbered));
  });
  if (!written) return error::fail(std::move(written.error()));
  return {};
}

template <transport::Transport T>
error::Result<std::vector<fir::FirReport>> Zev3<T>::fir_write_blobs(std::uint8_t preset,
                                                                    std::span<const fir::PreparedFir> firs,
                                                                    const StageProgressFn& progress) {
  using error::fail;
  std::vector<fir::FirReport> reports;
  for (const auto& prepared : firs) {
    const auto& blob = prepared.blob;
    std::optional<std::uint16_t> slot_addr;
    if (timing_.write_crc_slots) {
      auto a = storage::crc_slot_addr(preset, blob.target.crc_slot());
      if (!a) return fail(std::move(a.error()));
      slot_addr = *a;
      // The mark goes in before flash is touched and the real CRC bytes only after flash_write has
      // succeeded, so a write that stops in between leaves the slot invalid.
      const std::uint8_t invalid = storage::CRC_SLOT_INVALID;
      if (auto w = eeprom_write(static_cast<std::uint16_t>(*slot_addr + 3), std::span(&invalid, 1)); !w) {
        return fail(std::move(w.error()));
      }
    }
    const auto area = blob.target.area(model_, preset);
    if (!area) return fail(area.error());
    const std::string_view label = blob.target.kind == fir::FirTarget::Kind::Global ? "global FIR" : "channel FIR";
    const ProgressFn relay = [&](const Progress& p) {
      if (progress) progress(label, p);
    };
    const auto padded = blob.padded();
    auto flash = flash_write(*area, padded, relay);
    if (!flash) return fail(std::move(flash.error()));
    if (slot_addr) {
      if (auto w = eeprom_write(*slot_addr, storage::crc_slot_bytes(blob.crc)); !w) return fail(std::move(w.error()));
    }
    const auto name_at = blob.target.name_addr(model_, preset);
    if (!name_at) return fail(name_at.error());
    if (auto w = eeprom_write(*name_at, prepared.name_field); !w) return fail(std::move(w.error()));
    reports.push_back(fir::FirReport{prepared.name, blob.taps, *flash, *area, blob.target,
                                     slot_addr ? std::optional(blob.target.crc_slot()) : std::nullopt, blob.crc});
  }
  return reports;
}

}  // namespace ampwire::client
