// Turning connected amplifiers into a system: a system composed from identified product units,
// and the places of a given system that connected units take, by kind or by name.
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "products/product.hpp"
#include "products/speaker_system/words.hpp"
#include "system/compose_texts.hpp"
#include "system/system.hpp"
#include "text/i18n_format.hpp"

namespace speaker_system {

using namespace compose_texts;

namespace {

// A role other than Sub reads "monitor". The word opens the slot ids, as in "sub-left".
std::string_view role_word(product::Role role) { return role == product::Role::Sub ? "sub" : "monitor"; }

// The product pointer is dereferenced untested, so each unit given to compose must hold a product.
bool is_sub(const Placed& unit) { return unit.product->role == product::Role::Sub; }

// The two groups of a system of heads and subs, with the crossover both play through: the first
// sub's that has one, else the first product's that has one.
std::vector<EqGroup> head_and_sub_groups(const std::vector<Slot>& slots) {
  // Stays empty when no product has a crossover; both groups are then made without one.
  std::optional<product::Crossover> crossover;
  for (const Slot& s : slots)
    if (s.product->role == product::Role::Sub && s.product->crossover) {
      crossover = s.product->crossover;
      break;
    }
  // Reached without a value only when no sub has a crossover; slot order then decides which
  // product's is taken.
  if (!crossover)
    for (const Slot& s : slots)
      if (s.product->crossover) {
        crossover = s.product->crossover;
        break;
      }
  // Both groups get the same frequency and slope, and only the high_pass flag tells the heads'
  // half from the subs'.
  auto group = [&](std::string key, bool high_pass) {
    EqGroup g;
    g.key = std::move(key);
    g.band_limit_db = -10;
    if (crossover) g.crossover = GroupCrossover{crossover->hz, crossover->slope_db_per_octave, high_pass};
    return g;
  };
  // The order is fixed: compose gives monitors eq_group 0 and subs eq_group 1, which are positions
  // in this list.
  return {group("monitor", true), group("sub", false)};
}

}  // namespace

// The counts and side rules are checked before a slot is built. The rule of one unit per side
// waits for the loop, where units are gathered by side and role.
std::expected<System, i18n::Message> compose(std::span<const Placed> units) {
  if (units.empty()) return std::unexpected(NO_AMPLIFIER);
  const auto subs = static_cast<std::size_t>(std::count_if(units.begin(), units.end(), is_sub));
  const std::size_t monitors = units.size() - subs;

  if (std::any_of(units.begin(), units.end(), [](const Placed& u) { return !is_sub(u) && u.side == Side::Both; }))
    return std::unexpected(SIDE_NEEDED);
  const auto subs_on_both = static_cast<std::size_t>(
      std::count_if(units.begin(), units.end(), [](const Placed& u) { return is_sub(u) && u.side == Side::Both; }));
  // Either no sub or every sub takes Both. One on Both and one on the left count 1 of 2, and are
  // refused.
  if (subs_on_both > 0 && subs_on_both != subs) return std::unexpected(MIXED_SUB_SIGNALS);
  // The limit depends on the company: three subs beside one speaker are refused, three subs alone
  // pass.
  if (monitors > 0 && subs > MOST_SUBS_WITH_SPEAKERS) {
    return std::unexpected(i18n::format(TOO_MANY_SUBS_WITH_SPEAKERS, subs, MOST_SUBS_WITH_SPEAKERS));
  }
  if (monitors == 0 && subs > MOST_SUBS) return std::unexpected(i18n::format(TOO_MANY_SUBS, subs, MOST_SUBS));

  System system;
  // These loops fix the slot order whatever the order of the units: a sub on Both, a right monitor
  // and a left monitor become monitor-left, monitor-right, sub-both.
  for (Side side : {Side::Left, Side::Right, Side::Both}) {
    for (product::Role role : {product::Role::Monitor, product::Role::Sub}) {
      std::vector<const Placed*> here;
      // The pointers look into the caller's span. Units keep their input order here, which decides
      // their rank.
      for (const Placed& u : units)
        if (u.side == side && u.product->role == role) here.push_back(&u);
      // Beside monitors, a sub that takes a side's signal is alone on that side, while subs on
      // Both may be two. Subs without monitors may share a side.
      const bool one_only = role == product::Role::Monitor || (monitors > 0 && side != Side::Both);
      if (here.size() > 1 && one_only) {
        return std::unexpected(
            i18n::format(TWO_ON_SIDE, here.front()->product->name, words::SIDE[static_cast<std::size_t>(side)]));
      }
      // Ranks count from 1 and the first gets no suffix, so two subs on Both become "sub-both" and
      // "sub-both-2" and ids stay distinct.
      for (std::size_t n = 1; n <= here.size(); ++n) {
        const product::Product& p = *here[n - 1]->product;
        const std::string suffix = n == 1 ? std::string() : fmt::format("-{}", n);
        Slot slot;
        slot.id = fmt::format("{}-{}{}", role_word(role), name(side), suffix);
        slot.model = p.amp;
        slot.preset = 1;
        slot.presets = {1, 2, 3};
        slot.product = here[n - 1]->product;
        // One Output per product output, in the product's order; k numbers them from 1 in the
        // name.
        for (std::size_t k = 1; k <= p.outputs.size(); ++k)
          slot.outputs.push_back(Output{side, p.outputs[k - 1], fmt::format("{} {}{} {}", p.id, name(side), suffix, k)});
        system.slots.push_back(std::move(slot));
      }
    }
  }

  // Groups are made only when both kinds are present; otherwise eq_group and eq_groups are left as
  // constructed.
  if (subs > 0 && monitors > 0) {
    for (Slot& s : system.slots) s.eq_group = s.product->role == product::Role::Sub ? 1 : 0;
    system.eq_groups = head_and_sub_groups(system.slots);
  }
  // The strictest product rules the system by the lowest figure: limits of 40 and 30 give 30.
  // Products without a limit have no say.
  for (const Slot& s : system.slots)
    if (const auto& hz = s.product->no_boost_below_hz)
      system.no_boost_below_hz = system.no_boost_below_hz ? std::min(*system.no_boost_below_hz, *hz) : *hz;

  // Only a name equal to the one just before it is dropped: two A monitors and a B sub on Both
  // give "A + B".
  std::string last;
  for (const Slot& s : system.slots) {
    if (s.product->name == last) continue;
    if (!system.name.empty()) system.name += " + ";
    system.name += s.product->name;
    last = s.product->name;
  }

  // Runs last because the check needs the finished slots, groups and name.
  if (auto fault = system.check()) return std::unexpected(i18n::Message::same(*fault));
  return system;
}

// ---- assignment ---------------------------------------------------------------------------

std::vector<Assignment> assign(const System& system, std::span<const Candidate> candidates) {
  // A single named slot switches the whole system to assignment by name.
  if (std::any_of(system.slots.begin(), system.slots.end(), [](const Slot& s) { return s.name.has_value(); }))
    return assign_by_name(system, candidates);

  // Indexed by candidate, since the two passes below fill it out of order. The optional keeps "not
  // decided yet" apart from slot 0.
  std::vector<std::optional<Assignment>> results(candidates.size());
  std::vector<bool> taken(system.slots.size(), false);
  const auto composition = system.list();
  const auto models = system.models();

  // Units that are not slaves choose first. With one model on the left and right, a slave listed
  // before its master still gets the left, as the master has taken the right.
  for (bool slaves : {false, true}) {
    const Side preferred = slaves ? Side::Left : Side::Right;
    for (std::size_t c = 0; c < candidates.size(); ++c) {
      if (candidates[c].slave != slaves) continue;
      const auto model = dsp_model_of(candidates[c].variant);
      std::optional<std::size_t> place;
      if (model) {
        // The first search wants the model and the preferred side; outputs are tested for
        // emptiness before side() is asked.
        for (std::size_t i = 0; i < system.slots.size() && !place; ++i) {
          const Slot& s = system.slots[i];
          if (!taken[i] && s.model == *model && !s.outputs.empty() && s.side() == preferred) place = i;
        }
        // The side is only a preference: a second master finds the right taken and gets the free
        // left place.
        for (std::size_t i = 0; i < system.slots.size() && !place; ++i)
          if (!taken[i] && system.slots[i].model == *model) place = i;
      }
      if (place) {
        taken[*place] = true;
        results[c] = *place;
        continue;
      }
      const auto& sys = system.name;
      // No place was found, so a model the system does use has all its places taken. A unit of
      // another family, or of none, matches nothing.
      if (model && std::find(models.begin(), models.end(), *model) != models.end()) {
        const auto m = name(*model);
        results[c] = std::unexpected(i18n::format(PLACES_TAKEN, m, sys, composition));
      } else {
        const auto module = candidates[c].variant.name();
        results[c] = std::unexpected(i18n::format(NO_MATCH, module, sys, composition));
      }
    }
  }
  // Each candidate is handled in exactly one pass, so every optional is filled by now.
  std::vector<Assignment> out;
  out.reserve(results.size());
  for (auto& r : results) out.push_back(std::move(*r));
  return out;
}

// Names are resolved for all units first, because the test for a shared name needs the full
// picture. Each unit then gets the first refusal that applies, or its slot.
std::vector<Assignment> assign_by_name(const System& system, std::span<const Candidate> candidates) {
  const auto& slots = system.slots;
  // The slot each candidate's names lead to: its names in order, each against the slots in order.
  std::vector<std::optional<std::size_t>> found(candidates.size());
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    for (const std::string& unit_name : candidates[c].names) {
      const std::string wanted = normalised(unit_name);
      for (std::size_t i = 0; i < slots.size() && !found[c]; ++i)
        if (slots[i].name && normalised(*slots[i].name) == wanted) found[c] = i;
      // The first name that matches settles the slot; later names are not tried, even if the unit
      // is then refused.
      if (found[c]) break;
    }
  }

  // Stays empty when no slot is marked master, which switches off both master tests below.
  std::optional<std::size_t> first_master;
  std::string named;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].master && !first_master) first_master = i;
    if (slots[i].name) named += (named.empty() ? "" : ", ") + *slots[i].name;
  }
  // Returns a reference into the system's slots; a slot without a name is shown by its id.
  auto label = [&](std::size_t i) -> const std::string& { return slots[i].name ? *slots[i].name : slots[i].id; };

  std::vector<Assignment> out;
  out.reserve(candidates.size());
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    const Candidate& unit = candidates[c];
    if (!found[c]) {
      const auto& sys = system.name;
      out.emplace_back(std::unexpected(i18n::format(NAME_GIVES_NO_PLACE, sys, named)));
      continue;
    }
    const std::size_t i = *found[c];
    const Slot& slot = slots[i];
    const std::string& here = label(i);
    // A module of no family gives an empty optional, which equals no model, so it is refused here
    // too.
    if (dsp_model_of(unit.variant) != slot.model) {
      const auto model = name(slot.model);
      const auto module = unit.variant.name();
      out.emplace_back(std::unexpected(i18n::format(WRONG_MODULE, here, model, module)));
      continue;
    }
    // The count includes this unit, so 2 means a shared place. Every unit on it is refused, not
    // just the later one, and one with the wrong module still counts.
    if (std::count(found.begin(), found.end(), std::optional<std::size_t>(i)) > 1) {
      out.emplace_back(std::unexpected(i18n::format(NAME_TAKEN, here)));
      continue;
    }
    if (first_master && slot.master && unit.slave) {
      out.emplace_back(std::unexpected(i18n::format(MUST_BE_MASTER, here)));
      continue;
    }
    // The reverse case: a unit that is not a slave, on a place that is not the master's.
    if (first_master && !slot.master && !unit.slave) {
      const std::string& master = label(*first_master);
      out.emplace_back(std::unexpected(i18n::format(MASTER_ELSEWHERE, master)));
      continue;
    }
    out.emplace_back(i);
  }
  return out;
}

}  // namespace speaker_system
