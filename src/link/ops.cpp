/*
 * Checks operation arguments and converts two kinds of value, flags to text and an input EQ to a
 * flat list of words. The checks return an empty result when the argument is acceptable and an
 * invalid-argument error that says why when it is not. The functions share no state and talk to no
 * unit, so they can be called in any order.
 */
#include "link/ops.hpp"

#include <cmath>

namespace amplink::worker {

std::string flags_text(const std::vector<bool>& flags) {
  std::string out = "[";
  // Flags true, false, true become "[true, false, true]"; an empty list gives "[]".
  for (std::size_t i = 0; i < flags.size(); ++i) out += fmt::format("{}{}", i ? ", " : "", flags[i]);
  return out + "]";
}

Result<void> check_selectable(ampwire::model::Model model, const ampwire::status::Source& source) {
  using Kind = ampwire::status::Source::Kind;
  const bool is_224 = model == ampwire::model::Model::Zev3_224;
  bool selectable = false;
  if (source.is_unknown()) {
    // Unknown sources are judged by their code alone: 3 and 7 are refused on the 224 but pass on
    // the other model, and 8 is refused on both.
    selectable = is_224 ? (source.code() <= 6 && source.code() != 3) : source.code() < 8;
  } else {
    switch (source.kind()) {
      case Kind::Auto:
      case Kind::AnalogXlr:
      case Kind::AnalogRca:
      case Kind::Spdif:
      case Kind::Aes:
      case Kind::Optical:
        selectable = true;
        break;
      case Kind::AnalogSub:
      case Kind::InternalSpdif:
        selectable = !is_224;
        break;
      default:
        selectable = false;
    }
  }
  if (selectable) return {};
  return fail(Error::invalid_argument(
      fmt::format("{} cannot be selected on the {}", source.name(), ampwire::model::display(model))));
}

Result<void> check_volume_offset(double db) {
  constexpr double limit = 12;
  // Both limits are included: -12 and 12 pass, 12.5 is refused, and so are NaN and the infinities.
  if (std::isfinite(db) && std::fabs(db) <= limit) return {};
  return fail(Error::invalid_argument(
      fmt::format("a volume offset of {} dB: at most {} dB either way", base::plain(db), base::plain(limit))));
}

Result<void> check_password(std::string_view password) {
  constexpr std::size_t longest = 16;
  const bool printable = std::ranges::all_of(
      password, [](char c) { return ampwire::codec::is_printable_ascii(static_cast<std::uint8_t>(c)); });
  // The emptiness test is needed because all_of holds for an empty string.
  if (!password.empty() && password.size() <= longest && printable) return {};
  return fail(Error::invalid_argument(fmt::format("a password is 1 to {} printable ASCII characters", longest)));
}

Result<void> check_upload(const Op::Upload& upload) {
  if (!upload.eq && !upload.iir) {
    return fail(Error::invalid_argument("nothing to upload: neither an IIR preset nor an input EQ"));
  }
  if (upload.activation == ampwire::iir::Activation::Select) {
    return fail(Error::invalid_argument("an upload never selects a preset: use ReloadIfActive or StoreOnly"));
  }
  return {};
}

Result<std::vector<std::int32_t>> eq_words(const ampwire::eq::InputEq& eq) {
  // The EQ is encoded to a block and parsed back, so the words are those of the encoded form; an
  // error in either step is passed on.
  auto block = eq.to_block();
  if (!block) return fail(std::move(block.error()));
  auto parsed = ampwire::eq::EqBlock::parse(*block);
  if (!parsed) return fail(std::move(parsed.error()));
  std::vector<std::int32_t> words;
  words.reserve(ampwire::eq::BANDS * 5);
  for (const auto& band : parsed->words) words.insert(words.end(), band.begin(), band.end());
  return words;
}

}  // namespace amplink::worker
