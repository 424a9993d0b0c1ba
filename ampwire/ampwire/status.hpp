// The amplifier's status report (Part 2.107): the one 64-byte report (code 0x05) in which a ZEV3
// module describes its whole running state, its decoder for both platforms, and the change set
// between two reports. The client parses every status it receives; the settings, protection,
// preset and volume operations and the application's number texts read their values from here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace ampwire::status {

// ---- Source ---------------------------------------------------------------------------------

// An input of the amplifier: nine named inputs with their codes 0..8, and `Unknown` carrying any
// other code as it came from the amplifier. Compared by case and code.
class Source {
 public:
  enum class Kind : std::uint8_t {
    Auto = 0,
    AnalogXlr = 1,
    AnalogRca = 2,
    AnalogSub = 3,
    Spdif = 4,
    Aes = 5,
    Optical = 6,
    InternalSpdif = 7,
    InternalI2s = 8,
    Unknown = 9,
  };

  // The named inputs, usable as `Source::Auto` and so on.
  static const Source Auto, AnalogXlr, AnalogRca, AnalogSub, Spdif, Aes, Optical, InternalSpdif,
      InternalI2s;

  // A named case (Kind::Unknown gives Unknown carrying 0).
  constexpr Source(Kind kind = Kind::Auto)  // NOLINT: implicit on purpose
      : kind_(kind), code_(kind == Kind::Unknown ? 0 : static_cast<std::uint8_t>(kind)) {}
  // The source of a code as the amplifier sends it: 0..8 the named inputs, anything else Unknown.
  static constexpr Source from_code(std::uint8_t code) {
    return code <= 8 ? Source(static_cast<Kind>(code)) : unknown(code);
  }
  // `Unknown` carrying `code`, whatever the code (JSON {"Unknown": n} reads as this).
  static constexpr Source unknown(std::uint8_t code) {
    Source s(Kind::Unknown);
    s.code_ = code;
    return s;
  }

  constexpr Kind kind() const { return kind_; }
  // The wire code: the case's number, or the carried code of `Unknown`.
  constexpr std::uint8_t code() const { return code_; }
  constexpr bool is_unknown() const { return kind_ == Kind::Unknown; }

  // The display text: "Auto detect", "Analogue XLR", … "unknown (11)". The display form of a
  // source is this text.
  std::string name() const;
  // The debug form: the variant name, `Unknown` with its code in parentheses ("Unknown(11)").
  std::string debug() const;

  friend constexpr bool operator==(const Source&, const Source&) = default;

 private:
  Kind kind_;
  std::uint8_t code_;
};

inline constexpr Source Source::Auto{Source::Kind::Auto};
inline constexpr Source Source::AnalogXlr{Source::Kind::AnalogXlr};
inline constexpr Source Source::AnalogRca{Source::Kind::AnalogRca};
inline constexpr Source Source::AnalogSub{Source::Kind::AnalogSub};
inline constexpr Source Source::Spdif{Source::Kind::Spdif};
inline constexpr Source Source::Aes{Source::Kind::Aes};
inline constexpr Source Source::Optical{Source::Kind::Optical};
inline constexpr Source Source::InternalSpdif{Source::Kind::InternalSpdif};
inline constexpr Source Source::InternalI2s{Source::Kind::InternalI2s};

// The JSON form of a source, for records of other subsystems: a named case is the string of its
// variant name ("Auto", "AnalogXlr", …); `Unknown` is {"Unknown": code}.
nlohmann::json source_to_json(Source s);
// Reads exactly those forms; anything else (another name, another key, a code outside 0..255,
// extra keys) gives nothing. Never throws.
std::optional<Source> source_from_json(const nlohmann::json& j);

// The hooks nlohmann::json finds by ADL, for `json j = source` and `j.get<Source>()`.
// `from_json` throws nlohmann::json::other_error on a form `source_from_json` refuses; callers
// catch at their boundary (DESIGN.md "Errors").
void to_json(nlohmann::json& j, const Source& s);
void from_json(const nlohmann::json& j, Source& s);

}  // namespace ampwire::status
