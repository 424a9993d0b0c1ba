// The record of an amplifier upgrade: the units of one speaker rewritten together with a newer
// version of its speaker model (base configuration in their presets, then their names, then the
// display logo), or with the base configuration they lack (a completion). The amplifier manager
// (app/device/device.hpp) holds its `Upgrades` part, which decides what starts, queues the jobs,
// keeps the one record and advances it with each finished job; the upgrade window reads it. UI
// thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ampwire/iir.hpp"
#include "app/device/fleet.hpp"
#include "app/device/states.hpp"
#include "app/device/wanted.hpp"
#include "link/link.hpp"
#include "products/models/base.hpp"
#include "products/models/models.hpp"
#include "text/i18n.hpp"
// The upgrade paths of the speaker models; named by its path, since this header's own name
// would be found first.
#include "products/upgrade.hpp"

namespace app::device::upgrade {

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
  const UpUnit* unit(std::string_view key) const;
  // The first failed step, looking at each unit in order and within it at base, name, logo.
  const Step* first_failure() const;
};

// "The amplifiers are being updated: this change is not sent."
i18n::Message updating();
// "Please wait: the amplifiers' settings are still being read or sent."
i18n::Message wait_for_reads();

}  // namespace app::device::upgrade

namespace app::device {

class Debounced;
class Identification;
class Sessions;

// What an upgrade works over: the connected units, what it changes of the manager's other parts,
// and the few steps of the manager it calls.
struct UpgradeContext {
  Fleet& fleet;
  Debounced& debounced;
  Sessions& sessions;
  Identification& identification;
  std::optional<i18n::Message>& problem;                // the manager's
  const models::ModelRef& playing;                      // the model the system plays
  bool all_presets = false;                             // a write goes to the units' other presets as well
  std::function<void(std::optional<models::Base>&)> reread;  // every unit is read again
  std::function<void(std::string_view)> reassert_mutes;
  std::function<void(const amplink::DeviceSnapshot&)> queue_reads;
  std::function<void(bool)> set_eq_on;
};

// The manager's upgrade: what may be offered and who takes part, the record of the one in
// progress or just ended, the jobs it queues and how each finished job moves it on, the values it
// puts back once done, the newer version's base configuration that tells a preset already
// upgraded, and the presets units lack of their model.
class Upgrades {
 public:
  using Placing = device::Placing;
  using Base = std::optional<models::Base>;
  using Context = UpgradeContext;

  // `models`: where upgrades are looked up, the catalogue or a test's own list (which must
  // outlive the manager).
  explicit Upgrades(models::Models models = models::MODELS) : models_(models) {}

  const std::optional<upgrade::Upgrading>& record() const { return record_; }
  models::Models models() const { return models_; }
  bool runs() const { return record_ && record_->runs(); }
  // Whether the unit is one of the upgrade's, running or ended.
  bool takes_part(std::string_view key) const { return record_ && record_->unit(key); }

  // What may be offered now: none while an upgrade runs or while the base may not change; else
  // the offer of the unit holding the oldest version, or a completion when units of the model
  // the system plays lack presets.
  std::optional<upgrade::Offer> offer(const Fleet& fleet, const models::ModelRef& playing, bool base_refused) const;
  // Why the offer cannot start now; `refused` is the manager's refusal of any change.
  Refusal refusal(const upgrade::Offer& offer, const Fleet& fleet, Refusal refused, bool identifying) const;
  // The units upgraded together and their places in the new version, or why not.
  std::expected<Placing, i18n::Message> placing(const upgrade::Offer& offer, const Fleet& fleet) const;
  // Queues the base installations and makes the record, once the offer may start.
  std::expected<void, i18n::Message> start(const Context& context, const upgrade::Offer& offer, const Wanted& wanted);
  void retry_logo(Fleet& fleet);
  void close();
  // The offer of an upgrade just done whose after-step has not run yet; once asked, it has.
  std::optional<upgrade::Offer> settle();

  // The result of an upgrade job: the record moves on, or the upgrade stops.
  void finished(const Context& context, std::string_view key, const amplink::Op& op, const amplink::OpResult& result,
                Base& base, Wanted& wanted);
  // The progress of the upgrade job in flight under that ticket.
  void progress(const JobQueue& queue, std::uint64_t ticket, const ampwire::client::Progress& progress);
  // A unit gone: a running upgrade it took part in stops, and the others are read again.
  void lost(const Context& context, std::string_view key);
  // The values wanted when the upgrade began go back, once it is done, the units are read and
  // the system plays the model it installed.
  void put_back(const Context& context, Wanted& wanted);

  // Whether units of the model lack presets, for an upgrade that completes them.
  bool lacks_presets() const { return !missing_.empty(); }
  // The presets the unit lacks of its model.
  std::vector<std::uint8_t> missing_presets(std::string_view key) const {
    const auto it = missing_.find(key);
    return it == missing_.end() ? std::vector<std::uint8_t>{} : it->second;
  }
  void forget_missing() { missing_.clear(); }

  // Whether that preset of a unit so named, at that place, already holds the base configuration
  // of the newer version offered to it.
  bool holds_newer_base(const models::SpeakerName& named, std::string_view place, std::uint8_t preset,
                        const ampwire::iir::PresetSector& sector);

 private:
  // Upgrade jobs to queue, in order: a unit's key and the operation.
  using Sends = std::vector<std::pair<std::string, amplink::Op>>;

  static void queue(Fleet& fleet, const Sends& sends);
  // Takes the record of an upgrade whose installations are queued; a unit that lacks no preset
  // goes straight on to its name.
  Sends begin(upgrade::Upgrading record);
  // Drops the queued upgrade jobs (the one in flight finishes); Done after the logo stage, else
  // Stopped.
  void stopped(Fleet& fleet);
  // Done after the logo stage, else Stopped.
  void stop();
  // A unit's step of that operation ended well: an installation counts its preset out, and the
  // base step ends with the last one. The next stage's jobs once every unit has finished.
  Sends succeeded(std::string_view key, const amplink::Op& op);
  // A unit's step failed. A failed logo ends the upgrade once no upgrade job is left.
  void failed(std::string_view key, amplink::OpKind kind, const i18n::Message& why, bool jobs_left);
  // A unit gone while the upgrade runs: its unfinished steps fail and the upgrade stops. Whether
  // it was one of the running upgrade's.
  bool lose(std::string_view key);
  // The share done of the installation or logo in flight on that unit.
  void progressed(std::string_view key, amplink::OpKind kind, float fraction);
  // Whether the values wanted when the upgrade began are still to go back, now that it is done
  // and the system plays the model it installed.
  bool owes_values(const models::ModelRef& playing) const;
  // Those values, owed no longer.
  Values take_values();
  // One stage further when every unit has finished the current one.
  Sends advance();

  friend struct DevicesRig;

  std::optional<upgrade::Upgrading> record_;
  std::optional<models::Base> newer_base_;  // kept for `holds_newer_base`
  models::Models models_;
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> missing_;  // by key
};

}  // namespace app::device
