/*
 * Converts the measurement settings to and from the settings text, and decides whether a chosen
 * synchronisation can run on the devices at hand. Some file-local helpers come in pairs under one
 * name, one overload writing a value and the other reading it back; the two notation functions
 * apply them over the same list of fields. Readers hand errors up as text in std::expected, so a
 * bad field reaches the caller as a message. The checks change nothing and count channels from 0,
 * adding 1 only for the text shown.
 */
#include "app/measure/measure.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/measure/measure_texts.hpp"
#include "text/i18n_format.hpp"
#include "text/notation.hpp"

namespace app::measurement {
namespace {

using namespace measure_texts;

std::string optional_text(const std::optional<std::string>& s) {
  return notation::option(s ? std::optional(notation::quoted(*s)) : std::nullopt);
}
std::string optional_path(const std::optional<std::filesystem::path>& p) {
  return notation::option(p ? std::optional(notation::quoted(p->string())) : std::nullopt);
}
std::string pair(const std::array<std::uint64_t, 2>& v) {
  return notation::tuple({std::to_string(v[0]), std::to_string(v[1])});
}

std::expected<std::filesystem::path, std::string> as_path(const notation::Value& v) {
  auto s = notation::as_string(v);
  if (!s) return std::unexpected(s.error());
  return std::filesystem::path(*s);
}
std::expected<std::optional<std::string>, std::string> optional_text(const notation::Value& v) {
  return notation::as_optional(v, notation::as_string);
}
std::expected<std::optional<std::filesystem::path>, std::string> optional_path(
    const notation::Value& v) {
  return notation::as_optional(v, as_path);
}
std::expected<std::array<std::uint64_t, 2>, std::string> pair(const notation::Value& v) {
  auto items = notation::as_tuple(v, 2);
  if (!items) return std::unexpected(items.error());
  std::array<std::uint64_t, 2> out{};
  for (std::size_t i = 0; i < 2; ++i) {
    // Within 0 to the signed 64-bit maximum, so the cast to unsigned below cannot change the
    // value; a negative channel is refused here.
    auto x = notation::as_int((*items)[i], 0, std::numeric_limits<std::int64_t>::max());
    if (!x) return std::unexpected(x.error());
    out[i] = static_cast<std::uint64_t>(*x);
  }
  return out;
}
// as_variant refuses any other name, so the last return stands for "Acoustic" alone. A new Sync
// value needs its name in this list, a branch here and an entry in SYNC_NAMES.
std::expected<Sync, std::string> sync(const notation::Value& v) {
  auto name = notation::as_variant(v, "Sync", {"Acoustic", "Loopback", "LoopbackOneSide"});
  if (!name) return std::unexpected(name.error());
  if (*name == "Loopback") return Sync::Loopback;
  if (*name == "LoopbackOneSide") return Sync::LoopbackOneSide;
  return Sync::Acoustic;
}
std::expected<Side, std::string> side(const notation::Value& v) {
  auto name = notation::as_variant(v, "Side", {"Left", "Right"});
  if (!name) return std::unexpected(name.error());
  return *name == "Right" ? Side::Right : Side::Left;
}
std::expected<std::optional<double>, std::string> optional_float(const notation::Value& v) {
  return notation::as_optional(v, notation::as_double);
}
std::expected<std::optional<std::uint32_t>, std::string> optional_u32(const notation::Value& v) {
  return notation::as_optional(v, [](const notation::Value& x) -> std::expected<std::uint32_t, std::string> {
    // The upper bound keeps the narrowing cast exact: 4294967296 would otherwise turn into 0.
    auto n = notation::as_int(x, 0, std::numeric_limits<std::uint32_t>::max());
    if (!n) return std::unexpected(n.error());
    return static_cast<std::uint32_t>(*n);
  });
}

// Indexed by the numeric value of Sync, so the order must follow the enum: LoopbackOneSide is 2
// and takes the third name.
constexpr std::string_view SYNC_NAMES[] = {"Acoustic", "Loopback", "LoopbackOneSide"};

}  // namespace

MeasureSettings MeasureSettings::reduced(bool expert) const {
  MeasureSettings copy = *this;
  if (!expert) {
    // The loopback channels stay in the copy, but cabling_refusal does not look at them once the
    // synchronisation is acoustic.
    copy.sync = Sync::Acoustic;
    copy.rate.reset();
  }
  return copy;
}

void MeasureSettings::set_channel(std::size_t side, std::uint64_t channel, bool expert) {
  // at() throws std::out_of_range for a side other than 0 or 1, before anything has changed.
  channels.at(side) = channel;
  if (!expert && sync == Sync::LoopbackOneSide) sync = Sync::Acoustic;
}

std::optional<i18n::Message> MeasureSettings::sync_refusal(const CapsVerdict& verdict,
                                                           std::span<const Side> sides) const {
  // The cabling answers first: with two sides chosen and a loopback channel missing, the user is
  // told of the channel.
  if (auto why = cabling_refusal(verdict, sides)) return why;
  if (sync == Sync::LoopbackOneSide && sides.size() >= 2) {
    return i18n::format(ONE_SPEAKER_AT_A_TIME);
  }
  return std::nullopt;
}

std::optional<i18n::Message> MeasureSettings::cabling_refusal(const CapsVerdict& verdict,
                                                              std::span<const Side> sides) const {
  // The acoustic way needs no cable, so even a device check that is pending or has failed refuses
  // nothing here.
  if (sync == Sync::Acoustic) return std::nullopt;
  if (std::holds_alternative<std::monostate>(verdict)) {
    return i18n::format(CHECKING_AUDIO_DEVICES);
  }
  // A check that failed says why, so that the user can pick other devices instead of waiting.
  if (const auto* error = std::get_if<std::string>(&verdict)) {
    return i18n::format(AUDIO_DEVICES_NOT_CHECKED, *error);
  }
  // The two returns above leave Caps as the remaining alternative, which std::get needs.
  const auto* caps = &std::get<measure::audio::Caps>(verdict);
  if (!caps->same_device) {
    return i18n::format(LOOPBACK_NEEDS_SAME_INTERFACE);
  }
  const auto [out, in] = loopback;
  // Input 0 is the microphone's and cannot carry the loopback. The default pair {2, 1} needs at
  // least 3 outputs and 2 inputs; with only 2 outputs, 2 >= 2 refuses it and the message speaks of
  // output 3 and input 2.
  if (in == 0 || in >= caps->in_channels || out >= caps->out_channels) {
    const auto o = out + 1, i = in + 1;
    return i18n::format(LOOPBACK_CHANNELS_MISSING, o, i);
  }
  for (const auto side : sides) {
    // Only the sides to be measured are compared, so the other side may stay set to the loopback's
    // output.
    if (channels[static_cast<std::size_t>(side)] != out) continue;
    const auto o = out + 1;
    return i18n::format(OUTPUT_CARRIES_LOOPBACK, o);
  }
  return std::nullopt;
}

autoeq::Rules MeasureSettings::rules(autoeq::Rules product) const {
  // An unset or non-finite target leaves the product's bass as it came. Otherwise 4.3 is doubled
  // to 8.6, rounded to 9 and halved to 4.5, while 13.0 ends at the upper limit.
  if (target_bass_db && std::isfinite(*target_bass_db)) {
    // std::round takes halves away from zero, as the half-decibel steps want.
    product.bass_db =
        std::clamp(std::round(*target_bass_db * 2.0) / 2.0, autoeq::TARGET_BASS_DB.first, autoeq::TARGET_BASS_DB.second);
  }
  return product;
}

std::string to_notation(const MeasureSettings& s) {
  return notation::RecordWriter()
      .field("output", optional_text(s.output))
      .field("input", optional_text(s.input))
      .field("channels", pair(s.channels))
      .field("sync", SYNC_NAMES[static_cast<std::size_t>(s.sync)])
      .field("reference", s.reference == Side::Right ? "Right" : "Left")
      .field("loopback", pair(s.loopback))
      .field("cal", optional_path(s.cal))
      .field("cal_name", optional_text(s.cal_name))
      .field("cal_from", optional_path(s.cal_from))
      .field("export_dir", optional_path(s.export_dir))
      .field("eq_target", autoeq::to_notation(s.eq_target))
      .field("target_bass_db", notation::option(s.target_bass_db
                                                    ? std::optional(notation::number(*s.target_bass_db))
                                                    : std::nullopt))
      .field("subs_shared", notation::boolean(s.subs_shared))
      .field("dry", notation::boolean(s.dry))
      .field("rate", notation::option(s.rate ? std::optional(std::to_string(*s.rate)) : std::nullopt))
      .finish();
}

std::expected<MeasureSettings, std::string> measure_settings_from_notation(const notation::Value& value) {
  auto record = notation::RecordReader::open(value, "MeasureSettings");
  if (!record) return std::unexpected(record.error());
  MeasureSettings s;
  const auto& r = *record;
  // The braced list runs every read_into, in the order written, before the loop looks at the first
  // result. With several bad fields the error returned is therefore that of the first one in this
  // list, and the partly filled settings are dropped.
  for (auto step : {
           // The lambdas pick the reading overload: optional_text, optional_path and pair each
           // name a writer too, and an overloaded name cannot be passed on by itself. sync and
           // side have one form and go in directly.
           r.read_into("output", s.output, [](const auto& v) { return optional_text(v); }),
           r.read_into("input", s.input, [](const auto& v) { return optional_text(v); }),
           r.read_into("channels", s.channels, [](const auto& v) { return pair(v); }),
           r.read_into("sync", s.sync, sync),
           r.read_into("reference", s.reference, side),
           r.read_into("loopback", s.loopback, [](const auto& v) { return pair(v); }),
           r.read_into("cal", s.cal, [](const auto& v) { return optional_path(v); }),
           r.read_into("cal_name", s.cal_name, [](const auto& v) { return optional_text(v); }),
           r.read_into("cal_from", s.cal_from, [](const auto& v) { return optional_path(v); }),
           r.read_into("export_dir", s.export_dir, [](const auto& v) { return optional_path(v); }),
           r.read_into("eq_target", s.eq_target, autoeq::target_from_notation),
           r.read_into("target_bass_db", s.target_bass_db, optional_float),
           r.read_into("subs_shared", s.subs_shared, notation::as_bool),
           r.read_into("dry", s.dry, notation::as_bool),
           r.read_into("rate", s.rate, optional_u32),
       }) {
    if (!step) return std::unexpected(step.error());
  }
  return s;
}

}  // namespace app::measurement
