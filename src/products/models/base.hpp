// The base configuration in use: the filter design from which every preset of a unit is rebuilt
// when its sub is set and against which its writes are guarded. It comes from a speaker model's
// base projects (one per distinct base of its places) or from one project file the administrator
// chose. For a place (slot) and the preset its amplifier plays it hands out the preset encoder,
// or the reason there is none; every answer is kept, so each one is resolved once.
// One owner (the application state); the encoders it hands out stay valid until the Base changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "align/encoder.hpp"
#include "design/hfd/project.hpp"
#include "products/models/speaker_model.hpp"
#include "text/i18n.hpp"

namespace models {

class Base {
 public:
  // The model's distinct bases (equal bytes are one base), read once. Refuses a model without
  // place ("The model has no amplifier.") and passes on the project reader's refusal.
  static std::expected<Base, i18n::Message> embedded(ModelRef model);
  // One project file, read once; passes on the reader's refusal.
  static std::expected<Base, i18n::Message> from_file(const std::filesystem::path& path);

  // The encoder of a place and the preset its amplifier plays, or why there is none; the answer
  // is kept and returned again for the same place and preset. A file base has no places; a model
  // with a single base answers an absent or unknown place as its first one.
  std::expected<std::reference_wrapper<align::Encoder>, i18n::Message> encoder(std::optional<std::size_t> slot,
                                                                               std::uint8_t preset);
  // The same answer worked out afresh, without keeping it.
  std::expected<align::Encoder, i18n::Message> resolve(std::optional<std::size_t> slot, std::uint8_t preset) const;

  // Whether the connected firmware has a global delay; it sets the encoders' delay limits, so a
  // change forgets every kept answer.
  bool firmware_global_delay() const { return firmware_global_delay_; }
  void set_firmware_global_delay(bool on);

  const hfd::HfdProject& project() const { return project_; }
  const std::vector<hfd::HfdProject>& others() const { return others_; }
  // Per place of the model: 0 for `project`, k for the k-th of `others`.
  const std::vector<std::size_t>& slot_bases() const { return slot_bases_; }
  const std::optional<std::filesystem::path>& file() const { return file_; }
  const ModelRef& speaker_model() const { return speaker_model_; }
  // How many answers are kept.
  std::size_t kept() const { return encoders_.size(); }

 private:
  using Key = std::pair<std::optional<std::size_t>, std::uint8_t>;
  explicit Base(hfd::HfdProject project) : project_(std::move(project)) {}
  const hfd::HfdProject& project_of(std::size_t slot) const;

  hfd::HfdProject project_;
  std::vector<hfd::HfdProject> others_;
  std::vector<std::size_t> slot_bases_;
  std::optional<std::filesystem::path> file_;
  ModelRef speaker_model_;
  std::map<Key, std::expected<align::Encoder, i18n::Message>> encoders_;
  bool firmware_global_delay_ = false;
};

}  // namespace models
