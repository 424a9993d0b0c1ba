// What the application remembers between runs: language, colour scheme, editor mode, links,
// measurement settings, expert switch and what the self-update keeps. Stored as one compact line
// of the named-record notation under the window storage's key "app"; App reads it at start and
// writes it every 30 s and at exit.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/device/wanted.hpp"
#include "app/eq_editor.hpp"
#include "app/measure/measure.hpp"
#include "app/update.hpp"
#include "text/i18n.hpp"

namespace notation {
struct Value;
}

namespace app {

class Storage;

// The colour scheme: follow the system's appearance, or force light or dark.
enum class Theme : std::uint8_t { System, Light, Dark };

std::string to_notation(Theme theme);
std::expected<Theme, std::string> theme_from_notation(const notation::Value& value);

// A default-constructed record is the default record; it looks up the system locale once, for
// `lang`.
struct Settings {
  i18n::Lang lang = i18n::system();
  Theme theme = Theme::System;
  // The base configuration loaded in administrator mode. Kept whatever mode this run is in, so
  // that a normal start never loses what the administrator chose.
  std::optional<std::filesystem::path> base_file;
  eq_editor::EqMode eq_mode = eq_editor::EqMode::Curve;
  // Gain, delay, equaliser.
  std::array<device::Link, 3> links{device::Link::Same, device::Link::Same, device::Link::Same};
  bool per_preset = false;
  measurement::MeasureSettings measure;
  bool expert = false;
  std::string last_version;
  std::optional<self_update::Notes> update_notes;
  std::optional<std::string> update_later;

  friend bool operator==(const Settings&, const Settings&) = default;

  // The compact stored line, fields in the order above, no record name, no white space.
  std::string to_text() const;
  // Reads a stored line. Comments and white space, the record name "Settings", any field order
  // and unknown fields are accepted; absent fields take the defaults. Refused whole, with the
  // reason: broken syntax, a wrong type, an unknown variant, a known field given twice (in the
  // record or in one nested in it), or anything but white space or comments after the record.
  static std::expected<Settings, std::string> from_text(std::string_view text);
  // Puts every value that no run of this program could have stored (a channel no device lists,
  // a sample rate no audio layer runs at, a target beyond what its editor offers, a number that
  // is not finite) back to its default; gives the names of the fields so reset.
  std::vector<std::string> keep_in_range();
  // The record under "app", or nothing when there is no storage, no record or one refused (not a
  // text, stated twice, or refused by `from_text`): the defaults then apply, and the storage's
  // file is kept aside before the next save replaces it. Values out of range take their defaults
  // alone, with one warning.
  static std::optional<Settings> load(Storage* storage);
  void store(Storage& storage) const;

  inline static constexpr std::string_view STORAGE_KEY = "app";
};

}  // namespace app
