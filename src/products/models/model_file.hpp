// Speaker-model directories: "model.toml" read into its records (what the file says, with its
// defaults), and the loader that checks one directory and turns it into a speaker model with its
// system. The loader reads only the bytes it is given and logs nothing; the walk over the
// compiled-in directories, which builds the catalogue, logs each directory it leaves out.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "products/models/speaker_model.hpp"
#include "products/product.hpp"
#include "products/product_toml.hpp"
#include "products/speaker_system/speaker_system.hpp"

namespace model_file {

inline constexpr std::string_view MODEL_FILE = "model.toml";

// The amplifier module of a slot, spelled "FA253", "FA501", "FA502", "FA503".
enum class Amp : std::uint8_t { FA253, FA501, FA502, FA503 };
inline constexpr std::array<std::string_view, 4> AMP_NAMES = {"FA253", "FA501", "FA502", "FA503"};
// The DSP family of a slot's module. The filter-design tool builds an FA501 project as a
// two-output module, so a model's FA501 place is an FA50x like the FA502 and FA503.
speaker_system::DspModel dsp_model(Amp amp);

// ---- the records, as read ------------------------------------------------------------------

struct OutputFile {
  speaker_system::Side side = speaker_system::Side::Both;
  speaker_system::Way way = speaker_system::Way::Woofer;
  std::string driver;

  friend bool operator==(const OutputFile&, const OutputFile&) = default;
};

struct BaseFile {
  std::string file;                   // the filter-design project, by its name in the directory
  std::vector<std::uint8_t> presets;  // as written (0 to 255; the loader admits 1 to 3)
  std::optional<std::uint8_t> from;   // the project preset that serves every listed preset

  friend bool operator==(const BaseFile&, const BaseFile&) = default;
};

struct SlotFile {
  std::string id;
  Amp amp = Amp::FA253;
  std::string base;  // a key of `bases`
  std::optional<std::uint8_t> preset;
  bool master = false;
  std::optional<std::string> name;
  std::optional<std::string> eq_group;  // a key of `eq_groups`
  std::vector<OutputFile> outputs;

  friend bool operator==(const SlotFile&, const SlotFile&) = default;
};

struct EqGroupFile {
  std::optional<std::string> response;  // WAV impulse response, by its name in the directory
  double band_limit_db = -10.0;
  std::optional<double> plateau_below_hz;
  std::optional<double> plateau_above_hz;

  friend bool operator==(const EqGroupFile&, const EqGroupFile&) = default;
};

struct AnechoicFile {
  std::string sub;
  std::string head;

  friend bool operator==(const AnechoicFile&, const AnechoicFile&) = default;
};

struct ModelFile {
  std::string name;
  std::string variant;
  std::string version;
  std::string canonical_name;
  std::vector<std::string> name_patterns;
  bool breaking = false;
  std::optional<std::string> logo;
  std::optional<double> no_boost_below_hz;
  std::map<std::string, BaseFile> bases;  // by name, in byte order
  std::vector<SlotFile> slots;            // in file order
  std::map<std::string, EqGroupFile> eq_groups;
  std::optional<AnechoicFile> anechoic;

  friend bool operator==(const ModelFile&, const ModelFile&) = default;
};

// The text of model.toml as its records. Refuses a text that is not TOML, a key a record does not
// list, a missing required key and a value of the wrong kind, with the reader's text and place.
product::records::Read<ModelFile> read(std::string_view text);

// ---- loading ---------------------------------------------------------------------------------

// One file of a model directory: its name and bytes. A name is only ever compared with the names
// model.toml writes; it is never a path.
using File = product::File;

// One directory checked and made into a speaker model, or refused with one English text that
// begins with the directory name ("brevalorne: slot sub: no base main").
std::expected<models::ModelRef, std::string> load(std::string_view dir_name, std::span<const File> files);

// A compiled-in model directory.
struct Directory {
  std::string_view name;
  std::span<const File> files;
};

// Every directory of the tables, table by table and in order, loaded; the models accepted in that
// order. Each refusal is logged at error level ("speaker model left out: …") and skipped.
std::vector<models::ModelRef> load_all(std::span<const std::span<const Directory>> tables);
// The compiled-in directories (none in this edition), as the catalogue is built from them.
std::vector<models::ModelRef> embedded();

}  // namespace model_file
