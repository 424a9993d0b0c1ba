/*
 * Turns a system's record into JSON text and back, and supplies the ids, dates and names that go
 * with it. Text that is read passes through `record_from_json_text`, which checks types and
 * required members; `as_held` then drops values out of range and refuses a record too large to
 * keep. The functions share no state, and failures come back as values with a reason. Damage to
 * the accepted levels costs the levels alone, while a wrong type elsewhere refuses the record.
 */
#include "app/systems/record.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <iterator>
#include <map>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include "app/systems/record_texts.hpp"
#include "base/hex.hpp"
#include "base/utf8.hpp"
#include "products/models/models.hpp"
#include "text/i18n_format.hpp"
#include "text/json_read.hpp"
#include "text/json_text.hpp"
#include "text/text.hpp"

namespace app::systems {
namespace {

using namespace record_texts;

using Json = nlohmann::ordered_json;
using json_text::invalid_type;

// The civil date of a day count since 1970-01-01 (proleptic Gregorian).
struct Civil {
  std::int64_t year;
  // Counted from 1, as is the day.
  unsigned month;
  unsigned day;
};

// Counts years from 1 March, which puts the leap day at the end of a year and keeps the month
// arithmetic regular. Day 0 becomes 719468: era 4, day 135080 of the era, year 369, day 306 of
// that year, month index 10, which gives 1 January 1970.
Civil civil_from_days(std::int64_t z) {
  // Moves day 0 to 1 March of year 0, the start of a 400-year era of 146097 days.
  z += 719468;
  // Division rounds towards zero, so a negative count is shifted first to round down: -1 falls in
  // era -1, not 0.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days passed so far, so that dividing by 365 gives the year of the era, 0 to
  // 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // From March on, five months in a row have 153 days together, so this gives the month index,
  // with 0 for March.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year and belong to the next civil one.
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

std::string missing(std::string_view name) { return fmt::format("missing field `{}`", name); }

std::expected<std::string, std::string> text_of(const Json& j) {
  if (!j.is_string()) return std::unexpected(invalid_type(j, "a string"));
  return j.get<std::string>();
}

// The parser keeps integers without a sign as unsigned. A negative one is thus told apart as a
// wrong value, `-3` for instance, while 2.5 or a text is reported as a wrong type.
std::expected<std::uint64_t, std::string> unsigned_of(const Json& j) {
  if (j.is_number_unsigned()) return j.get<std::uint64_t>();
  if (j.is_number_integer())
    return std::unexpected(fmt::format("invalid value: integer `{}`, expected u64", j.dump()));
  return std::unexpected(invalid_type(j, "u64"));
}

// Members may come in any order and unknown ones are passed over. The flags tell an absent serial
// or product from an empty one; the side may be left out.
std::expected<UnitRecord, std::string> unit_from_json(const Json& j) {
  if (!j.is_object()) return std::unexpected(invalid_type(j, "struct UnitRecord"));
  UnitRecord unit;
  bool serial = false;
  bool product = false;
  for (const auto& [key, value] : j.items()) {
    if (key == "serial") {
      auto t = text_of(value);
      if (!t) return std::unexpected(t.error());
      unit.serial = std::move(*t);
      serial = true;
    } else if (key == "product") {
      auto t = text_of(value);
      if (!t) return std::unexpected(t.error());
      unit.product = std::move(*t);
      product = true;
    } else if (key == "side") {
      auto s = speaker_system::side_from_json(value);
      if (!s) return std::unexpected(s.error());
      unit.side = *s;
    }
  }
  if (!serial) return std::unexpected(missing("serial"));
  if (!product) return std::unexpected(missing("product"));
  return unit;
}

// [[text, value], …] pairs, each value read by `read`.
template <class T, class Read>
std::expected<std::vector<std::pair<std::string, T>>, std::string> pairs_of(const Json& j,
                                                                            Read read) {
  if (!j.is_array()) return std::unexpected(invalid_type(j, "a sequence"));
  std::vector<std::pair<std::string, T>> out;
  for (const auto& entry : j) {
    if (!entry.is_array()) return std::unexpected(invalid_type(entry, "a tuple of size 2"));
    // Told apart from a wrong type, so that the message can name the length found.
    if (entry.size() != 2)
      return std::unexpected(
          fmt::format("invalid length {}, expected a tuple of size 2", entry.size()));
    auto name = text_of(entry[0]);
    if (!name) return std::unexpected(name.error());
    auto value = read(entry[1]);
    if (!value) return std::unexpected(value.error());
    out.emplace_back(std::move(*name), std::move(*value));
  }
  return out;
}

// Assigns only on success, so a failed read leaves the field as it was and passes its reason on.
template <class T>
std::expected<void, std::string> set(T& field, std::expected<T, std::string> value) {
  if (!value) return std::unexpected(value.error());
  field = std::move(*value);
  return {};
}

// "levels": {"offsets": {"monitors_db": [l, r], "subs_db": [l, r]}, "sub_level_db": x,
// "monitors_db": [l, r], "subs_db": [l, r]}; an absent side or balance is null.
std::expected<double, std::string> number_of(const Json& j) {
  // Integers pass too: 3 is read as 3.0.
  if (!j.is_number()) return std::unexpected(invalid_type(j, "f64"));
  return j.get<double>();
}

// A null side is left as it is, which means none in the fresh arrays the callers pass. An error on
// the second side may come after the first was written, so callers drop the result.
std::expected<void, std::string> read_sides(const Json& j, std::array<std::optional<double>, 2>& sides) {
  if (!j.is_array() || j.size() != 2) return std::unexpected(invalid_type(j, "a tuple of size 2"));
  for (std::size_t i = 0; i < 2; ++i) {
    if (j[i].is_null()) continue;
    auto n = number_of(j[i]);
    if (!n) return std::unexpected(n.error());
    sides[i] = *n;
  }
  return {};
}

std::expected<void, std::string> read_pair(const Json& j, std::optional<std::pair<double, double>>& pair) {
  if (j.is_null()) return {};
  std::array<std::optional<double>, 2> sides;
  if (auto read = read_sides(j, sides); !read) return read;
  // A pair is whole or absent: null gives none, but [1.5, null] is an error.
  if (!sides[0] || !sides[1]) return std::unexpected(invalid_type(j, "a pair of f64"));
  pair = std::pair{*sides[0], *sides[1]};
  return {};
}

std::expected<AcceptedLevels, std::string> levels_from_json(const Json& j) {
  if (!j.is_object()) return std::unexpected(invalid_type(j, "struct AcceptedLevels"));
  // `offsets` is the one required member, though each list inside it may be missing. The test also
  // has to precede the `[]` below, which on a constant object needs the key to exist.
  if (!j.contains("offsets")) return std::unexpected(missing("offsets"));
  AcceptedLevels levels;
  const auto& offsets = j["offsets"];
  if (!offsets.is_object()) return std::unexpected(invalid_type(offsets, "struct Offsets"));
  for (const auto& [name, sides] : {std::pair{"monitors_db", &levels.offsets.monitors_db},
                                    std::pair{"subs_db", &levels.offsets.subs_db}}) {
    if (!offsets.contains(name)) continue;
    if (auto read = read_sides(offsets[name], *sides); !read) return std::unexpected(read.error());
  }
  if (j.contains("sub_level_db")) {
    // Unlike the pairs, this level may be absent but not null, which `number_of` refuses.
    auto n = number_of(j["sub_level_db"]);
    if (!n) return std::unexpected(n.error());
    levels.sub_level_db = *n;
  }
  if (j.contains("monitors_db")) {
    if (auto read = read_pair(j["monitors_db"], levels.monitors_db); !read) return std::unexpected(read.error());
  }
  if (j.contains("subs_db")) {
    if (auto read = read_pair(j["subs_db"], levels.subs_db); !read) return std::unexpected(read.error());
  }
  return levels;
}

// A level as the record writes it: an offset rounded to nothing is 0, never "-0.0".
Json level(double db) { return Json(db == 0.0 ? 0.0 : db); }

// Writes two entries even when a side is unknown, as `read_sides` refuses another length.
Json sides_to_json(const std::array<std::optional<double>, 2>& sides) {
  return Json::array({sides[0] ? level(*sides[0]) : Json(nullptr), sides[1] ? level(*sides[1]) : Json(nullptr)});
}

Json pair_to_json(const std::optional<std::pair<double, double>>& pair) {
  return pair ? Json::array({level(pair->first), level(pair->second)}) : Json(nullptr);
}

Json levels_to_json(const AcceptedLevels& levels) {
  Json offsets = Json::object();
  offsets["monitors_db"] = sides_to_json(levels.offsets.monitors_db);
  offsets["subs_db"] = sides_to_json(levels.offsets.subs_db);
  Json j = Json::object();
  j["offsets"] = std::move(offsets);
  j["sub_level_db"] = level(levels.sub_level_db);
  j["monitors_db"] = pair_to_json(levels.monitors_db);
  j["subs_db"] = pair_to_json(levels.subs_db);
  return j;
}

// An offset the amplifiers take, and line levels no acceptance could have shown (an offset moved
// by its whole range, and the measured level beside it).
bool levels_in_range(const AcceptedLevels& levels, double limit_db) {
  // An absent value fits. NaN does not, because a comparison with it is false.
  const auto fits = [](std::optional<double> v, double limit) { return !v || std::fabs(*v) <= limit; };
  for (const auto& v : levels.offsets.monitors_db) if (!fits(v, limit_db)) return false;
  for (const auto& v : levels.offsets.subs_db) if (!fits(v, limit_db)) return false;
  for (const auto& pair : {levels.monitors_db, levels.subs_db}) {
    // Twice the limit for line levels: with 12 dB, offsets go to 12 and these to 24 either way.
    if (pair && (!fits(pair->first, 2 * limit_db) || !fits(pair->second, 2 * limit_db))) return false;
  }
  return fits(levels.sub_level_db, 2 * limit_db);
}

// Reads one member into the record. Null leaves an optional member unset, which matches what
// `to_json_text` writes for it, and a key without a branch here is passed over as a success.
std::expected<void, std::string> read_member(Record& r, std::string_view key, const Json& v) {
  if (key == "id") return set(r.id, text_of(v));
  if (key == "name") return set(r.name, text_of(v));
  if (key == "created_unix") return set(r.created_unix, unsigned_of(v));
  if (key == "calibrated_unix") {
    if (v.is_null()) return {};
    auto t = unsigned_of(v);
    if (!t) return std::unexpected(t.error());
    r.calibrated_unix = *t;
    return {};
  }
  if (key == "units") {
    if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
    for (const auto& u : v) {
      auto unit = unit_from_json(u);
      if (!unit) return std::unexpected(unit.error());
      r.units.push_back(std::move(*unit));
    }
    return {};
  }
  if (key == "subs_shared") {
    if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
    r.subs_shared = v.get<bool>();
    return {};
  }
  if (key == "eqs") return set(r.eqs, pairs_of<eqmodel::EqModel>(v, eqmodel::model_from_json));
  if (key == "sub_offset_db") {
    if (v.is_null()) return {};
    if (!v.is_number()) return std::unexpected(invalid_type(v, "f64"));
    r.sub_offset_db = v.get<double>();
    return {};
  }
  if (key == "model") {
    if (v.is_null()) return {};
    auto t = text_of(v);
    if (!t) return std::unexpected(t.error());
    r.model = std::move(*t);
    return {};
  }
  if (key == "adjs") return set(r.adjs, model::named_adjustments_from_json(v));
  if (key == "cal") {
    if (v.is_null()) return {};
    if (!v.is_array()) return std::unexpected(invalid_type(v, "a tuple of size 2"));
    if (v.size() != 2)
      return std::unexpected(
          fmt::format("invalid length {}, expected a tuple of size 2", v.size()));
    auto name = text_of(v[0]);
    if (!name) return std::unexpected(name.error());
    auto from = text_of(v[1]);
    if (!from) return std::unexpected(from.error());
    r.cal = std::pair{std::move(*name), std::filesystem::path(std::move(*from))};
    return {};
  }
  if (key == "history") {
    if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
    for (const auto& t : v) {
      auto when = unsigned_of(t);
      if (!when) return std::unexpected(when.error());
      r.history.push_back(*when);
    }
    return {};
  }
  return {};
}

}  // namespace

// Sorted, whatever the order of the units, because comparisons of systems use `std::includes` and
// equality of whole lists.
std::vector<std::string> Record::serials() const {
  std::vector<std::string> out;
  out.reserve(units.size());
  for (const auto& u : units) out.push_back(u.serial);
  std::sort(out.begin(), out.end());
  return out;
}

std::string Record::made_of() const {
  if (model) {
    for (const auto& m : models::MODELS) {
      if (m->canonical_name != *model) continue;
      auto label = fmt::format("{} {}", m->name, m->variant);
      // An empty name or variant leaves a space at one end of the label, so both ends are trimmed.
      const auto first = label.find_first_not_of(" \t\r\n");
      const auto last = label.find_last_not_of(" \t\r\n");
      return first == std::string::npos ? std::string() : label.substr(first, last - first + 1);
    }
    // A model the catalogue does not list is shown by its stored name.
    return *model;
  }
  std::vector<product::ProductRef> products;
  for (const auto& u : units) {
    if (auto p = catalogue_product(u.product)) products.push_back(std::move(p));
  }
  // Qualified because this member function hides the free function of the same name.
  return systems::made_of(products);
}

// One product missing from the catalogue makes the whole result none, so callers never get part of
// a system. A unit without a side counts as standing on both.
std::optional<std::vector<speaker_system::Placed>> Record::placed() const {
  std::vector<speaker_system::Placed> out;
  for (const auto& u : units) {
    auto p = catalogue_product(u.product);
    if (!p) return std::nullopt;
    out.push_back({std::move(p), u.side.value_or(speaker_system::Side::Both)});
  }
  return out;
}

// Members are written in the order they are set here, as the JSON type keeps insertion order.
// Absent optional values are written as null and not left out.
std::expected<std::string, std::string> to_json_text(const Record& r) {
  Json j = Json::object();
  j["id"] = r.id;
  j["name"] = r.name;
  j["created_unix"] = r.created_unix;
  j["calibrated_unix"] = r.calibrated_unix ? Json(*r.calibrated_unix) : Json(nullptr);
  Json units = Json::array();
  for (const auto& u : r.units) {
    Json unit = Json::object();
    unit["serial"] = u.serial;
    unit["product"] = u.product;
    unit["side"] = speaker_system::side_to_json(u.side);
    units.push_back(std::move(unit));
  }
  j["units"] = std::move(units);
  j["subs_shared"] = r.subs_shared;
  Json eqs = Json::array();
  for (const auto& [slot, eq] : r.eqs) eqs.push_back(Json::array({slot, eqmodel::to_json(eq)}));
  j["eqs"] = std::move(eqs);
  j["sub_offset_db"] = r.sub_offset_db ? level(*r.sub_offset_db) : Json(nullptr);
  j["levels"] = r.levels ? levels_to_json(*r.levels) : Json(nullptr);
  j["model"] = r.model ? Json(*r.model) : Json(nullptr);
  j["adjs"] = model::to_json(r.adjs);
  if (r.cal) {
    const auto& from = r.cal->second.native();
    // Checked here so that a path in another encoding gets its own message before `dump` throws on
    // it.
    if (!base::is_utf8(from)) return std::unexpected("path contains invalid UTF-8 characters");
    j["cal"] = Json::array({r.cal->first, from});
  } else {
    j["cal"] = nullptr;
  }
  j["history"] = r.history;
  try {
    return j.dump(2);
  } catch (const Json::exception& e) {
    // A name that is not UTF-8 cannot be written as JSON text.
    return std::unexpected(std::string(e.what()));
  }
}

// For callers that do not need the reasons for dropped levels; the levels are dropped all the
// same.
std::expected<Record, std::string> record_from_json_text(std::string_view text) {
  std::vector<std::string> dropped;
  return record_from_json_text(text, dropped);
}

// Checks form, not ranges: an equaliser or offset far out of range is still returned, for
// `drop_out_of_range` to handle. A reason is added to `dropped` only for the accepted levels.
std::expected<Record, std::string> record_from_json_text(std::string_view text, std::vector<std::string>& dropped) {
  // A number beyond a double's range is one out of range like any other, for the readers below
  // to refuse or drop, not a reason to lose the whole record. A key twice anywhere is damage, as
  // in the kept measurements: the accepted levels included, which an unreadable value alone drops.
  auto parsed = model::parse_record_json(text, {.keys = RECORD_KEYS, .overflow_to_largest = true});
  if (!parsed) return std::unexpected(parsed.error());
  const auto& j = *parsed;
  if (!j.is_object()) return std::unexpected(invalid_type(j, "struct Record"));
  Record r;
  for (const auto& [key, value] : j.items()) {
    // Left for the tolerant read below, because an error from `read_member` would refuse the whole
    // record.
    if (key == "levels") continue;
    if (auto read = read_member(r, key, value); !read) return std::unexpected(read.error());
  }
  // The accepted levels only help the next acceptance: unreadable, they go alone, and the
  // units, placement and accepted equalisers stay.
  if (const auto levels = j.find("levels"); levels != j.end() && !levels->is_null()) {
    if (auto read = levels_from_json(*levels)) {
      r.levels = std::move(*read);
    } else {
      dropped.push_back(fmt::format("accepted levels unreadable: {}", read.error()));
    }
  }
  // Asks the JSON and not the record, where an empty name and a missing one look the same.
  for (const auto name : {"id", "name", "created_unix", "units"}) {
    if (!j.contains(name)) return std::unexpected(missing(name));
  }
  return r;
}

// Tests the number of units first, then the size of the text a save would write. A record exactly
// at a bound is accepted. One that cannot be written as JSON is refused here too, with the
// writer's reason.
std::expected<void, i18n::Message> within_bounds(const Record& r) {
  if (r.units.size() > speaker_system::MOST_UNITS) {
    return std::unexpected(
        i18n::format(TOO_MANY_UNITS, text::whole_each(r.units.size()), text::whole_each(speaker_system::MOST_UNITS)));
  }
  // What the next start reads is the text a save writes, indented: a compact text within the
  // bound may grow past it once saved again.
  auto stored = to_json_text(r);
  if (!stored) return std::unexpected(i18n::Message::same(stored.error()));
  if (stored->size() > RECORD_LIMIT) {
    return std::unexpected(
        i18n::format(TOO_LARGE_ONCE_SAVED, text::whole_each(stored->size()), text::whole_each(RECORD_LIMIT)));
  }
  return {};
}

// Cuts to the limit in bytes without splitting a character: `cut` moves on only when the next one
// fits whole. With a two-byte character starting one byte before the limit, the cut falls before
// it. A name within the limit comes back unchanged.
std::string bounded_name(std::string_view name) {
  std::size_t cut = 0;
  while (cut < name.size()) {
    const auto next = cut + base::utf8_step(name, cut).length;
    if (next > NAME_LIMIT) break;
    cut = next;
  }
  return std::string(name.substr(0, cut));
}

// Prefers the line at which the text stops being JSON; where `error_line` gives none, the reader's
// own reason is shown, the same in each language.
i18n::Message refusal_of(std::string_view text, std::string_view error) {
  if (const auto line = json_read::error_line(text)) return i18n::format(BROKEN_AT_LINE, *line);
  return i18n::Message::same(std::string(error));
}

// Repairs the record in place and returns one reason for each thing cut or dropped; an empty list
// means nothing changed. It never refuses the record.
std::vector<std::string> drop_out_of_range(Record& r) {
  // The amplifier manager limits the offsets it reads and writes to this.
  constexpr double SUB_OFFSET_LIMIT_DB = 12.0;
  std::vector<std::string> dropped;
  if (r.name.size() > NAME_LIMIT) {
    auto cut = bounded_name(r.name);
    dropped.push_back(fmt::format("name of {} bytes: cut to its first {}", r.name.size(), cut.size()));
    r.name = std::move(cut);
  }
  // The test also notes the reason, which works because it runs once for each entry.
  std::erase_if(r.eqs, [&](const auto& entry) {
    const auto why = eqmodel::out_of_range(entry.second);
    if (why) dropped.push_back(fmt::format("equaliser of `{}`: {}", entry.first, *why));
    return why.has_value();
  });
  // Written as "not within" instead of "beyond" so that NaN is dropped as well. Exactly 12 dB
  // either way stays.
  if (r.sub_offset_db && !(std::fabs(*r.sub_offset_db) <= SUB_OFFSET_LIMIT_DB)) {
    dropped.push_back(
        fmt::format("subwoofers' offset of {} dB: at most {} dB either way", *r.sub_offset_db, SUB_OFFSET_LIMIT_DB));
    r.sub_offset_db.reset();
  }
  if (r.levels && !levels_in_range(*r.levels, SUB_OFFSET_LIMIT_DB)) {
    dropped.push_back(fmt::format("accepted levels beyond {} dB", SUB_OFFSET_LIMIT_DB));
    r.levels.reset();
  }
  return dropped;
}

// Drops first and measures afterwards, so a record that was too large only through an overlong
// name is kept. Reasons are added after those already in `dropped`, and `r` stays changed even
// when the bounds then refuse it.
std::expected<void, i18n::Message> as_held(Record& r, std::vector<std::string>& dropped) {
  std::ranges::move(drop_out_of_range(r), std::back_inserter(dropped));
  return within_bounds(r);
}

// Twelve lower-case hex digits, the form `new_id` gives. Upper case is refused, so one id has one
// spelling.
bool is_record_id(std::string_view id) {
  return id.size() == 12 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Accepts a name that stands for one entry in a folder: no separator of either kind, neither of
// the two dot names, and no NUL, at which a system call would end the name.
bool is_copy_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string key_of(std::string_view id) { return fmt::format("systeme-{}", id); }

// Hashes the serials and the time, so the same units recorded at another second get another id.
// The serials count in the order given.
std::string new_id(std::span<const std::string> serials, std::uint64_t created_unix) {
  std::string fed;
  for (const auto& s : serials) {
    fed += s;
    // The closing NUL keeps the borders between serials: {"AB", "C"} and {"A", "BC"} would
    // otherwise feed the same bytes.
    fed.push_back('\0');
  }
  // The time goes in as eight bytes, lowest first, by shifts, so the id does not depend on the
  // machine's byte order.
  for (int i = 0; i < 8; ++i) fed.push_back(static_cast<char>((created_unix >> (8 * i)) & 0xFF));
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int len = 0;
  if (EVP_Digest(fed.data(), fed.size(), digest.data(), &len, EVP_sha256(), nullptr) != 1 ||
      len < 6) {
    // The empty id is one `is_record_id` refuses.
    return {};  // libcrypto without SHA-256 is a broken installation
  }
  // Six bytes make the twelve digits of an id.
  return base::to_hex(std::span(digest).first(6));
}

std::uint64_t now_unix() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock set before 1970 gives 0, where a plain cast would wrap to a huge number.
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

// Writes the time in UTC with fixed widths, so that up to the year 9999 the order of the texts is
// the order of the times. 90061 is one day and 3661 s, which gives 1970-01-02_01-01-01.
std::string stamp(std::uint64_t unix_seconds) {
  const auto days = static_cast<std::int64_t>(unix_seconds / 86400);
  const auto rest = unix_seconds % 86400;
  const auto c = civil_from_days(days);
  return fmt::format("{:04}-{:02}-{:02}_{:02}-{:02}-{:02}", c.year, c.month, c.day, rest / 3600,
                     rest / 60 % 60, rest % 60);
}

std::string date(std::uint64_t unix_seconds) {
  auto s = stamp(unix_seconds);
  return s.substr(0, s.find('_'));
}

// Counts the products and joins them, monitors first: two of one monitor and one of another
// product give "2× … + 1× …". Null entries are skipped, and an empty list gives an empty text.
std::string made_of(std::span<const product::ProductRef> products) {
  std::vector<std::pair<product::ProductRef, std::size_t>> counts;
  for (const auto& p : products) {
    if (!p) continue;
    // Compares ids, not pointers, so two references to one product are counted together.
    auto it = std::find_if(counts.begin(), counts.end(),
                           [&](const auto& c) { return c.first->id == p->id; });
    if (it == counts.end()) {
      counts.emplace_back(p, 1);
    } else {
      ++it->second;
    }
  }
  // Within a role the order is by id, so the text does not depend on the order in which units were
  // connected.
  std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
    if (a.first->role != b.first->role) return a.first->role == product::Role::Monitor;
    return a.first->id < b.first->id;
  });
  std::string out;
  for (const auto& [p, n] : counts) {
    if (!out.empty()) out += " + ";
    // Keeps the last word of the name; a name without a space is used whole.
    const auto space = p->name.rfind(' ');
    out += fmt::format("{}\u00d7 {}", n,
                       space == std::string::npos ? p->name : p->name.substr(space + 1));
  }
  return out;
}

std::string default_name(std::uint64_t created_unix,
                         std::span<const product::ProductRef> products) {
  return fmt::format("{} \u00b7 {}", date(created_unix), made_of(products));
}

// Null for an unknown id, which callers must test: names leave such a unit out, while `placed`
// gives up on the whole record.
product::ProductRef catalogue_product(std::string_view id) {
  for (const auto& p : product::PRODUCTS) {
    if (p->id == id) return p;
  }
  return nullptr;
}

i18n::Message unknown() { return i18n::format(UNKNOWN_SYSTEM); }

}  // namespace app::systems
