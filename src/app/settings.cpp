/*
 * Turns the settings into a text record and back, and keeps them in the application's storage.
 * `load` checks the stored entry, parses it with `from_text` and then passes the result through
 * `keep_in_range`; `store` writes what `to_text` gives. The two stages treat bad input
 * differently: a field that cannot be read refuses the whole record, while a readable value
 * outside its range only falls back to its own default.
 */
#include "app/settings.hpp"

#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "app/kept/kept.hpp"
#include "app/storage.hpp"
#include "base/escaped.hpp"
#include "platform/audio.hpp"
#include "text/notation.hpp"

namespace app {
namespace {

std::expected<std::filesystem::path, std::string> as_path(const notation::Value& v) {
  auto s = notation::as_string(v);
  if (!s) return std::unexpected(s.error());
  return std::filesystem::path(*s);
}

// The first link that cannot be read refuses all three, so a half-filled array never gets out.
std::expected<std::array<device::Link, 3>, std::string> links_from(const notation::Value& v) {
  auto items = notation::as_tuple(v, 3);
  if (!items) return std::unexpected(items.error());
  std::array<device::Link, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    auto link = device::link_from_notation((*items)[i]);
    if (!link) return std::unexpected(link.error());
    out[i] = *link;
  }
  return out;
}

// Channels count from zero, so the limit itself is already outside and the highest one accepted is
// the limit minus one.
bool channels_listed(const std::array<std::uint64_t, 2>& channels) {
  return channels[0] < platform::audio::MAX_LISTED_CHANNELS && channels[1] < platform::audio::MAX_LISTED_CHANNELS;
}

// Both ends of the range count as inside; NaN and the infinities are refused whatever the range.
bool within(double value, std::pair<double, double> range) {
  return std::isfinite(value) && value >= range.first && value <= range.second;
}

}  // namespace

std::string to_notation(Theme theme) {
  switch (theme) {
    case Theme::Light: return "Light";
    case Theme::Dark: return "Dark";
    case Theme::System: break;
  }
  return "System";
}

// The names listed here must match those `to_notation` writes, or a saved theme could not be read
// back.
std::expected<Theme, std::string> theme_from_notation(const notation::Value& value) {
  auto name = notation::as_variant(value, "Theme", {"System", "Light", "Dark"});
  if (!name) return std::unexpected(name.error());
  if (*name == "Light") return Theme::Light;
  if (*name == "Dark") return Theme::Dark;
  return Theme::System;
}

// Each field name here must be the one `from_text` reads. A renamed field would count as absent on
// the next load and take its default.
std::string Settings::to_text() const {
  using notation::option;
  const auto quoted = [](const std::string& s) { return notation::quoted(s); };
  return notation::RecordWriter()
      .field("lang", i18n::to_notation(lang))
      .field("theme", to_notation(theme))
      .field("base_file", option(base_file ? std::optional(quoted(base_file->string())) : std::nullopt))
      .field("eq_mode", eq_editor::to_notation(eq_mode))
      .field("links", notation::tuple({device::to_notation(links[0]), device::to_notation(links[1]),
                                       device::to_notation(links[2])}))
      .field("per_preset", notation::boolean(per_preset))
      .field("measure", measurement::to_notation(measure))
      .field("expert", notation::boolean(expert))
      .field("last_version", quoted(last_version))
      .field("update_notes",
             option(update_notes ? std::optional(self_update::to_notation(*update_notes)) : std::nullopt))
      .field("update_later", option(update_later ? std::optional(quoted(*update_later)) : std::nullopt))
      .finish();
}

std::expected<Settings, std::string> Settings::from_text(std::string_view text) {
  auto value = notation::parse(text);
  if (!value) return std::unexpected(value.error());
  auto record = notation::RecordReader::open(*value, "Settings");
  if (!record) return std::unexpected(record.error());
  const auto& r = *record;
  // Starts from the defaults, which is what a field absent from the record keeps.
  Settings s;
  // The braces run every read, in the order written, before the loop looks at the first result.
  // With several unreadable fields the error returned is therefore that of the earliest in this
  // list.
  for (auto step : {
           r.read_into("lang", s.lang, i18n::lang_from_notation),
           r.read_into("theme", s.theme, theme_from_notation),
           r.read_into("base_file", s.base_file,
                       [](const auto& v) { return notation::as_optional(v, as_path); }),
           r.read_into("eq_mode", s.eq_mode, eq_editor::eq_mode_from_notation),
           r.read_into("links", s.links, links_from),
           r.read_into("per_preset", s.per_preset, notation::as_bool),
           r.read_into("measure", s.measure, measurement::measure_settings_from_notation),
           r.read_into("expert", s.expert, notation::as_bool),
           r.read_into("last_version", s.last_version, notation::as_string),
           r.read_into("update_notes", s.update_notes,
                       [](const auto& v) { return notation::as_optional(v, self_update::notes_from_notation); }),
           r.read_into("update_later", s.update_later,
                       [](const auto& v) { return notation::as_optional(v, notation::as_string); }),
       }) {
    if (!step) return std::unexpected(step.error());
  }
  return s;
}

// Puts each out-of-range measurement setting back to its default and returns the names of those
// changed, in the order checked. An empty list means nothing was touched.
std::vector<std::string> Settings::keep_in_range() {
  const measurement::MeasureSettings defaults;
  std::vector<std::string> reset;
  auto& m = measure;
  const auto check = [&](bool fine, std::string_view name, auto& field, const auto& fallback) {
    if (fine) return;
    field = fallback;
    reset.emplace_back(name);
  };
  // The pair is replaced as a whole: if only the second channel is beyond the limit, the first
  // returns to its default too.
  check(channels_listed(m.channels), "channels", m.channels, defaults.channels);
  check(channels_listed(m.loopback), "loopback", m.loopback, defaults.loopback);
  check(autoeq::within_editors(m.eq_target), "eq_target", m.eq_target, defaults.eq_target);
  // An optional that is not set passes, since there is no value to check; the same goes for the
  // rate below.
  check(!m.target_bass_db || within(*m.target_bass_db, autoeq::TARGET_BASS_DB), "target_bass_db", m.target_bass_db,
        defaults.target_bass_db);
  check(!m.rate || (*m.rate >= kept::MIN_RATE && *m.rate <= kept::MAX_RATE), "rate", m.rate, defaults.rate);
  return reset;
}

std::optional<Settings> Settings::load(Storage* storage) {
  if (!storage) return std::nullopt;
  // These checks come before `get` so that an entry of the wrong type or stated twice is refused
  // with a warning and set aside, rather than read as a text.
  if (storage->holds_other(STORAGE_KEY) || storage->repeated(STORAGE_KEY)) {
    spdlog::warn("the stored settings are refused ({}); the defaults apply",
                 storage->repeated(STORAGE_KEY) ? "stated twice" : "not a text");
    storage->set_aside(Storage::Unread::All);
    return std::nullopt;
  }
  // Absent: a first start. Fields absent from an earlier version's record take their defaults
  // without a word; fields unknown to this one may be a later version's and are skipped.
  auto text = storage->get(STORAGE_KEY);
  // Nothing is set aside or logged here, unlike in the refusals around it.
  if (!text) return std::nullopt;
  // One field that cannot be read refuses the whole record: its fields were written together, and
  // a record read in part (a language kept, a calibration lost) is not one the user ever had.
  auto settings = from_text(*text);
  if (!settings) {
    spdlog::warn("the stored settings are refused ({}); the defaults apply", base::escaped(settings.error()));
    storage->set_aside(Storage::Unread::All);
    return std::nullopt;
  }
  // Only the settings in memory change here; the stored text stays as it is until `store` is
  // called.
  if (const auto reset = settings->keep_in_range(); !reset.empty()) {
    spdlog::warn("stored settings out of range, their defaults apply: {}",
                 base::escaped(fmt::format("{}", fmt::join(reset, ", "))));
  }
  // The move carries the settings out of the expected into the returned optional without copying
  // their strings.
  return std::move(*settings);
}

void Settings::store(Storage& storage) const { storage.set(STORAGE_KEY, to_text()); }

}  // namespace app
