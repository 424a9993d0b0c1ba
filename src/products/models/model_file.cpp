/*
 * Builds speaker models from directories of files held in memory, each described by one TOML file.
 * Work runs in two stages: the readers turn the TOML tree into plain records and stop at the first
 * fault with its position, then load() checks those records against each other and against the
 * directory's files and assembles the finished model. References by name, such as a slot's base or
 * equaliser group, are resolved only in the second stage. A directory that fails yields one line
 * of text and no model, and the list is built from the others.
 */
#include "products/models/model_file.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "ampwire/logo.hpp"
#include "ampwire/packet.hpp"
#include "base/escaped.hpp"
#include "base/numbers.hpp"
#include "products/shared_eq.hpp"

namespace model_file {

namespace {

namespace records = product::records;
using records::Read;
using records::ReadError;
using speaker_system::Side;
using speaker_system::Way;

// ---- reading ---------------------------------------------------------------------------------

constexpr std::array<std::string_view, 12> kModelKeys = {
    "name",  "variant",           "version", "canonical_name", "name_patterns", "breaking",
    "logo",  "no_boost_below_hz", "bases",   "slots",          "eq_groups",     "anechoic"};
// A key's place in its table is the number the reader's switch and its list of required keys go
// by. Moving or inserting a key here means changing both; a new key at the end would otherwise
// fall into the default branch.
constexpr std::array<std::string_view, 3> kBaseKeys = {"file", "presets", "from"};
constexpr std::array<std::string_view, 8> kSlotKeys = {"id",     "amp",  "base",     "preset",
                                                       "master", "name", "eq_group", "outputs"};
constexpr std::array<std::string_view, 3> kOutputKeys = {"side", "way", "driver"};
constexpr std::array<std::string_view, 4> kEqGroupKeys = {"response", "band_limit_db", "plateau_below_hz",
                                                          "plateau_above_hz"};
constexpr std::array<std::string_view, 2> kAnechoicKeys = {"sub", "head"};

// Attaches the node's line and column to the message, or no position when the node carries none.
ReadError located(const toml::node& node, std::string message) {
  const auto& begin = node.source().begin;
  return ReadError{std::move(message),
                   begin ? std::optional(records::Position{begin.line, begin.column}) : std::nullopt};
}

using records::store;

// An enumeration: its spelling as a string, or a table whose one key is the spelling and holds
// nothing.
Read<std::size_t> enumeration(const toml::node& node, std::string_view enum_name,
                              std::span<const std::string_view> names) {
  // With names {"A", "B"}, the string "B" and the table { B = {} } both give 1. The callers cast
  // that index to their enumeration, so the names must stand in the order of the enumerators.
  if (node.is_string()) return records::variant(node, enum_name, names);
  const auto* table = node.as_table();
  if (!table) return std::unexpected(located(node, "wanted string or table"));
  // The size is settled before begin() is dereferenced below, since an empty table has no first
  // entry.
  if (table->empty()) return std::unexpected(located(node, "wanted exactly 1 element, found 0 elements"));
  if (table->size() > 1) return std::unexpected(located(node, "wanted exactly 1 element, more than 1 element"));
  // The entry is a view held by its iterator, which must outlive it.
  const auto entry = table->begin();
  const auto& [key, value] = *entry;
  const auto found = std::find(names.begin(), names.end(), key.str());
  if (found == names.end())
    return std::unexpected(located(node, fmt::format("unknown variant `{}`, expected {}", key.str(),
                                                     speaker_system::expected_list(names))));
  // The inner value must be an empty table; { B = 1 } or { B = { x = 1 } } is refused, as the
  // spelling carries no data.
  const auto* unit = value.as_table();
  if (!unit || !unit->empty()) return std::unexpected(records::invalid_type(value, "unit variant"));
  return static_cast<std::size_t>(found - names.begin());
}

Read<OutputFile> read_output(const toml::node& node) {
  OutputFile out;
  // Marks which keys occurred, by index, so that a missing key can be told from one whose value
  // equals the default.
  std::array<bool, 3> seen{};
  auto ok = records::fields(node, "struct OutputFile", kOutputKeys, [&](std::size_t key, const toml::node& value) -> Read<void> {
    seen[key] = true;
    if (key == 2) return store(records::text(value), out.driver);
    // Only keys 0 and 1 get here, as the driver has returned above; the two differ just in the
    // names allowed and the field filled.
    auto index = key == 0 ? enumeration(value, "enum Side", speaker_system::SIDE_NAMES)
                          : enumeration(value, "enum Way", speaker_system::WAY_NAMES);
    if (!index) return std::unexpected(index.error());
    if (key == 0)
      out.side = static_cast<Side>(*index);
    else
      out.way = static_cast<Way>(*index);
    return {};
  });
  if (!ok) return std::unexpected(ok.error());
  // Side, way and driver must all be stated.
  if (auto all = records::require_all(node, kOutputKeys, seen, {0, 1, 2}); !all) return std::unexpected(all.error());
  return out;
}

Read<BaseFile> read_base(const toml::node& node) {
  BaseFile out;
  std::array<bool, 3> seen{};
  auto ok = records::fields(node, "struct BaseFile", kBaseKeys, [&](std::size_t key, const toml::node& value) -> Read<void> {
    seen[key] = true;
    switch (key) {
      case 0:
        return store(records::text(value), out.file);
      case 1:
        return store(records::list<std::uint8_t>(value, records::byte), out.presets);
      default:
        return store(records::byte(value), out.from);
    }
  });
  if (!ok) return std::unexpected(ok.error());
  // File and presets are required. Without "from", a place plays the design of the very preset it
  // is set to.
  if (auto all = records::require_all(node, kBaseKeys, seen, {0, 1}); !all) return std::unexpected(all.error());
  return out;
}

Read<SlotFile> read_slot(const toml::node& node) {
  SlotFile out;
  std::array<bool, 8> seen{};
  // The amplifier and the master flag are read in place because they need a conversion before they
  // fit their fields; the other values go straight through store.
  auto ok = records::fields(node, "struct SlotFile", kSlotKeys, [&](std::size_t key, const toml::node& value) -> Read<void> {
    seen[key] = true;
    switch (key) {
      case 0:
        return store(records::text(value), out.id);
      case 1: {
        auto amp = enumeration(value, "enum Amp", AMP_NAMES);
        if (!amp) return std::unexpected(amp.error());
        out.amp = static_cast<Amp>(*amp);
        return {};
      }
      case 2:
        return store(records::text(value), out.base);
      case 3:
        return store(records::byte(value), out.preset);
      case 4: {
        const auto* flag = value.as_boolean();
        if (!flag) return std::unexpected(records::invalid_type(value, "a boolean"));
        out.master = **flag;
        return {};
      }
      case 5:
        return store(records::text(value), out.name);
      case 6:
        return store(records::text(value), out.eq_group);
      default:
        return store(records::list<OutputFile>(value, read_output), out.outputs);
    }
  });
  if (!ok) return std::unexpected(ok.error());
  // Required are id, amp, base and outputs. Without a preset, load() takes the first one of the
  // base.
  if (auto all = records::require_all(node, kSlotKeys, seen, {0, 1, 2, 7}); !all) return std::unexpected(all.error());
  return out;
}

// No key is required here, so none is tracked: an absent one leaves the record's default. The sign
// of the band limit is checked later, in load().
Read<EqGroupFile> read_eq_group(const toml::node& node) {
  EqGroupFile out;
  auto ok = records::fields(node, "struct EqGroupFile", kEqGroupKeys, [&](std::size_t key, const toml::node& value) -> Read<void> {
    switch (key) {
      case 0:
        return store(records::text(value), out.response);
      case 1:
        return store(records::number(value), out.band_limit_db);
      case 2:
        return store(records::number(value), out.plateau_below_hz);
      default:
        return store(records::number(value), out.plateau_above_hz);
    }
  });
  if (!ok) return std::unexpected(ok.error());
  return out;
}

Read<AnechoicFile> read_anechoic(const toml::node& node) {
  AnechoicFile out;
  std::array<bool, 2> seen{};
  auto ok = records::fields(node, "struct AnechoicFile", kAnechoicKeys, [&](std::size_t key, const toml::node& value) -> Read<void> {
    seen[key] = true;
    return store(records::text(value), key == 0 ? out.sub : out.head);
  });
  if (!ok) return std::unexpected(ok.error());
  // Both responses or no table at all: a model with anechoic data for only the sub or only the
  // head is refused.
  if (auto all = records::require_all(node, kAnechoicKeys, seen, {0, 1}); !all) return std::unexpected(all.error());
  return out;
}

// A table of named records, kept in byte order of the names.
template <class T>
Read<std::map<std::string, T>> named(const toml::node& node, const std::function<Read<T>(const toml::node&)>& each) {
  // Used for the bases and the equaliser groups, whose keys are names chosen in the file and so
  // cannot be checked against a fixed list.
  const auto* table = node.as_table();
  if (!table) return std::unexpected(records::invalid_type(node, "a map"));
  std::map<std::string, T> out;
  for (const auto& [key, value] : *table) {
    auto entry = each(value);
    if (!entry) return std::unexpected(entry.error());
    // TOML allows a key once per table, so emplace never meets a name already there.
    out.emplace(std::string(key.str()), std::move(*entry));
  }
  return out;
}

Read<ModelFile> read_model(const toml::table& root) {
  ModelFile out;
  std::array<bool, 12> seen{};
  auto ok = records::fields(root, "struct ModelFile", kModelKeys, [&](std::size_t key, const toml::node& value) -> Read<void> {
    seen[key] = true;
    switch (key) {
      case 0:
        return store(records::text(value), out.name);
      case 1:
        return store(records::text(value), out.variant);
      case 2:
        return store(records::text(value), out.version);
      case 3:
        return store(records::text(value), out.canonical_name);
      case 4:
        return store(records::list<std::string>(value, records::text), out.name_patterns);
      case 5: {
        const auto* flag = value.as_boolean();
        if (!flag) return std::unexpected(records::invalid_type(value, "a boolean"));
        out.breaking = **flag;
        return {};
      }
      case 6:
        return store(records::text(value), out.logo);
      case 7:
        return store(records::number(value), out.no_boost_below_hz);
      case 8:
        return store(named<BaseFile>(value, read_base), out.bases);
      case 9:
        return store(records::list<SlotFile>(value, read_slot), out.slots);
      case 10:
        return store(named<EqGroupFile>(value, read_eq_group), out.eq_groups);
      default:
        return store(read_anechoic(value), out.anechoic);
    }
  });
  if (!ok) return std::unexpected(ok.error());
  // Breaking, logo, no_boost_below_hz, eq_groups and anechoic may be left out; the other seven
  // keys must be present. Present is not the same as usable: an empty list passes here and is
  // judged by load().
  if (auto all = records::require_all(root, kModelKeys, seen, {0, 1, 2, 3, 4, 8, 9}); !all) return std::unexpected(all.error());
  return out;
}

// ---- checking ------------------------------------------------------------------------------

// The first file of the directory bearing exactly this name.
const File* find_file(std::span<const File> files, std::string_view name) {
  const auto found = std::find_if(files.begin(), files.end(), [&](const File& f) { return f.name == name; });
  return found == files.end() ? nullptr : &*found;
}

std::vector<std::uint8_t> copy(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// A pattern that is empty once white space and the separators a project name may carry between
// its letters are left out: the name parser would find it in every project name.
bool matches_every_name(std::string_view pattern) {
  // Decoded to code points so that white space outside ASCII is recognised too; moveIndex32 steps
  // over a surrogate pair as one character. "- _" gives true, "-A" gives false at the A, and an
  // empty pattern gives true because the loop never runs.
  const icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<std::int32_t>(pattern.size())));
  for (std::int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    const UChar32 c = u.char32At(i);
    const bool separator = c == ' ' || c == ',' || c == '-' || c == '.' || c == '_';
    if (!separator && !u_isUWhiteSpace(c)) return false;
  }
  return true;
}

bool among(std::span<const std::uint8_t> presets, std::uint8_t preset) {
  return std::find(presets.begin(), presets.end(), preset) != presets.end();
}

// The range for a base's presets and for its "from". A slot's preset needs no such test, as it
// must be among its base's presets.
bool valid_preset(std::uint8_t preset) { return preset >= 1 && preset <= 3; }

}  // namespace

// Each amplifier other than FA253 counts as Fa50x, so a new enumerator with a different DSP needs
// a case of its own here.
speaker_system::DspModel dsp_model(Amp amp) {
  return amp == Amp::FA253 ? speaker_system::DspModel::Fa253 : speaker_system::DspModel::Fa50x;
}

// Parses and reads the description without looking at other files; a name in the result may
// therefore still refer to nothing.
Read<ModelFile> read(std::string_view text) {
  auto document = records::parse(text);
  if (!document) return std::unexpected(document.error());
  return read_model(*document);
}

// Each check returns at its first fault, and the model object is created only after the last one,
// so a caller gets a complete model or a reason. The files are copied or converted into the model,
// which does not refer to the spans given here.
std::expected<models::ModelRef, std::string> load(std::string_view dir, std::span<const File> files) {
  const auto fail = [&](std::string what) { return std::unexpected(fmt::format("{}: {}", dir, what)); };
  const auto no_file = [&](std::string_view name) { return fail(fmt::format("no file {}", name)); };

  const File* description = find_file(files, MODEL_FILE);
  if (!description) return no_file(MODEL_FILE);
  // Tested on the raw bytes before they are viewed as text, so the refusal can name the encoding
  // instead of a syntax fault.
  if (auto fault = records::utf8_fault(description->bytes))
    return std::unexpected(fmt::format("{}/{}: not UTF-8 ({})", dir, MODEL_FILE, *fault));
  const std::string_view text(reinterpret_cast<const char*>(description->bytes.data()), description->bytes.size());
  auto read_file = read(text);
  if (!read_file) {
    std::string where = read_file.error().full(text);
    // The full error text may end in a line break; it is dropped to let the message stand inside a
    // larger line.
    if (where.ends_with('\n')) where.pop_back();
    return std::unexpected(fmt::format("{}/{}: {}", dir, MODEL_FILE, where));
  }
  const ModelFile& file = *read_file;

  if (!ampwire::packet::project_name_write(file.canonical_name))
    return fail(fmt::format("canonical name {} is not a project name (at most 30 characters, ASCII 0x21..0x7E)",
                            base::debug(std::string_view(file.canonical_name))));

  // all_of is true for an empty list, so a file with no patterns is refused here as well. A list
  // such as {"", "A"} passes, but the loop below refuses it for its empty pattern.
  if (std::all_of(file.name_patterns.begin(), file.name_patterns.end(),
                  [](const std::string& p) { return records::blank(p); }))
    return fail("no name pattern");
  for (const std::string& pattern : file.name_patterns)
    if (matches_every_name(pattern))
      return fail(fmt::format("name pattern {} would match every name: it holds only blanks and separators",
                              base::debug(std::string_view(pattern))));

  // Holds pointers into the directory's files and the parsed description, and the map's keys are
  // views of the latter's names. Both outlive the map, which is local to this call.
  struct KnownBase {
    const File* project;
    const BaseFile* record;
  };
  std::map<std::string_view, KnownBase> bases;
  for (const auto& [name, base] : file.bases) {
    // The empty list is refused on its own because all_of would accept it, and a slot without a
    // preset later takes presets.front().
    if (base.presets.empty() || !std::all_of(base.presets.begin(), base.presets.end(), valid_preset))
      return fail(fmt::format("base {}: presets must be among 1, 2, 3", name));
    if (base.from && !valid_preset(*base.from)) return fail(fmt::format("base {}: from must be 1, 2 or 3", name));
    const File* project = find_file(files, base.file);
    if (!project) return no_file(base.file);
    bases.emplace(name, KnownBase{project, &base});
  }

  // The groups the slots name come first, in the order they are first named; the others follow
  // in name order.
  std::vector<std::string_view> group_order;
  const auto listed = [&](std::string_view key) {
    return std::find(group_order.begin(), group_order.end(), key) != group_order.end();
  };
  // The order fixes the indices that slots store: slots naming b, a, b in a file with groups a, b,
  // c give b, a, c, so b is 0. A name the file does not define is passed over here and refused
  // when its slot is built.
  for (const SlotFile& slot : file.slots)
    if (slot.eq_group && file.eq_groups.contains(*slot.eq_group) && !listed(*slot.eq_group))
      group_order.push_back(*slot.eq_group);
  for (const auto& [key, group] : file.eq_groups)
    if (!listed(key)) group_order.push_back(key);

  speaker_system::System system;
  system.name = file.name + " " + file.variant;
  system.no_boost_below_hz = file.no_boost_below_hz;
  for (std::string_view key : group_order) {
    // The lookup cannot fail, since group_order takes in only keys of eq_groups.
    const EqGroupFile& group = file.eq_groups.find(std::string(key))->second;
    // Written as a negated comparison so that NaN is refused along with zero and positive values.
    if (!(group.band_limit_db < 0)) return fail(fmt::format("eq group {}: band_limit_db must be negative", key));
    speaker_system::EqGroup built;
    built.key = std::string(key);
    // A group may do without a response; but once it names one, the file must exist.
    if (group.response) {
      const File* response = find_file(files, *group.response);
      if (!response) return no_file(*group.response);
      built.response = copy(response->bytes);
    }
    built.band_limit_db = group.band_limit_db;
    built.plateau_below_hz = group.plateau_below_hz;
    built.plateau_above_hz = group.plateau_above_hz;
    // Appended in the order of group_order, so a position there is also the index in
    // system.eq_groups.
    system.eq_groups.push_back(std::move(built));
  }

  for (const SlotFile& slot : file.slots) {
    const auto base = bases.find(slot.base);
    if (base == bases.end()) return fail(fmt::format("slot {}: no base {}", slot.id, slot.base));
    const BaseFile& record = *base->second.record;
    // With presets {2, 3} and none stated, the slot gets 2. A stated preset must be in the same
    // list, which the check below enforces.
    const std::uint8_t preset = slot.preset.value_or(record.presets.front());
    if (!among(record.presets, preset))
      return fail(fmt::format("slot {}: preset {} is not among the presets of base {}", slot.id, preset, slot.base));
    speaker_system::Slot built;
    built.id = slot.id;
    built.model = dsp_model(slot.amp);
    // Each slot carries its own copy of the project's bytes. Slots of one base therefore hold
    // equal bytes, which is how models::Base finds that they share a project.
    built.base = copy(base->second.project->bytes);
    built.preset = preset;
    // The slot gets the whole list besides its own preset: Base::resolve accepts any preset on it
    // as the one being played.
    built.presets = record.presets;
    built.source = record.from;
    for (const OutputFile& output : slot.outputs) built.outputs.push_back({output.side, output.way, output.driver});
    built.name = slot.name;
    built.master = slot.master;
    if (slot.eq_group) {
      // Searching group_order gives the index and, at the same time, catches a name that was
      // passed over above.
      const auto at = std::find(group_order.begin(), group_order.end(), *slot.eq_group);
      if (at == group_order.end()) return fail(fmt::format("slot {}: no eq group {}", slot.id, *slot.eq_group));
      built.eq_group = static_cast<std::size_t>(at - group_order.begin());
    }
    system.slots.push_back(std::move(built));
  }
  // Groups are all or nothing: once the file defines one, each slot must belong to one. A file
  // without groups needs no test here, as a slot naming one has already been refused.
  if (!system.eq_groups.empty() &&
      std::any_of(system.slots.begin(), system.slots.end(), [](const auto& s) { return !s.eq_group; }))
    return fail("eq groups, but a slot without one");

  if (file.anechoic) {
    speaker_system::Anechoic anechoic;
    // Pairs each file name with the field its bytes go to, so the sub and the head pass through
    // the same checks. The pairs hold pointers because the loop writes through them.
    for (const auto& [name, bytes] : {std::pair{&file.anechoic->sub, &anechoic.sub},
                                      std::pair{&file.anechoic->head, &anechoic.head}}) {
      const File* response = find_file(files, *name);
      if (!response) return no_file(*name);
      // Read once so that a model never carries a response it cannot use; the samples are read
      // again where they are needed.
      if (auto wav = shared_eq::read_wav(response->bytes); !wav)
        return fail(fmt::format("anechoic {}: {}", *name, wav.error().en));
      *bytes = copy(response->bytes);
    }
    // Stored only after both responses have been accepted.
    system.anechoic = std::move(anechoic);
  }

  // Checks the system as a whole, so it has to follow the groups, the slots and the anechoic
  // responses.
  if (auto fault = system.check()) return fail(*fault);

  // An absent limit passes; zero, a negative number, an infinity and NaN are refused.
  if (file.no_boost_below_hz && !(std::isfinite(*file.no_boost_below_hz) && *file.no_boost_below_hz > 0))
    return fail(fmt::format("no_boost_below_hz {}: a frequency, Hz", base::plain(*file.no_boost_below_hz)));

  std::optional<models::ModelLogo> logo;
  if (file.logo) {
    const File* picture = find_file(files, *file.logo);
    if (!picture) return no_file(*file.logo);
    // The picture is converted while loading, so one that cannot be used keeps the model out of
    // the list instead of failing when the logo is needed. The file's name is kept beside the
    // image.
    auto image = ampwire::logo::LogoImage::from_image_bytes(picture->bytes, ampwire::logo::LogoOptions{});
    if (!image) return fail(fmt::format("logo {}: {}", *file.logo, image.error().display()));
    logo = models::ModelLogo{std::move(*image), *file.logo};
  }

  // Filled in through a pointer that nobody else holds yet, and shared as a ModelRef only once
  // complete.
  auto model = std::make_shared<models::SpeakerModel>();
  model->name = file.name;
  model->variant = file.variant;
  model->version = file.version;
  model->canonical_name = file.canonical_name;
  model->name_patterns = file.name_patterns;
  model->system = std::move(system);
  model->logo = std::move(logo);
  model->breaking = file.breaking;
  return models::ModelRef(std::move(model));
}

// Models keep the order of the tables and of the directories within each. A directory that cannot
// be loaded is logged and skipped, so one faulty description does not cost the others.
std::vector<models::ModelRef> load_all(std::span<const std::span<const Directory>> tables) {
  std::vector<models::ModelRef> out;
  for (const auto& table : tables)
    for (const Directory& directory : table) {
      auto model = model_file::load(directory.name, directory.files);
      if (model)
        out.push_back(std::move(*model));
      else
        spdlog::error("speaker model left out: {}", base::escaped(model.error()));
    }
  return out;
}

std::vector<models::ModelRef> embedded() {
  // The two tables of compiled-in model directories; this edition ships none.
  constexpr std::span<const Directory> kMakerModels{};
  constexpr std::span<const Directory> kEditionModels{};
  constexpr std::array<std::span<const Directory>, 2> kTables = {kMakerModels, kEditionModels};
  // Two empty tables give an empty list, which is a valid result and logs nothing.
  // ModelList::list() calls this once and keeps what it returns.
  return load_all(kTables);
}

}  // namespace model_file
