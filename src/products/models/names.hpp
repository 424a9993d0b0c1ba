// What a unit's project name says about the speaker model it belongs to: the model, its variant
// and its version (BrevalOrne_2.2_v1.0_SubR), read against the catalogue of speaker models, and
// the questions the amplifier manager, the window and the link ask of it: which known model it
// is, how to label it, why its presets cannot be written, whether it holds another model than
// the one in use. Also the catalogue's small queries: the DSP families it admits, its logos, and
// whether a unit's FIR state fits a base configuration. Pure reads; any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ampwire/status.hpp"
#include "design/model.hpp"
#include "products/models/speaker_model.hpp"
#include "products/product.hpp"
#include "products/speaker_system/speaker_system.hpp"
#include "text/i18n.hpp"

namespace models {

// Dotted numbers of a variant or version (2.2, 1.0.3). Equal once trailing zeros are dropped
// (1.0 is 1, an empty list is 0); ordered element by element, the shorter list filled with zeros.
struct Numbers {
  std::vector<std::uint32_t> values;

  // Each piece between "." a decimal u32 (a leading "+" allowed); nothing when any piece is not,
  // so "" and "1..2" give nothing.
  static std::optional<Numbers> parse(std::string_view text);
  // "1.0.3"; an empty list gives "".
  std::string text() const;
  // "Numbers([1, 0, 3])".
  std::string debug() const;

  friend bool operator==(const Numbers& a, const Numbers& b);
  friend std::strong_ordering operator<=>(const Numbers& a, const Numbers& b);
};

// One piece of a project name after the model's pattern.
struct Token {
  struct Number {
    std::uint32_t value = 0;
    friend bool operator==(const Number&, const Number&) = default;
  };
  struct Word {
    std::string text;  // lower case
    friend bool operator==(const Word&, const Word&) = default;
  };
  std::variant<Number, Word> value;

  friend bool operator==(const Token&, const Token&) = default;
};

// What a project name says.
struct SpeakerName {
  std::string speaker;  // the `name` of the model whose pattern matched
  std::optional<Numbers> variant;
  std::optional<Numbers> version;

  // Whether the name settles the model: a version, or a variant no model of that name has
  // (which no version could make known).
  bool is_decisive(Models models = MODELS) const;
  // "BrevalOrne 2.2 v1.0": the speaker, then the variant and the version when present.
  std::string label() const;
  // The model of exactly this name, variant and version.
  ModelRef model(Models models = MODELS) const;
  // That model, else the first of the name with this variant, else the first of the name.
  ModelRef closest(Models models = MODELS) const;
  // Why a unit bearing this name cannot have its presets written: a variant the application does
  // not know, or a version newer or older than every one it knows.
  std::optional<i18n::Message> refusal(Models models = MODELS) const;

  friend bool operator==(const SpeakerName&, const SpeakerName&) = default;
};

// The first model whose pattern occurs in the name, with what the name says after it; nothing
// when no pattern matches.
std::optional<SpeakerName> parse_name(std::string_view project_name, Models models = MODELS);
// The most detailed reading among a unit's names (variant and version, then variant alone, then
// the rest), the first in the unit's order among equals; nothing when no name parses.
std::optional<SpeakerName> identify(std::span<const std::string> names, Models models = MODELS);

// Why the unit's name does not fit the model in use: its own refusal, or that it holds another
// known model. Nothing when either is absent.
std::optional<i18n::Message> misfit(const ModelRef& in_use, const std::optional<SpeakerName>& name,
                                    Models models = MODELS);

// Whether the logo is one of the catalogue's, by identity (a logo's picture too, for holders of
// the picture alone, as a logo upload is).
bool known_logo(const ModelLogo& logo, Models models = MODELS);
bool known_logo(const ampwire::logo::LogoImage& image, Models models = MODELS);

// Whether the unit's FIR flags and program for `preset` (1 to 3) give the base preset the FIRs it
// needs; false for any other preset.
bool fir_ready(const model::BasePreset& base, const ampwire::status::StatusReport& status, std::uint8_t preset);

// The DSP families of the catalogue's models, then of the products, in declaration order and
// each once: what the link may open.
std::vector<speaker_system::DspModel> admitted(Models models, std::span<const product::ProductRef> products);
std::vector<speaker_system::DspModel> dsp_models();

}  // namespace models
