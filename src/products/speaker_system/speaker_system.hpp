// Loudspeaker systems as products and speaker models describe them: what an amplifier output plays
// for (side and way), which family of amplifier DSP a place or a product takes, and the system
// itself: its amplifier places (slots), what each output feeds, the outputs that share one
// equaliser, and the read-only queries every part of the application asks of it, including its
// check. A system is immutable once built and shared read-only by every thread. Composing a system
// from connected units and comparing units that feed one driver are the systems' own
// (system/system.hpp).
//
// The namespace is `speaker_system`: C's `system()` function already owns the global name
// `system`, and a namespace may not share it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ampwire/model.hpp"
#include "design/model.hpp"
#include "products/autoeq_rules.hpp"
#include "response/response.hpp"
#include "text/i18n.hpp"

// Products name their outputs and amplifiers with this header's enumerations, so the product
// header includes this one; a system only refers to its products.
namespace product {
struct Product;
struct BassShelf;
}  // namespace product

namespace speaker_system {

enum class Side : std::uint8_t { Left = 0, Right = 1, Both = 2 };
enum class Way : std::uint8_t { Sub = 0, Woofer = 1, Mid = 2, Tweeter = 3 };
// The amplifier DSP families, in declaration order.
enum class DspModel : std::uint8_t { Fa253 = 0, Fa50x = 1, Fa501 = 2, Fa123 = 3, Fa251 = 4 };

// The text forms in files, in declaration order: "left", "right", "both" and "sub", "woofer",
// "mid", "tweeter".
inline constexpr std::array<std::string_view, 3> SIDE_NAMES = {"left", "right", "both"};
inline constexpr std::array<std::string_view, 4> WAY_NAMES = {"sub", "woofer", "mid", "tweeter"};

std::string_view name(Side side);
std::string_view name(Way way);
// The display name of every text: "FA253", "FA50x", "FA501", "FA123", "FA251".
std::string_view name(DspModel model);
// How many amplifier outputs a place or product of that family has: 3, 2, 1, 3, 1.
unsigned outputs(DspModel model);
// The family of a unit's module: FA502 and FA503 are both FA50x; FA122, FA252, the OEM boards
// and unknown modules belong to none.
std::optional<DspModel> dsp_model_of(ampwire::model::ProductVariant variant);

// The exact lower-case forms only; anything else gives the readers' unknown-variant text
// ("unknown variant `Left`, expected one of `left`, `right`, `both`").
std::expected<Side, std::string> side_from_text(std::string_view text);

// An optional side in JSON: its text, or null when absent. Another kind of value is refused
// ("invalid type: integer `1`, expected enum Side").
nlohmann::ordered_json side_to_json(std::optional<Side> side);
std::expected<std::optional<Side>, std::string> side_from_json(const nlohmann::ordered_json& value);

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`": how the readers list what they accept.
std::string expected_list(std::span<const std::string_view> names);

// A unit name as names are compared: spaces, commas, hyphens, full stops and underscores
// removed, the rest lower-cased one character at a time (full Unicode, no final-sigma rule).
std::string normalised(std::string_view name);

// ---- the system --------------------------------------------------------------------------

// What one amplifier output feeds. Two outputs with the same driver text feed one physical
// driver together.
struct Output {
  Side side = Side::Both;
  Way way = Way::Woofer;
  std::string driver;

  friend bool operator==(const Output&, const Output&) = default;
};

// The crossover filter a group's outputs play through: a Linkwitz-Riley filter of order 2, 4 or 8
// for a slope of 12, 24 or 48 dB per octave.
struct GroupCrossover {
  double hz = 0;
  double slope_db_per_octave = 0;
  bool high_pass = false;  // the heads' high-pass; false for the subs' low-pass

  // The complex response at `freq_hz`: a squared Butterworth filter; 1 for any other slope.
  response::C64 response(double freq_hz) const;

  friend bool operator==(const GroupCrossover&, const GroupCrossover&) = default;
};

// Outputs that share one equaliser, heard together as one section of the system.
struct EqGroup {
  std::string key;
  std::optional<std::vector<std::uint8_t>> response;  // WAV bytes of the section's impulse response
  double band_limit_db = -10;  // the band is where the smoothed level is within this of the peak
  std::optional<double> plateau_below_hz;
  std::optional<double> plateau_above_hz;
  std::optional<GroupCrossover> crossover;

  friend bool operator==(const EqGroup&, const EqGroup&) = default;
};

// Anechoic responses of a speaker model, as WAV bytes.
struct Anechoic {
  std::vector<std::uint8_t> sub;
  std::vector<std::uint8_t> head;

  friend bool operator==(const Anechoic&, const Anechoic&) = default;
};

// One output of a system: its slot index and its output number, from 1.
struct OutputRef {
  std::size_t slot = 0;
  std::uint8_t output = 1;

  friend bool operator==(const OutputRef&, const OutputRef&) = default;
};

// One amplifier place.
struct Slot {
  std::string id;  // unique in the system
  DspModel model = DspModel::Fa253;
  std::vector<std::uint8_t> base;  // the filter-design project; empty for a product's place
  std::uint8_t preset = 1;         // the preset this place is set up and resolved with
  std::vector<std::uint8_t> presets = {1, 2, 3};
  std::optional<std::uint8_t> source;  // project preset of every amplifier preset; else the same
  std::vector<Output> outputs;         // output 1 first
  std::optional<std::string> name;     // the project name a unit must carry to be placed here
  bool master = false;
  std::optional<std::size_t> eq_group;
  std::shared_ptr<const product::Product> product;  // null for a place of a speaker model

  // The side all outputs share; Both when they differ or there are none.
  Side side() const;
  bool sided() const { return side() != Side::Both; }
  // The way of each output as a base-configuration role, in output order.
  std::vector<model::Role> roles() const;
};

// A driver fed by two or more outputs.
struct Coupling {
  std::vector<OutputRef> outputs;  // in slot order, then output order
  std::string driver;
  Way way = Way::Woofer;  // of the first output

  friend bool operator==(const Coupling&, const Coupling&) = default;
};

struct System {
  std::string name;
  std::vector<Slot> slots;
  std::vector<EqGroup> eq_groups;
  std::optional<double> no_boost_below_hz;
  std::optional<Anechoic> anechoic;

  // "left", "left (FA253 2)", "both sides (FA50x)": a slot's side, with its model (and rank)
  // when other slots share that side. `slot` lies within the system, as below.
  i18n::Message slot_names(std::size_t slot) const;
  // "FA253 left, output 2".
  i18n::Message output_name(std::size_t slot, std::uint8_t output) const;
  // "FA253 left, FA253 right, FA50x both sides".
  i18n::Message list() const;
  // The models of the slots, each once, sorted by display name.
  std::vector<DspModel> models() const;
  // The speakers: slots grouped by side, slots on both sides alone; a shared sub belongs to every
  // speaker; subs alone on both sides are one speaker.
  std::vector<std::vector<std::size_t>> speakers() const;
  // The first speaker holding the slot; the slot alone when none does.
  std::vector<std::size_t> speaker_of(std::size_t slot) const;
  // Slots of a sub product that plays both sides, in slot order.
  std::vector<std::size_t> shared_subs() const;
  // Per equaliser group (or one entry without groups): the product's reserved bands that the
  // equaliser leaves alone, without the bass-shelf band, which the listener sets.
  std::vector<std::vector<std::uint8_t>> kept_bands() const;
  // Per equaliser group (or one entry): the bass shelf of its first product that has one.
  std::vector<std::optional<product::BassShelf>> bass_shelves() const;
  // Where the sub level is judged: (lower of the no-boost frequency and half the crossover,
  // the crossover), from the first sub product; 30 Hz and 100 Hz stand in for what it lacks.
  std::optional<std::pair<double, double>> sub_level_band() const;
  // What the automatic equaliser takes from the products; nothing when no product has rules.
  // `dry` picks the dry calibration's rules where a product has them.
  std::optional<autoeq::Allotment> allotment_for(bool dry) const;
  // Drivers fed by more than one output, in the order they are first named.
  std::vector<Coupling> couplings() const;
  // Nothing when the system is usable, else the first fault as an English text that begins with
  // the system's name (or a slot key).
  std::optional<std::string> check() const;
};

// Each language's texts joined with `separator`.
i18n::Message join(std::span<const i18n::Message> parts, std::string_view separator);

}  // namespace speaker_system
