// The write guard: what the link checks a write against before it reaches one preset of one
// amplifier. A guard holds the preset's base configuration (as the preset encoder resolved it for
// the unit's firmware) and what the unit held in that preset when the guard was made. A write
// passes only if, on the outputs the speaker uses, it keeps the base configuration or what the
// unit already held: head filters and the delays between head outputs, the filters of unused
// outputs, and the sub's filters up to its level.
//
// The amplifier manager builds a guard per unit and preset on the UI thread and hands it to the
// worker, which only reads it; nothing in a guard changes after it is made. The checks answer
// nothing (the write may go on) or a four-language reason.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "align/align.hpp"
#include "ampwire/error.hpp"
#include "ampwire/iir.hpp"
#include "ampwire/iir_encode.hpp"
#include "ampwire/status.hpp"
#include "design/model.hpp"
#include "text/i18n.hpp"

namespace guard {

using Words = ampwire::iir::Words;
using Reason = std::optional<i18n::Message>;
// The three channel records of a ZEV3-213 preset image; absent where a record is unreadable.
using Records = std::array<std::optional<ampwire::iir::ChannelRecord>, 3>;

inline constexpr std::size_t IMAGE_LEN = 1536;

// One allowed set of head filters and delays.
struct Head {
  std::vector<Words> words;            // per head output, in the layout's order
  std::vector<std::int64_t> delays;    // each head output's delay minus the first one's

  friend bool operator==(const Head&, const Head&) = default;
};

// What a sub output plays, with its level relative to the base configuration.
struct SubClass {
  align::SubKind kind = align::SubKind::Normal;
  double level_db = 0.0;

  friend bool operator==(const SubClass&, const SubClass&) = default;
};

// An accepted image: nothing more when it is exactly what the unit held, else the sub's
// classification (and the caller checks the unit's FIRs too). A refusal: its reason.
using ImageVerdict = std::expected<std::optional<SubClass>, i18n::Message>;

class GuardRef {
 public:
  // The guard of `preset` of the unit with `serial` (trimmed of white space), from the encoder
  // of the unit's place and the sector the unit plays in that preset (as the link's read gives
  // it). Refuses a serial that is blank and a preset outside 1…3; a held sector that is not a
  // readable 1536-byte image only leaves the guard knowing nothing the unit held.
  static std::expected<GuardRef, i18n::Message> create(std::string_view serial, std::uint8_t preset,
                                                       const align::Encoder& encoder,
                                                       const ampwire::iir::PresetSector& held);

  // A preset image about to be stored or selected.
  ImageVerdict check_image(std::span<const std::uint8_t> image) const;
  // The sub of an image, from its first sub output's 15 sections.
  std::expected<SubClass, i18n::Message> classify_sub(std::span<const ampwire::iir::Biquad> sections) const;
  // An IIR preset about to be uploaded, encoded as a ZEV3-213 image with the unit's delay limits;
  // the encoder's error when it cannot be encoded.
  ampwire::error::Result<ImageVerdict> check_iir(const ampwire::iir::IirPreset& iir,
                                                 const ampwire::iir::DelayLimits& limits) const;
  // Switching a FIR on always passes; switching one off passes for no output (0 is the global
  // FIR), but for a sub's FIR that holds its low-pass while `measuring`.
  Reason check_fir_switch(std::uint8_t output, bool on) const;
  // The unit's FIRs must be as the base configuration needs them for the guarded preset.
  Reason check_fir(const ampwire::status::StatusReport& status) const;
  // The input equaliser about to be written. No stop-band limit is set in this edition, so every
  // equaliser passes.
  Reason check_eq(std::span<const std::int32_t> words) const;
  // The head outputs of an image's records against the allowed heads.
  Reason check_head(const Records& records) const;

  std::string serial;  // trimmed, never empty
  std::uint8_t preset = 1;
  model::BasePreset base;
  align::Layout layout;
  std::vector<Head> heads;             // the base's first, then the one the unit held when it differs
  std::vector<Words> unused_records;   // pass-through first, then what unused outputs held
  std::optional<Records> held_records; // the triple the unit held, when every used output had one
  std::vector<std::vector<ampwire::iir::Biquad>> sub_sections;  // encoded base sub, then the project's
  std::optional<std::vector<ampwire::iir::Biquad>> probe;       // the sub without its low-pass sections
  bool sub_in_fir = false;  // the base carries the sub's low-pass in a per-channel FIR
  // The guard of a measurement session's probe: the measurement program may be written and the
  // sub's FIRs switched off. `create` leaves it off; only the manager's probes set it.
  bool measuring = false;

 private:
  GuardRef() = default;
  // The ways of recognising a sub, in the order `classify_sub` tries them.
  std::optional<SubClass> by_base_coefficients(std::span<const ampwire::iir::Biquad> sections) const;
  std::optional<SubClass> by_response(std::span<const ampwire::iir::Biquad> sections) const;
  std::optional<SubClass> by_own_encoding(std::span<const ampwire::iir::Biquad> sections) const;
  std::optional<SubClass> by_fir_gain(std::span<const ampwire::iir::Biquad> sections) const;
  std::optional<SubClass> by_probe(std::span<const ampwire::iir::Biquad> sections) const;
  const model::BaseChannel* base_sub() const;
};

// The records at offsets 0, 512 and 1024 of a 1536-byte ZEV3-213 image; all absent for any
// other length or an image that does not parse.
Records sector_records(std::span<const std::uint8_t> image);
// The head of the given outputs; nothing when one of their records is absent.
std::optional<Head> head_of(const Records& records, std::span<const std::size_t> head_outputs);
// "the amplifier has no serial number: its uploads cannot be checked"
i18n::Message no_serial();
// Why a write cannot be checked when no guard exists for the unit and preset.
i18n::Message missing(std::string_view serial, std::uint8_t preset);

}  // namespace guard
