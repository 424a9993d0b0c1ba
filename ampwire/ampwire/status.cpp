#include "ampwire/status.hpp"

#include <array>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace ampwire::status {

namespace {

constexpr std::array<std::string_view, 9> kSourceNames = {
    "Auto detect", "Analogue XLR", "Analogue RCA",          "Analogue SUB",       "S/PDIF",
    "AES",         "Optical",      "Internal AddOn S/PDIF", "Internal AddOn I2S",
};

constexpr std::array<std::string_view, 9> kSourceVariants = {
    "Auto", "AnalogXlr", "AnalogRca", "AnalogSub", "Spdif", "Aes", "Optical", "InternalSpdif", "InternalI2s",
};

}  // namespace

// ---- Source ---------------------------------------------------------------------------------

std::string Source::name() const {
  if (is_unknown()) return fmt::format("unknown ({})", code_);
  return std::string(kSourceNames[static_cast<std::size_t>(kind_)]);
}

std::string Source::debug() const {
  if (is_unknown()) return fmt::format("Unknown({})", code_);
  return std::string(kSourceVariants[static_cast<std::size_t>(kind_)]);
}

nlohmann::json source_to_json(Source s) {
  if (s.is_unknown()) return nlohmann::json{{"Unknown", s.code()}};
  return nlohmann::json(std::string(kSourceVariants[static_cast<std::size_t>(s.kind())]));
}

std::optional<Source> source_from_json(const nlohmann::json& j) {
  if (j.is_string()) {
    const auto& text = j.get_ref<const std::string&>();
    for (std::size_t i = 0; i < kSourceVariants.size(); ++i) {
      if (text == kSourceVariants[i]) return Source(static_cast<Source::Kind>(i));
    }
    return std::nullopt;
  }
  if (j.is_object() && j.size() == 1) {
    auto it = j.find("Unknown");
    if (it == j.end()) return std::nullopt;
    if (it->is_number_unsigned()) {
      const auto code = it->get<std::uint64_t>();
      if (code <= 255) return Source::unknown(static_cast<std::uint8_t>(code));
    } else if (it->is_number_integer()) {
      const auto code = it->get<std::int64_t>();
      if (code >= 0 && code <= 255) return Source::unknown(static_cast<std::uint8_t>(code));
    }
  }
  return std::nullopt;
}

void to_json(nlohmann::json& j, const Source& s) { j = source_to_json(s); }

void from_json(const nlohmann::json& j, Source& s) {
  auto read = source_from_json(j);
  if (!read) {
    throw nlohmann::json::other_error::create(
        501, "not an input source (a variant name or {\"Unknown\": code})", &j);
  }
  s = *read;
}

}  // namespace ampwire::status
