/*
 * Turns the bytes of a product.toml into a shared, immutable product, or into a text naming the
 * first fault found. Loading goes one way: the bytes are tested as UTF-8, parsed to a TOML table,
 * read key by key into a plain record that mirrors the file, and only then checked as a whole and
 * moved into the product. The readers judge the form of single values, while the checks judge how
 * values fit together, so their order matters: the tone is built before the bass shelf that may
 * share its band. Module lookups and Unicode lower-casing, on which name matching rests, complete
 * the code.
 */
#include "products/product.hpp"

#include <cmath>
#include <functional>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/numbers.hpp"
#include "products/product_toml.hpp"

namespace product {

namespace {

using records::Read;
using records::ReadError;
using speaker_system::DspModel;

// Loading looks for exactly this name, and a single profile under another file name is presented
// under it too, so both take the same path.
constexpr std::string_view kProfileFile = "product.toml";

// ---- the profile as written ---------------------------------------------------------------

enum class ToneKind : std::uint8_t { Peak, LowShelf, HighShelf };

// One kind, frequency and q serve all three presets, which differ only by their gain. The check
// expands this into three complete bands.
struct ToneFile {
  std::uint8_t band = 0;
  ToneKind kind = ToneKind::Peak;
  double hz = 0;
  double q = 0;
  std::array<double, 3> gain_db{};
};

// The two limits are read separately here, so a profile may hold just one of them. The check
// refuses that, and only then are they joined into a pair.
struct BassShelfFile {
  std::uint8_t band = 0;
  double hz = 0;
  std::optional<double> hz_min;
  std::optional<double> hz_max;
  double q = 0;
  double min_db = 0;
  double max_db = 0;
  double step_db = 0;
};

// The profile exactly as written, before values are compared with one another. A default is
// replaced whenever its key is required: the role's initial Monitor, for instance, never reaches a
// product, because a profile without "role" is refused.
struct ProductFile {
  std::string id;
  std::string name;
  std::vector<ProductAmp> amp;
  Role role = Role::Monitor;
  std::vector<std::string> name_patterns;
  std::optional<double> no_boost_below_hz;
  std::vector<std::uint8_t> reserved_bands;
  std::vector<speaker_system::Way> outputs;
  std::optional<Crossover> crossover;
  std::optional<ToneFile> tone;
  std::optional<BassShelfFile> bass_shelf;
  std::optional<autoeq::Rules> autoeq;
  // Kept as a raw table, because turning it into rules also takes the whole profile text, which
  // the check has and the reader has not.
  std::optional<toml::table> autoeq_dry;
  Presets presets;
};

// The position of a key here is the number the reader switches on, the index of its `seen` flag
// and the number in the list of required keys. Moving or inserting a key means changing all three.
constexpr std::array<std::string_view, 14> kProductKeys = {
    "id",      "name",   "amp",       "role",       "name_patterns", "no_boost_below_hz",
    "reserved_bands", "outputs", "crossover", "tone", "bass_shelf",   "autoeq",
    "autoeq_dry",     "presets"};
constexpr std::array<std::string_view, 2> kCrossoverKeys = {"hz", "slope_db_per_octave"};
constexpr std::array<std::string_view, 5> kToneKeys = {"band", "kind", "hz", "q", "gain_db"};
constexpr std::array<std::string_view, 8> kShelfKeys = {"band", "hz",     "hz_min", "hz_max",
                                                        "q",    "min_db", "max_db", "step_db"};
constexpr std::array<std::string_view, 2> kPresetsKeys = {"kind", "lowpass_hz"};
// The names stand in the order of the Role enumerators: reading casts a position to a Role, and
// the name lookup uses a Role as a position.
constexpr std::array<std::string_view, 2> kRoleNames = {"monitor", "sub"};
// Same order as ToneKind, since the position found is cast to it.
constexpr std::array<std::string_view, 3> kToneKindNames = {"peak", "low_shelf", "high_shelf"};
constexpr std::array<std::string_view, 2> kPresetsKindNames = {"tones", "modes"};

using records::require_all;
using records::store;

Read<std::vector<ProductAmp>> read_amps(const toml::node& node) {
  // One module name, else a list of them; anything else has one message whatever the fault.
  const ReadError refusal{"data did not match any variant of untagged enum ProductAmps",
                          node.source().begin ? std::optional<records::Position>(records::Position{
                                                    node.source().begin.line,
                                                    node.source().begin.column})
                                              : std::nullopt};
  // A position in AMP_NAMES is cast straight to the enum, so both must keep one order: "FA253" is
  // found at 2 and gives ProductAmp::FA253.
  const auto one = [](const toml::node& n) -> std::optional<ProductAmp> {
    const auto* s = n.as_string();
    if (!s) return std::nullopt;
    for (std::size_t i = 0; i < AMP_NAMES.size(); ++i)
      if (AMP_NAMES[i] == **s) return static_cast<ProductAmp>(i);
    return std::nullopt;
  };
  // A lone string gives a list of one, so later code deals with lists only.
  if (auto amp = one(node)) return std::vector<ProductAmp>{*amp};
  const auto* array = node.as_array();
  if (!array) return std::unexpected(refusal);
  std::vector<ProductAmp> out;
  for (const toml::node& entry : *array) {
    auto amp = one(entry);
    // One bad entry refuses the whole value, with the position of the node rather than of the
    // entry. An empty array passes here and is refused by the check.
    if (!amp) return std::unexpected(refusal);
    out.push_back(*amp);
  }
  return out;
}

Read<Crossover> read_crossover(const toml::node& node) {
  Crossover out;
  std::array<bool, 2> seen{};
  auto ok = records::fields(node, "struct Crossover", kCrossoverKeys,
                            [&](std::size_t key, const toml::node& value) -> Read<void> {
                              // Flags which keys were met, so that a missing one can be told from
                              // one written as 0.
                              seen[key] = true;
                              return store(records::number(value),
                                           key == 0 ? out.hz : out.slope_db_per_octave);
                            });
  if (!ok) return std::unexpected(ok.error());
  // Both keys are required. Whether the slope is one of the allowed values is left to the check.
  if (auto all = require_all(node, kCrossoverKeys, seen, {0, 1}); !all)
    return std::unexpected(all.error());
  return out;
}

Read<ToneFile> read_tone(const toml::node& node) {
  ToneFile out;
  std::array<bool, 5> seen{};
  auto ok = records::fields(
      node, "struct ToneFile", kToneKeys, [&](std::size_t key, const toml::node& value) -> Read<void> {
        seen[key] = true;
        switch (key) {
          case 0:
            return store(records::byte(value), out.band);
          case 1: {
            auto kind = records::variant(value, "enum ToneKind", kToneKindNames);
            if (!kind) return std::unexpected(kind.error());
            out.kind = static_cast<ToneKind>(*kind);
            return {};
          }
          case 2:
            return store(records::number(value), out.hz);
          case 3:
            return store(records::number(value), out.q);
          // Key 4, the gains: exactly one for each of the three presets.
          default:
            return store(records::three_numbers(value), out.gain_db);
        }
      });
  if (!ok) return std::unexpected(ok.error());
  if (auto all = require_all(node, kToneKeys, seen, {0, 1, 2, 3, 4}); !all)
    return std::unexpected(all.error());
  return out;
}

Read<BassShelfFile> read_shelf(const toml::node& node) {
  BassShelfFile out;
  std::array<bool, 8> seen{};
  auto ok = records::fields(node, "struct BassShelfFile", kShelfKeys,
                            [&](std::size_t key, const toml::node& value) -> Read<void> {
                              seen[key] = true;
                              switch (key) {
                                case 0:
                                  return store(records::byte(value), out.band);
                                case 1:
                                  return store(records::number(value), out.hz);
                                case 2:
                                  return store(records::number(value), out.hz_min);
                                case 3:
                                  return store(records::number(value), out.hz_max);
                                case 4:
                                  return store(records::number(value), out.q);
                                case 5:
                                  return store(records::number(value), out.min_db);
                                case 6:
                                  return store(records::number(value), out.max_db);
                                default:
                                  return store(records::number(value), out.step_db);
                              }
                            });
  if (!ok) return std::unexpected(ok.error());
  // Keys 2 and 3, the corner limits, are left out of the required list: a shelf without them has a
  // fixed corner.
  if (auto all = require_all(node, kShelfKeys, seen, {0, 1, 4, 5, 6, 7}); !all)
    return std::unexpected(all.error());
  return out;
}

Read<Presets> read_presets(const toml::node& node) {
  Presets out;
  std::array<bool, 2> seen{};
  auto ok = records::fields(
      node, "struct PresetsFile", kPresetsKeys, [&](std::size_t key, const toml::node& value) -> Read<void> {
        seen[key] = true;
        // The low-pass frequencies are stored whatever the kind, since the keys may come in either
        // order. Whether they suit the kind is checked once both are known.
        if (key == 1) return store(records::three_numbers(value), out.lowpass_hz);
        auto kind = records::variant(value, "enum PresetsKind", kPresetsKindNames);
        if (!kind) return std::unexpected(kind.error());
        out.kind = static_cast<Presets::Kind>(*kind);
        return {};
      });
  if (!ok) return std::unexpected(ok.error());
  // Only the kind is required, and only when the profile has this table at all. Without the table
  // the defaults stand: kind Tones and no low-pass frequencies.
  if (auto all = require_all(node, kPresetsKeys, seen, {0}); !all)
    return std::unexpected(all.error());
  return out;
}

Read<ProductFile> read_profile(const toml::table& document) {
  ProductFile out;
  std::array<bool, 14> seen{};
  const std::function<Read<std::string>(const toml::node&)> text = records::text;
  const std::function<Read<std::uint8_t>(const toml::node&)> band = records::byte;
  // Casts the position of the name to a Way, which relies on WAY_NAMES following the order of that
  // enum.
  const std::function<Read<speaker_system::Way>(const toml::node&)> way =
      [](const toml::node& n) -> Read<speaker_system::Way> {
    auto index = records::variant(n, "enum Way", speaker_system::WAY_NAMES);
    if (!index) return std::unexpected(index.error());
    return static_cast<speaker_system::Way>(*index);
  };
  auto ok = records::fields(
      document, "struct ProductFile", kProductKeys,
      [&](std::size_t key, const toml::node& value) -> Read<void> {
        seen[key] = true;
        switch (key) {
          case 0:
            return store(records::text(value), out.id);
          case 1:
            return store(records::text(value), out.name);
          case 2:
            return store(read_amps(value), out.amp);
          case 3: {
            auto role = records::variant(value, "enum Role", kRoleNames);
            if (!role) return std::unexpected(role.error());
            out.role = static_cast<Role>(*role);
            return {};
          }
          case 4:
            return store(records::list(value, text), out.name_patterns);
          case 5:
            return store(records::number(value), out.no_boost_below_hz);
          case 6:
            return store(records::list(value, band), out.reserved_bands);
          case 7:
            return store(records::list(value, way), out.outputs);
          case 8:
            return store(read_crossover(value), out.crossover);
          case 9:
            return store(read_tone(value), out.tone);
          case 10:
            return store(read_shelf(value), out.bass_shelf);
          case 11:
            return store(records::rules(value), out.autoeq);
          case 12: {
            // Only the form is tested here. The contents are read as rules during the check, so a
            // fault inside this table shows up later than faults in other keys.
            const auto* table = value.as_table();
            if (!table) return std::unexpected(records::invalid_type(value, "a map"));
            out.autoeq_dry = *table;
            return {};
          }
          default:
            return store(read_presets(value), out.presets);
        }
      });
  if (!ok) return std::unexpected(ok.error());
  // Required are id, name, amp, role, name_patterns and outputs. The other keys stay empty or at
  // their defaults, so without reserved_bands no band is reserved.
  if (auto all = require_all(document, kProductKeys, seen, {0, 1, 2, 3, 4, 7}); !all)
    return std::unexpected(all.error());
  return out;
}

// ---- checks -------------------------------------------------------------------------------

ampwire::eq::EqBandType band_type(ToneKind kind) {
  switch (kind) {
    case ToneKind::LowShelf:
      return ampwire::eq::EqBandType::ShelfLo;
    case ToneKind::HighShelf:
      return ampwire::eq::EqBandType::ShelfHi;
    // Peak is the kind that ends here.
    default:
      return ampwire::eq::EqBandType::BoostCut;
  }
}

bool close_to(double value, double target) {
  // The tolerance grows with the target but never falls below 1e-9: against 80 it is 8e-8, against
  // 0.5 it stays 1e-9.
  return std::fabs(value - target) <= 1e-9 * std::max(std::fabs(target), 1.0);
}

bool on_step(double value, double step) {
  // Finds the nearest multiple of the step and allows 1e-9 of rounding noise. With a step of 0.5,
  // -6 is multiple -12 and passes, while 0.7 rounds to one step, is 0.2 off and fails. The step
  // must not be 0.
  return std::fabs(value - step * std::round(value / step)) <= 1e-9;
}

bool reserved(const ProductFile& file, std::uint8_t band) {
  return std::find(file.reserved_bands.begin(), file.reserved_bands.end(), band) !=
         file.reserved_bands.end();
}

// Steps 4 to 16 of loading, once the text has been read.
std::expected<ProductRef, std::string> check(std::string_view dir, std::string_view text,
                                             ProductFile file) {
  // Each refusal made here starts with the directory name, so the texts below give only the fault.
  auto fail = [&](std::string what) {
    return std::unexpected(fmt::format("{}: {}", dir, what));
  };
  // An id must equal its own lower-case form: "Vnz" becomes "vnz" and is refused rather than
  // silently changed.
  if (records::blank(file.id) || file.id != lower_case(file.id))
    return fail(fmt::format("id {}: a lower-case key", base::debug(std::string_view(file.id))));

  // Patterns, unlike the id, are converted. Matching lower-cases the unit's name and then searches
  // it as it is, so a pattern kept in capitals could not be found.
  for (auto& pattern : file.name_patterns) pattern = lower_case(pattern);
  const bool patterns_ok = !file.name_patterns.empty() &&
                           std::none_of(file.name_patterns.begin(), file.name_patterns.end(),
                                        [](const std::string& p) { return records::blank(p); });
  if (!patterns_ok) return fail("name_patterns: at least one, none empty");

  if (file.amp.empty()) return fail("amp: at least one amplifier");
  std::vector<DspModel> models;
  for (ProductAmp amp : file.amp)
    if (models.empty() || models.back() != dsp_model(amp)) models.push_back(dsp_model(amp));
  for (DspModel model : models)
    if (file.outputs.size() != speaker_system::outputs(model))
      return fail(fmt::format("{} outputs on the {}, which has {}", file.outputs.size(),
                              speaker_system::name(model), speaker_system::outputs(model)));

  for (std::uint8_t band : file.reserved_bands)
    if (band < 1 || band > 9) return fail("reserved_bands among 1..=9");

  if (file.no_boost_below_hz) {
    const double hz = *file.no_boost_below_hz;
    // Written as a negated condition so that NaN, for which every comparison is false, is refused
    // along with infinity, 0 and negative values.
    if (!(std::isfinite(hz) && hz > 0))
      return fail(fmt::format("no_boost_below_hz {}: a frequency, Hz", base::plain(hz)));
  }

  if (file.crossover) {
    const auto& c = *file.crossover;
    const bool slope_ok = std::fabs(c.slope_db_per_octave - 12) <= 1e-9 ||
                          std::fabs(c.slope_db_per_octave - 24) <= 1e-9 ||
                          std::fabs(c.slope_db_per_octave - 48) <= 1e-9;
    if (!(std::isfinite(c.hz) && c.hz > 0 && slope_ok))
      return fail("crossover: a frequency above 0 and a slope of 12, 24 or 48 dB/octave");
  }

  if (file.autoeq)
    if (auto ok = file.autoeq->check(); !ok) return fail(ok.error());

  std::optional<autoeq::Rules> rules_dry;
  if (file.autoeq_dry) {
    // Takes the profile text as well as the table, so both must come from the same document.
    auto dry = records::dry_rules(text, *file.autoeq_dry);
    if (!dry) {
      // An error marked `reparse` is shown in its full form, made from the text and without the
      // "autoeq_dry: " prefix. Others give their message behind that prefix.
      if (dry.error().reparse) return fail(dry.error().error.full(text));
      return fail("autoeq_dry: " + dry.error().error.message);
    }
    // Rules that read well can still fail their own check, as with the main rules above. The
    // prefix tells the two sets apart.
    if (auto ok = dry->check(); !ok) return fail("autoeq_dry: " + ok.error());
    rules_dry = *dry;
  }

  std::optional<Tone> tone;
  if (file.tone) {
    const ToneFile& t = *file.tone;
    if (!reserved(file, t.band))
      return fail(fmt::format("tone: band {} is not one of reserved_bands", t.band));
    Tone built{t.band, {}};
    for (std::size_t p = 0; p < 3; ++p) {
      // Each preset gets a complete, enabled band that differs only in gain, and all three must
      // pass the protocol's own limits.
      built.presets[p] = ampwire::eq::EqBand{band_type(t.kind), t.hz, t.q, t.gain_db[p], true};
      if (auto ok = built.presets[p].validate(); !ok)
        return fail("tone: " + ok.error().display());
    }
    tone = built;
  }

  std::optional<BassShelf> shelf;
  if (file.bass_shelf) {
    const BassShelfFile& s = *file.bass_shelf;
    if (!reserved(file, s.band))
      return fail(fmt::format("bass_shelf: band {} is not one of reserved_bands", s.band));
    // The tone may double as the shelf, on the same band. That is why the tone has to be built by
    // now.
    const bool shares_tone = tone && tone->band == s.band;
    if (shares_tone) {
      for (const auto& b : tone->presets) {
        // A shared band is accepted only if each of the three tones could be this shelf: a low
        // shelf with the same corner and q and a gain inside the range. With a range of -6 to 6
        // dB, a tone of 8 dB refuses the profile.
        const bool is_shelf = b.kind == ampwire::eq::EqBandType::ShelfLo &&
                              close_to(b.freq_hz, s.hz) && close_to(b.q, s.q) &&
                              b.gain_db >= s.min_db && b.gain_db <= s.max_db;
        if (!is_shelf)
          return fail(
              fmt::format("bass_shelf: band {} holds a tone that is not this shelf", s.band));
      }
    }
    // Either no limits, or both in order around the default corner: 60, 80, 120 passes, while 60
    // alone does not. A band shared with the tone must have a fixed corner, since the tones were
    // compared with that one corner.
    const bool range_ok =
        (!s.hz_min && !s.hz_max) ||
        (s.hz_min && s.hz_max && 0 < *s.hz_min && *s.hz_min <= s.hz && s.hz <= *s.hz_max &&
         *s.hz_max <= 1000 && !shares_tone);
    if (!range_ok)
      return fail(
          "bass_shelf: hz_min <= hz <= hz_max (both or neither, 1000 Hz at most), not in the "
          "tone band");
    // Computed before the step is tested, but used only through the test below. A step of 0 is
    // refused there, and so is one so small that the quotient overflows to infinity.
    const double span = (s.max_db - s.min_db) / s.step_db;
    const bool gains_ok = std::isfinite(s.step_db) && s.step_db > 0 && std::isfinite(span) &&
                          s.min_db < s.max_db && s.max_db >= 0 && s.min_db <= 0 &&
                          on_step(s.min_db, s.step_db) && on_step(s.max_db, s.step_db);
    if (!gains_ok) return fail("bass_shelf: min_db <= 0 <= max_db, both on steps of step_db > 0");
    BassShelf built{s.band, s.hz, std::nullopt, s.q, s.min_db, s.max_db, s.step_db};
    if (s.hz_min) built.hz_range = std::pair(*s.hz_min, *s.hz_max);
    // With a fixed corner both ends are the same value, so the loop below tries the same bands
    // twice, which does no harm.
    const double c1 = built.hz_range ? built.hz_range->first : s.hz;
    const double c2 = built.hz_range ? built.hz_range->second : s.hz;
    for (auto [gain, corner] : {std::pair{s.min_db, c1}, std::pair{s.min_db, c2},
                                std::pair{s.max_db, c1}, std::pair{s.max_db, c2}}) {
      // Tries the four extremes of gain and corner as they would be sent, after snapping, so a
      // range whose ends the protocol refuses is stopped at loading and not when the user gets
      // there.
      if (auto ok = built.band_at_hz(gain, corner).to_protocol().validate(); !ok)
        return fail("bass_shelf: " + ok.error().display());
    }
    shelf = built;
  }

  if (file.presets.kind == Presets::Kind::Modes) {
    // Presets of kind "modes" are filter designs of their own, so a tone that varies by preset is
    // refused beside them.
    if (tone) return fail("presets: tone presets in presets of kind \"modes\"");
    if (file.presets.lowpass_hz)
      for (double hz : *file.presets.lowpass_hz)
        if (!(std::isfinite(hz) && hz > 0)) return fail("presets: lowpass_hz: three frequencies, Hz");
  } else if (file.presets.lowpass_hz) {
    return fail("presets: lowpass_hz only for presets of kind \"modes\"");
  }

  // All checks are done, so from here nothing can refuse the profile and its parts may be moved
  // out. The product is filled while still mutable and handed out as const.
  auto product = std::make_shared<Product>();
  product->id = std::move(file.id);
  product->name = std::move(file.name);
  // The front exists because an empty list was refused above. This family and the module type
  // below both describe the first module, whatever others follow.
  product->amp = dsp_model(file.amp.front());
  product->amps = std::move(models);
  product->module_type = module_type(file.amp.front());
  product->role = file.role;
  product->name_patterns = std::move(file.name_patterns);
  product->no_boost_below_hz = file.no_boost_below_hz;
  product->reserved_bands = std::move(file.reserved_bands);
  product->tone = tone;
  product->bass_shelf = shelf;
  product->outputs = std::move(file.outputs);
  product->crossover = file.crossover;
  product->rules = file.autoeq;
  product->rules_dry = rules_dry;
  product->presets = file.presets;
  return ProductRef(std::move(product));
}

}  // namespace

std::uint8_t module_type(ProductAmp amp) {
  // Indexed by the enumerator's position, so the table must follow the order of ProductAmp: FA501
  // is at 3 and gives 7. A new module needs an entry here.
  constexpr std::array<std::uint8_t, 6> types = {3, 4, 6, 7, 8, 9};
  return types[static_cast<std::size_t>(amp)];
}

DspModel dsp_model(ProductAmp amp) {
  switch (amp) {
    case ProductAmp::FA123:
      return DspModel::Fa123;
    case ProductAmp::FA251:
      return DspModel::Fa251;
    case ProductAmp::FA253:
      return DspModel::Fa253;
    case ProductAmp::FA501:
      return DspModel::Fa501;
    // Takes FA502 and FA503. A module added to the enum needs its own case, or it would be taken
    // for an Fa50x.
    default:
      return DspModel::Fa50x;
  }
}

std::string_view name(Role role) { return kRoleNames[static_cast<std::size_t>(role)]; }

std::string lower_case(std::string_view text) {
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string lower_case_each(std::string_view text) {
  const icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  std::string out;
  out.reserve(text.size());
  // Steps by whole code points, not by UTF-16 units, so a character stored as a surrogate pair is
  // not cut in two.
  for (std::int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    // Alone, a character leaves the context rules (the final sigma) nothing to look at.
    icu::UnicodeString one(u.char32At(i));
    one.toLower(icu::Locale::getRoot());
    // Appends to what `out` already holds, which is how the characters are joined again.
    one.toUTF8String(out);
  }
  return out;
}

// A pattern may occur anywhere in the name: "abc" matches "Left ABC-2". An empty pattern would
// match every unit, which is why loading refuses blank ones.
bool Product::matches(std::string_view unit_name) const {
  const std::string lower = lower_case(unit_name);
  return std::any_of(name_patterns.begin(), name_patterns.end(), [&](const std::string& p) {
    return lower.find(p) != std::string::npos;
  });
}

std::expected<ProductRef, std::string> load(std::string_view dir_name, std::span<const File> files) {
  const auto found = std::find_if(files.begin(), files.end(),
                                  [](const File& f) { return f.name == kProfileFile; });
  if (found == files.end()) return std::unexpected(fmt::format("{}: no file {}", dir_name, kProfileFile));
  // Tested before parsing, so that the text handed to the parser is known to be UTF-8.
  if (auto fault = records::utf8_fault(found->bytes))
    return std::unexpected(fmt::format("{}: not UTF-8 ({})", dir_name, *fault));
  // A view into the caller's bytes, not a copy. They must stay alive until the check is over, as
  // it may read the text again; the finished product holds its own strings.
  const std::string_view text(reinterpret_cast<const char*>(found->bytes.data()),
                              found->bytes.size());
  auto document = records::parse(text);
  if (!document)
    return std::unexpected(fmt::format("{}/{}: {}", dir_name, kProfileFile, document.error().message));
  auto file = read_profile(*document);
  if (!file) return std::unexpected(fmt::format("{}/{}: {}", dir_name, kProfileFile, file.error().message));
  // Faults up to here name the directory and the file, those of the check only the directory.
  return check(dir_name, text, std::move(*file));
}

std::expected<ProductRef, std::string> check_profile(std::string_view file_name,
                                                     std::span<const std::uint8_t> bytes) {
  // Wraps the bytes as the only file of a directory that bears the file's name, so a lone profile
  // passes exactly the same checks.
  const File file{kProfileFile, bytes};
  auto product = load(file_name, std::span(&file, 1));
  if (product) return product;
  std::string text = std::move(product.error());
  const std::string inner = fmt::format("{}/{}", file_name, kProfileFile);
  // Cuts the made-up directory form out of the refusal: "x.toml/product.toml: …" becomes "x.toml:
  // …". The search goes on behind the name just put in, so replaced text is not looked at again.
  // Texts that name only the directory already read right and stay as they are.
  for (auto at = text.find(inner); at != std::string::npos; at = text.find(inner, at + file_name.size()))
    text.replace(at, inner.size(), file_name);
  return std::unexpected(std::move(text));
}

}  // namespace product
