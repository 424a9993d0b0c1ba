/*
 * Decides whether a preset image may be written, by comparing it with a reference made from the
 * speaker's base design and from what the unit held. GuardRef::create gathers the accepted head
 * filters, unused-output records and sub responses; check_image then reads an image into records
 * and tests them against these, ending with a classification of the sub. The sub is tried against
 * several tests from the strictest comparison to looser ones, and the first that recognises it
 * gives its kind and level. Refusals come back as messages, and the measuring flag opens the few
 * cases reserved for a measurement.
 */
#include "link/guard.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "link/guard_texts.hpp"
#include "products/models/names.hpp"
#include "text/i18n_format.hpp"

namespace guard {

namespace {

using ampwire::iir::Biquad;
using ampwire::iir::ChannelRecord;

// Half a unit of 8.24, with a margin of one millionth: what separates a coefficient the unit
// stores from the design value it was rounded from.
constexpr double EPS = 0x1p-25 * 1.000001;
// The floor handed to align::compare for every comparison of responses here.
constexpr double FLOOR_DB = -40.0;
// The largest spread, in dB, at which two responses still count as one shape; the level difference
// itself is judged elsewhere.
constexpr double MATCH_DB = 0.5;
// How far a coefficient may lie from 0 or 1 and still count as that value in by_fir_gain; also the
// smallest gain accepted there.
constexpr double PURE_GAIN = 1e-6;
constexpr double PROBE_TOP_HZ = 4000.0;
// The level a sub may have; the texts say −15…+6 dB, the half decibel is the margin of a level
// estimated from a response.
constexpr double LEVEL_LOW = -15.5;
constexpr double LEVEL_HIGH = 6.5;

using namespace guard_texts;

// Text made only of white space becomes empty, so callers need a single test for a blank serial.
std::string_view trim(std::string_view text) {
  constexpr std::string_view SPACE = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(SPACE);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(SPACE) - first + 1);
}

Words pass_through_words() {
  Words w{};
  // Each section takes five words in the order b2, b1, b0, a2, a1, so index 5 * s + 2 is its b0.
  // With b0 at one and the rest at zero the section changes nothing.
  for (std::size_t s = 0; s < ampwire::iir::SECTIONS; ++s) w[5 * s + 2] = ampwire::iir::UNITY_WORD;
  return w;
}

// Output numbers in one language: "2", "2 and 3", "1, 2 and 3".
std::string outputs_text(std::span<const std::size_t> outputs, std::string_view and_word) {
  std::string text;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    // The joining word goes in as it stands and has to bring its own spaces; a single output gets
    // neither separator.
    if (i > 0) text += i + 1 == outputs.size() ? std::string(and_word) : std::string(", ");
    text += std::to_string(outputs[i] + 1);
  }
  return text;
}

std::string differences_text(const std::vector<std::int64_t>& delays) {
  std::string text;
  // Starts at 1 because entry 0 is the first head's difference from itself, which is 0. Delays {0,
  // 12, -3} give "12, -3", and a single head gives an empty text.
  for (std::size_t i = 1; i < delays.size(); ++i) {
    if (i > 1) text += ", ";
    text += std::to_string(delays[i]);
  }
  return text;
}

const std::vector<double>& analysis_grid() {
  static const auto grid = ampwire::iir::analysis_grid();
  return grid;
}

// The analysis grid without its points above 4 kHz, built at the first call and then shared.
const std::vector<double>& probe_grid() {
  static const auto grid = [] {
    auto g = ampwire::iir::analysis_grid();
    std::erase_if(g, [](double f) { return f > PROBE_TOP_HZ; });
    return g;
  }();
  return grid;
}

// Same shape, with one polarity or the other; the comparison's mean is the level difference and
// its spread the deviation from that level.
bool matches(const align::Comparison& c) { return c.count > 0 && (c.in_phase || c.opposite); }

// Limited to −15…+6 and rounded to 0.1 dB; 0 for a level that is not a number.
double grid_round(double level_db) {
  // Tested first because clamping and rounding would let a NaN through.
  if (std::isnan(level_db)) return 0.0;
  const double r = std::round(std::clamp(level_db, -15.0, 6.0) * 10.0) / 10.0;
  // Turns -0.0 into 0.0: -0.04 is rounded to minus zero, which could otherwise show its sign in a
  // text.
  return r == 0.0 ? 0.0 : r;
}

bool same_sections(std::span<const Biquad> a, std::span<const Biquad> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// The words that decode to exactly `sections`; nothing when no record's words do (another
// number of sections, or a coefficient that is not a whole number of 8.24 units), so no
// encoding's sections can equal them.
std::optional<Words> exact_words(std::span<const Biquad> sections) {
  if (sections.size() != ampwire::iir::SECTIONS) return std::nullopt;
  Words words{};
  for (std::size_t k = 0; k < sections.size(); ++k) {
    const auto& b = sections[k];
    // The storage order of the words, not the order of the fields; pass_through_words relies on
    // the same layout.
    const std::array<double, 5> stored = {b.b2, b.b1, b.b0, b.a2, b.a1};
    for (std::size_t i = 0; i < stored.size(); ++i) {
      const auto w = ampwire::iir::to_word(stored[i]);
      // Converting to a word may round, so the word is decoded again and has to give back the very
      // same value.
      if (!w || ampwire::iir::from_word(*w) != stored[i]) return std::nullopt;
      words[5 * k + i] = *w;
    }
  }
  return words;
}

}  // namespace

i18n::Message no_serial() { return i18n::format(NO_SERIAL); }

i18n::Message missing(std::string_view serial, std::uint8_t preset) {
  const auto trimmed = trim(serial);
  if (trimmed.empty()) return no_serial();
  return i18n::format(NO_GUARD, preset, trimmed);
}

// An image of the wrong size or one that does not parse yields three empty records rather than an
// error, so callers have to check that the records they need are present.
Records sector_records(std::span<const std::uint8_t> image) {
  Records records;
  if (image.size() != IMAGE_LEN) return records;
  const auto sector = ampwire::iir::PresetSector::parse(ampwire::model::Model::Zev3_213, image);
  if (!sector) return records;
  for (std::size_t i = 0; i < records.size() && i < sector->channels.size(); ++i) records[i] = sector->channels[i];
  return records;
}

std::optional<Head> head_of(const Records& records, std::span<const std::size_t> head_outputs) {
  Head head;
  for (const auto output : head_outputs) {
    if (output >= records.size() || !records[output]) return std::nullopt;
    head.words.push_back(records[output]->words);
  }
  for (const auto output : head_outputs) {
    // Delays are kept relative to the first head, so shifting all heads together changes nothing:
    // 100 and 148 give {0, 48}, as do 200 and 248. The signed type allows a later head to have the
    // shorter delay. With no heads the loop does not run, so front() is not reached.
    const auto first = static_cast<std::int64_t>(records[head_outputs.front()]->delay_samples);
    head.delays.push_back(static_cast<std::int64_t>(records[output]->delay_samples) - first);
  }
  return head;
}

// Fails on a blank serial or a preset outside 1 to 3. An unreadable held sector is no failure: the
// reference then rests on the base design alone.
std::expected<GuardRef, i18n::Message> GuardRef::create(std::string_view serial, std::uint8_t preset,
                                                        const align::Encoder& encoder,
                                                        const ampwire::iir::PresetSector& held) {
  const auto trimmed = trim(serial);
  if (trimmed.empty()) return std::unexpected(no_serial());
  if (preset < 1 || preset > 3) return std::unexpected(i18n::format(PRESET, preset));

  GuardRef g;
  g.serial = std::string(trimmed);
  g.preset = preset;
  g.base = encoder.base();
  g.layout = encoder.layout();

  // The words come from the encoder, as the unit would store them, but the delays come from the
  // base design. This head goes in first, and check_head quotes the first match as the earlier
  // delay.
  Head base_head;
  for (const auto h : g.layout.heads) {
    base_head.words.push_back(encoder.channels()[h].words);
    base_head.delays.push_back(static_cast<std::int64_t>(g.base.channels[h].delay_samples) -
                               static_cast<std::int64_t>(g.base.channels[g.layout.heads.front()].delay_samples));
  }
  g.heads.push_back(std::move(base_head));

  const auto records = sector_records(held.image);
  // What the unit already held is accepted beside the base design, unless a head record is missing
  // or the two are equal.
  if (auto held_head = head_of(records, g.layout.heads); held_head && std::ranges::find(g.heads, *held_head) == g.heads.end()) {
    g.heads.push_back(std::move(*held_head));
  }

  g.unused_records.push_back(pass_through_words());
  for (std::size_t i = 0; i < 3; ++i) {
    // A channel with a role is in use and is judged by the head or sub tests, so its record must
    // not widen what an unused output may hold.
    if (g.base.channels[i].role || !records[i]) continue;
    if (std::ranges::find(g.unused_records, records[i]->words) == g.unused_records.end()) {
      g.unused_records.push_back(records[i]->words);
    }
  }

  const auto has_record = [&](std::size_t output) { return output < records.size() && records[output].has_value(); };
  // Kept only when each sub and head output has a record; check_image may then let the identical
  // set of records through without further tests.
  if (std::ranges::all_of(g.layout.subs, has_record) && std::ranges::all_of(g.layout.heads, has_record)) {
    g.held_records = records;
  }

  if (const auto* sub = g.base_sub(); sub && encoder.base_sub()) {
    const auto& encoded = encoder.base_sub()->sections;
    // The measurement program is the encoded sub with its low-pass sections replaced by
    // pass-through ones. A sub without such sections gets no probe here.
    if (const auto slots = align::low_pass_slots(sub->sections); !slots.empty()) {
      auto probe = encoded;
      for (const auto slot : slots) {
        if (slot < probe.size()) probe[slot] = Biquad::pass_through();
      }
      g.probe = std::move(probe);
    }
    // The base encoding has to stay first: by_own_encoding takes its level estimate from the front
    // of this list.
    g.sub_sections.push_back(encoded);
    if (const auto& hfd = encoder.hfd_sub()) g.sub_sections.emplace_back(hfd->sections.begin(), hfd->sections.end());
  }

  // Looked at only without a probe. It needs a FIR filter on each sub output, and the test for an
  // empty list matters because all_of is true for no subs at all.
  if (!g.probe) {
    const auto subs = g.base.subs();
    const auto* per_channel = g.base.fir.channel_filters();
    g.sub_in_fir = !subs.empty() && per_channel != nullptr && std::ranges::all_of(subs, [&](std::size_t s) {
      return s < per_channel->size() && (*per_channel)[s].has_value();
    });
  }
  return g;
}

// Returns the first channel with the sub role, or null if there is none. The pointer leads into
// this object's base and lasts no longer than it.
const model::BaseChannel* GuardRef::base_sub() const {
  for (const auto& channel : base.channels) {
    if (channel.role == model::Role::Sub) return &channel;
  }
  return nullptr;
}

Reason GuardRef::check_head(const Records& records) const {
  const auto image_head = head_of(records, layout.heads);
  std::vector<const Head*> kept;
  if (image_head) {
    for (const auto& h : heads) {
      // Several references can share the same words and differ in delay, so all of them are kept
      // and any one may match the delays below.
      if (h.words == image_head->words) kept.push_back(&h);
    }
  }
  const auto outputs = i18n::per_language(
      [&](i18n::Lang lang) { return outputs_text(layout.heads, AND[static_cast<std::size_t>(lang)]); });
  // A missing head record also ends here, which guarantees that image_head is filled for the lines
  // that follow.
  if (kept.empty()) return i18n::format(HEAD_FILTERS, outputs);
  if (std::ranges::any_of(kept, [&](const Head* h) { return h->delays == image_head->delays; })) return std::nullopt;
  const auto& texts = layout.heads.size() == 2 ? HEAD_DELAY : HEAD_DELAYS;
  const auto now = differences_text(image_head->delays);
  const auto before = differences_text(kept.front()->delays);
  return i18n::format(texts, outputs, now, before);
}

// Three outcomes: a message when refused, an empty class when the image equals what was held, and
// a class otherwise, default-built if the layout has no sub. The order of the tests decides which
// reason is reported.
ImageVerdict GuardRef::check_image(std::span<const std::uint8_t> image) const {
  if (image.size() != IMAGE_LEN)
    return std::unexpected(i18n::format(IMAGE_SIZE, image.size(), IMAGE_LEN));
  const auto records = sector_records(image);

  const auto used = [&](std::size_t i) {
    return std::ranges::find(layout.subs, i) != layout.subs.end() || std::ranges::find(layout.heads, i) != layout.heads.end();
  };
  for (std::size_t i = 0; i < 3; ++i) {
    // Has to come before the records are dereferenced further down; an unused output is left to
    // its own test.
    if (used(i) && !records[i]) return std::unexpected(i18n::format(UNREADABLE, i + 1));
  }
  // What the unit already plays may always be written again, whatever it holds.
  if (held_records && *held_records == records) return std::optional<SubClass>{};

  for (std::size_t i = 0; i < 3; ++i) {
    if (base.channels[i].role) continue;
    // An unused output may not carry a new filter: it has to pass sound through unchanged or
    // repeat what it held. A missing record is refused too.
    if (!records[i] || std::ranges::find(unused_records, records[i]->words) == unused_records.end()) {
      return std::unexpected(i18n::format(UNUSED_OUTPUT, i + 1));
    }
  }
  if (auto refused = check_head(records)) return std::unexpected(std::move(*refused));

  if (layout.subs.empty()) return std::optional<SubClass>(SubClass{});
  const auto& first = *records[layout.subs.front()];
  for (std::size_t k = 1; k < layout.subs.size(); ++k) {
    const auto& coil = *records[layout.subs[k]];
    // Subs on several outputs have to agree exactly in words and delay, which is why classifying
    // the first one is enough.
    if (coil.words != first.words || coil.delay_samples != first.delay_samples) {
      return std::unexpected(i18n::format(SUB_COILS));
    }
  }
  const auto sections = first.biquads();
  auto sub = classify_sub(sections);
  if (!sub) return std::unexpected(std::move(sub.error()));
  if (sub->kind == align::SubKind::Inverted) return std::unexpected(i18n::format(INVERTED_SUB));
  // A measurement program is recognised at any time but accepted only while measuring.
  if (sub->kind == align::SubKind::Probe && !measuring) return std::unexpected(i18n::format(MEASUREMENT_PROGRAM));
  return std::optional<SubClass>(*sub);
}

// The first test that succeeds decides, so the order matters: a sub that fits the base design is
// not reported as a measurement program. Only the result of by_fir_gain skips the level range.
std::expected<SubClass, i18n::Message> GuardRef::classify_sub(std::span<const Biquad> sections) const {
  std::optional<SubClass> found = by_base_coefficients(sections);
  if (!found) found = by_response(sections);
  if (!found) found = by_own_encoding(sections);
  if (!found) {
    // A FIR sub's measurement program is a pure gain: no level range applies to it.
    if (auto fir = by_fir_gain(sections)) return *fir;
    found = by_probe(sections);
  }
  if (!found) return std::unexpected(i18n::format(SUB_UNKNOWN));
  const double level = found->level_db;
  // Written as a negated range so that a NaN level, for which both comparisons are false, is
  // refused.
  if (!(level >= LEVEL_LOW && level <= LEVEL_HIGH)) {
    return std::unexpected(i18n::format(SUB_LEVEL, i18n::decimal(1, level)));
  }
  return *found;
}

// Recognises the base design with a gain folded into the numerator of its first section. That gain
// is read from b0, and the remaining coefficients must then agree within rounding.
std::optional<SubClass> GuardRef::by_base_coefficients(std::span<const Biquad> sections) const {
  const auto* sub = base_sub();
  if (sub == nullptr || sub->sections.size() > ampwire::iir::SECTIONS || sections.empty()) return std::nullopt;
  const auto reference = [&](std::size_t k) {
    // Sections beyond those of the design have to be pass-through ones.
    return k < sub->sections.size() ? sub->sections[k] : Biquad::pass_through();
  };
  const Biquad s = reference(0);
  const Biquad& x = sections[0];
  const double l = sub->sections.empty() ? x.b0 : x.b0 / s.b0;
  // Also catches a design b0 of zero, where the division gives infinity or NaN, and a zero gain,
  // which has no level in dB.
  if (!std::isfinite(l) || l == 0.0) return std::nullopt;
  const auto near = [](double a, double b, double tolerance) { return std::abs(a - b) <= tolerance; };
  // The rounding of b0 makes l wrong by up to EPS / |s.b0|, which b1 multiplies, and b1 has its
  // own rounding of EPS. With s.b1 / s.b0 at -2 the tolerance is therefore 3 EPS.
  if (!near(x.b1, l * s.b1, (std::abs(s.b1 / s.b0) + 1.0) * EPS)) return std::nullopt;
  if (!near(x.b2, l * s.b2, (std::abs(s.b2 / s.b0) + 1.0) * EPS)) return std::nullopt;
  if (!near(x.a1, s.a1, EPS) || !near(x.a2, s.a2, EPS)) return std::nullopt;
  for (std::size_t k = 1; k < sections.size(); ++k) {
    const Biquad r = reference(k);
    const Biquad& y = sections[k];
    if (!near(y.b0, r.b0, EPS) || !near(y.b1, r.b1, EPS) || !near(y.b2, r.b2, EPS) || !near(y.a1, r.a1, EPS) ||
        !near(y.a2, r.a2, EPS)) {
      return std::nullopt;
    }
  }
  // A negative gain is normal for a design that is itself inverted. With l at -0.5, invert set and
  // gain_db at -9, the kind is Normal and the level -6.02 + 9 = 2.98 dB.
  const bool inverted = (l < 0) != sub->invert;
  return SubClass{inverted ? align::SubKind::Inverted : align::SubKind::Normal, 20.0 * std::log10(std::abs(l)) - sub->gain_db};
}

// Compares shapes, so other coefficients with the same response are accepted. The mean difference
// becomes the level, relative to whichever reference matched first.
std::optional<SubClass> GuardRef::by_response(std::span<const Biquad> sections) const {
  for (const auto& reference : sub_sections) {
    const auto c = align::compare(sections, reference, analysis_grid(), FLOOR_DB);
    if (!matches(c) || !(c.spread_db <= MATCH_DB)) continue;
    return SubClass{c.in_phase ? align::SubKind::Normal : align::SubKind::Inverted, c.mean_db};
  }
  return std::nullopt;
}

// Encodes the base design again at levels near the estimate, in both polarities, and looks for a
// result identical to the candidate. This recognises a sub whose stored response strays too far
// from the reference for by_response.
std::optional<SubClass> GuardRef::by_own_encoding(std::span<const Biquad> sections) const {
  const auto* sub = base_sub();
  const auto words = exact_words(sections);
  if (sub == nullptr || sub_sections.empty() || !words) return std::nullopt;
  const auto c = align::compare(sections, sub_sections.front(), analysis_grid(), FLOOR_DB);
  const double estimate = matches(c) ? grid_round(c.mean_db) : 0.0;
  auto flipped = *sub;
  flipped.invert = !flipped.invert;
  // A foreign sub would otherwise cost every one of the 22 encodings; most candidates are ruled
  // out for a small part of one.
  const auto encodes_to = [&](const model::BaseChannel& channel, double level) {
    const double gain_db = level + sub->gain_db;
    if (!align::may_encode_to(channel, gain_db, *words)) return false;
    const auto encoded = align::encode_channel(channel, gain_db);
    return encoded && same_sections(encoded->sections, sections);
  };
  // Eleven steps of 0.1 dB: an estimate of 2.3 tries 1.8 to 2.8. grid_round keeps the ends inside
  // the permitted range, so near a limit some levels repeat.
  for (int d = -5; d <= 5; ++d) {
    const double level = grid_round(estimate + d / 10.0);
    if (encodes_to(*sub, level)) return SubClass{align::SubKind::Normal, level};
    if (encodes_to(flipped, level)) return SubClass{align::SubKind::Inverted, level};
  }
  return std::nullopt;
}

// Accepts sections that only scale the signal, with at most one gain other than one and no
// amplification. A single b0 of 0.5 gives a level of -6.02 dB, all ones give 0 dB, and the sign of
// b0 is ignored.
std::optional<SubClass> GuardRef::by_fir_gain(std::span<const Biquad> sections) const {
  if (!sub_in_fir) return std::nullopt;
  std::optional<double> gain;
  for (const auto& s : sections) {
    if (std::abs(s.b1) > PURE_GAIN || std::abs(s.b2) > PURE_GAIN || std::abs(s.a1) > PURE_GAIN ||
        std::abs(s.a2) > PURE_GAIN) {
      return std::nullopt;
    }
    if (std::abs(s.b0 - 1.0) <= PURE_GAIN) continue;
    const double k = std::abs(s.b0);
    if (gain || !(k >= PURE_GAIN && k <= 1.000001)) return std::nullopt;
    gain = k;
  }
  return SubClass{align::SubKind::Probe, gain ? 20.0 * std::log10(*gain) : 0.0};
}

// Uses the shorter grid, so differences above 4 kHz do not count. Either polarity is reported as
// Probe.
std::optional<SubClass> GuardRef::by_probe(std::span<const Biquad> sections) const {
  if (!probe) return std::nullopt;
  const auto c = align::compare(sections, *probe, probe_grid(), FLOOR_DB);
  if (!matches(c) || !(c.spread_db <= MATCH_DB)) return std::nullopt;
  return SubClass{align::SubKind::Probe, c.mean_db};
}

// The outer result fails when the preset cannot be encoded; the inner one is the verdict on the
// encoded image. Callers have to look at both.
ampwire::error::Result<ImageVerdict> GuardRef::check_iir(const ampwire::iir::IirPreset& iir,
                                                         const ampwire::iir::DelayLimits& limits) const {
  auto encoded = iir.encode(ampwire::model::Model::Zev3_213, limits);
  if (!encoded) return std::unexpected(std::move(encoded.error()));
  return check_image(encoded->image);
}

// Switching a filter on is not refused. Switching it off needs a sub output, a sub whose filtering
// is in the FIR, and a measurement in progress, and the first condition not met gives the message.
Reason GuardRef::check_fir_switch(std::uint8_t output, bool on) const {
  if (on) return std::nullopt;
  // Outputs count from 1 here and from 0 in the layout; testing for 0 first keeps the subtraction
  // from wrapping.
  const bool sub_output = output > 0 && std::ranges::find(layout.subs, std::size_t{output} - 1) != layout.subs.end();
  if (!sub_output) return i18n::format(FIR_OUTPUT, output);
  if (!sub_in_fir) return i18n::format(SUB_NOT_IN_FIR);
  if (measuring) return std::nullopt;
  return i18n::format(SUB_FIR_OFF);
}

Reason GuardRef::check_fir(const ampwire::status::StatusReport& status) const {
  if (models::fir_ready(base, status, preset)) return std::nullopt;
  return i18n::format(FIR_MISSING);
}

Reason GuardRef::check_eq(std::span<const std::int32_t>) const { return std::nullopt; }

}  // namespace guard
