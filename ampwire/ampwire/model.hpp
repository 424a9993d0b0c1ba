// What kind of amplifier the client talks to: the ZEV3 platform, the device-type
// byte, protocol and firmware versions, the module's product variant, its amplifier stages and
// the firmware-gated features, and whether a firmware is known, older, newer or read-only.
// Small value types with fixed texts; the gate, identification, the link and the views use them.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace ampwire::model {

// ---- Model ----------------------------------------------------------------------------------

// The ZEV3 platform; one byte, values in this order.
enum class Model : std::uint8_t { Zev3_213 = 0, Zev3_224 = 1 };

// "ZEV3-213", "ZEV3-224".
std::string_view display(Model m);
// "Zev3_213", "Zev3_224" (the variant name; also the {:?} form in error texts).
std::string_view debug(Model m);
// The USB product id of the platform (vendor 0x345E): 1000 and 3200.
std::uint16_t usb_product_id(Model m);

// ---- DeviceType, ProtocolVersion ------------------------------------------------------------

// Byte 1 of the 06 01 reply. 16..26 and 144 are ZEV3-213 modules, 32..34 ZEV3-224 modules,
// 99 the bootloader; anything else belongs to no known family (identification decides).
struct DeviceType {
  std::uint8_t value = 0;

  // The platform the byte names, or nothing (bootloader and unknown values).
  std::optional<Model> family() const;
  bool is_bootloader() const { return value == 99; }
  // "DeviceType(16)".
  std::string debug() const;
  friend constexpr bool operator==(DeviceType, DeviceType) = default;
};

// Bytes 2 and 3 of the 06 01 reply; ordered as the pair (app, build).
struct ProtocolVersion {
  std::uint8_t app = 0;
  std::uint8_t build = 0;

  // "ProtocolVersion { app: 5, build: 6 }".
  std::string debug() const;
  friend constexpr auto operator<=>(const ProtocolVersion&, const ProtocolVersion&) = default;
};

// ---- FirmwareVersion ------------------------------------------------------------------------

// The firmware bundle version "major.minor". The minor compares as a decimal fraction:
// 5.8 < 5.81 < 5.83 < 5.9 and 5.5 == 5.50 (see `scaled_minor`).
struct FirmwareVersion {
  std::uint16_t major = 0;
  std::uint16_t minor = 0;

  // The minor as a fraction scaled to at least five digits: 0 stays 0, 10000 or more stays,
  // anything else is multiplied by 10 (at least once) until it reaches 10000 (5 -> 50000,
  // 21 -> 21000, 999 -> 99900).
  constexpr std::uint32_t scaled_minor() const {
    std::uint32_t m = minor;
    if (m == 0 || m >= 10000) return m;
    do m *= 10;
    while (m < 10000);
    return m;
  }

  // "5.83": both numbers in decimal without leading zeros.
  std::string display() const;
  // "FirmwareVersion { major: 5, minor: 83 }".
  std::string debug() const;

  friend constexpr bool operator==(const FirmwareVersion& a, const FirmwareVersion& b) {
    return a.major == b.major && a.scaled_minor() == b.scaled_minor();
  }
  friend constexpr std::strong_ordering operator<=>(const FirmwareVersion& a,
                                                    const FirmwareVersion& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    return a.scaled_minor() <=> b.scaled_minor();
  }
};

// ---- ProductVariant -------------------------------------------------------------------------

// The module variant, from the low five bits of the module-type field.
class ProductVariant {
 public:
  enum class Kind : std::uint8_t {
    Unknown = 0,
    OemZev3_213,
    Fa122,
    Fa123,
    Fa251,
    Fa252,
    Fa253,
    Fa501,
    Fa502,
    Fa503,
    OemZev3_224,
    Zev3_224Bare,
    Zev3_224Digin,
    Other,  // carries the 5-bit module type
  };

  constexpr ProductVariant(Kind kind = Kind::Unknown) : kind_(kind) {}  // NOLINT: implicit
  static constexpr ProductVariant other(std::uint8_t module_type) {
    ProductVariant v(Kind::Other);
    v.module_type_ = module_type;
    return v;
  }
  // m = byte AND 0x1F: 0 Unknown; 1..3 the OEM/FA122/FA123 (ZEV3-213) or OEM/Bare/Digin
  // (ZEV3-224); 4..9 FA251..FA503 on a ZEV3-213, Other(m) on a ZEV3-224; 10..31 Other(m).
  static ProductVariant from_module_type(Model model, std::uint8_t byte);

  constexpr Kind kind() const { return kind_; }
  // The module type carried by `Other` (0 for the named cases).
  constexpr std::uint8_t module_type() const { return module_type_; }
  // "FA123", "OEM ZEV3-213", "ZEV3_224_Bare", "variant 4", …
  std::string name() const;
  // The variant name, `Other` with its number: "Fa123", "Other(4)".
  std::string debug() const;

  friend constexpr bool operator==(const ProductVariant&, const ProductVariant&) = default;

 private:
  Kind kind_;
  std::uint8_t module_type_ = 0;
};

// ---- AmpType --------------------------------------------------------------------------------

// One amplifier stage of a module, from one byte: 0..11 named, 12 or more Unknown(byte).
class AmpType {
 public:
  enum class Kind : std::uint8_t {
    None = 0,
    Nc122mp,
    Nc252mp,
    Nc250mp,
    Nc500mp,
    Nc502mp,
    Ncas500mp,
    Ncas1000mp,
    Nc52mp,
    Nc100hf,
    Ncx100ext,
    Ncx102ext,
    Unknown,  // carries the byte
  };

  constexpr AmpType(Kind kind = Kind::None) : kind_(kind) {}  // NOLINT: implicit
  static constexpr AmpType from_byte(std::uint8_t b) {
    if (b < 12) return AmpType(static_cast<Kind>(b));
    AmpType t(Kind::Unknown);
    t.byte_ = b;
    return t;
  }
  constexpr Kind kind() const { return kind_; }
  // The byte it was decoded from.
  constexpr std::uint8_t byte() const {
    return kind_ == Kind::Unknown ? byte_ : static_cast<std::uint8_t>(kind_);
  }
  // "Nc252mp", "Unknown(200)".
  std::string debug() const;

  friend constexpr bool operator==(const AmpType&, const AmpType&) = default;

 private:
  Kind kind_;
  std::uint8_t byte_ = 0;
};

// ---- Feature and firmware support -----------------------------------------------------------

// A firmware-gated feature: the noise generator (08 1E), the remote key action (code 0x69),
// the hard mute (08 32).
enum class Feature : std::uint8_t { Noise, IrKeyAction, AmpHardMute };

// "Noise", "IrKeyAction", "AmpHardMute".
std::string_view debug(Feature f);
// The oldest firmware that has the feature: 5.81 / 5.82 / 5.82 on a ZEV3-213, 1.21 on a ZEV3-224.
FirmwareVersion feature_minimum(Model m, Feature f);

enum class FirmwareSupport : std::uint8_t { Known = 0, Older = 1, Newer = 2, ReadOnly = 3 };

// "Known", "Older", "Newer", "ReadOnly".
std::string_view debug(FirmwareSupport s);

// The model's known firmware, ascending: 5.7, 5.82, 5.83 (ZEV3-213); 1.21, 1.25 (ZEV3-224).
std::span<const FirmwareVersion> known_firmware(Model m);
// The oldest firmware the library writes to: 5.5 (ZEV3-213), 1.21 (ZEV3-224).
FirmwareVersion write_minimum(Model m);

// Known when equal to a known version; else ReadOnly below the write minimum; else Older when
// some known version is not below it; else Newer.
FirmwareSupport firmware_support(Model m, FirmwareVersion v);

}  // namespace ampwire::model

// Display forms for fmt: a Model as "ZEV3-213", a FirmwareVersion as "5.83".
template <>
struct fmt::formatter<ampwire::model::Model> : fmt::formatter<std::string_view> {
  auto format(ampwire::model::Model m, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(ampwire::model::display(m), ctx);
  }
};
template <>
struct fmt::formatter<ampwire::model::FirmwareVersion> : fmt::formatter<std::string_view> {
  auto format(const ampwire::model::FirmwareVersion& v, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(v.display(), ctx);
  }
};
