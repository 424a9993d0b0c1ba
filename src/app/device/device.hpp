// The amplifier manager: the application's side of the amplifiers. It alone owns the link; it
// keeps one record per connected unit, reads and recognises each unit, places the units in the
// system they form, keeps their session journals, and turns every read and write into a job of
// one first-in first-out queue that goes to the link one at a time. The application builds one
// `Devices` and calls `pump` once per pass on the UI thread; nothing here blocks that thread
// except the few small file operations of a journal.
//
// The manager's parts, each a header of its own, and where their work lives (a header's .cpp of
// the same name aside):
//   the units, the link, the queue and the clock ... fleet.hpp, unit.hpp, port.hpp, queue.hpp
//   the pass, job results and what follows them .... device.cpp, results.cpp, follow.cpp
//   identification, names and passwords ............ identification.hpp, identify.cpp
//   placement in the system ........................ placement.hpp, places.hpp
//   couplings of units that feed one driver ........ couplings.cpp
//   the debounced writes and when they go out ...... debounce.hpp (`Debounced`)
//   equaliser and subwoofer writes ................. writes.hpp (`Writes`), eq_writes.cpp, sub_writes.cpp
//   listening controls, levels and offsets ......... listening.hpp, listen.cpp, offsets.hpp
//   measurement sessions, probes and restores ...... session.hpp, probes.cpp, restore.cpp
//   session journals ............................... journal.hpp
//   amplifier upgrades ............................. upgrade.hpp
//   what the views read of the parts ............... states.hpp
//   what the user wants the units to hold .......... wanted.hpp
// A part's work that the manager hands on under the same name is described here, once; a part's
// header describes what is its own. The texts of each are in its *_texts.cpp.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ampwire/emulator/emulator.hpp"
#include "ampwire/iir.hpp"
#include "app/device/fleet.hpp"
#include "app/device/journal.hpp"
#include "app/device/offsets.hpp"
#include "app/device/port.hpp"
#include "app/device/queue.hpp"
#include "app/device/states.hpp"
#include "app/device/wanted.hpp"
#include "base/clock.hpp"
#include "design/model.hpp"
#include "link/link.hpp"
#include "products/eqmodel.hpp"
#include "products/models/base.hpp"
#include "products/models/models.hpp"
#include "products/product.hpp"
#include "system/system.hpp"
#include "text/i18n.hpp"

namespace measure::session {
struct Probe;
}

namespace app::device {

// The manager's parts (see the index above); the views read them through the manager.
class Debounced;
class Identification;
struct IdentificationContext;
class Listening;
struct ListenContext;
struct Places;
class Placement;
struct PlacementContext;
class Sessions;
struct SessionContext;
class Upgrades;
struct UpgradeContext;
struct SaidRefusals;
struct WriteContext;
struct VolumeEdit;

inline constexpr std::chrono::milliseconds IDENTIFY_FOR{3500};

// Where session journals live: a folder, memory (the demonstration mode), or nowhere.
class Journals {
 public:
  static Journals in_folder(std::filesystem::path folder) { return Journals(std::move(folder)); }
  static Journals in_memory() { return Journals(Memory{}); }
  static Journals unavailable() { return Journals(std::monostate{}); }

  bool available() const { return !std::holds_alternative<std::monostate>(store_); }
  const std::filesystem::path* folder() const { return std::get_if<std::filesystem::path>(&store_); }
  // The serial's journal: nothing when it has none, the reader's refusal for a bad file.
  std::expected<std::optional<journal::Journal>, i18n::Message> get(std::string_view serial) const;
  // Drops the serial's journal; the refusal when its file cannot be deleted.
  std::expected<void, i18n::Message> remove(std::string_view serial);
  // Keeps a journal in memory (the demonstration mode); refused elsewhere with nothing done.
  bool keep(const journal::Journal& journal);
  // Saves the journal durably (in a folder) or keeps it (in memory); refused when unavailable.
  std::expected<void, i18n::Message> save(const journal::Journal& journal);
  // Sets the serial's journal aside for good: archived in a folder, dropped from memory.
  std::expected<void, i18n::Message> archive(std::string_view serial);

 private:
  using Memory = std::map<std::string, journal::Journal, std::less<>>;
  explicit Journals(std::variant<std::monostate, std::filesystem::path, Memory> store) : store_(std::move(store)) {}
  std::variant<std::monostate, std::filesystem::path, Memory> store_;
};

// The link options of this application: the defaults with the catalogue's DSP families.
amplink::LinkOptions link_options();
// A unit's project name, OEM name and module name, trimmed, blank ones left out.
std::vector<std::string> configured_names(const amplink::DeviceSnapshot& snapshot);
// The preset a status plays, 0 read as 1 and above 3 as 3.
std::uint8_t current_preset(const ampwire::status::StatusReport& status);
i18n::Message not_recognised();
i18n::Message locked_item(ampwire::status::ProtectedItem item);
// "both amplifiers", "all 3 amplifiers".
i18n::Message all_units(std::size_t count);
i18n::Message measuring();
// "Not during a measurement or a restoration.": why a control that writes waits.
i18n::Message not_during_session();
// "Reading the amplifiers…": why a control that writes waits while the units are read.
i18n::Message reading_units();
// "Sending to the speakers…": a write waits, is queued or is in flight.
i18n::Message sending_units();
// "Closing…": why a control that writes waits once a close goes, which would cut it short.
i18n::Message closing();
i18n::Message restoring();
i18n::Message sound_cut();
// The message without the full stops that end it, to be set inside a sentence of its own.
i18n::Message without_full_stops(const i18n::Message& message);

// The SHA-256 digest of the demonstration speaker's base configuration: that base is never
// taken for a real speaker's.
inline constexpr std::string_view DEMO_BASE_SHA256 = "3f6e1c4ad0b5b2a3a9fd6d0a4cbd1a0e8f1b7a65c4c32e9b1d2a4f7e60b8c915";

// The refusal without a journal folder.
i18n::Message no_journal_folder();
inline constexpr std::chrono::milliseconds CLOSE_PASS{10};
inline constexpr std::chrono::seconds LINK_SHUTDOWN{4};

// One sub program to build: a unit, its place, a preset and the sub values wanted there.
struct SubRequest {
  std::string key;
  std::size_t slot = 0;
  std::uint8_t preset = 1;
  model::Adjustments adjustments;
};
// The programs of requests written together, in their order, or the first refusal. Coupled
// requests feed one sub driver and get one common sub delay.
std::expected<std::vector<align::Program>, i18n::Message> sub_programs(std::span<const SubRequest> requests,
                                                                       bool coupled, models::Base& base);
// The delays of outputs 1 to 3 of a stored sector image; none when it lacks a channel record.
std::optional<std::array<std::uint32_t, 3>> delays_of(const journal::Image& image);

class Devices {
 public:
  using Base = std::optional<models::Base>;

  // What the manager is built from; tests give a scripted port and their own clock.
  struct Makings {
    std::unique_ptr<LinkPort> link;
    std::optional<std::vector<ampwire::emulator::SharedEmulator>> emulators;  // the demonstration marker
    Journals journals = Journals::unavailable();
    std::shared_ptr<base::Clock> clock = std::make_shared<base::SystemClock>();
    bool activate = true;  // switch the worker's activity on at once
    // The speaker models upgrades are looked up in: the catalogue, or a test's own list (which
    // must outlive the manager).
    models::Models speaker_models = models::MODELS;
  };

  // The manager of the application: the link over USB HID, or over the demonstration units.
  static Devices create(bool demo);
  // A placeholder over an empty emulator link, sending nothing to its worker.
  static Devices idle(bool demo);
  explicit Devices(Makings makings);

  Devices(Devices&&) noexcept;
  Devices& operator=(Devices&&) noexcept;
  ~Devices();

  // ---- the pass and the queue ----
  void pump(Base& base, Wanted& wanted);
  // Queues a job with nothing to record once it succeeds.
  void push(std::string key, Job job, amplink::Op op);
  const JobQueue& queue() const { return fleet_.queue; }
  // When the subwoofer and equaliser writes that wait go out.
  const Debounced& debounced() const { return *debounced_; }
  // Writes are on their way to the units (`writes_on_their_way`): what every part and view that
  // waits for them reads.
  bool sending() const;
  // Some unit is being put back from its journal, not waiting for a password to be.
  bool putting_back() const;
  // Some unit the link lists is `unread`: the manager has no record of it or has not read the
  // preset it plays.
  bool listed_unread() const { return fleet_.listed_unread(); }
  // The start has not read every unit yet: one the link lists or is opening was never read in the
  // preset it plays, or units are expected that the link does not list yet. A preset read again
  // is not this.
  bool first_reads() const;
  // The start still reads: `first_reads`, or a read of a preset a unit never had read waits or
  // runs (its other presets once its place is known).
  // What the start has not read is not known: no count, tick or choice is drawn from it.
  bool start_reading() const;
  // Units the start has read are read again (another preset chosen, names written) while the
  // start is not reading: what was shown of them stays, but a change sent meanwhile would be put
  // over by what the read brings.
  bool reading_again() const;
  // Either: `start_reading` or `reading_again`.
  bool reading() const { return start_reading() || reading_again(); }
  // While a close goes, the reads of units are left unsent, so that what it waits for goes at
  // once; a close that does not go after all gives them back (`JobQueue::leave_reads`).
  void leave_reads(bool leave);
  // The subwoofer or equaliser write goes out at `at`, once the control has rested.
  void send_sub_at(Instant at);
  void send_eq_at(Instant at);
  // While the pointer holds a control down, the writes that wait start their wait again at `t`.
  void hold_off_writes(Instant t);
  // Which outputs play, the volume edit, and the follow-ups a pass owes.
  const Listening& listening() const { return *listening_; }
  // The subwoofers' volume offset stored with the system opened offline.
  void set_offline_sub_offset(std::optional<double> db);
  // Where the measurement session stands, what was kept before a raw measurement, the journals
  // that go soon and the notice of a restore.
  const Sessions& sessions() const { return *sessions_; }

  // ---- job results ----
  void finished(Pending done, const amplink::OpResult& result, Base& base, Wanted& wanted);
  void reassert_mutes(std::string_view key);

  // ---- identification, names and passwords ----
  void reread_except(Base& base, std::optional<std::string_view> except);
  void identify(std::string_view key);
  void stop_identify();
  void ask_password(std::string_view key, bool wrong);
  // The password is kept in memory for the run only and sent with the unlock.
  void unlock(std::string_view key, std::string password);
  Refusal write_project_name_on(std::string_view name, std::optional<std::string_view> only,
                                std::span<const speaker_system::DspModel> models);

  // ---- couplings, gaps and sub refusals ----
  Refusal coupling_gap() const;
  Refusal gap_message() const;
  Refusal compare_couplings(std::span<const Pending> jobs, Base& base, bool strict) const;
  Refusal sub_refusal(const amplink::DeviceSnapshot& snapshot, Base& base) const;

  // ---- placement ----
  std::vector<std::string> product_units() const;
  std::optional<std::string> unit_serial(std::string_view key) const;
  std::optional<speaker_system::Side> side_of(std::string_view key) const;
  void place(std::string_view key, std::optional<speaker_system::Side> side, Base& base, Wanted& wanted);
  void set_subs_shared(bool shared, Base& base, Wanted& wanted);
  void set_system_key(std::optional<std::string> key, Base& base, Wanted& wanted);
  void follow_placement(Base& base, Wanted& wanted, std::optional<std::string_view> except);
  Assignment assignment() const;
  std::optional<std::size_t> slot_of(std::string_view key) const;
  Refusal placement_refusal() const;
  std::size_t subs() const;
  std::vector<std::tuple<std::string, std::string, std::string>> system_units() const;
  bool own_target() const;
  // The only product unit whose role is Sub.
  std::optional<std::string> lone_sub() const;

  // ---- refusals of changes ----
  Refusal refusal() const;
  Refusal base_refusal() const;
  // The writes still to go to one unit, named for the log (its serial and key), in the order they
  // were queued, the one in flight first and marked so.
  struct WritesLeft {
    std::string unit;
    std::vector<std::string> writes;
  };
  // Per unit, in the order the units were first written to; reads are left out.
  std::vector<WritesLeft> writes_left() const;

  // ---- queries ----
  const amplink::LinkState& link_state() const { return fleet_.link->state(); }
  const amplink::DeviceSnapshot* snapshot(std::string_view key) const { return fleet_.link->state().device(key); }
  // The first connected unit that is not a slave, else the first unit.
  const amplink::DeviceSnapshot* main_unit() const;
  bool demo() const { return emulators_.has_value(); }
  Instant now() const { return fleet_.clock->now(); }
  const LinkPort& link() const { return *fleet_.link; }

  // The demonstration units; none outside the demonstration mode.
  const std::optional<std::vector<ampwire::emulator::SharedEmulator>>& emulators() const { return emulators_; }
  const Journals& journals() const { return journals_; }

  // ---- what the application hands over ----
  // What the application's pass hands over before each pump.
  struct Settings {
    bool typing = false;       // the user is typing: the debounced writes wait
    bool all_presets = false;  // a write goes to the unit's other presets as well
    bool dry = false;          // the settings' calibration choice
  };
  void take_settings(const Settings& settings) { settings_ = settings; }
  // An action between two passes that changes which presets a write reaches.
  void set_all_presets(bool all) { settings_.all_presets = all; }
  const Settings& settings() const { return settings_; }
  // Only the input equaliser is written (the policy of this release).
  bool eq_only() const { return eq_only_; }

  // ---- what the identification shows ----
  // The password questions, the first one asked first.
  const std::deque<Question>& questions() const;
  // Drops the first question; a password given is sent with the unlock.
  void answer_question(std::optional<std::string> password);
  // The unit whose lights blink, if one does.
  std::optional<std::string_view> identifying() const;
  // Why coupled units that should hold the same values do not.
  const std::optional<i18n::Message>& coupling_message() const;

  // ---- what the manager shows ----
  // The last refusal or failure, shown until something replaces or clears it.
  const std::optional<i18n::Message>& problem() const { return problem_; }
  // Shows a refusal met by an action on the amplifiers.
  void show_problem(i18n::Message why) { problem_ = std::move(why); }
  // Why measuring waits for a system while it has no key. The systems store rewrites it every
  // pass, so it has a slot of its own: in the manager's notice it would wipe what a restore or
  // a naming left there for the status line in the same pass.
  const std::optional<i18n::Message>& system_notice() const { return system_notice_; }
  void set_system_notice(std::optional<i18n::Message> notice) { system_notice_ = std::move(notice); }

  // ---- the system the units form ----
  const SystemRef& system() const;
  // The speaker model the units are recognised as, if any.
  const models::ModelRef& model() const;
  // The system of a record opened without its amplifiers.
  const std::optional<SystemRef>& offline_system() const;
  // Opens or closes a record without its amplifiers; the caller follows the placement.
  void use_offline_system(std::optional<SystemRef> system);
  // Opens a record of a known speaker model without its amplifiers: the model's system, with its
  // base configuration, at once. None closes it; the system empties only while no unit is there.
  void set_offline_model(models::ModelRef model, Base& base, Wanted& wanted);
  // The model of this canonical name among those the manager knows; none when it knows none.
  models::ModelRef speaker_model(std::string_view canonical_name) const;
  // The key of the record the system is kept under, once it has one.
  const std::optional<std::string>& system_key() const;
  const Sides& sides() const;
  bool subs_shared() const;
  // A record's places: the sides its units had and whether its subwoofers share one signal.
  // The caller follows the placement.
  void take_places(const Sides& sides, bool subs_shared);

  // The record of each connected unit, by key.
  const std::map<std::string, Unit, std::less<>>& units() const { return fleet_.units; }

 private:
  friend struct DevicesRig;

  std::optional<std::vector<ampwire::emulator::SharedEmulator>> emulators_;
  Journals journals_ = Journals::unavailable();
  std::unique_ptr<Identification> identification_;
  Settings settings_;
  bool eq_only_ = true;
  std::optional<i18n::Message> problem_;
  std::optional<i18n::Message> system_notice_;
  std::unique_ptr<Placement> placement_;

  // The manager's own steps, called by its parts and its pass.
  void event(const amplink::LinkEvent& event, Base& base, Wanted& wanted);
  void queue_reads(const amplink::DeviceSnapshot& snapshot);
  void follow_model(Base& base, Wanted& wanted, std::optional<std::string_view> except);
  void install_guard_of(std::string_view key, std::uint8_t preset, Base& base);
  Refusal gap_refusal(std::span<const std::string> keys) const;
  // The parts of a pass that follow connected units, sessions and debounced writes.
  void firmware_note(Base& base) const;
  void connected(const amplink::DeviceSnapshot& snapshot, Base& base, Wanted& wanted);
  void disconnected(std::string_view key, Base& base, Wanted& wanted);
  void operation_done(std::string_view key, std::uint64_t ticket, const amplink::OpResult& result, Base& base,
                      Wanted& wanted);
  void send_next();
  void check_couplings(Base& base);

  // Job results by family.
  void current_result(Pending& pending, const amplink::OpResult& result, Base& base, Wanted& wanted);
  void other_result(Pending& pending, const amplink::OpResult& result, Base& base);
  void failed(const Pending& job, const amplink::LinkError& error);
  // A read that came back, brought something or failed: its preset was read once when no other
  // read of it waits (`Unit::read_once`).
  void note_read(const Pending& done);

  // Measurement sessions, stop and restore.
 public:
  // Journals every connected writable unit before anything changes; the state is then Measuring.
  Refusal begin_session();
  // The probes of the planned (target index, unit key) pairs, each journaled and guarded, in the
  // targets' order; the first refusal ends the call (the caller then ends the session).
  std::expected<std::vector<measure::session::Probe>, i18n::Message> arm_probes(
      std::span<const std::pair<std::size_t, std::string>> targets, Base& base);
  // Records the temporary program a unit is about to play, on disk before it can reach the unit.
  Refusal record_temporary(std::string_view key, std::optional<journal::Image> image, bool fir_switch,
                           std::uint8_t fir_flags);
  // The journaled units (key, copy of the journal), slaves last.
  std::vector<std::pair<std::string, journal::Journal>> journaled(bool with_restoring) const;
  // What each unit holds in the preset it plays, kept for the journals of a session that follows
  // a raw measurement.
  void keep_before_raw();
  // What was kept before a raw measurement no longer counts.
  void forget_before_raw();
  void end_session();
  void end_session_muted();
  // Mutes every reachable unit and puts the journaled ones back with their outputs muted.
  void emergency_stop();
  void restore_sound();
  void clear_refusal();
  // The information the status line shows until something else is done.
  void set_notice(std::optional<i18n::Message> notice);
  // The tone controls' values go back with the next equaliser write.
  void restore_tones_next();
  // What the caller of `close` follows while it runs (the application takes a second close
  // signal there): the manager once per pass of the wait, and the moment the passes are over and
  // the link's own shutdown begins.
  struct CloseWatch {
    std::function<void(const Devices&)> each_pass;
    std::function<void()> link_closing;
  };
  // Ends the manager at exit: a running session is muted and put back, pending writes flushed,
  // reads still waiting dropped, all within `deadline` plus the link's own shutdown time.
  static void close(Devices devices, Base& base, const Wanted& wanted, std::chrono::nanoseconds deadline,
                    const CloseWatch& watch = {});
  std::vector<std::uint8_t> ready_presets(std::string_view key, const Base& base) const;
  std::array<bool, 3> presets_ready(const Base& base) const;

 private:
  // What the measurement session works over.
  SessionContext session_context();
  // What the placement's actions work over.
  PlacementContext placement_context();
  // What the identification and the reads of units work over.
  IdentificationContext identification_context();
  void follow_startup_volume(const VolumeEdit& edit);

  // Work of the follow-ups and writes that the pass calls.
  void queue_sub(Base& base, Wanted& wanted);
  void queue_eq(Base& base, Wanted& wanted);

  // Writes of equaliser, subwoofer, offsets and listening controls.
 public:
  // Whether a change may be sent now; a refusal shows as the manager's problem.
  bool accept_change();
  // The equaliser's switch, to every unit; refused whole while a coupled unit is missing.
  void set_eq_on(bool on);
  // The main amplifier's values become the wanted ones, and every unit is written again.
  void resync(Wanted& wanted);
  // The volume offset a unit's preset will have once the queued offsets are sent.
  double volume_offset_soon(std::string_view key, std::uint8_t preset) const;

  // The lowest low-pass of the subwoofers whose presets are low-pass modes.
  std::optional<double> subs_lowpass_hz() const;

  // Levels and preset volume offsets, per side; values beyond ±12 dB are limited.
  Offsets preset_offsets() const;
  std::optional<double> subs_volume_offset_db() const;
  std::vector<std::pair<speaker_system::Side, double>> subs_knob_db() const;
  // The unit that volume changes are measured from.
  const amplink::DeviceSnapshot* volume_reference() const;
  void set_volume_offsets(const Offsets& offsets);
  // Moves the subwoofers of the given sides (every side when none is given).
  void shift_sub_levels(const std::optional<std::vector<speaker_system::Side>>& only, double change_db);
  void reset_levels();

  // Listening controls.
  void select_preset(std::uint8_t preset);
  // The preset the system plays; none without a connected unit.
  std::optional<std::uint8_t> preset() const;
  void set_volume(double volume_db);
  // Each connected unit's master volume less the reference's (all 0 without a reference).
  std::vector<std::pair<std::string, double>> volume_offsets(const amplink::DeviceSnapshot* reference) const;
  void set_input(ampwire::status::Source source);
  void set_listen(Listen selection);
  std::array<bool, 3> listen_mutes(std::string_view key, Listen selection) const;
  void write_settings(const ampwire::settings::SettingsUpdate& update);
  void write_unit_settings(std::string_view key, const ampwire::settings::SettingsUpdate& update);
  // Whether two units that should hold the same values hold different ones.
  bool settings_differ(const Wanted& wanted, const Base& base) const;
  void unmute_global_muted();
  // The record of the unit at that path, if it is connected.
  const Unit* unit_of(std::string_view key) const { return fleet_.unit_of(key); }

 private:
  // What the writes and the listening controls work over.
  WriteContext write_context();
  ListenContext listen_context();
  // Where the placement put the units.
  Places places() const;

  bool is_slave(const amplink::DeviceSnapshot& snapshot) const;

  Fleet fleet_;
  std::unique_ptr<Debounced> debounced_;
  std::unique_ptr<SaidRefusals> said_;
  std::unique_ptr<Listening> listening_;
  std::unique_ptr<Sessions> sessions_;

  // Amplifier upgrades.
 public:
  using Placing = device::Placing;

  // The upgrade in progress or just ended.
  const Upgrades& upgrades() const { return *upgrades_; }
  // What may be offered now: none under the equaliser-only policy, while an upgrade runs or while
  // the base may not change; else the offer of the unit holding the oldest version, or a
  // completion when units of the model lack presets.
  std::optional<device::upgrade::Offer> upgrade_offer() const;
  // Why the offer cannot start now.
  Refusal upgrade_refusal(const device::upgrade::Offer& offer) const;
  // The units upgraded together and their places in the new version, sorted by key, or why not.
  std::expected<Placing, i18n::Message> upgrade_units(const device::upgrade::Offer& offer) const;
  // Queues the base installations and makes the record; refused as `upgrade_refusal` and
  // `upgrade_units` refuse.
  std::expected<void, i18n::Message> start_upgrade(const device::upgrade::Offer& offer, const Wanted& wanted);
  // Sends the logo again to the units where it failed, once the upgrade is done.
  void retry_logo();
  // Forgets an upgrade that is done or stopped; a running one stays.
  void close_upgrade();
  // The offer of an upgrade just done whose after-step in the application has not run yet; once
  // asked, it has.
  std::optional<device::upgrade::Offer> settle_upgrade();

 private:
  // What the upgrade works over.
  UpgradeContext upgrade_context();
  // Whether that preset already holds the newer version's base configuration.
  bool holds_newer_base(std::string_view key, std::uint8_t preset, const ampwire::iir::PresetSector& sector);

  std::unique_ptr<Upgrades> upgrades_;
};

// Amplifiers are on their way: the link lists units, is opening one it found, or runs the
// demonstration's simulated ones, which always come. (A unit found that cannot be opened is not
// on its way: the no-speaker notice says what may hold it.) Until they are read, nothing can be
// said of the workflow: no "no speaker" notice, and no step cards for units not yet identified.
bool units_expected(const Devices& devices);

}  // namespace app::device
