// Loudspeaker systems put to work: a system composed from identified product units, the places
// of a system that connected units take, and comparing units that feed one driver. What a system
// is, and its queries, are the products' vocabulary (products/speaker_system/speaker_system.hpp),
// which this header brings along.
//
// The namespace is `speaker_system`: C's `system()` function already owns the global name
// `system`, and a namespace may not share it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ampwire/model.hpp"
#include "products/speaker_system/speaker_system.hpp"
#include "response/response.hpp"
#include "text/i18n.hpp"

namespace speaker_system {

// ---- composition and assignment ------------------------------------------------------------

// A connected unit offered to the assignment of a system's places.
struct Candidate {
  std::vector<std::string> names;  // configured in the unit, as the amplifier manager lists them
  ampwire::model::ProductVariant variant;
  bool slave = false;  // a slave of an amplifier chain
};

// One identified unit: the product it drives and the side the user placed it on.
struct Placed {
  std::shared_ptr<const product::Product> product;
  Side side = Side::Left;
};

// The most subwoofers a system holds beside its speakers, and alone; a speaker stands on each
// side, one per side. So a system has at most four units.
inline constexpr std::size_t MOST_SUBS_WITH_SPEAKERS = 2;
inline constexpr std::size_t MOST_SUBS = 4;
inline constexpr std::size_t MOST_UNITS = 4;
static_assert(MOST_UNITS == std::max(MOST_SUBS, 2 + MOST_SUBS_WITH_SPEAKERS));

// The system the identified units make: one place per unit, named by role, side and rank, with
// the two equaliser groups of heads and subs when there are both. Refuses a set that makes no
// system (no unit, a monitor on both sides, subs mixing both sides and sides, too many subs, two
// monitors on one side) and a result that fails its check, in the user's language.
std::expected<System, i18n::Message> compose(std::span<const Placed> units);

// Where each candidate goes: a slot index, or why it fits nowhere. By name when some slot of the
// system has a name, else by kind: every unit takes the first free place of its model, units
// that are not slaves preferring places on the right, slaves places on the left.
using Assignment = std::expected<std::size_t, i18n::Message>;
std::vector<Assignment> assign(const System& system, std::span<const Candidate> candidates);
// By the names configured in the units.
std::vector<Assignment> assign_by_name(const System& system, std::span<const Candidate> candidates);

// ---- units feeding one driver -------------------------------------------------------------

// The worst disagreement between the units of one coupling, in the driver's band.
struct Difference {
  i18n::Message first;   // the reference output
  i18n::Message second;  // the output that differs most from it
  double lo_hz = 0;
  double hi_hz = 0;
  double at_hz = 0;
  double db = 0;  // second relative to first; +infinity when one of them plays nothing there
  double degrees = 0;
  Way way = Way::Woofer;

  // The refusal to send settings that would make the units differ.
  i18n::Message refusal() const;
  // The warning that the units already differ.
  i18n::Message mismatch() const;

  friend bool operator==(const Difference&, const Difference&) = default;
};

// One output of a coupling: its name and what it plays, one value per grid frequency.
struct CouplingEntry {
  i18n::Message name;
  std::span<const response::C64> response;
};

// Nothing when the units agree within 0.5 dB and 5° wherever one of them plays (reaches a tenth
// of its own peak), or when there is nothing to compare. The first entry is the reference.
std::optional<Difference> coupling_difference(Way way, std::span<const double> freqs,
                                              std::span<const CouplingEntry> entries);

// The warning that two units hold different programs for the driver.
i18n::Message records_differ(Way way, const i18n::Message& first, const i18n::Message& second);

}  // namespace speaker_system
