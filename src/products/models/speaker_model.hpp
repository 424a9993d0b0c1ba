// A speaker model: one loudspeaker system of the maker built from several amplifiers, as its model
// directory describes it (model.toml and the files it names), and the catalogue of the models
// compiled into the program. Models are made once and never change; the name parser, the bases,
// the upgrade paths, the link and the amplifier manager share them read-only from any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ampwire/logo.hpp"
#include "products/speaker_system/speaker_system.hpp"

namespace models {

// The display logo of a model, decoded once when the model is loaded. Logos are told apart by
// identity, never by their pictures.
struct ModelLogo {
  ampwire::logo::LogoImage image;
  std::string file;  // as model.toml names it
};

struct SpeakerModel {
  std::string name;     // as written, not trimmed
  std::string variant;  // dotted numbers as text; read by the name parser and the upgrade paths
  std::string version;
  std::string canonical_name;              // a valid project name (possibly empty)
  std::vector<std::string> name_patterns;  // as written and in order
  speaker_system::System system;           // named "{name} {variant}"
  std::optional<ModelLogo> logo;
  bool breaking = false;  // moving to this version breaks what units hold

  // "{name} {variant} v{version}", the texts as written: how refusals name a known model.
  std::string label() const;
};

// Every holder of a model shares the one made by the loader; the catalogue's entries are compared
// by identity.
using ModelRef = std::shared_ptr<const SpeakerModel>;
using Models = std::span<const ModelRef>;

// The process-wide catalogue: the compiled-in model directories that load, in walk order, built
// once on first use (a refused directory is logged and left out) and read-only afterwards, safe to
// read from any thread. Empty in this edition; the functions that read it take another list in
// its place where tests need one.
class ModelList {
 public:
  const std::vector<ModelRef>& list() const;
  // The catalogue is passed wherever a list of models is taken.
  operator Models() const { return list(); }
  auto begin() const { return list().begin(); }
  auto end() const { return list().end(); }
  std::size_t size() const { return list().size(); }
  bool empty() const { return list().empty(); }
};
inline const ModelList MODELS{};

}  // namespace models
