// The record the amplifier manager keeps of one connected unit: what it read of the current
// preset and the others, how it recognised the unit, its journal, its warning and the restore that
// puts it back. UI thread only.
#pragma once

#include <bitset>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "ampwire/eq.hpp"
#include "ampwire/iir.hpp"
#include "app/device/journal.hpp"
#include "design/model.hpp"
#include "products/eqmodel.hpp"
#include "products/models/names.hpp"
#include "products/product.hpp"
#include "text/i18n.hpp"

namespace app::device {

// A moment on the manager's clock.
using Instant = std::chrono::steady_clock::time_point;

// A warning shown beside a unit.
struct Warning {
  enum class Kind : std::uint8_t { Temporary, Reprogrammed, Journal };
  Kind kind = Kind::Temporary;
  i18n::Message journal;  // why the journal could not be read or removed (Journal only)

  static Warning temporary() { return {Kind::Temporary, {}}; }
  static Warning reprogrammed() { return {Kind::Reprogrammed, {}}; }
  static Warning of_journal(i18n::Message why) { return {Kind::Journal, std::move(why)}; }

  i18n::Message message() const;
  friend bool operator==(const Warning&, const Warning&) = default;
};

// What a unit holds in one preset.
struct Held {
  std::optional<journal::Image> image;
  std::optional<model::Adjustments> holds;
  std::optional<ampwire::eq::EqBlock> eq_block;
  std::optional<eqmodel::EqModel> holds_eq;
};

// Why a unit is put back from its journal.
enum class Cause : std::uint8_t { Attach, End, Stop, Sound };

// A unit being put back from its journal.
struct Restore {
  std::uint64_t id = 0;
  Cause cause = Cause::Attach;
  journal::Journal journal;
  bool locked = false;
  std::optional<ampwire::iir::PresetSector> sector;
  std::optional<ampwire::eq::EqBlock> eq;
  bool writing = false;
};

// One connected unit.
struct Unit {
  std::optional<std::uint8_t> preset;  // the preset the four values below describe
  std::optional<model::Adjustments> holds;
  std::optional<eqmodel::EqModel> holds_eq;
  std::vector<i18n::Message> eq_notes;
  std::optional<journal::Image> image;
  std::optional<ampwire::eq::EqBlock> eq_block;
  bool read = false;  // the preset it plays is read
  // The presets whose read came back once since the unit was connected (bit p - 1 for preset p),
  // whatever it brought. The start reads what is not known yet; a later read of one of these (another
  // preset chosen, names written) only reads it again. A unit plugged again has a new record and
  // is read as at the start.
  std::bitset<3> read_once;
  bool recognised = false;
  std::optional<models::SpeakerName> named;
  product::ProductRef product;
  std::optional<i18n::Message> problem;
  std::optional<journal::Journal> journal;
  std::optional<Warning> warning;
  bool mutes_set = false;
  std::optional<Instant> settings_at;
  std::optional<Restore> restore;
  bool interrupted = false;
  std::map<std::uint8_t, Held> others;

  // Replaces the warning; the application no longer vouches for the unit's mutes.
  void warn(Warning w) {
    warning = std::move(w);
    mutes_set = false;
  }
  // Forgets everything read of the current preset, so that no two presets ever mix.
  void forget_preset();
  bool read_once_in(std::uint8_t p) const { return p >= 1 && p <= read_once.size() && read_once.test(p - 1u); }
};

// A unit the link lists is unread while the manager has no record of it yet (null) or has not read
// the preset it plays: what it holds is not known. The one test of it, for every part that asks.
inline bool unread(const Unit* unit) { return !unit || !unit->read; }

}  // namespace app::device
