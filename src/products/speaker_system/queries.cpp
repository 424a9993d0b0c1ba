// The read-only queries of a system: names of places and outputs, speakers, what the equaliser
// groups take from their products, the drivers fed by more than one output, and the crossover of
// a group.
#include <algorithm>
#include <cmath>
#include <complex>

#include <fmt/format.h>

#include "base/numbers.hpp"
#include "products/product.hpp"
#include "products/speaker_system/speaker_system.hpp"
#include "products/speaker_system/words.hpp"
#include "text/i18n_format.hpp"

namespace speaker_system {

namespace {

// The slots of per-group entry `entry`: those of that group, or every slot without groups.
bool in_entry(const System& system, const Slot& slot, std::size_t entry) {
  return system.eq_groups.empty() || slot.eq_group == entry;
}

// At least 1: a system without groups has one entry that covers all its slots, so the per-entry
// lists below are never empty.
std::size_t entry_count(const System& system) { return std::max<std::size_t>(system.eq_groups.size(), 1); }

// The first product of the entry's slots that satisfies `wanted`, or null.
template <class Wanted>
const product::Product* first_product(const System& system, std::size_t entry, Wanted wanted) {
  // Slot order decides when several products of the entry qualify.
  for (const Slot& slot : system.slots)
    if (slot.product && in_entry(system, slot, entry) && wanted(*slot.product)) return slot.product.get();
  return nullptr;
}

}  // namespace

// Gives a definite side only when all outputs agree; a slot with no outputs, or with one left and
// one right, counts as Both.
Side Slot::side() const {
  if (outputs.empty()) return Side::Both;
  const Side first = outputs.front().side;
  for (const Output& o : outputs)
    if (o.side != first) return Side::Both;
  return first;
}

std::vector<model::Role> Slot::roles() const {
  std::vector<model::Role> out;
  out.reserve(outputs.size());
  // The cast relies on Way and model::Role giving the same numbers to the same roles, so a change
  // to one enumeration must be made in the other.
  for (const Output& o : outputs) out.push_back(static_cast<model::Role>(o.way));
  return out;
}

// Adds only as much as is needed to tell the slot apart: the side alone if no other slot shares
// it, then the model in brackets, then a number if the model repeats on that side. The index must
// be valid.
i18n::Message System::slot_names(std::size_t slot) const {
  const Slot& s = slots[slot];
  const Side side = s.side();
  std::size_t same_side = 0;
  std::size_t same_model = 0;
  std::size_t rank = 0;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].side() != side) continue;
    ++same_side;
    if (slots[i].model != s.model) continue;
    ++same_model;
    // Counts up to and including the slot itself, so numbering starts at 1: the second of two
    // equal models on the left gets rank 2.
    if (i <= slot) ++rank;
  }
  const auto& word = words::SIDE[static_cast<std::size_t>(side)];
  if (same_side <= 1) return i18n::Message(word[0], word[1], word[2], word[3]);
  const std::string suffix = same_model > 1 ? fmt::format(" {}", rank) : std::string();
  return i18n::per_language([&](i18n::Lang lang) {
    return fmt::format("{} ({}{})", word[static_cast<std::size_t>(lang)], speaker_system::name(s.model), suffix);
  });
}

// The output number is printed as passed; OutputRef counts outputs from 1.
i18n::Message System::output_name(std::size_t slot, std::uint8_t output) const {
  const auto place = slot_names(slot);
  const auto model = speaker_system::name(slots[slot].model);
  return i18n::format(words::OUTPUT, model, place, output);
}

i18n::Message join(std::span<const i18n::Message> parts, std::string_view separator) {
  i18n::Message out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The separator goes before every part but the first, so a single part comes back without one.
    if (i) {
      out.fr += separator;
      out.en += separator;
      out.de += separator;
      out.nb += separator;
    }
    out.fr += parts[i].fr;
    out.en += parts[i].en;
    out.de += parts[i].de;
    out.nb += parts[i].nb;
  }
  return out;
}

i18n::Message System::list() const {
  std::vector<i18n::Message> parts;
  parts.reserve(slots.size());
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const auto place = slot_names(i);
    const auto model = speaker_system::name(slots[i].model);
    parts.push_back(i18n::per_language([&](i18n::Lang lang) { return fmt::format("{} {}", model, place.in(lang)); }));
  }
  return join(parts, ", ");
}

std::vector<DspModel> System::models() const {
  std::vector<DspModel> out;
  for (const Slot& s : slots)
    if (std::find(out.begin(), out.end(), s.model) == out.end()) out.push_back(s.model);
  // Sorting by printed name makes the result independent of the order of the slots.
  std::sort(out.begin(), out.end(), [](DspModel a, DspModel b) { return speaker_system::name(a) < speaker_system::name(b); });
  return out;
}

// Only product slots can qualify; a speaker-model slot is never listed, whatever its outputs play.
std::vector<std::size_t> System::shared_subs() const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (slots[i].product && slots[i].product->role == product::Role::Sub && !slots[i].sided()) out.push_back(i);
  return out;
}

// Gathers the slots of one side into one speaker and adds the shared subs to every speaker. Slots
// left, right and an unsided sub give {0, 2} and {1, 2}. When no slot is sided, nothing is shared:
// a system of subs alone becomes one speaker, and otherwise each slot with side Both stands by
// itself.
std::vector<std::vector<std::size_t>> System::speakers() const {
  const bool any_sided = std::any_of(slots.begin(), slots.end(), [](const Slot& s) { return s.sided(); });
  const std::vector<std::size_t> shared = any_sided ? shared_subs() : std::vector<std::size_t>();
  const bool all_subs = !slots.empty() && std::all_of(slots.begin(), slots.end(), [](const Slot& s) {
    return s.product && s.product->role == product::Role::Sub;
  });
  if (all_subs && !any_sided) {
    std::vector<std::size_t> every(slots.size());
    for (std::size_t i = 0; i < every.size(); ++i) every[i] = i;
    return {every};
  }

  std::vector<std::vector<std::size_t>> groups;
  std::vector<std::optional<Side>> group_side;  // the side a group gathers; none for a lone slot
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (std::find(shared.begin(), shared.end(), i) != shared.end()) continue;
    const Side side = slots[i].side();
    if (side != Side::Both) {
      // Lone slots are recorded as nullopt, which never equals a real side, so nothing is gathered
      // into them.
      auto found = std::find(group_side.begin(), group_side.end(), std::optional<Side>(side));
      if (found != group_side.end()) {
        groups[static_cast<std::size_t>(found - group_side.begin())].push_back(i);
        continue;
      }
      group_side.emplace_back(side);
    } else {
      group_side.emplace_back(std::nullopt);
    }
    groups.push_back({i});
  }
  // Appended after the grouping, so shared subs come last even if their index is lower: slots sub,
  // left, right give {1, 0} and {2, 0}.
  for (auto& g : groups) g.insert(g.end(), shared.begin(), shared.end());
  return groups;
}

// A shared sub belongs to several speakers, and the first one is returned. An index found in none
// comes back alone.
std::vector<std::size_t> System::speaker_of(std::size_t slot) const {
  for (auto& speaker : speakers())
    if (std::find(speaker.begin(), speaker.end(), slot) != speaker.end()) return speaker;
  return {slot};
}

std::vector<std::vector<std::uint8_t>> System::kept_bands() const {
  std::vector<std::vector<std::uint8_t>> out;
  for (std::size_t e = 0; e < entry_count(*this); ++e) {
    std::vector<std::uint8_t> bands;
    if (const auto* p = first_product(*this, e, [](const product::Product&) { return true; })) {
      // The band of the product's own bass shelf is left out: reserved bands 1 and 2 with the
      // shelf on 2 give only 1. allotment_for passes on the full list instead.
      for (std::uint8_t band : p->reserved_bands)
        if (!p->bass_shelf || p->bass_shelf->band != band) bands.push_back(band);
    }
    out.push_back(std::move(bands));
  }
  return out;
}

std::vector<std::optional<product::BassShelf>> System::bass_shelves() const {
  std::vector<std::optional<product::BassShelf>> out;
  for (std::size_t e = 0; e < entry_count(*this); ++e) {
    // Looks for the first product with a shelf, which need not be the product kept_bands reads for
    // the same entry.
    const auto* p = first_product(*this, e, [](const product::Product& q) { return q.bass_shelf.has_value(); });
    out.push_back(p ? p->bass_shelf : std::nullopt);
  }
  return out;
}

std::optional<std::pair<double, double>> System::sub_level_band() const {
  for (const Slot& s : slots) {
    if (!s.product || s.product->role != product::Role::Sub) continue;
    const double e = s.product->crossover ? s.product->crossover->hz : 100.0;
    const double n = s.product->no_boost_below_hz.value_or(30.0);
    // The lower edge is at most half the upper one, so the band spans an octave or more. With the
    // defaults it is 30 to 100 Hz; a crossover at 50 Hz gives min(30, 25), so 25 to 50 Hz.
    return std::pair(base::min(n, e * 0.5), e);
  }
  return std::nullopt;
}

std::optional<autoeq::Allotment> System::allotment_for(bool dry) const {
  std::optional<autoeq::Rules> rules;
  for (const Slot& s : slots) {
    if (!s.product) continue;
    // The first product with usable rules decides for the whole system. In the dry case its dry
    // rules come before its ordinary ones, but a product with only ordinary rules still wins over
    // a later one with dry rules.
    if (dry && (s.product->rules_dry || s.product->rules)) {
      rules = s.product->rules_dry ? s.product->rules_dry : s.product->rules;
      break;
    }
    if (!dry && s.product->rules) {
      rules = s.product->rules;
      break;
    }
  }
  if (!rules) return std::nullopt;

  autoeq::Allotment out;
  out.rules = *rules;
  for (std::size_t e = 0; e < entry_count(*this); ++e) {
    const auto* p = first_product(*this, e, [](const product::Product&) { return true; });
    out.reserved_bands.push_back(p ? p->reserved_bands : std::vector<std::uint8_t>());
    // The lowest limit among the entry's products applies: 40 and 30 Hz give 30. It stays empty
    // when no product states one.
    std::optional<double> lowest;
    for (const Slot& s : slots)
      if (s.product && in_entry(*this, s, e) && s.product->no_boost_below_hz)
        lowest = lowest ? base::min(*lowest, *s.product->no_boost_below_hz) : *s.product->no_boost_below_hz;
    out.no_boost_below_hz.push_back(lowest);
  }
  out.subwoofer_band = sub_level_band();
  return out;
}

std::vector<Coupling> System::couplings() const {
  std::vector<Coupling> started;
  for (std::size_t s = 0; s < slots.size(); ++s) {
    for (std::size_t o = 0; o < slots[s].outputs.size(); ++o) {
      const Output& out = slots[s].outputs[o];
      const OutputRef ref{s, static_cast<std::uint8_t>(o + 1)};
      // Outputs are matched by driver across all slots, and the coupling takes the way of the
      // first one found. System::check compares the other outputs with that way.
      auto found = std::find_if(started.begin(), started.end(), [&](const Coupling& c) { return c.driver == out.driver; });
      if (found != started.end())
        found->outputs.push_back(ref);
      else
        started.push_back(Coupling{{ref}, out.driver, out.way});
    }
  }
  // Single outputs can be dropped only now, since a second output on the same driver may turn up
  // in any later slot.
  std::erase_if(started, [](const Coupling& c) { return c.outputs.size() < 2; });
  return started;
}

// A Linkwitz-Riley filter: a Butterworth filter of half the order, squared. At the crossover
// frequency the Butterworth part has a power of 1/2, so the result has a magnitude of 0.5, about
// −6 dB.
response::C64 GroupCrossover::response(double freq_hz) const {
  using C = std::complex<double>;
  int order = 0;
  for (auto [slope, n] : {std::pair(12.0, 1), std::pair(24.0, 2), std::pair(48.0, 4)})
    if (std::abs(slope_db_per_octave - slope) <= 1e-9) order = n;
  // A slope other than 12, 24 or 48 dB per octave leaves the signal unchanged.
  if (order == 0) return {1.0, 0.0};

  // Frequency relative to the crossover, so one set of coefficients serves every `hz`, which must
  // not be 0.
  const C s(0.0, freq_hz / hz);
  C b;
  switch (order) {
    case 1: b = 1.0 + s; break;
    case 2: b = 1.0 + 1.4142135623730951 * s + s * s; break;
    default: b = (1.0 + 1.8477590650225735 * s + s * s) * (1.0 + 0.7653668647301795 * s + s * s); break;
  }
  C n = 1.0;
  // The high-pass shares the denominator and only gains s to the power of the order, so it falls
  // towards low frequencies and tends to 1 at high ones.
  if (high_pass)
    for (int i = 0; i < order; ++i) n *= s;
  const C h = n / b;
  const C squared = h * h;
  return {squared.real(), squared.imag()};
}

}  // namespace speaker_system
