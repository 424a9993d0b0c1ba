/*
 * Maps raw protocol bytes and version numbers to the small model types and their fixed texts,
 * mostly by range tests and by tables indexed with enum values. Firmware classification builds on
 * the per-model known list and write minimum, and relies on FirmwareVersion's fractional ordering
 * of the minor number.
 */
#include "ampwire/model.hpp"

#include <array>

namespace ampwire::model {

std::string_view display(Model m) { return m == Model::Zev3_213 ? "ZEV3-213" : "ZEV3-224"; }
std::string_view debug(Model m) { return m == Model::Zev3_213 ? "Zev3_213" : "Zev3_224"; }
std::uint16_t usb_product_id(Model m) { return m == Model::Zev3_213 ? 1000 : 3200; }

std::optional<Model> DeviceType::family() const {
  if ((value >= 16 && value <= 26) || value == 144) return Model::Zev3_213;
  if (value >= 32 && value <= 34) return Model::Zev3_224;
  return std::nullopt;
}

std::string DeviceType::debug() const { return fmt::format("DeviceType({})", value); }

std::string ProtocolVersion::debug() const {
  return fmt::format("ProtocolVersion {{ app: {}, build: {} }}", app, build);
}

std::string FirmwareVersion::display() const { return fmt::format("{}.{}", major, minor); }

std::string FirmwareVersion::debug() const {
  return fmt::format("FirmwareVersion {{ major: {}, minor: {} }}", major, minor);
}

// ---- ProductVariant -------------------------------------------------------------------------

namespace {

// Indexed by the numeric value of Kind, so the entries must keep the enum's order; the same holds
// for the two tables below. Other has no entry, and name() and debug() handle it before indexing.
constexpr std::array<std::string_view, 13> kVariantNames = {
    "Unknown", "OEM ZEV3-213", "FA122", "FA123", "FA251", "FA252", "FA253",
    "FA501",   "FA502",        "FA503", "OEM_ZEV3_224", "ZEV3_224_Bare", "ZEV3_224_Digin",
};
constexpr std::array<std::string_view, 13> kVariantDebug = {
    "Unknown", "OemZev3_213", "Fa122", "Fa123", "Fa251", "Fa252", "Fa253",
    "Fa501",   "Fa502",       "Fa503", "OemZev3_224", "Zev3_224Bare", "Zev3_224Digin",
};
constexpr std::array<std::string_view, 12> kAmpTypeDebug = {
    "None",   "Nc122mp", "Nc252mp", "Nc250mp",   "Nc500mp",   "Nc502mp",
    "Ncas500mp", "Ncas1000mp", "Nc52mp", "Nc100hf", "Ncx100ext", "Ncx102ext",
};

}  // namespace

ProductVariant ProductVariant::from_module_type(Model model, std::uint8_t byte) {
  // The upper three bits are ignored: 0x24 becomes 4, which is Fa251 on a ZEV3-213 and Other(4) on
  // a ZEV3-224.
  const std::uint8_t m = byte & 0x1F;
  if (m == 0) return Kind::Unknown;
  if (m <= 3) {
    if (model == Model::Zev3_213) return static_cast<Kind>(m);  // OemZev3_213, Fa122, Fa123
    // The ZEV3-224 names start at 10 in the enum, so m = 2 gives 10 + 2 - 1 = 11, Zev3_224Bare.
    return static_cast<Kind>(static_cast<std::uint8_t>(Kind::OemZev3_224) + m - 1);
  }
  if (m <= 9 && model == Model::Zev3_213) return static_cast<Kind>(m);  // Fa251..Fa503
  return other(m);
}

std::string ProductVariant::name() const {
  if (kind_ == Kind::Other) return fmt::format("variant {}", module_type_);
  return std::string(kVariantNames[static_cast<std::size_t>(kind_)]);
}

std::string ProductVariant::debug() const {
  if (kind_ == Kind::Other) return fmt::format("Other({})", module_type_);
  return std::string(kVariantDebug[static_cast<std::size_t>(kind_)]);
}

std::string AmpType::debug() const {
  // The table covers only the named stages 0..11, so Unknown must be handled before the lookup.
  if (kind_ == Kind::Unknown) return fmt::format("Unknown({})", byte_);
  return std::string(kAmpTypeDebug[static_cast<std::size_t>(kind_)]);
}

// ---- features and firmware support ----------------------------------------------------------

std::string_view debug(Feature f) {
  switch (f) {
    case Feature::Noise: return "Noise";
    case Feature::IrKeyAction: return "IrKeyAction";
    case Feature::AmpHardMute: return "AmpHardMute";
  }
  return "Feature";
}

FirmwareVersion feature_minimum(Model m, Feature f) {
  if (m == Model::Zev3_224) return {1, 21};
  return f == Feature::Noise ? FirmwareVersion{5, 81} : FirmwareVersion{5, 82};
}

std::string_view debug(FirmwareSupport s) {
  switch (s) {
    case FirmwareSupport::Known: return "Known";
    case FirmwareSupport::Older: return "Older";
    case FirmwareSupport::Newer: return "Newer";
    case FirmwareSupport::ReadOnly: return "ReadOnly";
  }
  return "FirmwareSupport";
}

namespace {
// Keep both lists ascending, as known_firmware promises its callers.
constexpr std::array<FirmwareVersion, 3> kKnown213 = {{{5, 7}, {5, 82}, {5, 83}}};
constexpr std::array<FirmwareVersion, 2> kKnown224 = {{{1, 21}, {1, 25}}};
}  // namespace

std::span<const FirmwareVersion> known_firmware(Model m) {
  if (m == Model::Zev3_213) return kKnown213;
  return kKnown224;
}

FirmwareVersion write_minimum(Model m) {
  return m == Model::Zev3_213 ? FirmwareVersion{5, 5} : FirmwareVersion{1, 21};
}

FirmwareSupport firmware_support(Model m, FirmwareVersion v) {
  const auto known = known_firmware(m);
  for (const auto& k : known) {
    if (k == v) return FirmwareSupport::Known;
  }
  if (v < write_minimum(m)) return FirmwareSupport::ReadOnly;
  for (const auto& k : known) {
    // Equality was ruled out above, so this means that some known version is newer than v.
    if (!(k < v)) return FirmwareSupport::Older;
  }
  return FirmwareSupport::Newer;
}

}  // namespace ampwire::model
