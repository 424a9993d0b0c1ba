// The loudspeaker maker's products: each one read from its profile (product.toml) and checked
// once, then shared read-only by every part of the application for the life of the process; the
// listener's bass shelf and tone bands; the catalogue of the six compiled-in products and the
// test profiles a user installs into the data folder; and the identification of a unit's product
// from the names read from its amplifier.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ampwire/eq.hpp"
#include "products/autoeq_rules.hpp"
#include "products/eqmodel.hpp"
#include "products/speaker_system/speaker_system.hpp"
#include "text/i18n.hpp"

namespace product {

// The amplifier modules a profile may name, in the order of their text forms "FA123", "FA251",
// "FA253", "FA501", "FA502", "FA503".
enum class ProductAmp : std::uint8_t { FA123, FA251, FA253, FA501, FA502, FA503 };
inline constexpr std::array<std::string_view, 6> AMP_NAMES = {"FA123", "FA251", "FA253",
                                                              "FA501", "FA502", "FA503"};
// The byte by which the amplifier tells that kind of module: 3, 4, 6, 7, 8, 9.
std::uint8_t module_type(ProductAmp amp);
// FA502 and FA503 are both FA50x; the others are their own family.
speaker_system::DspModel dsp_model(ProductAmp amp);

enum class Role : std::uint8_t { Monitor, Sub };
std::string_view name(Role role);  // "monitor", "sub"

struct Crossover {
  double hz = 0;
  double slope_db_per_octave = 0;  // 12, 24 or 48

  friend bool operator==(const Crossover&, const Crossover&) = default;
};

// The tone presets: one fixed band per amplifier preset, preset 1 first.
struct Tone {
  std::uint8_t band = 0;  // 1 to 9
  std::array<ampwire::eq::EqBand, 3> presets{};

  // The band preset `preset` holds (0 read as 1, above 3 as 3), as the equaliser model takes it.
  eqmodel::Band band_in(std::uint8_t preset) const;
};

// The listener's bass shelf: a low shelf whose gain the user chooses on its steps and, where the
// product allows, whose corner he chooses within a range.
struct BassShelf {
  std::uint8_t band = 0;  // 1 to 9
  double hz = 0;          // the default (or fixed) corner
  std::optional<std::pair<double, double>> hz_range;  // lowest and highest corner
  double q = 0;
  double min_db = 0;
  double max_db = 0;
  double step_db = 0;

  // The snapped shelf band for a gain and a corner: the corner rounded to whole Hz within the
  // range (or the fixed corner; a corner that is not finite gives `hz`), the gain put on the steps
  // within min_db..max_db (a gain that is not finite gives 0).
  eqmodel::Band band_at_hz(double gain_db, double corner_hz) const;
  // Whether a band is this shelf: an enabled low shelf at a corner the shelf can take.
  bool holds(const eqmodel::Band& held) const;
  // The corner a band holds as this shelf, else `hz`.
  double freq_of(const eqmodel::Band& held) const;
  // The gain a band holds as this shelf (on the steps, within the range), else 0.
  double gain_of(const eqmodel::Band& held) const;
};

// What the amplifier's three presets are: they differ only by the tone band, or they are three
// filter designs of the product's own (with their low-pass frequencies when the profile gives
// them).
struct Presets {
  enum class Kind : std::uint8_t { Tones, Modes };
  Kind kind = Kind::Tones;
  std::optional<std::array<double, 3>> lowpass_hz;
};

struct Product {
  std::string id;
  std::string name;
  speaker_system::DspModel amp = speaker_system::DspModel::Fa253;  // of the first module
  std::vector<speaker_system::DspModel> amps;  // in order, a family repeated in a row kept once
  std::uint8_t module_type = 0;                // of the first module
  Role role = Role::Monitor;
  std::vector<std::string> name_patterns;  // lower case
  std::optional<double> no_boost_below_hz;
  std::vector<std::uint8_t> reserved_bands;  // as written
  std::optional<Tone> tone;
  std::optional<BassShelf> bass_shelf;
  std::vector<speaker_system::Way> outputs;
  std::optional<Crossover> crossover;
  std::optional<autoeq::Rules> rules;
  std::optional<autoeq::Rules> rules_dry;
  Presets presets;

  // Whether one of the patterns occurs in `unit_name` once that is lower-cased.
  bool matches(std::string_view unit_name) const;
};

// Products are made once and never change; every holder shares the same one.
using ProductRef = std::shared_ptr<const Product>;

// What one preset's band set takes from the product beside the user's equaliser.
struct PresetPlay {
  std::uint8_t preset = 1;
  // The listener's shelf for the product's shelf band; none leaves that band as the equaliser
  // holds it.
  std::optional<eqmodel::Band> shelf;
  // A tone band that doubles as the shelf band plays the preset's tone instead of a shelf.
  bool tone_over_shelf = false;
};

// The user's equaliser `eq` as a unit of `product` plays it in one preset: its tone band is the
// product's for that preset, whatever `eq` holds there, and its shelf band the listener's shelf
// when one is given. A tone band that doubles as the listener's bass shelf holds the shelf (the
// one given, else the one `eq` holds) unless the tone is asked over it. Without a product, `eq`
// as it is. The writes, the record and the predictions all build a preset's bands here.
eqmodel::EqModel as_played(const Product* product, eqmodel::EqModel eq, const PresetPlay& play);
// As played in `preset`, the shelf band as `eq` holds it.
eqmodel::EqModel as_played(const Product* product, eqmodel::EqModel eq, std::uint8_t preset);

// One file of a product directory.
struct File {
  std::string_view name;
  std::span<const std::uint8_t> bytes;
};

// A directory's product.toml read and checked; refused with the English text of the first fault,
// the directory name first ("vnz: 2 outputs on the FA123, which has 3").
std::expected<ProductRef, std::string> load(std::string_view dir_name, std::span<const File> files);
// One profile text held under a file name, as a test profile is; its faults read
// "x.toml: …" rather than "x.toml/product.toml: …".
std::expected<ProductRef, std::string> check_profile(std::string_view file_name,
                                                     std::span<const std::uint8_t> bytes);

// The text lower-cased with the full Unicode mapping (one character may become several); bytes
// that are not UTF-8 become U+FFFD first. Context counts: a capital sigma ending a word becomes ς.
std::string lower_case(std::string_view text);
// As `lower_case`, but each character mapped on its own, whatever stands around it: "ΣΟΣ" gives
// "σοσ", so a name in capitals reads the same as one written in lower case letter by letter.
std::string lower_case_each(std::string_view text);

// ---- catalogue ----------------------------------------------------------------------------

// A test profile found in the folder: its file name and its product or refusal text.
struct TestProfile {
  std::string file_name;
  std::expected<ProductRef, i18n::Message> loaded;
  // Loaded, and in the place of an earlier profile of its id (that file's name), which is refused
  // for it.
  std::optional<std::string> replaces_earlier;
};

// The folder "profils-test" of the user's data folder; nothing when the platform gives none.
std::optional<std::filesystem::path> test_profiles_folder();

// The "*.toml" files of a folder in path order, each loaded or refused as `install_test_profile`
// refuses a file; of two with the same id, the earlier is refused as replaced by the later
// (refusals are logged and kept, so that they can be shown). A folder that cannot be listed
// gives none.
std::vector<TestProfile> read_test_profiles(const std::filesystem::path& folder);
// The compiled-in products that load, in order, then the test profiles: one with the id of a
// product already listed, or of an earlier test profile, takes its place, a new id is appended.
std::vector<ProductRef> build_catalogue(std::span<const TestProfile> test_profiles);

// The process-wide lists, built once on first use from the data folder; read-only afterwards and
// safe to read from any thread. An installed or removed test profile shows at the next start.
class TestProfileList {
 public:
  const std::vector<TestProfile>& list() const;
  auto begin() const { return list().begin(); }
  auto end() const { return list().end(); }
  std::size_t size() const { return list().size(); }
};
class ProductList {
 public:
  const std::vector<ProductRef>& list() const;
  auto begin() const { return list().begin(); }
  auto end() const { return list().end(); }
  std::size_t size() const { return list().size(); }
  const ProductRef& operator[](std::size_t i) const { return list()[i]; }
};
inline const TestProfileList TEST_PROFILES{};
inline const ProductList PRODUCTS{};

// Checks the chosen file as a profile and copies it, unchanged, into the folder as "<id>.toml"
// (the folder made for the user alone when missing). Refuses a file that is not a valid profile,
// and an id that could not safely name a file there ("." or "..", or holding "/", "\" or a
// control character); nothing is written then.
std::expected<ProductRef, i18n::Message> install_test_profile(const std::filesystem::path& file,
                                                              const std::filesystem::path& folder);
// Removes the folder and every test profile in it; a missing folder is no failure.
std::expected<void, std::string> remove_test_profiles(const std::filesystem::path& folder);

// Every product of `products` that matches one of the unit's names, in catalogue order.
std::vector<ProductRef> matching_in(std::span<const ProductRef> products, std::span<const std::string> names);
// The one product of `products` that the unit's names designate: the first that matches one of
// them, unless a later product also matches one (then the names are ambiguous and nothing is
// answered).
ProductRef identify_in(std::span<const ProductRef> products, std::span<const std::string> names);
// The same against PRODUCTS.
ProductRef identify(std::span<const std::string> names);

}  // namespace product
