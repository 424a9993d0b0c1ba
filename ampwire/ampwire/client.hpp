// The client of one open ZEV3 module: every device operation of the library is a method of
// `Zev3<T>`, generic over the report carrier (USB HID or the emulated amplifier). This header
// holds the client record, its timing record, events and progress, and the declaration of every
// operation; the definitions live per area under ampwire/client/ and are included at the end.
//
// A client belongs to the thread that created it (the link worker) and is never shared: nothing
// in it is locked. Every call blocks that thread until its exchanges are done; all waiting (write
// pacing, reply time-outs, storage pauses, preset loads) goes through the injected clock, so tests
// and the demonstration mode run in virtual time.
//
// Errors every device call may return, beside its own: Disconnected (the module was lost; the
// client stays gone for good), the safety gate's Refused/Unsupported (nothing was written),
// Timeout (no reply, retries used up) and NotResponding (too many time-outs in a row).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ampwire/eq.hpp"
#include "ampwire/eq_write.hpp"
#include "ampwire/error.hpp"
#include "ampwire/fir.hpp"
#include "ampwire/gate.hpp"
#include "ampwire/identify.hpp"
#include "ampwire/iir_upload.hpp"
#include "ampwire/logo.hpp"
#include "ampwire/model.hpp"
#include "ampwire/packet.hpp"
#include "ampwire/status.hpp"
#include "ampwire/status_edit.hpp"
#include "ampwire/storage.hpp"
#include "ampwire/transport.hpp"
#include "base/clock.hpp"

namespace ampwire::client {

using Duration = std::chrono::nanoseconds;
using TimePoint = base::Clock::TimePoint;

// Durations, limits and switches of one client, copied whole into it by its creator.
struct Timing {
  Duration write_gap = std::chrono::milliseconds(10);
  Duration reply_timeout = std::chrono::milliseconds(500);
  Duration long_reply_timeout = std::chrono::seconds(1);
  Duration config_write_timeout = std::chrono::milliseconds(1500);
  Duration erase_timeout = std::chrono::seconds(2);
  Duration service_timeout = std::chrono::seconds(1);
  Duration identify_settle = std::chrono::milliseconds(50);
  Duration identify_retry_interval = std::chrono::milliseconds(250);
  Duration erase_pause = std::chrono::milliseconds(400);
  Duration page_pause = std::chrono::milliseconds(50);
  Duration load_initial_sleep = std::chrono::milliseconds(200);
  Duration load_poll_interval = std::chrono::milliseconds(50);
  Duration load_grace = std::chrono::seconds(1);
  Duration load_timeout = std::chrono::seconds(10);
  Duration load_release_interval = std::chrono::seconds(5);
  Duration volume_settle = std::chrono::milliseconds(500);
  Duration display_bootloader_pause = std::chrono::seconds(5);
  std::uint32_t max_consecutive_timeouts = 3;
  // Skips the safety gate and the protection checks. For tests only: it is never read from the
  // environment or the settings.
  bool gate_off = false;
  bool write_crc_slots = true;
  std::uint8_t read_retries = 2;
  std::uint8_t identify_retries = 3;
  std::uint8_t flash_write_attempts = 4;
  std::uint8_t eeprom_write_attempts = 3;

  // The duration a request's reply time-out names.
  Duration timeout_of(packet::ReplyTimeout t) const;
  // Retries of a retry class: read_retries, 1, 1, 0.
  unsigned retries_of(packet::RetryClass c) const;
};

// A change seen since the owner last took the events.
struct Event {
  struct Status {
    status::StatusReport new_;  // the report just decoded ("new" is a keyword)
    std::optional<status::StatusReport> old;  // absent for the first report
    status::ChangeSet changes;  // all 30 bits for the first report
  };
  struct Gone {};

  std::variant<Status, Gone> value;

  bool is_gone() const { return std::holds_alternative<Gone>(value); }
  const Status* status() const { return std::get_if<Status>(&value); }
};

// Progress of a long operation: the step's name and counts of its units.
struct Progress {
  std::string_view stage;  // a static text, e.g. "flash write"
  std::size_t done = 0;
  std::size_t total = 0;
};
using ProgressFn = std::function<void(const Progress&)>;
// Progress of a step inside a longer operation, with the step's name (a static text).
using StageProgressFn = std::function<void(std::string_view stage, const Progress&)>;

// A reply matcher's answer about one incoming report.
enum class ReplyVerdict : std::uint8_t {
  Accept,   // this is the reply
  Status,   // a status report: handle it and keep waiting
  Discard,  // drop it and keep waiting
  Default,  // the expected code is the reply, a 0x05 a status, anything else dropped
};
using Matcher = std::function<ReplyVerdict(const packet::Report&)>;

// The global mute in `set_mutes`.
enum class GlobalMute : std::uint8_t { Muted, Unmuted, Unchanged };
// One output channel's mute in `set_mutes`; channels count from 1.
struct ChannelMute {
  std::uint8_t channel = 1;
  bool muted = false;
};

// A master-volume write waiting to be seen applied: when it completed, and the status read
// just before it.
struct PendingVolume {
  TimePoint at;
  status::StatusReport before;
};

template <transport::Transport T>
class Zev3 {
 public:
  static constexpr std::size_t MAX_EVENTS = 256;
  static constexpr std::size_t MAX_DRAIN = 256;

  // No report is exchanged. The clock must outlive the client.
  Zev3(T transport, model::Model model, Timing timing, base::Clock& clock)
      : transport_(std::move(transport)), timing_(timing), gate_(model), model_(model), clock_(&clock) {}

  // ---- what the owner reads --------------------------------------------------------------
  model::Model model() const { return model_; }
  const std::optional<Identity>& identity() const { return identity_; }
  // The latest status report decoded from this module; absent until one came.
  const std::optional<status::StatusReport>& status() const { return status_; }
  const Timing& timing() const { return timing_; }
  bool gone() const { return gone_; }
  bool first_generation() const { return gate_.first_generation(); }
  const Gate& gate() const { return gate_; }
  std::uint32_t consecutive_timeouts() const { return consecutive_timeouts_; }
  const std::optional<PendingVolume>& pending_volume() const { return pending_volume_; }
  // The link raises the display-module allowance around a logo upload; nothing else does.
  void set_allowance(Gate::Allowance a, bool raised) { gate_.set_allowance(a, raised); }
  T& transport() { return transport_; }
  base::Clock& clock() { return *clock_; }

  // ---- exchange (client/core.hpp) --------------------------------------------------------

  // A request built by the packet module, with its own expected reply, time-out and retry
  // class. Absent when the request awaits no reply.
  error::Result<std::optional<packet::Report>> send(const packet::Request& request);
  // `send` where a reply is required: a request without one is written and then refused with
  // InvalidArgument "{summary} has no reply; use send()".
  error::Result<packet::Report> request(const packet::Request& request);
  // The general exchange: gone check, safety gate, pacing, drain, write, reply matching,
  // retries and the consecutive time-out limit.
  error::Result<std::optional<packet::Report>> exchange(const packet::Request& request, bool await_reply,
                                                         std::uint8_t expected, Duration reply_timeout,
                                                         unsigned retries, packet::RetryClass retry_class,
                                                         const Matcher& matcher);
  // Reads and handles the reports already waiting (at most 256); the number read.
  error::Result<std::size_t> drain();
  // 05 01 (06 02 on first-generation firmware), decoded; the cache and events are updated.
  error::Result<status::StatusReport> read_status();
  // Every queued event, oldest first; the queue is left empty.
  std::vector<Event> take_events();
  // Locked when the amplifier's password lock protects `item`; judged on the cached status, or
  // on a fresh one when none is cached. Passes with the gate off.
  error::Result<void> ensure_allowed(status::ProtectedItem item);

  // ---- storage sessions (client/storage.hpp) ---------------------------------------------

  // One session of at most one program page: begin (echo checked), appends of 32 bytes,
  // commit. Begin and appends are restarted on a time-out or protocol error, three attempts in
  // all. A lost commit reply counts as success: every caller verifies by reading back.
  // BusFailure for a non-zero commit status.
  error::Result<void> session_write(storage::Memory memory, std::uint32_t address, std::span<const std::uint8_t> data);
  // Writes an image into the host area of flash, sector by sector, each page verified by
  // reading back. Refuses before any exchange a base that is not sector-aligned
  // (InvalidArgument) and a padded range outside 0x10000..0x28000 (Refused). FlashWriteFailed
  // when a page stays wrong after the attempts.
  error::Result<storage::FlashWriteReport> flash_write(std::uint32_t base, std::span<const std::uint8_t> image,
                                                       const ProgressFn& progress = {});
  // Writes EEPROM in pieces that do not cross a 32-byte page, each verified by reading back.
  // OutOfRange "EEPROM write end" past 0x10000; VerifyFailed when a piece stays wrong.
  error::Result<void> eeprom_write(std::uint16_t address, std::span<const std::uint8_t> data);
  // Reads in chunks of 32 bytes; OutOfRange "storage read end" past `limit`. An invalid reply
  // is read again, three times at most.
  error::Result<std::vector<std::uint8_t>> storage_read_chunks(storage::Memory memory, std::uint32_t address,
                                                               std::size_t length, std::uint32_t limit);

  // ---- identification (client/identify.hpp) ----------------------------------------------

  // 32 bytes of EEPROM as text: the leading printable run (an erased field gives "").
  error::Result<std::string> read_eeprom_string(std::uint16_t address);
  // The whole identification; on an error the previous identity stays. Bootloader, Protocol
  // "device not ready (06 01 device type 0)" and ModelMismatch are its own errors.
  error::Result<Identity> identify();

  // ---- status writes (client/status_write.hpp) -------------------------------------------

  // The read-modify-write-verify cycle: read the status, let `edit` (a callable taking
  // `status::StatusEdit&` and returning Result<void>) change a SET made from it, send it once,
  // and confirm it by the reply or, after a lost reply, by a fresh status; at most two attempts.
  // An edit that changes nothing sends nothing. NotApplied when both attempts were not applied.
  template <class Edit>
  error::Result<status::StatusReport> write_status(Edit&& edit);

  // ---- presets (client/presets.hpp) ------------------------------------------------------

  // Makes preset p active and waits for its load. OutOfRange "preset" before any exchange.
  error::Result<status::StatusReport> select_preset(std::uint8_t preset);
  // Waits until the amplifier has finished a preset load; LoadTimeout after load_timeout.
  error::Result<status::StatusReport> wait_for_load();
  // 08 02, then the wait for the load.
  error::Result<status::StatusReport> reload_active_preset();

  // ---- volumes, mutes, inputs, noise (client/volumes.hpp) --------------------------------

  // The master volume, keeping the global mute as it was (a second SET when the firmware
  // dropped it). OutOfRange "dB value" / "master volume (dB)" before any SET.
  error::Result<status::StatusReport> set_volume_db_keep_mute(double db);
  // Waits (at most volume_settle after it) until the last volume write shows applied.
  error::Result<void> settle_pending_volume();
  error::Result<status::StatusReport> wait_volume_applied_since(bool muted_before, TimePoint since,
                                                                double volume_before);
  error::Result<status::StatusReport> set_global_mute(bool muted);
  // OutOfRange "channel" for a channel outside 1..3 (ZEV3-213) or 1..4 (ZEV3-224), no SET sent.
  error::Result<status::StatusReport> set_mutes(GlobalMute global, std::span<const ChannelMute> channels);
  error::Result<status::StatusReport> set_channel_mute(std::uint8_t channel, bool muted);
  // The input of a preset, or of the active preset when none is given.
  error::Result<status::StatusReport> set_input(std::optional<std::uint8_t> preset, status::Source source);
  // 08 1E 01; Protocol when the amplifier does not start it.
  error::Result<void> start_noise();
  // 08 1E 00, then the channel mutes that were set are written again (cleared, then set).
  error::Result<status::StatusReport> stop_noise();

  // ---- input equaliser (client/eq.hpp) ---------------------------------------------------

  // One preset's block into flash: its CRC slot marked invalid first (with `write_crc_slots`),
  // the block's sector erased and programmed, then the slot filled with the CRC of the
  // coefficient words. OutOfRange "preset"; after a failure the slot stays invalid.
  error::Result<storage::FlashWriteReport> write_eq_block(std::uint8_t preset,
                                                          std::span<const std::uint8_t, eq::BLOCK_LEN> block,
                                                          const ProgressFn& progress = {});
  // The equaliser switch of each listed preset, in one status write; nothing is sent when every
  // switch already is as asked. Locked (Equalizer) when the amplifier's lock protects it.
  error::Result<status::StatusReport> set_eq_active_many(std::span<const std::uint8_t> presets, bool active);
  // Waits out a preset load, then sends the equaliser reload (64 03) when the active preset is
  // listed. Whether it was sent, and the status read.
  error::Result<std::pair<bool, status::StatusReport>> eq_reload_if_active(std::span<const std::uint8_t> presets);
  // The whole write: the block of each target preset (EEPROM on first-generation firmware),
  // the reload of the active one, and the switches as `equaliser.active` says (off before the
  // blocks, on after the reload). Refuses before anything is sent what `EqTarget::presets` and
  // `InputEq::to_block` refuse; Locked (Equalizer). Presets written before an error keep their
  // new block.
  error::Result<eq::EqWriteReport> write_input_eq(eq::EqTarget target, const eq::InputEq& equaliser,
                                                  const ProgressFn& progress = {});

  // ---- display logo (client/logo.hpp) ----------------------------------------------------

  // Puts the display module into its bootloader (08 14), waits display_bootloader_pause, then
  // sends the logo's records, one 08 15 each, with progress "logo upload" per record. Every
  // record is checked before anything is sent; the display-module allowance is raised for the
  // upload only. InvalidArgument "logo blob is not 12 288 bytes" for a partial picture;
  // Protocol when the display module does not take the bootloader request or a record.
  error::Result<void> upload_logo(const logo::LogoImage& image, const ProgressFn& progress = {});

  // ---- FIR blobs (client/fir.hpp) --------------------------------------------------------

  // Clears, with one status write, the loaded bits of the preset's FIRs that writing `config`
  // will overwrite; nothing is sent when the cached status shows none. OutOfRange "preset";
  // NotApplied as `write_status`.
  error::Result<void> fir_clear_clobbered(std::uint8_t preset, const fir::FirConfig& config);
  // Each blob in order: its CRC slot marked invalid (with `write_crc_slots`), the padded blob
  // into its flash area, the slot filled, the name into its EEPROM slot. The flash progress is
  // relayed as "global FIR" or "channel FIR". FIRs written before an error stay written.
  error::Result<std::vector<fir::FirReport>> fir_write_blobs(std::uint8_t preset,
                                                             std::span<const fir::PreparedFir> firs,
                                                             const StageProgressFn& progress = {});

  // ---- project name and unlock (client/name.hpp) ----------------------------------------

  // The stored name: the printable run of the 32-byte field ("" when it is all zero).
  error::Result<std::string> read_project_name();
  // Names the unit: at most 30 graphic ASCII characters (InvalidArgument with the encoder's
  // text, nothing sent); Locked (DeviceSettings); two attempts, each confirmed by the echo or a
  // read-back (a lost echo is no error), then VerifyFailed at 0x30.
  error::Result<std::string> set_project_name(std::string_view name);
  // The name step of a preset upload: written, read back and compared, once more when it
  // differs, then VerifyFailed at 0x30. No lock check here: the upload made it.
  error::Result<void> iir_write_project_name(std::string_view name);
  // Sends the password (at most 16 printable ASCII characters, else InvalidArgument without
  // the password in its text) and reads the status again so that the lock state is current.
  // False for a wrong password: no error, the unit stays locked. The password is not kept.
  error::Result<bool> unlock(std::string_view password);

  // ---- whole presets (client/upload.hpp) -------------------------------------------------

  // The delay limits of this amplifier: (1000, 14 000, global delay) on firmware with a global
  // delay; else (1000, 7000) on a ZEV3-224, and on a ZEV3-213 4500 for both when the identity
  // says it has no third channel, 3000 otherwise.
  iir::DelayLimits iir_delay_limits() const;
  // The preset's sector as stored, with its EEPROM delay block on firmware that reads one
  // (absent when its tag is wrong). OutOfRange "preset"; what `PresetSector::parse` refuses.
  error::Result<iir::PresetSector> read_preset_iir(std::uint8_t preset);
  // An encoded sector into the preset's flash sector: CRC slots marked invalid first and filled
  // after (with `write_crc_slots`), then the delay block and the global delay where the image
  // has them. Progress as "preset sector". On an error the slots stay invalid.
  error::Result<iir::IirReport> iir_write_sector(std::uint8_t preset, const iir::PresetImage& image,
                                                 const StageProgressFn& progress = {});
  // After the writes of an upload: selects, reloads or reloads the input EQ as `activation`
  // allows, and says which it did.
  error::Result<iir::ActivationOutcome> iir_activate(std::uint8_t preset, iir::Activation activation,
                                                     bool filters_written, bool eq_written, bool active);
  // Writes the given parts of one preset. Everything is checked and encoded first: nothing at
  // all is sent when a part is refused (OutOfRange "preset", the encoders' errors, Unsupported
  // "this device has no FIR", the source and volume-offset setters' refusals); then Locked when
  // the amplifier's lock protects a part. Then IIR sector, FIR blobs, input-EQ block, project
  // name, one state write (FIR flags, EQ switch, source, volume offset), the activation, and a
  // second state write for what had to wait for the reload. Progress counts flash pages over
  // the whole upload and ends with "done". An error stops at once; what was written stays.
  error::Result<iir::UploadReport> upload_preset(std::uint8_t preset, const iir::PresetConfig& config,
                                                 iir::Activation activation, const ProgressFn& progress = {});

 private:
  // First-generation firmware: the block into EEPROM in two sessions, then read back; when the
  // second session fails, the old first half is written back before the error is reported, so
  // the unit never plays a block half new and half old. Protocol for a session not opened or an
  // append refused, FlashWriteFailed for a refused commit, VerifyFailed at the first byte that
  // differs.
  error::Result<void> gen1_write_eq_block(std::uint8_t preset, std::span<const std::uint8_t> block);
  // One first-generation EEPROM session at `at`: open, the appends of `part` (the one that fills
  // the page may answer 1, "full"), commit.
  error::Result<void> gen1_eq_session(std::uint16_t at, std::span<const std::uint8_t> part);
  static constexpr std::size_t GEN1_EQ_SESSION = 128;

  void handle_status(const packet::Report& report);
  void push_event(Event event);
  error::Error transport_failed(const error::Error& e);
  TimePoint now() const { return clock_->now(); }
  bool busy(const status::StatusReport& s) const { return (s.status_word & 0x100) != 0; }
  // The volume nudge of a slave's load: Ok(true) when it ran, Ok(false) when it failed with a
  // tolerated error, an error when the wait must end.
  error::Result<bool> nudge_volume(const status::StatusReport& s);

  T transport_;
  Timing timing_;
  Gate gate_;
  std::optional<status::StatusReport> status_;
  std::optional<PendingVolume> pending_volume_;
  std::deque<Event> events_;
  std::optional<Identity> identity_;
  std::optional<TimePoint> last_write_;
  model::Model model_;
  base::Clock* clock_;
  std::uint32_t consecutive_timeouts_ = 0;
  bool gone_ = false;
};

}  // namespace ampwire::client

#include "ampwire/client/core.hpp"
#include "ampwire/client/eq.hpp"
#include "ampwire/client/fir.hpp"
#include "ampwire/client/identify.hpp"
#include "ampwire/client/logo.hpp"
#include "ampwire/client/name.hpp"
#include "ampwire/client/presets.hpp"
#include "ampwire/client/status_write.hpp"
#include "ampwire/client/storage.hpp"
#include "ampwire/client/upload.hpp"
#include "ampwire/client/volumes.hpp"
