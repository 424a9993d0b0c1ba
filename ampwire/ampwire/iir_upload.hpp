// What a whole-preset upload takes and reports: the parts to write into one preset, what to do
// with the preset afterwards, and the reports of the sector write and of the upload, with the
// progress accumulator that turns the steps' own counts into one bar. The client's upload
// (`Zev3::upload_preset`, ampwire/client/upload.hpp) fills them in. Part of ampwire::iir.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ampwire/eq.hpp"
#include "ampwire/fir.hpp"
#include "ampwire/iir.hpp"
#include "ampwire/iir_encode.hpp"
#include "ampwire/status.hpp"
#include "ampwire/storage.hpp"

namespace ampwire::client {
struct Progress;
}

namespace ampwire::iir {

// What one upload writes into a preset; every part is optional.
struct PresetConfig {
  std::optional<IirPreset> iir;
  std::optional<fir::FirConfig> fir;
  std::optional<eq::InputEq> eq;
  std::optional<bool> eq_active;
  std::optional<std::string> project_name;
  std::optional<status::Source> source;
  std::optional<double> volume_offset_db;
};

// What to do with the preset after the writes.
enum class Activation : std::uint8_t {
  Keep = 0,    // never select or reload: the amplifier may go on playing the old data
  Reload = 1,  // when the preset is the active one, make the amplifier use the new data
  Select = 2,  // as Reload, and select the preset when it is not the active one
};

// What the activation did.
enum class ActivationOutcome : std::uint8_t {
  Untouched = 0,      // not active and not selected (or no longer active for the EQ reload)
  Current = 1,        // active and nothing needed a reload, or the input EQ was reloaded
  ReloadPending = 2,  // active, new data written, and Keep forbade the reload
  Reloaded = 3,       // the active preset was reloaded
  Selected = 4,       // the preset was selected
};
// "Untouched", "Current", …
std::string_view debug(ActivationOutcome o);

// One CRC slot written after a sector.
struct CrcSlotWrite {
  storage::CrcSlot slot;
  std::uint16_t address = 0;  // EEPROM
  std::uint16_t crc = 0;
  friend bool operator==(const CrcSlotWrite&, const CrcSlotWrite&) = default;
};

// What `Zev3::iir_write_sector` wrote.
struct IirReport {
  std::vector<CrcSlotWrite> crc_writes;  // in the order of the image's CRCs; empty with the slots off
  std::vector<ChannelEncoding> encodings;
  std::optional<std::uint32_t> global_delay_samples;
  storage::FlashWriteReport flash;
  std::optional<DelayBlock> delay_block;
  std::uint32_t sector_address = 0;
};

// What `Zev3::upload_preset` did.
struct UploadReport {
  std::uint8_t preset = 0;
  std::optional<IirReport> iir;
  std::vector<fir::FirReport> fir;  // one per blob written
  std::optional<storage::FlashWriteReport> eq;  // the input-EQ block's write
  std::optional<std::string> project_name;  // the name written
  std::vector<std::string> warnings;  // the image's, in order
  bool status_written = false;  // the state-write step ran (it sends nothing when nothing changes)
  // The FIR flags the preset ends with and the FIR application written, when a FIR
  // configuration was given.
  std::optional<fir::FirState> fir_status;
  ActivationOutcome activation = ActivationOutcome::Untouched;
};

// The progress of one upload: each write reports its own counts from 1; the tally adds them up
// into one count out of the upload's grand total.
class Tally {
 public:
  using Callback = std::function<void(const client::Progress&)>;
  Tally(Callback callback, std::size_t grand_total) : callback_(std::move(callback)), grand_(grand_total) {}

  // A count not larger than the last one starts a new step: the last step's total is added to
  // the base. The callback gets (stage, min(grand total, base + done), grand total).
  void on(std::string_view stage, const client::Progress& progress);
  // "done", grand total of grand total.
  void finish();
  std::size_t grand_total() const { return grand_; }

 private:
  Callback callback_;
  std::size_t grand_ = 0;
  std::size_t base_ = 0;
  std::size_t last_done_ = 0;
  std::size_t last_total_ = 0;
};

}  // namespace ampwire::iir
