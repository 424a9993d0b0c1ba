// The preset encoder of one unit's place and preset: turns a base configuration and the settings
// the application owns (sub level, sub delay, the head shift that keeps every delay within the
// firmware's limit, the sub's polarity, the temporary measurement program) into the 1536-byte
// ZEV3-213 preset image an amplifier stores. Every output is quantised to 8.24 once, at
// construction; a program re-encodes at most the sub, so stepping the level or building the
// programs of several speakers stays cheap. The speaker-model bases keep one per place and
// preset; the amplifier manager, the write guard and the stored-sector analysis use it.
// One caller at a time: building a program updates the cached sub encoding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "align/alignment.hpp"
#include "ampwire/iir.hpp"
#include "ampwire/iir_encode.hpp"
#include "design/model.hpp"
#include "text/i18n.hpp"

namespace align {

// What a sub output plays: its normal program, the normal program with inverted polarity, or
// the measurement program (the sub without its low-pass sections). The last two are temporary.
enum class SubKind : std::uint8_t { Normal = 0, Inverted = 1, Probe = 2 };

// One output encoded to 8.24 words.
struct EncodedChannel {
  std::vector<ampwire::iir::Biquad> sections;  // decoded from `words`: what the amplifier plays
  std::vector<model::Diagnostic> notes;
  double gain_db = 0.0;  // the gain folded into the words
  ampwire::iir::Words words{};
  bool invert = false;  // the polarity folded into the words
  bool within_tolerance = true;
  std::uint8_t output = 1;

  friend bool operator==(const EncodedChannel&, const EncodedChannel&) = default;
};

// The first sub output as the filter-design tool itself would store it (plain rounding).
struct PlainSub {
  ampwire::iir::Words words{};
  std::array<ampwire::iir::Biquad, ampwire::iir::SECTIONS> sections{};
};

// One preset image ready to write.
struct Program {
  // Three channels of the decoded words with their aligned delays, gain 0 and normal polarity
  // (both are in the words), no global delay, coefficients taken as they are.
  ampwire::iir::IirPreset preset;
  std::vector<std::uint8_t> image;  // 1536 bytes, records at 0, 512 and 1024
  std::vector<model::Diagnostic> notes;  // the level's, the alignment's, then the sub encoding's
  Aligned aligned;
  double level_db = 0.0;            // relative to the base, −15 to +6 in 0.1 dB steps
  std::int64_t sub_offset = 0;      // the alignment's `applied`
  double sub_channel_gain_db = 0.0;  // the gain the sub outputs were encoded with
  SubKind sub_kind = SubKind::Normal;
  std::array<bool, 3> outputs{};  // per output: it has a role (a spare slot plays nothing)

  bool probe() const { return sub_kind == SubKind::Probe; }
};

// The sub levels the alignment can set, relative to the base.
inline constexpr double SUB_LEVEL_MIN_DB = -15.0;
inline constexpr double SUB_LEVEL_MAX_DB = 6.0;

// A sub level limited to −15…+6 dB and rounded to 0.1 dB, with the note when it was limited.
struct SubGain {
  double level_db = 0.0;
  std::vector<model::Diagnostic> notes;
};

class Encoder {
 public:
  // Refuses channels out of output order and sub coils that differ (internal error; "Outputs {}
  // and {}: the sub's voice coils do not have the same filters, gain, polarity and delay"), a
  // base delay beyond the firmware's maximum, and an output whose filters do not encode.
  static std::expected<Encoder, i18n::Message> with_firmware(model::BasePreset base, bool global_delay);

  // The sub at `sub_delay` (absolute), every head moved by `head_shift`: for one sub shared by
  // several speakers. Refuses a level that is not a number and a delay outside 0 to the maximum.
  std::expected<Program, i18n::Message> program_at(std::uint32_t sub_delay, std::int64_t head_shift, double level_db);
  // The sub moved by `offset` from its base alignment (limited to what the delays allow, with a
  // note), at `level_db`, playing `kind`. A unit's normal program is compose(its delay, Normal,
  // its level).
  std::expected<Program, i18n::Message> compose(std::int64_t offset, SubKind kind, double level_db);
  // The measurement program at the unit's adjustments. Refuses a base whose sub has no low-pass
  // section, or no sub at all.
  std::expected<Program, i18n::Message> probe(const model::Adjustments& adjustments);

  const model::BasePreset& base() const { return base_; }
  const Layout& layout() const { return layout_; }
  const std::array<EncodedChannel, 3>& channels() const { return channels_; }
  const std::optional<EncodedChannel>& base_sub() const { return base_sub_; }
  const std::optional<PlainSub>& hfd_sub() const { return hfd_sub_; }
  const ampwire::iir::DelayLimits& limits() const { return limits_; }
  // The base delay of each output.
  Delays base_delays() const;
  // A place without a sub of its own counts its offset from the sub of its side elsewhere.
  void set_base_delay(std::uint32_t samples) { layout_.base_delay = samples; }

 private:
  Encoder() = default;
  std::expected<Program, i18n::Message> build(const Aligned& aligned, SubKind kind, std::vector<model::Diagnostic> notes,
                                              double level_db);
  // The words the sub outputs play in the measurement program.
  std::expected<ampwire::iir::Words, i18n::Message> probe_words(const ampwire::iir::Words& normal) const;

  model::BasePreset base_;
  Layout layout_;
  std::array<EncodedChannel, 3> channels_;
  std::optional<EncodedChannel> base_sub_;
  std::optional<PlainSub> hfd_sub_;
  ampwire::iir::DelayLimits limits_;
};

// One output encoded at `gain_db` (optimised 8.24 words), with the notes on what quantisation
// changed. Refuses filters the channel encoder refuses ("Output {}: cannot encode the filters
// ({})").
std::expected<EncodedChannel, i18n::Message> encode_channel(const model::BaseChannel& channel, double gain_db);

// False when `encode_channel(channel, gain_db)` cannot give `words`; true when it may (only the
// encoding itself tells). For a caller that looks for the level of an image among many encodings:
// it costs a few responses on the analysis grid where an encoding costs the quantiser's search.
bool may_encode_to(const model::BaseChannel& channel, double gain_db, const ampwire::iir::Words& words);

// "Invalid sub level" for a level that is not a number.
std::expected<SubGain, i18n::Message> sub_gain(double level_db);

// The words the filter-design tool would store for the channel at `gain_db`; nothing when they
// do not encode.
std::optional<ampwire::iir::Words> hfd_words(const model::BaseChannel& channel, double gain_db);

// The indexes of the low-pass sections: those whose numerator vanishes at the Nyquist frequency.
std::vector<std::size_t> low_pass_slots(std::span<const ampwire::iir::Biquad> biquads);

// The biquads of 75 words.
std::array<ampwire::iir::Biquad, ampwire::iir::SECTIONS> decode_words(const ampwire::iir::Words& words);

}  // namespace align
