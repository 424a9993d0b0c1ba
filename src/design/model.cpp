/*
 * Names output roles, fills spare slots, picks slots by role, and carries the subwoofer
 * adjustments to and from JSON. Writing rests on the to_json for one record, which the optional,
 * list and text forms call. Reading takes two steps: parse_json turns text into a tree, then the
 * typed readers check that tree and return a value or an error text. The optional and list readers
 * hand each record to adjustments_from_json, so its rules hold there too.
 */
#include "design/model.hpp"

#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/numbers.hpp"
#include "text/json_text.hpp"

namespace model {

using Json = nlohmann::ordered_json;

std::string_view name(Role role) {
  switch (role) {
    case Role::Sub: return "Sub";
    case Role::Woofer: return "Woofer";
    case Role::Mid: return "Mid";
    case Role::Tweeter: return "Tweeter";
  }
  // Reached only when `role` holds a number outside the four enumerators, which a cast to the enum
  // can produce.
  return "Sub";
}

// The role stays absent, so neither subs() nor heads() picks up a spare slot.
BaseChannel BaseChannel::pass_through(std::uint8_t output) {
  BaseChannel c;
  c.sections.assign(ampwire::iir::SECTIONS, ampwire::iir::Biquad::pass_through());
  c.output = output;
  return c;
}

std::vector<std::size_t> BasePreset::subs() const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (channels[i].role == Role::Sub) out.push_back(i);
  }
  return out;
}

std::vector<std::size_t> BasePreset::heads() const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    // The presence test must come first: a spare slot has no role to dereference.
    if (channels[i].role && is_head(*channels[i].role)) out.push_back(i);
  }
  return out;
}

std::string Adjustments::debug() const {
  return fmt::format("Adjustments {{ sub_gain_db: {}, sub_delay_samples: {} }}", base::debug(sub_gain_db),
                     sub_delay_samples);
}

// ---- writing ------------------------------------------------------------------------------

Json to_json(const Adjustments& adjustments) {
  Json j = Json::object();
  // Both infinities and NaN take the null branch, so an infinite gain comes back as NaN and its
  // sign is lost.
  if (std::isfinite(adjustments.sub_gain_db)) {
    j["sub_gain_db"] = adjustments.sub_gain_db;
  } else {
    j["sub_gain_db"] = nullptr;
  }
  j["sub_delay_samples"] = adjustments.sub_delay_samples;
  return j;
}

Json to_json(const std::optional<Adjustments>& adjustments) {
  return adjustments ? to_json(*adjustments) : Json(nullptr);
}

Json to_json(const std::vector<std::pair<std::string, Adjustments>>& named) {
  // Starting from an explicit array makes an empty input give [] instead of null, and keeps
  // nlohmann from turning a list of [string, value] pairs into an object.
  Json list = Json::array();
  for (const auto& [label, adjustments] : named) list.push_back(Json::array({label, to_json(adjustments)}));
  return list;
}

void put(Json& object, std::string_view key, const std::optional<Adjustments>& adjustments) {
  object[std::string(key)] = to_json(adjustments);
}

std::string to_text(const Adjustments& adjustments, bool pretty) {
  return pretty ? to_json(adjustments).dump(2) : to_json(adjustments).dump();
}

// ---- reading ------------------------------------------------------------------------------

std::expected<Json, std::string> parse_json(std::string_view text, const json_read::Bounds& bounds) {
  return json_read::parse<Json>(text, bounds);
}

std::expected<Json, std::string> parse_record_json(std::string_view text, const json_read::Bounds& bounds) {
  auto parsed = parse_json(text, bounds);
  if (!parsed) return parsed;
  // The search covers the whole tree, so a repeat in a nested object refuses the record as well.
  if (auto twice = json_read::first_repeated(*parsed))
    return std::unexpected(fmt::format("duplicate field `{}`", *twice));
  return parsed;
}

namespace {

using json_text::invalid_type;

// Integers pass too: 3 is read as 3.0.
std::expected<double, std::string> gain_of(const Json& j) {
  if (j.is_number()) return j.get<double>();
  // A non-finite gain was written as null.
  if (j.is_null()) return std::numeric_limits<double>::quiet_NaN();
  return std::unexpected(invalid_type(j, "f64"));
}

// nlohmann stores a parsed integer without a minus sign as unsigned, and is_number_integer() is
// true for both kinds, hence two branches: -7 takes the first, 7 the second. 7.0 is a float and is
// refused. 9223372036854775808 is one above the signed maximum, so it is refused before the cast
// could wrap it to a negative delay.
std::expected<std::int64_t, std::string> delay_of(const Json& j) {
  if (j.is_number_integer() && !j.is_number_unsigned()) return j.get<std::int64_t>();
  if (j.is_number_unsigned()) {
    const auto v = j.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::unexpected(fmt::format("invalid value: integer `{}`, expected i64", v));
    }
    return static_cast<std::int64_t>(v);
  }
  return std::unexpected(invalid_type(j, "i64"));
}

}  // namespace

std::expected<Adjustments, std::string> adjustments_from_json(const Json& j) {
  static constexpr std::string_view GAIN = "sub_gain_db";
  static constexpr std::string_view DELAY = "sub_delay_samples";
  if (j.is_array()) {
    if (j.size() != 2) {
      return std::unexpected(fmt::format("invalid length {}, expected struct Adjustments with 2 elements", j.size()));
    }
    auto gain = gain_of(j[0]);
    if (!gain) return std::unexpected(gain.error());
    auto delay = delay_of(j[1]);
    if (!delay) return std::unexpected(delay.error());
    return Adjustments{*gain, *delay};
  }
  if (!j.is_object()) return std::unexpected(invalid_type(j, "struct Adjustments"));

  // Checked before any value is read, so a repeated key is reported even when its value also has
  // the wrong type.
  if (auto twice = json_read::repeated_among(j, std::array{GAIN, DELAY}))
    return std::unexpected(fmt::format("duplicate field `{}`", *twice));
  // Optionals tell a key that was not given from one given as 0, or as a null gain, which counts
  // as present and holds NaN.
  std::optional<double> gain;
  std::optional<std::int64_t> delay;
  for (const auto& [key, value] : j.items()) {
    if (key == GAIN) {
      auto g = gain_of(value);
      if (!g) return std::unexpected(g.error());
      gain = *g;
    } else if (key == DELAY) {
      auto d = delay_of(value);
      if (!d) return std::unexpected(d.error());
      delay = *d;
    }
  }
  if (!gain) return std::unexpected(fmt::format("missing field `{}`", GAIN));
  if (!delay) return std::unexpected(fmt::format("missing field `{}`", DELAY));
  return Adjustments{*gain, *delay};
}

std::expected<std::optional<Adjustments>, std::string> optional_adjustments_from_json(const Json& j) {
  // Null has to be caught here, because adjustments_from_json refuses it as an invalid type.
  if (j.is_null()) return std::optional<Adjustments>{};
  auto a = adjustments_from_json(j);
  if (!a) return std::unexpected(a.error());
  return std::optional<Adjustments>{*a};
}

// The first bad entry ends the reading with its error, and no partial list is returned. Entries
// keep their order, and a name may occur more than once.
std::expected<std::vector<std::pair<std::string, Adjustments>>, std::string> named_adjustments_from_json(
    const Json& j) {
  if (!j.is_array()) return std::unexpected(invalid_type(j, "a sequence"));
  std::vector<std::pair<std::string, Adjustments>> out;
  out.reserve(j.size());
  for (const auto& entry : j) {
    if (!entry.is_array()) return std::unexpected(invalid_type(entry, "a tuple of size 2"));
    if (entry.size() != 2) {
      return std::unexpected(fmt::format("invalid length {}, expected a tuple of size 2", entry.size()));
    }
    if (!entry[0].is_string()) return std::unexpected(invalid_type(entry[0], "a string"));
    auto a = adjustments_from_json(entry[1]);
    if (!a) return std::unexpected(a.error());
    out.emplace_back(entry[0].get<std::string>(), *a);
  }
  return out;
}

}  // namespace model
