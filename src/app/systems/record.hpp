// One known loudspeaker system as this computer remembers it, its JSON file "systeme.json", and
// the small texts built from it (id, key, composition, default name, dates). The systems store
// reads and writes records; the recognition, export, import and the systems window use them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/measure/offsets.hpp"
#include "design/model.hpp"
#include "products/eqmodel.hpp"
#include "products/product.hpp"
#include "system/system.hpp"
#include "text/i18n.hpp"

namespace app::systems {

// One amplifier of a system. An absent side means the unit has not been placed.
struct UnitRecord {
  std::string serial;
  std::string product;  // catalogue product id
  std::optional<speaker_system::Side> side;

  friend bool operator==(const UnitRecord&, const UnitRecord&) = default;
};

// What the last acceptance of an automatic equaliser set besides the bands: the volume offsets it
// wrote, per side, and the levels its applied line named. Kept with the bands so that a close or
// a crash during the writes loses none of them, and "Restore EQ" can put them all back.
struct AcceptedLevels {
  measurement::Offsets offsets;
  double sub_level_db = 0.0;
  std::optional<std::pair<double, double>> monitors_db;  // the side balance, left then right
  std::optional<std::pair<double, double>> subs_db;

  friend bool operator==(const AcceptedLevels&, const AcceptedLevels&) = default;
};

struct Record {
  std::string id;  // 12 lower-case hexadecimal digits
  std::string name;
  std::uint64_t created_unix = 0;
  std::optional<std::uint64_t> calibrated_unix;
  std::vector<UnitRecord> units;  // ascending serial, as they were taken
  bool subs_shared = false;
  std::vector<std::pair<std::string, eqmodel::EqModel>> eqs;  // by slot id, in slot order
  std::optional<double> sub_offset_db;
  std::optional<AcceptedLevels> levels;
  std::optional<std::string> model;
  std::vector<std::pair<std::string, model::Adjustments>> adjs;  // by slot key
  std::optional<std::pair<std::string, std::filesystem::path>>
      cal;  // copy's file name, source path
  std::vector<std::uint64_t> history;

  // The units' serials in ascending byte order.
  std::vector<std::string> serials() const;
  // The speaker model's label when the record names one, else the products' composition.
  std::string made_of() const;
  // Each unit's catalogue product and side (absent read as both); nothing when any product is
  // unknown to the catalogue.
  std::optional<std::vector<speaker_system::Placed>> placed() const;

  friend bool operator==(const Record&, const Record&) = default;
};

// Far above any record the program writes (a few kilobytes), low enough that a planted file is
// refused before it fills the memory; and far above the dozen members an object of a record has,
// low enough that a planted file is refused before its unknown members fill the memory.
inline constexpr std::uint64_t RECORD_LIMIT = 4 << 20;
inline constexpr std::size_t RECORD_KEYS = 1024;

// The pretty JSON text (two blanks, one member per line), members in the order of `Record`.
// Refused when the calibration's source path is not UTF-8.
std::expected<std::string, std::string> to_json_text(const Record& record);
// Reads a record. "id", "name", "created_unix", "units" and each unit's "serial" and "product"
// are required; other members default when absent; unknown members are skipped; accepted levels
// that cannot be read are left out. A number beyond a double's range reads as the largest of its
// sign, for the range checks to drop. A key stated twice anywhere in the text refuses the record,
// as it does kept measurements. Errors:
// "missing field `…`", "duplicate field `…`", the JSON reader's own (with its bounds) and the
// type errors.
std::expected<Record, std::string> record_from_json_text(std::string_view text);
// The same, with the accepted levels left out when they cannot be read (they only help the next
// acceptance): one English text in `dropped` says why, and the rest of the record is kept.
std::expected<Record, std::string> record_from_json_text(std::string_view text, std::vector<std::string>& dropped);

// What a record may hold, one rule for a record read at the start and one an import takes, so that
// nothing imported is refused by the next start: no more units than a system has, and its text
// as a save stores it (pretty, `to_json_text`) within RECORD_LIMIT.
std::expected<void, i18n::Message> within_bounds(const Record& record);
// The most bytes of a record's name: what the systems window's rename field holds. A longer name
// read from outside is cut to it by `drop_out_of_range`, at a character's boundary.
inline constexpr std::size_t NAME_LIMIT = 511;
std::string bounded_name(std::string_view name);
// Why a record's text was refused, as the user reads it: a text that stops being JSON (a file cut
// short, a damaged one) is said in each language with its line; any other reason is the reader's
// own text.
i18n::Message refusal_of(std::string_view text, std::string_view error);

// Removes from a record read from outside the values no amplifier takes (an equaliser with a band
// outside the protocol's ranges, a subwoofers' offset beyond what the program ever reads or
// writes), so that nothing offers to write them back, and cuts a name longer than NAME_LIMIT;
// one English text per value removed or cut.
std::vector<std::string> drop_out_of_range(Record& record);
// A record read from outside, at a start or an import, as the store holds it: the values no
// amplifier takes dropped first (their texts appended to `dropped`), then what is left held to
// `within_bounds`. One order for both, so that each takes what the other takes.
std::expected<void, i18n::Message> as_held(Record& record, std::vector<std::string>& dropped);

// Whether an id read from outside may name a folder: 12 lower-case hexadecimal digits. Anything
// else could climb out of "systemes" or name it whole once joined to a path.
bool is_record_id(std::string_view id);
// Whether a calibration copy's name may be joined to the record's folder: one plain file name.
bool is_copy_name(std::string_view name);

// "systeme-" and the id: names the kept measurements and is the amplifier manager's key.
std::string key_of(std::string_view id);
// The folder of a record's folder where each new calibration sets the measurements aside, one
// folder per stamp; it stays on this computer, as no export carries it.
inline constexpr std::string_view HISTORY_FOLDER = "historique";
// The key of units that report no serial number; it has no record.
inline constexpr std::string_view SERIAL_LESS_KEY = "systeme-sans-numero";
// The id of a new record: SHA-256 over each serial and a zero byte, then the creation time as 8
// little-endian bytes; the first 6 bytes of the digest in lower-case hexadecimal.
std::string new_id(std::span<const std::string> serials, std::uint64_t created_unix);
// Seconds since the Unix epoch; 0 before it.
std::uint64_t now_unix();
// "2024-03-09": the UTC date of a Unix time.
std::string date(std::uint64_t unix_seconds);
// "2024-03-09_14-05-00": the UTC stamp that names folders set aside.
std::string stamp(std::uint64_t unix_seconds);
// "2× TOLVE + 1× 7QX": units counted per product, monitors first, then by product id.
std::string made_of(std::span<const product::ProductRef> products);
// "{date} · {composition}".
std::string default_name(std::uint64_t created_unix, std::span<const product::ProductRef> products);
// The catalogue product of an id, or null.
product::ProductRef catalogue_product(std::string_view id);
// "Unknown system."
i18n::Message unknown();

}  // namespace app::systems
