// The record of an amplifier upgrade: the units of one speaker rewritten together with a newer
// version of its speaker model (base configuration in their presets, then their names, then the
// display logo), or with the base configuration they lack (a completion). The amplifier manager
// (app/device/device.hpp, "Amplifier upgrades") keeps one record and advances it with each finished
// job; the upgrade window reads it. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/device/wanted.hpp"
#include "text/i18n.hpp"
// The upgrade paths of the speaker models; named by its path, since this header's own name
// would be found first.
#include "products/upgrade.hpp"

namespace app::device::upgrade {

// What the window offers and the manager carries out: the upgrade path of subsystem 5. Its
// `resume` flag marks a completion (the base configuration of the current version installed into
// the presets that lack it), which the manager makes itself.
using Offer = ::upgrade::Upgrade;

// One step of one unit.
struct Step {
  enum class Kind : std::uint8_t { Waiting, Running, Done, Failed, NotNeeded };
  Kind kind = Kind::Waiting;
  float progress = 0.0f;   // Running only
  i18n::Message message;   // Failed only

  static Step waiting() { return {}; }
  static Step running(float progress) { return {Kind::Running, progress, {}}; }
  static Step done() { return {Kind::Done, 0.0f, {}}; }
  static Step failed(i18n::Message why) { return {Kind::Failed, 0.0f, std::move(why)}; }
  static Step not_needed() { return {Kind::NotNeeded, 0.0f, {}}; }

  bool is(Kind k) const { return kind == k; }
  // Done or not needed: nothing left to do.
  bool finished() const { return kind == Kind::Done || kind == Kind::NotNeeded; }
  // Its share of the progress, 0 to 1.
  float value() const;
};

enum class Stage : std::uint8_t { Base = 0, Rename = 1, Logo = 2, Done = 3, Stopped = 4 };

// One unit of an upgrade.
struct UpUnit {
  std::string key;
  std::string serial;  // trimmed
  std::vector<std::uint8_t> presets;  // still to install, in order
  Step base;
  Step name;
  Step logo;
  std::size_t slot = 0;  // its place in the new version's system
  std::uint64_t weight = 0;  // presets to install when the upgrade began
  bool has_display = false;
};

struct Upgrading {
  std::vector<UpUnit> units;  // sorted by key
  Values values;              // the wanted values when the upgrade began
  Offer offer;
  bool put_back = false;  // the wanted values go back once the upgrade is done
  bool handled = false;   // the application's after-upgrade step has run
  Stage stage = Stage::Base;

  // Base, Rename or Logo: changes are refused and the record cannot be closed.
  bool runs() const { return stage < Stage::Done; }
  // Over all units: the base step weighs its presets, the naming 0.05, the logo 3 (when needed).
  float progress() const;
  UpUnit* unit(std::string_view key);
  // The first failed step, looking at each unit in order and within it at base, name, logo.
  const Step* first_failure() const;
};

// "The amplifiers are being updated: this change is not sent."
i18n::Message updating();
// "Please wait: the amplifiers' settings are still being read or sent."
i18n::Message wait_for_reads();

}  // namespace app::device::upgrade
