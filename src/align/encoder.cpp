/*
 * Turns a three-output base preset into complete programs: filter words for each output, delays,
 * and an image ready to write. with_firmware checks the base and encodes each output once;
 * program_at, compose and probe then settle delays and sub level and hand over to build, which
 * makes the image. The encoded outputs are kept in channels_, and build replaces the sub's entry
 * there only when its gain or polarity changes, so these calls alter the encoder and depend on
 * what the last one left. Heads are encoded once and only their delays move afterwards. The free
 * functions above the class can be used without an encoder.
 */
#include "align/encoder.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "align/encoder_texts.hpp"
#include "ampwire/iir_quantise.hpp"
#include "base/numbers.hpp"
#include "text/i18n_format.hpp"

namespace align {

using namespace encoder_texts;

using ampwire::iir::Biquad;
using ampwire::iir::Words;

namespace {

// The pass-through section as stored: b2, b1, b0, a2, a1.
void set_section(Words& words, std::size_t index, std::int32_t b0) {
  // Five words per section, so section 2 starts at word 10 and its b0 is word 12. With the other
  // four words at zero the section is a flat gain of b0, which lets probe_words store a level in a
  // freed section.
  const auto at = 5 * index;
  words[at] = 0;
  words[at + 1] = 0;
  words[at + 2] = b0;
  words[at + 3] = 0;
  words[at + 4] = 0;
}

i18n::Message no_low_pass() { return NO_LOW_PASS; }

// The comparison is exact because build writes one encoding to all sub outputs, so even a tiny
// difference between them would be lost. The output number is left out, since it differs by
// nature.
bool same_coil(const model::BaseChannel& a, const model::BaseChannel& b) {
  return a.sections == b.sections && a.delay_samples == b.delay_samples && a.gain_db == b.gain_db &&
         a.invert == b.invert;
}

// The complex ratio he / hd, real part: the (signed) factor by which the encoded sections differ
// from the designed ones.
double real_ratio(ampwire::iir::Cx he, ampwire::iir::Cx hd) {
  // This is he times the conjugate of hd, over the squared size of hd. With hd = 2 and he = -1 it
  // gives -2 / 4 = -0.5: half the level, inverted. An hd of zero gives a value that is not finite,
  // which probe_words refuses.
  const double den = hd.re * hd.re + hd.im * hd.im;
  return (he.re * hd.re + he.im * hd.im) / den;
}

}  // namespace

// Decodes through the library's record type, the same biquads() call that encode_channel uses, so
// sections obtained either way from the same words agree.
std::array<Biquad, ampwire::iir::SECTIONS> decode_words(const Words& words) {
  ampwire::iir::ChannelRecord record;
  record.words = words;
  return record.biquads();
}

// Finds sections by their zero at half the sample rate, where the numerator becomes b0 - b1 + b2.
// For 1, 2, 1 that is 0 and the section counts; for a pass-through 1, 0, 0 it is 1 and it does
// not. The limit is relative to the coefficients' size, so scaling a section does not change the
// verdict, and an all-zero numerator is left out. The indices come out in rising order.
std::vector<std::size_t> low_pass_slots(std::span<const Biquad> biquads) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < biquads.size(); ++i) {
    const auto& b = biquads[i];
    const double s = std::fabs(b.b0) + std::fabs(b.b1) + std::fabs(b.b2);
    if (s > 0.0 && std::fabs(b.b0 - b.b1 + b.b2) <= 1e-9 * s) out.push_back(i);
  }
  return out;
}

std::expected<SubGain, i18n::Message> sub_gain(double level_db) {
  // Must come before the clamp: a NaN would pass through it and the range test unnoticed, and an
  // infinite level would silently become a limit.
  if (!std::isfinite(level_db)) {
    return std::unexpected(INVALID_SUB_LEVEL);
  }
  SubGain out;
  const double limited = std::clamp(level_db, SUB_LEVEL_MIN_DB, SUB_LEVEL_MAX_DB);
  // Rounds to 0.1 dB: -3.04 becomes -30.4, then -30, then -3.0. Adding 0.0 turns a negative zero,
  // as -0.04 would give, into plain zero, so that no "-0.0" is shown.
  out.level_db = std::round(limited * 10.0) / 10.0 + 0.0;
  // Tests the level as asked, so only limiting is reported; rounding within the range leaves no
  // note.
  if (level_db < SUB_LEVEL_MIN_DB || level_db > SUB_LEVEL_MAX_DB) {
    out.notes.push_back(model::Diagnostic::warn(
        i18n::format(SUB_LEVEL_LIMITED, i18n::decimal(1, out.level_db), i18n::decimal(1, level_db))));
  }
  return out;
}

// Encodes with a delay of 0 because only the words are kept; build adds the delay when it makes
// the image. The record is parsed back so that words and sections are what is stored, not the
// design. Missing the tolerance is a note, not an error.
std::expected<EncodedChannel, i18n::Message> encode_channel(const model::BaseChannel& channel, double gain_db) {
  const ampwire::iir::IirChannel input{channel.sections, gain_db, 0, channel.invert};
  const auto out_no = channel.output;
  auto enc = input.encode(0, false);
  if (!enc) {
    const auto e = enc.error().display();
    return std::unexpected(i18n::format(CANNOT_ENCODE_FILTERS, out_no, e));
  }
  auto record = ampwire::iir::ChannelRecord::parse(enc->record);
  if (!record) return std::unexpected(internal("unloadable record"));

  EncodedChannel out;
  if (!enc->within_tolerance) {
    const double d = enc->worst_deviation_db;
    const double f = enc->worst_hz;
    const double t = enc->worst_tolerance_db;
    out.notes.push_back(model::Diagnostic::warn(
        i18n::format(QUANTISATION, out_no, i18n::decimal(3, d), i18n::decimal(1, f), i18n::decimal(3, t))));
  }
  const auto n = channel.sections.size();
  const bool none_free = std::none_of(channel.sections.begin(), channel.sections.end(),
                                      [](const Biquad& b) { return b.is_pass_through(); });
  // Warned for a sub only, and only when every section is in use: one pass-through among them is
  // enough to suppress the note.
  if (channel.role == model::Role::Sub && n >= ampwire::iir::SECTIONS && none_free) {
    out.notes.push_back(model::Diagnostic::warn(i18n::format(NO_FREE_BIQUAD, n)));
  }
  const auto sections = record->biquads();
  out.sections.assign(sections.begin(), sections.end());
  out.gain_db = gain_db;
  out.words = record->words;
  out.invert = channel.invert;
  out.within_tolerance = enc->within_tolerance;
  out.output = channel.output;
  return out;
}

bool may_encode_to(const model::BaseChannel& channel, double gain_db, const Words& words) {
  // The words of an encoding are the quantiser's choice for the folded design, and it chooses
  // only between two: the plain rounding, or the words its search found when, by `assess`
  // against that design, they are within tolerance where the rounding is not, or closer with the
  // same verdict. Words that are not the rounding and fail that test are never chosen, whatever
  // the search finds. Folding, rounding and assessing here are the same calls on the same
  // values as in `encode_channel`, so the test is exact, not an estimate with a margin.
  const auto folded = ampwire::iir::fold_gain(channel.sections, channel.invert, false, gain_db);
  if (!folded) return false;
  const auto plain = ampwire::iir::quantise(folded->biquads);
  if (!plain) return false;
  // Needs its own test: the rounding's deviation equals itself, so the strict comparison below
  // would reject it.
  if (plain->words == words) return true;
  // Unstable words: the quantiser refuses its own choice when it is, so no encoding gives them.
  const auto found = ampwire::iir::assess(folded->biquads, words);
  if (!found) return false;
  // If the rounding is within tolerance at 0.05 dB, words at 0.04 dB within tolerance may be
  // chosen and words at 0.06 dB may not. If the rounding is outside, words within tolerance may be
  // chosen whatever their deviation.
  const bool same_verdict = found->within_tolerance == plain->within_tolerance;
  return (same_verdict && found->max_deviation_db < plain->max_deviation_db) ||
         (found->within_tolerance && !plain->within_tolerance);
}

// Differs from encode_channel in the second argument of encode, true here. A failure gives nothing
// instead of an error, and with_firmware then simply goes on without hfd_sub_.
std::optional<Words> hfd_words(const model::BaseChannel& channel, double gain_db) {
  const ampwire::iir::IirChannel input{channel.sections, gain_db, 0, channel.invert};
  auto enc = input.encode(0, true);
  if (!enc) return std::nullopt;
  auto record = ampwire::iir::ChannelRecord::parse(enc->record);
  if (!record) return std::nullopt;
  return record->words;
}

// ---- the encoder ----------------------------------------------------------------------------

std::expected<Encoder, i18n::Message> Encoder::with_firmware(model::BasePreset base, bool global_delay) {
  // The rest of the class takes index i for output i + 1, in delays, words and records alike, so
  // any other order is refused at once.
  for (std::size_t i = 0; i < 3; ++i) {
    if (base.channels[i].output != i + 1) return std::unexpected(internal("channels not in output order"));
  }
  Encoder e;
  e.layout_ = Layout::of_firmware(base, global_delay);
  const auto& subs = e.layout_.subs;
  // Compares each further sub output with the first; with one sub or none the loop does not run.
  for (std::size_t k = 1; k < subs.size(); ++k) {
    const auto& first = base.channels[subs[0]];
    const auto& other = base.channels[subs[k]];
    if (!same_coil(first, other)) {
      const auto a = first.output;
      const auto b = other.output;
      return std::unexpected(i18n::format(COILS_DIFFER, a, b));
    }
  }
  // base_ must be set before the next step, since base_delays reads it.
  e.base_ = std::move(base);
  // Only success matters here; the result is dropped. A base that cannot be aligned even at offset
  // 0 is refused now instead of at the first program.
  if (auto a = align_layout(e.layout_, e.base_delays(), 0); !a) return std::unexpected(a.error());
  for (std::size_t i = 0; i < 3; ++i) {
    auto enc = encode_channel(e.base_.channels[i], e.base_.channels[i].gain_db);
    if (!enc) return std::unexpected(enc.error());
    e.channels_[i] = std::move(*enc);
  }
  if (!subs.empty()) {
    const auto& sub = e.base_.channels[subs[0]];
    // A copy of the sub at its base level, kept apart from channels_ so that build can return to
    // that level without encoding again.
    e.base_sub_ = e.channels_[subs[0]];
    if (auto words = hfd_words(sub, sub.gain_db)) e.hfd_sub_ = PlainSub{*words, decode_words(*words)};
  }
  if (global_delay) {
    e.limits_ = {1000, 14000, true};
  } else {
    // Without the global delay both limits are the same: 3000 for a base with 3 outputs, otherwise
    // 4500. build passes them to the preset's encoder.
    const std::uint32_t m = e.base_.outputs == 3 ? 3000 : 4500;
    e.limits_ = {m, m, false};
  }
  return e;
}

Delays Encoder::base_delays() const {
  return {base_.channels[0].delay_samples, base_.channels[1].delay_samples, base_.channels[2].delay_samples};
}

// Takes the sub's delay as an absolute value and the heads' as a shift from the base, and refuses
// what does not fit, where compose leaves the placing to align_layout.
std::expected<Program, i18n::Message> Encoder::program_at(std::uint32_t sub_delay, std::int64_t head_shift,
                                                          double level_db) {
  auto gain = sub_gain(level_db);
  if (!gain) return std::unexpected(gain.error());
  const auto base = base_delays();
  Aligned aligned;
  // Starts from the base so that an output that is neither sub nor head keeps its delay.
  aligned.delays = base;
  const auto m = static_cast<std::int64_t>(layout_.max_delay);
  // Checks the signed value before the cast, as a negative delay would otherwise wrap to a huge
  // one. Both 0 and the maximum are accepted.
  auto place = [&](std::size_t i, std::int64_t d) -> std::expected<void, i18n::Message> {
    if (d < 0 || d > m) {
      const auto o = i + 1;
      return std::unexpected(i18n::format(DELAY_OUT_OF_RANGE, o, d, m));
    }
    aligned.delays[i] = static_cast<std::uint32_t>(d);
    return {};
  };
  for (auto i : layout_.subs) {
    if (auto ok = place(i, sub_delay); !ok) return std::unexpected(ok.error());
  }
  for (auto i : layout_.heads) {
    // A shift near the i64 bounds saturates, and is refused as out of range, rather than wrapping.
    std::int64_t d = 0;
    if (__builtin_add_overflow(static_cast<std::int64_t>(base[i]), head_shift, &d)) {
      d = head_shift < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
    if (auto ok = place(i, d); !ok) return std::unexpected(ok.error());
  }
  // The offset is how far the sub moved relative to the heads: with a base delay of 100, a sub
  // delay of 150 and a head shift of 20 it is 150 - 100 - 20 = 30. In a layout without heads
  // nothing above has bounded head_shift, so the subtraction needs its own overflow check.
  std::int64_t offset = 0;
  if (__builtin_sub_overflow(static_cast<std::int64_t>(sub_delay) - static_cast<std::int64_t>(layout_.base_delay),
                             head_shift, &offset)) {
    return std::unexpected(internal("delay outside the limit"));
  }
  aligned.wanted = offset;
  aligned.applied = offset;
  aligned.head_shift = head_shift;
  aligned.limit = Limit::None;
  return build(aligned, SubKind::Normal, std::move(gain->notes), gain->level_db);
}

std::expected<Program, i18n::Message> Encoder::compose(std::int64_t offset, SubKind kind, double level_db) {
  auto gain = sub_gain(level_db);
  if (!gain) return std::unexpected(gain.error());
  auto aligned = align_layout(layout_, base_delays(), offset);
  if (!aligned) return std::unexpected(aligned.error());
  auto notes = std::move(gain->notes);
  // The level's notes come first, then the alignment's; build appends the sub's encoding notes
  // last.
  for (auto& n : alignment_notes(layout_, *aligned)) notes.push_back(std::move(n));
  return build(*aligned, kind, std::move(notes), gain->level_db);
}

// Refuses before compose, so that a base without low-pass sections does not first have its sub
// encoded again in build.
std::expected<Program, i18n::Message> Encoder::probe(const model::Adjustments& adjustments) {
  if (layout_.subs.empty() || low_pass_slots(base_.channels[layout_.subs.front()].sections).empty()) {
    return std::unexpected(no_low_pass());
  }
  return compose(adjustments.sub_delay_samples, SubKind::Probe, adjustments.sub_gain_db);
}

std::expected<Words, i18n::Message> Encoder::probe_words(const Words& normal) const {
  if (layout_.subs.empty()) return std::unexpected(no_low_pass());
  const auto& designed_all = base_.channels[layout_.subs.front()].sections;
  // The slots are found in the designed coefficients, before any rounding, and used by index on
  // the encoded words. Both must therefore hold their sections in the same order.
  const auto slots = low_pass_slots(designed_all);
  if (slots.empty()) return std::unexpected(no_low_pass());

  // The encoder folds the level and the polarity into the sections: normalised to their peak,
  // and with no free section spread over all of them. The low-pass sections therefore carry a
  // share of both, which has to stay when they go, or the probe would play at another level or
  // polarity than the normal program. That share is what the encoded sections add over the
  // designed ones where the designed ones pass most.
  const auto encoded_all = decode_words(normal);
  std::vector<Biquad> designed;
  std::vector<Biquad> encoded;
  for (auto i : slots) {
    designed.push_back(designed_all[i]);
    encoded.push_back(encoded_all[i]);
  }
  const auto& grid = ampwire::iir::Grid::analysis();
  const auto mags = grid.magnitudes(designed);
  std::size_t best = 0;
  for (std::size_t i = 1; i < mags.size(); ++i) {
    if (mags[i] > mags[best]) best = i;
  }
  const double f = grid.freqs()[best];
  const double share = real_ratio(ampwire::iir::cascade_response(encoded, f), ampwire::iir::cascade_response(designed, f));

  Words out = normal;
  // Clears every low-pass slot first; the share then goes into as few of them as will hold it, and
  // the others stay pass-through.
  for (auto i : slots) set_section(out, i, ampwire::iir::UNITY_WORD);
  if (!std::isfinite(share) || share == 0.0) return std::unexpected(internal("the probe level cannot be held"));
  if (ampwire::iir::to_word(share) == ampwire::iir::UNITY_WORD) return out;
  // One freed section holds it when its words can, otherwise equal parts in several.
  for (std::size_t parts = 1; parts <= slots.size(); ++parts) {
    // A share of -200 is too large for one section, so two take its square root, about 14.14 each.
    // Only the first carries the minus sign, which keeps the product negative whatever the number
    // of parts. Splitting also helps a share so small that its word would round to 0.
    const double part = std::pow(std::fabs(share), 1.0 / static_cast<double>(parts));
    const auto first = ampwire::iir::to_word(share < 0.0 ? -part : part);
    const auto rest = ampwire::iir::to_word(part);
    if (part >= 128.0 || !first || !rest || *first == 0) continue;
    for (std::size_t k = 0; k < parts; ++k) set_section(out, slots[k], k == 0 ? *first : *rest);
    return out;
  }
  return std::unexpected(internal("the probe level cannot be held"));
}

// Shared last step of program_at and compose. The sub's entry in channels_ is replaced only after
// its encoding succeeded, and its gain and polarity are stored with its words, so after a later
// error the next call still compares against what is there.
std::expected<Program, i18n::Message> Encoder::build(const Aligned& aligned, SubKind kind,
                                                     std::vector<model::Diagnostic> notes, double level_db) {
  double sub_gain_db = level_db;
  if (!layout_.subs.empty() && base_sub_) {
    const auto s0 = layout_.subs.front();
    const auto& sub = base_.channels[s0];
    sub_gain_db = sub.gain_db + level_db;
    const bool invert = kind == SubKind::Inverted ? !sub.invert : sub.invert;
    const auto& current = channels_[s0];
    // Exact comparison works because levels are rounded to 0.1 dB and added to the same base gain,
    // so the same request gives the same number.
    if (!(current.gain_db == sub_gain_db && current.invert == invert)) {
      EncodedChannel enc;
      if (base_sub_->gain_db == sub_gain_db && base_sub_->invert == invert) {
        enc = *base_sub_;
      } else {
        auto channel = sub;
        channel.invert = invert;
        auto fresh = encode_channel(channel, sub_gain_db);
        if (!fresh) return std::unexpected(fresh.error());
        enc = std::move(*fresh);
      }
      // All sub outputs get the same words, but each keeps its own output number.
      for (auto s : layout_.subs) {
        channels_[s] = enc;
        channels_[s].output = base_.channels[s].output;
      }
    }
    // Runs for a reused encoding too, so a warning about the sub appears with each program that
    // plays it.
    for (const auto& n : channels_[s0].notes) notes.push_back(n);
  }

  if (auto ok = check_aligned(layout_, base_delays(), aligned); !ok) return std::unexpected(ok.error());

  std::array<Words, 3> words;
  for (std::size_t i = 0; i < 3; ++i) words[i] = channels_[i].words;
  // Changes only the local words. channels_ keeps the normal program, so the next normal build
  // does not start from probe words.
  if (kind == SubKind::Probe) {
    auto probe = probe_words(channels_[layout_.subs.empty() ? 0 : layout_.subs.front()].words);
    if (!probe) return std::unexpected(probe.error());
    for (auto s : layout_.subs) words[s] = *probe;
  }

  Program out;
  out.preset.global_delay_samples = 0;
  // Gain 0.0 and no inversion go with the decoded sections below, because level and polarity are
  // already folded into them and would otherwise count twice.
  out.preset.verbatim = true;
  for (std::size_t i = 0; i < 3; ++i) {
    const auto sections = decode_words(words[i]);
    out.preset.channels.push_back(
        ampwire::iir::IirChannel{{sections.begin(), sections.end()}, 0.0, aligned.delays[i], false});
  }
  auto image = out.preset.encode(ampwire::model::Model::Zev3_213, limits_);
  if (!image) {
    const auto e = image.error().display();
    return std::unexpected(i18n::format(CANNOT_ENCODE_PRESET, e));
  }
  // Builds each record again straight from the words and compares it with the image, which proves
  // that decoding and encoding lost nothing. The size is tested first so that the comparison
  // cannot read past the image's end.
  for (std::size_t i = 0; i < 3; ++i) {
    const auto range = record_range(i);
    if (!range) return std::unexpected(range.error());
    const auto expected = ampwire::iir::encode_channel_record(aligned.delays[i], words[i]);
    if (image->image.size() < range->second ||
        !std::equal(expected.begin(), expected.end(), image->image.begin() + static_cast<std::ptrdiff_t>(range->first))) {
      return std::unexpected(internal("the preset image does not hold the cached words"));
    }
  }
  out.image = std::move(image->image);
  out.notes = std::move(notes);
  out.aligned = aligned;
  out.level_db = level_db;
  out.sub_offset = aligned.applied;
  // The base gain plus the level, for example -2.0 + 1.5 = -0.5 dB; without a sub it is the level
  // alone.
  out.sub_channel_gain_db = sub_gain_db;
  out.sub_kind = kind;
  for (std::size_t i = 0; i < 3; ++i) out.outputs[i] = base_.channels[i].role.has_value();
  return out;
}

}  // namespace align
