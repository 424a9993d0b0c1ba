/*
 * Translates the enumerations for sides, ways and amplifier DSP families to and from text and
 * JSON. Each enumerator's number is the index into a name table: the name functions read the table
 * forwards and the text reader searches it backwards, so the order of a table and of its
 * enumeration must change together. Refusals come back as text for the caller, with the accepted
 * names listed by one shared function.
 */
#include "products/speaker_system/speaker_system.hpp"

#include <span>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/numbers.hpp"
#include "products/product.hpp"

namespace speaker_system {

namespace {

// Indexed by the enumerator's number, as is the table below: Fa123 is 3, which gives "FA123" here
// and 3 outputs there.
constexpr std::array<std::string_view, 5> kModelNames = {"FA253", "FA50x", "FA501", "FA123",
                                                         "FA251"};
constexpr std::array<unsigned, 5> kModelOutputs = {3, 2, 1, 3, 1};

// The position of the match becomes the enumerator, so "both" at index 2 of the side names is cast
// to Side::Both.
template <class E, std::size_t N>
std::expected<E, std::string> variant_of(std::string_view text,
                                         const std::array<std::string_view, N>& names) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == text) return static_cast<E>(i);
  return std::unexpected(
      fmt::format("unknown variant `{}`, expected {}", text, expected_list(names)));
}

}  // namespace

std::string_view name(Side side) { return SIDE_NAMES[static_cast<std::size_t>(side)]; }
std::string_view name(Way way) { return WAY_NAMES[static_cast<std::size_t>(way)]; }
std::string_view name(DspModel model) { return kModelNames[static_cast<std::size_t>(model)]; }
unsigned outputs(DspModel model) { return kModelOutputs[static_cast<std::size_t>(model)]; }

std::optional<DspModel> dsp_model_of(ampwire::model::ProductVariant variant) {
  using Kind = ampwire::model::ProductVariant::Kind;
  switch (variant.kind()) {
    case Kind::Fa123:
      return DspModel::Fa123;
    case Kind::Fa251:
      return DspModel::Fa251;
    case Kind::Fa253:
      return DspModel::Fa253;
    case Kind::Fa501:
      return DspModel::Fa501;
    case Kind::Fa502:
    case Kind::Fa503:
      return DspModel::Fa50x;
    // A kind added to the library without a case here ends up without a family.
    default:
      return std::nullopt;
  }
}

std::expected<Side, std::string> side_from_text(std::string_view text) {
  return variant_of<Side>(text, SIDE_NAMES);
}

nlohmann::ordered_json side_to_json(std::optional<Side> side) {
  if (!side) return nullptr;
  return std::string(name(*side));
}

std::expected<std::optional<Side>, std::string> side_from_json(
    const nlohmann::ordered_json& value) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) {
    // The floating-point test must precede is_number(), which is true for floats as well and would
    // report 1.5 as an integer.
    std::string what = value.is_boolean()   ? fmt::format("boolean `{}`", value.dump())
                       : value.is_number_float()
                           ? fmt::format("floating point `{}`", base::brief(value.get<double>()))
                       : value.is_number() ? fmt::format("integer `{}`", value.dump())
                       : value.is_array()  ? std::string("sequence")
                                           : std::string("map");
    return std::unexpected(fmt::format("invalid type: {}, expected enum Side", what));
  }
  auto side = side_from_text(value.get_ref<const std::string&>());
  if (!side) return std::unexpected(side.error());
  return *side;
}

std::string expected_list(std::span<const std::string_view> names) {
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

std::string normalised(std::string_view name) {
  std::string kept;
  kept.reserve(name.size());
  // The dropped characters are all ASCII, so in UTF-8 text this never cuts into a multi-byte
  // character; "FA-50 x" keeps "FA50x".
  for (char c : name)
    if (c != ' ' && c != ',' && c != '-' && c != '.' && c != '_') kept += c;
  return product::lower_case_each(kept);
}

}  // namespace speaker_system
