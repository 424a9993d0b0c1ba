/*
 * Turns a microphone calibration, given as a text file or as JSON, into a list of frequency and
 * level points and interpolates a level from it. Text is read leniently: lines that hold no usable
 * point are skipped, and the points are sorted and freed of repeated frequencies. JSON is read
 * strictly, and disorder or a malformed point is an error. Both ways end with at least two points
 * within the plausible range and in strictly increasing frequency, which the interpolation relies
 * on.
 */
#include "measure/cal.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "base/numbers.hpp"
#include "base/utf8.hpp"
#include "measure/export.hpp"
#include "measure/json.hpp"

namespace measure::cal {

namespace {

// Calibration files are a few hundred lines of text.
constexpr std::uint64_t CAL_LIMIT = 4 << 20;

// The length of the white-space character (Unicode White_Space) at i, or 0.
std::size_t white_at(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b == ' ' || (b >= 0x09 && b <= 0x0D)) return 1;
  if (b < 0x80) return 0;
  const auto step = base::utf8_step(s, i);
  if (!step.valid) return 0;
  // Stays 0 for a four-byte character, which the test below then takes as not white; Unicode has
  // no white space that long in UTF-8.
  char32_t c = 0;
  if (step.length == 2) c = (b & 0x1Fu) << 6 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
  if (step.length == 3)
    c = (b & 0x0Fu) << 12 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6 |
        (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
  const bool white = c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
                     c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
  return white ? step.length : 0;
}

// The length of the white-space character that ends at `end` (exclusive), or 0.
std::size_t white_before(std::string_view s, std::size_t end) {
  // Going backwards, the start of the last character is unknown, so each length from 1 to 3 bytes
  // is tried, and one counts only if the character found there ends exactly at `end`.
  for (std::size_t len = 1; len <= 3 && len <= end; ++len)
    if (white_at(s, end - len) == len) return len;
  return 0;
}

std::string_view trim(std::string_view s) {
  std::size_t first = 0;
  while (first < s.size()) {
    const std::size_t w = white_at(s, first);
    if (w == 0) break;
    first += w;
  }
  std::size_t end = s.size();
  while (end > first) {
    const std::size_t w = white_before(s, end);
    if (w == 0) break;
    end -= w;
  }
  return s.substr(first, end - first);
}

// A decimal number with "." as decimal mark, as the whole text ("+1.5", "-2", "1e3", "inf").
std::optional<double> number(std::string_view text) {
  // `std::from_chars` takes no leading plus, so one is removed. With a second sign behind it, as
  // in "+-2", the plus stays and the parse fails.
  if (text.starts_with('+') && text.size() > 1 && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double v = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Text left over after the number, as in "12abc", or a value out of range makes the whole text
  // no number.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// The line must contain the key. "Sens Factor =-1.5dB, x" leaves "=-1.5dB, x", then "-1.5dB, x"
// and finally "-1.5"; what is no number after that gives no sensitivity.
std::optional<double> sensitivity(std::string_view line) {
  constexpr std::string_view KEY = "Sens Factor";
  std::string_view rest = line.substr(line.find(KEY) + KEY.size());
  if (const auto again = rest.find(KEY); again != std::string_view::npos) rest = rest.substr(0, again);
  while (!rest.empty() && (rest.front() == '=' || rest.front() == ' ')) rest.remove_prefix(1);
  if (const auto db = rest.find("dB"); db != std::string_view::npos) rest = rest.substr(0, db);
  return number(trim(rest));
}

// The (frequency, level) of a data line, when it holds one that may be used.
std::optional<std::pair<double, double>> point(std::string_view line) {
  // A comma is a decimal mark only when the line has no point and something else can separate the
  // fields: "20 0,5" gives 20 and 0.5, while "20,0.5" and "1000,5" are split at the comma.
  const bool decimal_comma = line.find('.') == std::string_view::npos &&
                             line.find_first_of("\t ;") != std::string_view::npos;
  std::vector<std::string> fields;
  std::string field;
  // Stops after two fields, so further columns such as a phase are ignored.
  for (std::size_t i = 0; i < line.size() && fields.size() < 2;) {
    const std::size_t white = white_at(line, i);
    const char c = line[i];
    if (white > 0 || c == ';' || (c == ',' && !decimal_comma)) {
      // A run of separators adds no empty fields, so "20 ; 1" still has two.
      if (!field.empty()) fields.push_back(std::move(field));
      field.clear();
      // ";" and "," are not white space and have a white length of 0, but must still be stepped
      // over by one byte.
      i += std::max<std::size_t>(white, 1);
      continue;
    }
    field += c == ',' ? '.' : c;
    ++i;
  }
  if (!field.empty() && fields.size() < 2) fields.push_back(std::move(field));
  if (fields.size() < 2) return std::nullopt;
  const auto freq = number(fields[0]);
  const auto level = number(fields[1]);
  if (!freq || !level || !std::isfinite(*freq) || !(*freq > 0.0) || !std::isfinite(*level)) return std::nullopt;
  return std::pair{*freq, *level};
}

// Sorted by frequency, the first point given for a frequency kept.
void order(std::vector<std::pair<double, double>>& points) {
  // The sort has to be stable, since `std::unique` keeps the first of each run: (100, 1), (50, 0),
  // (100, 2) becomes (50, 0), (100, 1).
  std::stable_sort(points.begin(), points.end(),
                   [](const auto& a, const auto& b) { return base::total_less(a.first, b.first); });
  points.erase(std::unique(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
               points.end());
}

constexpr std::string_view TOO_FEW = "fewer than two frequency / level points";

}  // namespace

// Both limits are inclusive, and a NaN fails because its comparisons are false. The text and the
// JSON reader share this test, so they accept the same range.
bool plausible(double freq_hz, double db) {
  return freq_hz >= MIN_HZ && freq_hz <= MAX_HZ && std::fabs(db) <= MAX_CORRECTION_DB;
}

std::expected<MicCal, MeasureError> MicCal::parse(std::string_view text) {
  MicCal cal;
  std::size_t start = 0;
  // The last line needs no newline: its end is the text's size, which puts `start` one past it and
  // ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    start = end + 1;
    line = trim(line);
    // Tested before the comment characters, because a sensitivity line may itself begin with a
    // quotation mark. With several such lines the last one decides, even if its value cannot be
    // read.
    if (line.find("Sens Factor") != std::string_view::npos) {
      cal.sens_db = sensitivity(line);
      continue;
    }
    if (line.empty() || std::string_view("\"*#;").find(line.front()) != std::string_view::npos) continue;
    // A line without two usable numbers, such as a column heading, is dropped without an error.
    if (auto p = point(line)) cal.points.push_back(*p);
  }
  // Counted once repeated frequencies are gone: a calibration of one point would not read back.
  order(cal.points);
  if (cal.points.size() < 2) return std::unexpected(MeasureError::Calibration{std::string(TOO_FEW)});
  // Unlike an unreadable line, a single point out of range rejects the whole calibration.
  for (const auto& [f, db] : cal.points) {
    if (!plausible(f, db)) return std::unexpected(MeasureError::CalibrationRange{f, db});
  }
  return cal;
}

std::expected<MicCal, MeasureError> MicCal::load(const std::filesystem::path& path) {
  auto text = exports::read_file(path, CAL_LIMIT);
  if (!text) return std::unexpected(exports::file_error(path, text.error()));
  // The whole text is checked before any of it is parsed, so a file in another encoding is
  // reported as such instead of losing lines silently.
  for (std::size_t i = 0; i < text->size();) {
    const auto step = base::utf8_step(*text, i);
    if (!step.valid) return std::unexpected(exports::file_error(path, "stream did not contain valid UTF-8"));
    i += step.length;
  }
  return parse(*text);
}

// Interpolates linearly over the logarithm of frequency: between (100, 0) and (1000, 6), 316.2 Hz
// lies halfway and gives about 3 dB. Outside the points the nearest end's level holds, and without
// points the result is 0.
double MicCal::db_at(double freq_hz) const {
  if (points.empty()) return 0.0;
  const auto above = std::lower_bound(points.begin(), points.end(), freq_hz,
                                      [](const auto& p, double f) { return p.first < f; });
  if (above == points.begin()) return points.front().second;
  if (above == points.end()) return points.back().second;
  const auto& [f0, l0] = *(above - 1);
  const auto& [f1, l1] = *above;
  // f0 < f1 holds in a list from either reader, so the divisor is not zero.
  return l0 + std::log(freq_hz / f0) * (l1 - l0) / std::log(f1 / f0);
}

// ---- JSON -------------------------------------------------------------------------------------

json::Json to_json(const MicCal& cal) {
  json::Json points = json::Json::array();
  // Each point is written as a two-element array, the shape `points_from_json` expects.
  for (const auto& [f, db] : cal.points) points.push_back(json::Json::array({json::number(f), json::number(db)}));
  json::Json j = json::Json::object();
  j["sens_db"] = json::number(cal.sens_db);
  j["points"] = std::move(points);
  return j;
}

namespace {

std::expected<std::optional<double>, std::string> sens_from_json(const json::Json* j) {
  // A missing key and an explicit null both mean that no sensitivity is known.
  if (j == nullptr || j->is_null()) return std::nullopt;
  return json::to_f64(*j);
}

std::expected<std::vector<std::pair<double, double>>, std::string> points_from_json(const json::Json& j) {
  if (!j.is_array()) return std::unexpected(json::invalid_type(j, "a sequence"));
  std::vector<std::pair<double, double>> points;
  for (const json::Json& item : j) {
    if (!item.is_array()) return std::unexpected(json::invalid_type(item, "a tuple of size 2"));
    if (item.size() != 2) return std::unexpected(fmt::format("invalid length {}, expected a tuple of size 2", item.size()));
    auto f = json::to_f64(item[0]);
    if (!f) return std::unexpected(f.error());
    auto db = json::to_f64(item[1]);
    if (!db) return std::unexpected(db.error());
    if (!std::isfinite(*f) || !(*f > 0.0) || !std::isfinite(*db))
      return std::unexpected(fmt::format("invalid value: point ({}, {}), expected a frequency above 0 and a finite level",
                                         base::brief(*f), base::brief(*db)));
    if (!plausible(*f, *db))
      return std::unexpected(fmt::format("invalid value: point ({}, {}), expected a frequency from {} to {} Hz "
                                         "and a level from -{} to {} dB",
                                         base::brief(*f), base::brief(*db), MIN_HZ, MAX_HZ, MAX_CORRECTION_DB, MAX_CORRECTION_DB));
    // Nothing is sorted here: a repeated or falling frequency is refused, since it would break the
    // search and the division in `db_at`.
    if (!points.empty() && !(points.back().first < *f))
      return std::unexpected(std::string("invalid value: frequencies not in increasing order"));
    points.emplace_back(*f, *db);
  }
  if (points.size() < 2) return std::unexpected(std::string(TOO_FEW));
  return points;
}

}  // namespace

std::expected<MicCal, std::string> mic_cal_from_json(const json::Json& j) {
  const json::Json* sens = nullptr;
  const json::Json* points = nullptr;
  // Two shapes are accepted: an array of sensitivity and points in that order, or an object by
  // key. The array needs both elements, though the first may be null; in the object only "points"
  // is required.
  if (j.is_array()) {
    if (j.size() != 2) return std::unexpected(fmt::format("invalid length {}, expected struct MicCal with 2 elements", j.size()));
    sens = &j[0];
    points = &j[1];
  } else if (j.is_object()) {
    sens = json::find(j, "sens_db");
    auto required = json::require(j, "points");
    if (!required) return std::unexpected(required.error());
    points = *required;
  } else {
    return std::unexpected(json::invalid_type(j, "struct MicCal"));
  }
  auto sens_db = sens_from_json(sens);
  if (!sens_db) return std::unexpected(sens_db.error());
  auto list = points_from_json(*points);
  if (!list) return std::unexpected(list.error());
  return MicCal{*sens_db, std::move(*list)};
}

json::Json to_json(const std::optional<std::pair<std::string, MicCal>>& named) {
  // No calibration is written as null, which `named_mic_cal_from_json` reads back as none.
  if (!named) return nullptr;
  return json::Json::array({named->first, to_json(named->second)});
}

std::expected<std::optional<std::pair<std::string, MicCal>>, std::string> named_mic_cal_from_json(const json::Json& j) {
  // Null is a valid value here, a success holding nothing; an error arises only from a wrong shape
  // or a calibration that `mic_cal_from_json` refuses.
  if (j.is_null()) return std::nullopt;
  if (!j.is_array()) return std::unexpected(json::invalid_type(j, "a tuple of size 2"));
  if (j.size() != 2) return std::unexpected(fmt::format("invalid length {}, expected a tuple of size 2", j.size()));
  if (!j[0].is_string()) return std::unexpected(json::invalid_type(j[0], "a string"));
  auto cal = mic_cal_from_json(j[1]);
  if (!cal) return std::unexpected(cal.error());
  return std::pair{j[0].get<std::string>(), std::move(*cal)};
}

}  // namespace measure::cal
