// FIR filters of a preset: where their blobs, names and CRCs live, how taps become a blob, and
// how the status's FIR flags must change so that they never mark foreign data as loaded. The
// client writes the blobs (`Zev3::fir_write_blobs`, ampwire/client/fir.hpp) and the preset upload
// drives the sequence. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ampwire/error.hpp"
#include "ampwire/model.hpp"
#include "ampwire/status.hpp"
#include "ampwire/storage.hpp"

namespace ampwire::fir {

// A preset's global FIR, or the FIR of output channel n (1..3 on a ZEV3-213, 1..4 on a ZEV3-224).
struct FirTarget {
  enum class Kind : std::uint8_t { Global, Channel };
  Kind kind = Kind::Global;
  std::uint8_t channel = 0;  // Channel only

  static constexpr FirTarget global() { return {Kind::Global, 0}; }
  static constexpr FirTarget of_channel(std::uint8_t n) { return {Kind::Channel, n}; }

  // The flash address of the blob. OutOfRange "preset", then "FIR channel".
  error::Result<std::uint32_t> area(model::Model model, std::uint8_t preset) const;
  // The EEPROM address of the 32-byte name: 0x180 + 128·p, plus 32·n for channel n except
  // channel 4 of a ZEV3-224, which shares the global FIR's slot. The errors of `area`.
  error::Result<std::uint16_t> name_addr(model::Model model, std::uint8_t preset) const;
  // The CRC slot that guards the blob.
  storage::CrcSlot crc_slot() const;
  // "global FIR", "channel 2 FIR".
  std::string display() const;

  friend constexpr bool operator==(const FirTarget&, const FirTarget&) = default;
};

// The words a blob always holds, whatever the filter's length: 4500 / 1500 taps (global /
// channel) on a ZEV3-213, 2048 / 1024 on a ZEV3-224.
std::size_t max_taps(model::Model model, FirTarget target);

struct FirFilter {
  std::vector<double> taps;         // the impulse response, tap 0 first
  std::optional<std::string> name;  // the filter's file name
  bool enabled = true;              // plays once loaded
  friend bool operator==(const FirFilter&, const FirFilter&) = default;
};

// One encoded FIR.
struct FirBlob {
  std::vector<std::uint8_t> bytes;  // 4·max_taps: the last tap first, 8.24 little-endian
  std::size_t taps = 0;
  std::size_t max_taps = 0;
  FirTarget target;
  std::uint16_t crc = 0;  // of `bytes`, without the fill

  // Refuses, in this order: a channel the model does not have (OutOfRange "FIR channel"), no
  // taps ("{}: no taps"), more taps than the target holds ("{}: {} taps, the {} streams at most
  // {}") and a tap whose 8.24 word does not fit ("{}: tap {} = {} is not encodable (|h| must be
  // < 128)"), the last three InvalidArgument.
  static error::Result<FirBlob> encode(model::Model model, FirTarget target, std::span<const double> taps);
  // The bytes, then 0xFF up to the next multiple of 512: what goes into flash.
  std::vector<std::uint8_t> padded() const;
};

struct PreparedFir {
  FirBlob blob;
  std::string name;
  std::array<std::uint8_t, 32> name_field{};  // the name as written to EEPROM
};

// What the status says of a preset's FIRs: its flags byte and its application.
struct FirState {
  std::uint8_t flags = 0;
  status::FirApplication application;
  friend constexpr bool operator==(const FirState&, const FirState&) = default;
};

// What a preset should hold.
class FirConfig {
 public:
  struct Off {
    friend bool operator==(const Off&, const Off&) = default;
  };
  // Index 0 is channel 1; an absent entry is not written.
  using Channels = std::vector<std::optional<FirFilter>>;

  FirConfig() = default;
  static FirConfig off() { return FirConfig(Off{}); }
  static FirConfig global(FirFilter f) { return FirConfig(std::move(f)); }
  static FirConfig channels(Channels c) { return FirConfig(std::move(c)); }

  bool is_off() const { return std::holds_alternative<Off>(v_); }
  const FirFilter* global_filter() const { return std::get_if<FirFilter>(&v_); }
  const Channels* channel_filters() const { return std::get_if<Channels>(&v_); }

  // The blobs to write, in order (none for Off). Refuses more channels than the model has
  // ("{} channel FIRs given, the {} has {} channels"), a Channels list without any filter, the
  // errors of `FirBlob::encode`, and a name that is not printable ASCII of at most 31
  // characters ("{} filename: {}"), all InvalidArgument except the channel's OutOfRange.
  error::Result<std::vector<PreparedFir>> prepare(model::Model model) const;
  // The loaded bits (high half of the flags) of FIRs now in flash that writing this
  // configuration overwrites.
  std::uint8_t clobbered_loaded_bits(model::Model model, std::uint8_t flags,
                                     status::FirApplication application) const;
  // The preset's flags and application once this configuration is written; `disable` keeps
  // every written FIR switched off.
  FirState resulting_flags(model::Model model, std::uint8_t flags, status::FirApplication application,
                           bool disable) const;

  friend bool operator==(const FirConfig&, const FirConfig&) = default;

 private:
  explicit FirConfig(std::variant<Off, FirFilter, Channels> v) : v_(std::move(v)) {}
  std::variant<Off, FirFilter, Channels> v_;
};

// One FIR written by the client.
struct FirReport {
  std::string name;
  std::size_t taps = 0;
  storage::FlashWriteReport flash;
  std::uint32_t area = 0;
  FirTarget target;
  std::optional<storage::CrcSlot> crc_slot;  // absent when CRC slots are not written
  std::uint16_t crc = 0;
  friend bool operator==(const FirReport&, const FirReport&) = default;
};

}  // namespace ampwire::fir
