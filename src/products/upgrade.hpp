// Upgrade paths between the versions of one speaker model (one name and variant): which newer
// version to offer units whose project name says they hold an older one, and the path that
// brings a model to its newest version from scratch. The amplifier manager carries an upgrade
// out; here it is only described. Pure reads of a list of models; any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "products/models/names.hpp"
#include "products/models/speaker_model.hpp"

namespace upgrade {

struct Upgrade {
  std::optional<std::string> from;  // the version the units hold ("1.0"); absent on a factory path
  // The logo to install: that of the newest step having one (it shares the life of its model).
  std::shared_ptr<const models::ModelLogo> logo;
  models::ModelRef to;
  bool breaking = false;  // a factory path, or a step marked breaking
  bool factory = false;
  bool resume = false;  // never set here: the amplifier manager sets it on its own records
};

// The models of this name and variant whose versions read as numbers, by version (equal versions
// keep their order in the list); empty when the variant does not read.
std::vector<models::ModelRef> versions_in(models::Models models, std::string_view name, std::string_view variant);
// The newest version of the model's name and variant (of equals, the last in the list); the model
// itself when the list has none.
models::ModelRef newest(const models::ModelRef& model, models::Models models = models::MODELS);
// The versions a path to `to` goes through, oldest first: those above `held` (every one when
// absent) up to `to`'s own; none when `to`'s version does not read.
std::vector<models::ModelRef> steps(models::Models models, const std::optional<models::Numbers>& held,
                                    const models::ModelRef& to);
// The upgrade along those steps (with `from` absent).
Upgrade path(models::Models models, const std::optional<models::Numbers>& held, const models::ModelRef& to,
             bool factory);
// The upgrade to the newest version for units whose name says they hold an older one; nothing
// when the name lacks a variant or version, names no known variant, or holds the newest or newer.
std::optional<Upgrade> offered_in(models::Models models, const models::SpeakerName& name);
// Every version up to the newest, from scratch: a breaking factory path.
Upgrade factory(const models::ModelRef& model, models::Models models = models::MODELS);

}  // namespace upgrade
