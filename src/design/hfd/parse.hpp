// The reader of filter-design project files: from bytes (or a path) to a checked hfd::HfdProject,
// tolerant of what it does not know (counted as notes) and refusing only what makes the project
// unusable, with a located four-language text. Called for the administrator's base file, the
// speaker models' compiled-in bases and the base install. Pure but for the read of `parse_file`.
//
// Hostile input is bounded: the size is checked before any work, the XML parser is not recursive,
// document type declarations are refused, and element nesting is limited.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "design/hfd/project.hpp"
#include "design/model.hpp"
#include "text/i18n.hpp"

namespace pugi {
class xml_node;
}

namespace hfd::parse {

using Xml = pugi::xml_node;
using Refusal = i18n::Message;
template <class T>
using Result = std::expected<T, Refusal>;

inline constexpr std::size_t MAX_FILE_BYTES = 67'108'864;  // 64 MiB
inline constexpr std::uint32_t STUDIED_VERSION = 524;      // HFD 5.2.4
inline constexpr std::size_t MAX_UNKNOWN_LISTED = 20;
// Deeper nesting than any project needs; refused so that no walk over a hostile file can run away.
inline constexpr std::size_t MAX_DEPTH = 256;

// A location put in front of refusals and warnings.
struct Loc {
  i18n::Message text;

  // "Projet", "Project", "Projekt", "Prosjekt".
  static Loc project();
  // "<device>" in all four.
  static Loc device();
  // "Préréglage {}", "Preset {}".
  static Loc preset(std::uint8_t index);
  // "{}, sortie {}", "{}, output {}", "{}, Ausgang {}", "{}, utgang {}".
  Loc output(unsigned number) const;
  // "{}, <{}>".
  Loc tag(std::string_view name) const;
  // The location and a block's title in each language's quotes.
  Loc block(std::string_view name) const;
  // The location, a colon, the message (French with a no-break space before the colon; an empty
  // Norwegian text takes the English one).
  i18n::Message wrap(const i18n::Message& message) const;

  friend bool operator==(const Loc&, const Loc&) = default;
};

// "{}, attribut {}", "{}, attribute {}", "{}, Attribut {}", "{}, attributt {}".
Loc attr_loc(const Loc& loc, std::string_view name);

// The collector of one parse: the notes in the order raised, the unknown items (listed at the end
// in key order, at most 20, repeated ones counted) and whether a decimal comma was met.
class Notes {
 public:
  void push(model::Diagnostic note) { notes_.push_back(std::move(note)); }
  // Counts one unknown element or attribute; the first occurrence of a key keeps its message.
  void unknown(const std::string& key, i18n::Message message);

  // A finite number; a single comma and no point reads as a decimal comma (and is remembered).
  Result<double> number(std::string_view text);
  // An unsigned integer of T (std::uint8_t, std::uint32_t, std::size_t); "2.0" and "2,0" are 2.
  template <class T>
  Result<T> integer(std::string_view text);

  // An optional u8 attribute; an error is located by `attr_loc`.
  Result<std::optional<std::uint8_t>> attr_int(const Xml& element, std::string_view name, const Loc& loc);
  // Optional values from the `value` attribute of a child element; absent when the child or its
  // value is missing; an error is located by `loc.tag(child)`.
  template <class T>
  Result<std::optional<T>> value_int(const Xml& element, std::string_view child, const Loc& loc);
  Result<std::optional<bool>> value_bool(const Xml& element, std::string_view child, const Loc& loc);
  Result<std::optional<double>> value_number(const Xml& element, std::string_view child, const Loc& loc);

  // The final list: the pushed notes, the decimal-comma warning, the unknown items.
  std::vector<model::Diagnostic> finish() &&;

 private:
  std::vector<model::Diagnostic> notes_;
  std::map<std::string, std::pair<i18n::Message, std::size_t>> unknown_;
  bool decimal_comma_ = false;
};

// ---- element helpers (local names; namespace prefixes play no part) -----------------------

// The attribute named exactly so, else the first differing only in ASCII case.
std::optional<std::string_view> attr(const Xml& element, std::string_view name);
// The child element named exactly so, else the first differing only in ASCII case (may be empty).
Xml child(const Xml& element, std::string_view name);
// Every child element whose name matches ignoring ASCII case, in document order.
std::vector<Xml> elements(const Xml& element, std::string_view name);
// The `value` attribute of `child`, as written.
std::optional<std::string_view> value(const Xml& element, std::string_view name);
// The local name of an element.
std::string_view local_name(const Xml& element);
// "0"/"false" and "1"/"-1"/"true", any ASCII case, trimmed.
Result<bool> boolean(std::string_view text);
// The `enabled` attribute, `fallback` when absent.
Result<bool> enabled(const Xml& element, bool fallback, const Loc& loc);
// Count the unknown children or attributes of an element.
void check_children(Notes& notes, const Xml& element, std::span<const std::string_view> known,
                    std::string_view where);
void check_attributes(Notes& notes, const Xml& element, std::span<const std::string_view> known,
                      std::string_view where);
// The `index` of a preset element, 1 to 3.
Result<std::uint8_t> preset_index(const Xml& preset, Notes& notes, const Loc& loc);
// The size refusal, in MB with one decimal.
i18n::Message too_large(std::uint64_t size);

// The text of the file and whether it was read as Latin-1.
struct Decoded {
  std::string text;
  bool latin1 = false;
};
Result<Decoded> decode(std::span<const std::uint8_t> bytes);

// White space (Unicode) trimmed from both ends of UTF-8 text.
std::string_view trim(std::string_view text);
// Names compared as the files' writers compare them: ASCII letters in either case.
bool iequals(std::string_view a, std::string_view b);

// ---- the reader ---------------------------------------------------------------------------

Result<HfdProject> parse_file(const std::filesystem::path& path);
Result<HfdProject> parse_bytes(std::span<const std::uint8_t> bytes);
inline Result<HfdProject> parse_bytes(std::string_view bytes) {
  return parse_bytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// ---- presets ------------------------------------------------------------------------------

// The kind of a block, from its `processtype`.
enum class Kind : std::uint8_t { Impulse, IO, Fir, Biquad, Delay, Gain, Other };
Kind kind_of(const Xml& block);

// A block's group: none, 1 to 8, or invalid.
struct Group {
  enum class State : std::uint8_t { None, Valid, Invalid } state = State::None;
  std::uint8_t number = 0;
  friend bool operator==(const Group&, const Group&) = default;
};
Group group_of(const Xml& block);

// The warning for a block that is left out, under `loc`.
model::Diagnostic ignored_block(const Loc& loc, const Xml& block);
// One FIR object under its block location.
Result<HfdFir> parse_hfd_fir(const Xml& block, bool input_default, Notes& notes, const Loc& loc);
// One preset element whose index is already checked; unknown items are counted in `notes`,
// every other warning goes into the preset's own notes.
Result<HfdPreset> parse_hfd_preset(const Xml& preset, std::uint8_t index, Notes& notes);

}  // namespace hfd::parse
