// The catalogue of speaker models.
#include <fmt/format.h>

#include "products/models/model_file.hpp"
#include "products/models/speaker_model.hpp"

namespace models {

std::string SpeakerModel::label() const { return fmt::format("{} {} v{}", name, variant, version); }

const std::vector<ModelRef>& ModelList::list() const {
  // Built by the first reader, under the language's one-time initialisation; never changed after.
  static const std::vector<ModelRef> models = model_file::embedded();
  return models;
}

}  // namespace models
