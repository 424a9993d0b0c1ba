// Catalogues of speaker models made in the tests: only the texts, flags and logos that names and
// upgrade paths read (no system).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "products/models/speaker_model.hpp"

namespace models_test {

inline models::ModelRef model(std::string name, std::string variant, std::string version,
                              std::vector<std::string> patterns = {}, bool breaking = false, bool logo = false) {
  auto m = std::make_shared<models::SpeakerModel>();
  m->name = std::move(name);
  m->variant = std::move(variant);
  m->version = std::move(version);
  m->name_patterns = std::move(patterns);
  m->breaking = breaking;
  if (logo) m->logo = models::ModelLogo{ampwire::logo::LogoImage(std::vector<std::uint8_t>(4, 0)), "logo.png"};
  return m;
}

}  // namespace models_test
