/*
 * Turns the connected amplifiers, the settings and the chosen sides into a session plan, and keeps
 * beside each target what its units held at that moment. unit_rows lists the units once, and
 * positions in that list are the unit indices used throughout the plan. `plan` builds the targets
 * side by side and then picks the timing reference; add_bass_check may append a joint target to
 * the finished plan. BassCheck::of compares a recording of the whole with the sum of two side
 * recordings. The JSON functions at the end store and restore the information kept per target.
 */
#include "app/measure/plan.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/measure/plan_texts.hpp"
#include "app/measure/steps.hpp"
#include "base/numbers.hpp"
#include "measure/json.hpp"
#include "products/product.hpp"
#include "response/response.hpp"
#include "text/i18n_format.hpp"
#include "text/json_read.hpp"

namespace app::measurement {

using namespace plan_texts;

using Json = nlohmann::ordered_json;

namespace {

i18n::Message choose_one() { return i18n::format(CHOOSE_ONE); }

i18n::Message muted(Side side) {
  return i18n::format(UNIT_MUTED, speaker(side));
}

// Output masks hold one bit per output; an output past the eighth would land on another
// output's bit and switch the wrong driver, so such a place is refused instead.
i18n::Message beyond_mask(const speaker_system::System& system, std::size_t slot, std::size_t output) {
  // The output arrives counted from 1, so the ninth is 9. The cap keeps the narrowing cast from
  // wrapping: 256 would become 0.
  return i18n::format(OUTPUTS_1_TO_8,
                      system.output_name(slot, static_cast<std::uint8_t>(std::min<std::size_t>(output, 255))));
}

// The connected units that the manager knows, in link order, with what the plan needs of them.
struct UnitRow {
  const amplink::DeviceSnapshot* snapshot = nullptr;
  const device::Unit* unit = nullptr;
  std::optional<Side> side;
  std::optional<std::size_t> slot;
  std::uint8_t sub_mask = 0;
  std::uint8_t head_mask = 0;
  const std::string& key() const { return snapshot->descriptor.path; }
};

// One placed unit with more than eight outputs fails the whole plan, even on a side that is not to
// be measured. A unit the manager does not know is skipped and gets no index.
std::expected<std::vector<UnitRow>, i18n::Message> unit_rows(const Amps& amps) {
  const auto& system = amps.system();
  std::vector<UnitRow> rows;
  for (const auto& snapshot : amps.connected()) {
    const auto* unit = amps.unit(snapshot.descriptor.path);
    if (!unit) continue;
    // Without a usable slot the masks stay 1 and 6: output 1 for the subwoofer, outputs 2 and 3
    // for the head.
    UnitRow row{&snapshot, unit, std::nullopt, amps.slot_of(snapshot.descriptor.path), 1, 6};
    if (row.slot && *row.slot < system.slots.size()) {
      row.side = placed_side(amps, row.key());
      const auto& outputs = system.slots[*row.slot].outputs;
      // Both masks are rebuilt from the slot's outputs. Two subwoofer outputs give a sub mask of 3
      // and a head mask of 0, and a zero mask later keeps the unit out of that list of pairs.
      row.sub_mask = row.head_mask = 0;
      for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (i >= 8) return std::unexpected(beyond_mask(system, *row.slot, i + 1));
        auto& mask = outputs[i].way == speaker_system::Way::Sub ? row.sub_mask : row.head_mask;
        mask = static_cast<std::uint8_t>(mask | (1u << i));
      }
    } else {
      // A slot past the end of the system counts as no place, so the code below may index
      // system.slots with any slot that is set.
      row.slot.reset();
    }
    rows.push_back(row);
  }
  return rows;
}

// The equaliser the unit makes heard in its active preset: the default one when the preset has
// its equaliser off, else what the unit holds (none when unknown).
std::optional<eqmodel::EqModel> heard(const UnitRow& row) {
  // Presets count from 1, hence the minus one for the array.
  const auto preset = device::current_preset(row.snapshot->status);
  if (!row.snapshot->status.presets[preset - 1].eq_on()) return eqmodel::EqModel::hfd_default();
  return row.unit->holds_eq;
}

// The delay of the lowest (or highest) of outputs 1 to 3 set in the mask, from the unit's image.
std::optional<std::uint32_t> delay_of(const UnitRow& row, std::uint8_t mask, bool highest) {
  // Only three delays are looked at: a mask with nothing but outputs 4 to 8 gives no delay, and
  // neither does a unit without an image.
  if ((mask & 7) == 0 || !row.unit->image) return std::nullopt;
  const auto delays = device::delays_of(*row.unit->image);
  if (!delays) return std::nullopt;
  for (int k = 0; k < 3; ++k) {
    // For mask 6 the highest search starts at output 3 and takes it; the lowest search passes over
    // output 1 and takes output 2.
    const int i = highest ? 2 - k : k;
    if (mask & (1u << i)) return (*delays)[static_cast<std::size_t>(i)];
  }
  return std::nullopt;
}

bool contains(std::span<const std::size_t> list, std::size_t v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// Keeps the order of arrival and drops repeats, so two sides set to one channel list it once.
void add_channel(std::vector<std::size_t>& channels, std::uint64_t channel) {
  if (!contains(channels, channel)) channels.push_back(channel);
}

}  // namespace

std::expected<Planned, i18n::Message> plan(const Amps& amps, const MeasureSettings& settings,
                                           std::span<const std::uint8_t> selection, std::span<const Side> sides,
                                           std::optional<measure::cal::MicCal> cal) {
  if (selection.empty()) return std::unexpected(choose_one());
  const auto& system = amps.system();
  const bool subs_only = all_subs(system);
  std::vector<std::uint8_t> kinds(selection.begin(), selection.end());
  // When every place is a subwoofer the selection is replaced by the whole alone; an empty
  // selection has already been refused above.
  if (subs_only) kinds = {WHOLE};

  auto table = unit_rows(amps);
  if (!table) return std::unexpected(table.error());
  const auto& rows = *table;

  const bool any_sided = std::any_of(system.slots.begin(), system.slots.end(), [](const auto& s) { return s.sided(); });
  // Shared subwoofers are looked up only when some place has a side; otherwise the list is empty
  // and units join a target by their side alone.
  const auto shared = any_sided ? system.shared_subs() : std::vector<std::size_t>{};
  const auto is_shared = [&](const UnitRow& r) { return r.slot && contains(shared, *r.slot); };
  const auto couplings = system.couplings();

  Planned out;
  auto& p = out.plan;
  // The fixed order plans the left side first whatever the order of `sides`, and a side listed
  // twice is planned once.
  for (const auto side : {Side::Left, Side::Right}) {
    if (std::find(sides.begin(), sides.end(), side) == sides.end()) continue;
    std::vector<std::size_t> members;
    for (std::size_t u = 0; u < rows.size(); ++u) {
      if (rows[u].side == side || is_shared(rows[u])) members.push_back(u);
    }
    // Shared subwoofers alone do not make a side: one unit of its own must be connected. A side
    // without one is passed over silently, and the refusal comes after the loop if no target is
    // left.
    if (members.empty() || std::none_of(rows.begin(), rows.end(), [&](const auto& r) { return r.side == side; })) {
      continue;
    }
    // The members include shared subwoofers, so a muted one refuses the plan too, under the name
    // of the side being built.
    for (const auto u : members) {
      if (rows[u].snapshot->status.mute.global) return std::unexpected(muted(side));
    }

    measure::session::Target target;
    for (const auto u : members) {
      // Each pair holds a position in `rows` and the outputs concerned there. A unit with both
      // kinds of output enters both lists: masks 1 and 6 give (u, 1) and (u, 6).
      if (rows[u].sub_mask != 0) target.sub_pairs.emplace_back(u, rows[u].sub_mask);
      if (rows[u].head_mask != 0) target.speaker_pairs.emplace_back(u, rows[u].head_mask);
    }
    // The first unit with head outputs speaks for the target; a target of subwoofers alone falls
    // back to its first member.
    const std::size_t main = target.speaker_pairs.empty() ? members.front() : target.speaker_pairs.front().first;
    add_channel(target.outputs, settings.channels[static_cast<std::size_t>(side)]);
    // With channels {0, 1} the left target lists 0, 1 and the right one 1, 0, since add_channel
    // drops the repeat.
    if (subs_only) {
      add_channel(target.outputs, settings.channels[0]);
      add_channel(target.outputs, settings.channels[1]);
    }
    const bool subs_shared = !target.sub_pairs.empty() &&
                             std::all_of(target.sub_pairs.begin(), target.sub_pairs.end(),
                                         [&](const auto& pair) { return is_shared(rows[pair.first]); });
    // Equal pairs mean the same units and the same outputs, so this target can refer to the
    // earlier one for its subwoofer part. The left side comes first, so only the right target can
    // find a match.
    if (subs_shared) {
      for (std::size_t t = 0; t < p.targets.size(); ++t) {
        if (p.targets[t].sub_pairs == target.sub_pairs) {
          target.takes_sub_of = t;
          break;
        }
      }
    }
    // A sub driver fed from several units plays from all of them, so each joins the target.
    const auto own_subs = target.sub_pairs;
    // Walks a copy because sub_pairs grows inside the loop, which could invalidate the iteration.
    // Units added here are not followed into further couplings of their own.
    for (const auto& [u, mask] : own_subs) {
      if (!rows[u].slot) continue;
      for (const auto& coupling : couplings) {
        if (coupling.way != speaker_system::Way::Sub) continue;
        const auto in_coupling = [&](std::size_t slot) {
          return std::any_of(coupling.outputs.begin(), coupling.outputs.end(),
                             [&](const auto& o) { return o.slot == slot; });
        };
        if (!in_coupling(*rows[u].slot)) continue;
        for (std::size_t v = 0; v < rows.size(); ++v) {
          if (!rows[v].slot || !in_coupling(*rows[v].slot)) continue;
          const bool listed = std::any_of(target.sub_pairs.begin(), target.sub_pairs.end(),
                                          [&](const auto& pair) { return pair.first == v; });
          if (listed) continue;
          target.sub_pairs.emplace_back(v, rows[v].sub_mask);
          // A coupled unit of the other side is fed by that side's channel, so that channel joins
          // the outputs. A unit without a side adds none.
          if (rows[v].side) add_channel(target.outputs, settings.channels[static_cast<std::size_t>(*rows[v].side)]);
        }
      }
    }

    TargetInfo info;
    info.side = side;
    std::optional<std::size_t> sub;
    if (!target.sub_pairs.empty() && contains(members, target.sub_pairs.front().first)) {
      sub = target.sub_pairs.front().first;
    }
    if (sub) info.held = rows[*sub].unit->holds;
    if (info.held && sub != main && rows[main].unit->holds && rows[main].unit->holds->sub_delay_samples < 0) {
      // A negative subwoofer delay is applied to the head, so the head unit holds it.
      info.held->sub_delay_samples = rows[main].unit->holds->sub_delay_samples;
    }
    for (std::size_t g = 0; g < system.eq_groups.size(); ++g) {
      // The outer optional tells whether a member of the group was seen, the inner one whether its
      // equaliser is known. Members that agree give that equaliser; a disagreement or a group
      // without members gives an empty entry, so held_eqs keeps one entry per group, in group
      // order.
      std::optional<std::optional<eqmodel::EqModel>> common;
      bool same = true;
      for (const auto u : members) {
        // A place that names no group counts in group 0; a unit without a place counts in none.
        if (!rows[u].slot || system.slots[*rows[u].slot].eq_group.value_or(0) != g) continue;
        const auto eq = heard(rows[u]);
        if (common && *common != eq) same = false;
        if (!common) common = eq;
      }
      info.held_eqs.push_back(common && same ? *common : std::nullopt);
    }
    info.held_eq = heard(rows[main]);
    // Without groups a single equaliser speaks for the whole target, so it is kept only when every
    // member makes the same one heard.
    if (system.eq_groups.empty()) {
      for (const auto u : members) {
        if (heard(rows[u]) != info.held_eq) info.held_eq.reset();
      }
    }
    // The subwoofer's place names the target unless it is shared, in which case the main unit's
    // place does.
    info.slot = sub && !is_shared(rows[*sub]) ? rows[*sub].slot : rows[main].slot;
    info.serial = amplink::trimmed_serial(rows[main].snapshot->identity.serial);
    // A unit that reports no serial is identified by its connection path, so the field is not left
    // blank.
    if (info.serial.empty()) info.serial = rows[main].key();
    // For masks 1 and 6 these are the delays of output 1 and of output 3.
    if (sub) info.d_sub = delay_of(rows[*sub], rows[*sub].sub_mask, false);
    info.d_head = delay_of(rows[main], rows[main].head_mask, true);

    p.targets.push_back(std::move(target));
    out.targets.push_back(std::move(info));
  }
  if (p.targets.empty()) return std::unexpected(nothing_to_measure());

  if (subs_only) {
    p.reference.value = measure::session::ReferenceSource::SelfTimed{};
  } else if (settings.sync != Sync::Acoustic) {
    // Both loopback modes give the same source, output first and input second; the limit to one
    // side is checked in the settings, not here.
    p.reference.value = measure::session::ReferenceSource::Loopback{settings.loopback[0], settings.loopback[1]};
  } else {
    // Searches every connected unit, not just the sides to be measured: the right side alone,
    // timed against the left, still needs a left unit with a head output. The position found is
    // the unit index.
    const auto ref = std::find_if(rows.begin(), rows.end(),
                                  [&](const auto& r) { return r.side == settings.reference && r.head_mask != 0; });
    if (ref == rows.end()) return std::unexpected(missing_reference(settings.reference));
    p.reference.value = measure::session::ReferenceSource::Unit{static_cast<std::size_t>(ref - rows.begin())};
    p.reference_outputs = {settings.channels[static_cast<std::size_t>(settings.reference)]};
  }
  p.cal = std::move(cal);
  // These lists run parallel to `rows`: entry i describes the unit that the pairs and the
  // reference call i. Leaving a row out here would shift every later index.
  for (const auto& r : rows) {
    p.units.push_back(r.key());
    p.reference_channels.push_back(r.head_mask);
    p.unswitched.push_back(r.snapshot->observe_only());
  }
  p.ways = kinds;
  p.sweep_seconds = SWEEP_SECONDS;
  p.sweep_gap = SWEEP_GAP_S;
  return out;
}

// Meant for a finished plan. It asks for exactly two targets, so a plan of one side is left alone
// and a second call, finding three, adds nothing. Only the session plan grows: the information
// kept per target gets no entry for the check.
void add_bass_check(measure::session::Plan& plan, const Amps& amps, const MeasureSettings& settings) {
  const auto& slots = amps.system().slots;
  const bool every_product = std::all_of(slots.begin(), slots.end(), [](const auto& s) { return s.product != nullptr; });
  const bool some_sub = std::any_of(slots.begin(), slots.end(), [](const auto& s) {
    return s.product && s.product->role == product::Role::Sub;
  });
  if (!every_product || !some_sub || plan.targets.size() != 2 ||
      !std::holds_alternative<measure::session::ReferenceSource::Unit>(plan.reference.value)) {
    return;
  }
  using Pairs = std::vector<std::pair<std::size_t, std::uint8_t>>;
  const auto united = [&](Pairs measure::session::Target::*member) {
    Pairs out;
    for (const auto& target : plan.targets) {
      for (const auto& pair : target.*member) {
        // A unit found in both targets, such as a shared subwoofer, is taken once, with the mask
        // of its first appearance.
        if (std::none_of(out.begin(), out.end(), [&](const auto& o) { return o.first == pair.first; })) {
          out.push_back(pair);
        }
      }
    }
    return out;
  };
  measure::session::Target check;
  check.sub_pairs = united(&measure::session::Target::sub_pairs);
  check.speaker_pairs = united(&measure::session::Target::speaker_pairs);
  if (check.sub_pairs.empty() || check.speaker_pairs.empty()) return;
  add_channel(check.outputs, settings.channels[0]);
  add_channel(check.outputs, settings.channels[1]);
  check.alignment = true;
  plan.targets.push_back(std::move(check));
}

std::string BassCheck::debug() const {
  // The doubled braces are fmt's escape for single ones.
  return fmt::format("BassCheck {{ delta_db: {}, band_hz: ({}, {}) }}", base::debug(delta_db),
                     base::debug(band_hz.first), base::debug(band_hz.second));
}

// A positive delta_db means that the whole was measured louder than the sum of the two sides
// predicts. An input that is missing or does not fit the others gives nothing rather than a
// number.
std::optional<BassCheck> BassCheck::of(std::span<const measure::session::Recorded* const> sides,
                                       const measure::session::Recorded& whole, const speaker_system::System& system) {
  const auto whole_of = [](const measure::session::Recorded& r) -> const measure::analysis::Spectrum* {
    for (const auto& [way, spectrum] : r.curves) {
      if (way == measure::session::Ways::Both) return &spectrum;
    }
    return nullptr;
  };
  if (sides.size() != 2 || !sides[0] || !sides[1]) return std::nullopt;
  const auto* left = whole_of(*sides[0]);
  const auto* right = whole_of(*sides[1]);
  const auto* measured = whole_of(whole);
  if (!left || !right || !measured) return std::nullopt;
  // Spectra of different lengths or rates put one bin at different frequencies: no sum.
  if (left->fft_len != right->fft_len || left->fft_len != measured->fft_len) return std::nullopt;
  if (left->rate != measured->rate || right->rate != left->rate) return std::nullopt;
  const auto band = system.sub_level_band();
  if (!band) return std::nullopt;
  const auto predicted = left->shifted_plus(*right, 0.0, 0.0);
  const auto grid = response::log_frequencies(24, band->first, band->second);
  const auto m = measured->smoothed_db(grid, 6);
  const auto p = predicted.smoothed_db(grid, 6);
  double sum = 0;
  for (std::size_t i = 0; i < std::min(m.size(), p.size()); ++i) sum += m[i] - p[i];
  // The divisor is the 24 given to log_frequencies, and the two must change together. A difference
  // of -3 dB at each of 24 points sums to -72 and gives -3.
  const double delta = sum / 24.0;
  // One infinite or undefined level carries through the sum, so testing the mean covers every
  // point.
  if (!std::isfinite(delta)) return std::nullopt;
  return BassCheck{*band, delta};
}

// ---- TargetInfo in JSON ----

namespace {
// The positions are the indices that from_values reads and the order of the array form, so moving
// a name here means moving its index there.
constexpr std::string_view KEYS[] = {"side", "slot", "serial", "held", "held_eq", "held_eqs", "d_sub", "d_head"};

Json optional_number(const std::optional<std::uint64_t>& v) { return v ? Json(*v) : Json(nullptr); }

// A JSON null succeeds with an empty value, which keeps "not known" apart from a number that
// cannot be read.
std::expected<std::optional<std::uint64_t>, std::string> optional_unsigned(const Json& j, std::uint64_t max,
                                                                          std::string_view name) {
  if (j.is_null()) return std::nullopt;
  auto v = measure::json::to_unsigned(j, max, name);
  if (!v) return std::unexpected(v.error());
  return *v;
}

std::expected<std::optional<eqmodel::EqModel>, std::string> optional_eq(const Json& j) {
  if (j.is_null()) return std::nullopt;
  auto eq = eqmodel::model_from_json(j);
  if (!eq) return std::unexpected(eq.error());
  return *eq;
}

// A null pointer marks an absent field. Slot, held values, equaliser and delays may be absent and
// keep their defaults; side, serial and held_eqs are required. The entries are read by index
// without a check, so `v` must hold eight.
std::expected<TargetInfo, std::string> from_values(std::span<const Json* const> v) {
  TargetInfo info;
  if (!v[0]) return std::unexpected(measure::json::missing("side"));
  if (!v[0]->is_string() || (*v[0] != "Left" && *v[0] != "Right")) {
    if (v[0]->is_string()) {
      return std::unexpected(fmt::format("unknown variant `{}`, expected `Left` or `Right`",
                                         v[0]->get_ref<const std::string&>()));
    }
    return std::unexpected(measure::json::invalid_type(*v[0], "enum Side"));
  }
  info.side = *v[0] == "Right" ? Side::Right : Side::Left;
  if (v[1]) {
    auto slot = optional_unsigned(*v[1], UINT64_MAX, "u64");
    if (!slot) return std::unexpected(slot.error());
    if (*slot) info.slot = static_cast<std::size_t>(**slot);
  }
  if (!v[2]) return std::unexpected(measure::json::missing("serial"));
  if (!v[2]->is_string()) return std::unexpected(measure::json::invalid_type(*v[2], "a string"));
  info.serial = v[2]->get<std::string>();
  if (v[3]) {
    auto held = model::optional_adjustments_from_json(*v[3]);
    if (!held) return std::unexpected(held.error());
    info.held = *held;
  }
  if (v[4]) {
    auto eq = optional_eq(*v[4]);
    if (!eq) return std::unexpected(eq.error());
    info.held_eq = *eq;
  }
  if (!v[5]) return std::unexpected(measure::json::missing("held_eqs"));
  if (!v[5]->is_array()) return std::unexpected(measure::json::invalid_type(*v[5], "a sequence"));
  // A null element becomes an empty entry instead of being skipped, because an entry's position is
  // its equaliser group.
  for (const auto& e : *v[5]) {
    auto eq = optional_eq(e);
    if (!eq) return std::unexpected(eq.error());
    info.held_eqs.push_back(*eq);
  }
  for (const auto& [index, field] : {std::pair{6, &TargetInfo::d_sub}, std::pair{7, &TargetInfo::d_head}}) {
    if (!v[static_cast<std::size_t>(index)]) continue;
    // The limit refuses a delay beyond 32 bits here, so the cast below loses nothing.
    auto d = optional_unsigned(*v[static_cast<std::size_t>(index)], UINT32_MAX, "u32");
    if (!d) return std::unexpected(d.error());
    if (*d) info.*field = static_cast<std::uint32_t>(**d);
  }
  return info;
}
}  // namespace

// ordered_json keeps the order of insertion, so the fields come out in the order of KEYS. An
// absent slot, equaliser or delay is written as null, which the reader takes back as absent.
Json to_json(const TargetInfo& info) {
  Json j = Json::object();
  j["side"] = debug_name(info.side);
  j["slot"] = optional_number(info.slot);
  j["serial"] = info.serial;
  j["held"] = model::to_json(info.held);
  j["held_eq"] = info.held_eq ? eqmodel::to_json(*info.held_eq) : Json(nullptr);
  Json eqs = Json::array();
  for (const auto& eq : info.held_eqs) eqs.push_back(eq ? eqmodel::to_json(*eq) : Json(nullptr));
  j["held_eqs"] = std::move(eqs);
  j["d_sub"] = optional_number(info.d_sub);
  j["d_head"] = optional_number(info.d_head);
  return j;
}

std::expected<TargetInfo, std::string> target_info_from_json(const Json& j) {
  // Pointers into `j`, used only during this call: from_values copies what it keeps.
  std::array<const Json*, 8> values{};
  if (j.is_array()) {
    // The array form carries no names, so a missing element would shift every later field; the
    // exact length is required.
    if (j.size() != 8) return std::unexpected(fmt::format("invalid length {}, expected struct TargetInfo with 8 elements", j.size()));
    for (std::size_t i = 0; i < 8; ++i) values[i] = &j[i];
    return from_values(values);
  }
  if (!j.is_object()) return std::unexpected(measure::json::invalid_type(j, "struct TargetInfo"));
  if (auto twice = json_read::repeated_among(j, KEYS))
    return std::unexpected(fmt::format("duplicate field `{}`", *twice));
  // Only the names in KEYS are looked up, so other fields of the object are ignored.
  for (std::size_t i = 0; i < 8; ++i) values[i] = measure::json::find(j, KEYS[i]);
  return from_values(values);
}

}  // namespace app::measurement
