// A software ZEV3 amplifier behind the same report transport as a module on USB: the amplifier of
// the demonstration mode and of every test above the protocol layer. It answers requests with the
// replies, timing, unsolicited status reports and faults of a module, keeps its settings and
// filters in an emulated EEPROM and flash, and powers on from them.
//
// Time. The emulator's time is a duration since it was built and never goes back. A real-time
// emulator follows its clock source (`base::Clock`): the system clock in the demonstration, or a
// `base::VirtualClock` shared with the client in tests, so the client's waits drive the amplifier's
// time without real sleeping. A virtual-time emulator moves only with traffic: a write moves it to
// its reply's due time, so long uploads cost no time at all.
//
// The emulator has no thread and no lock of its own; share it through `SharedEmulator`.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ampwire/emulator/config.hpp"
#include "ampwire/emulator/fault.hpp"
#include "ampwire/emulator/firmware.hpp"
#include "ampwire/emulator/memory.hpp"
#include "ampwire/error.hpp"
#include "ampwire/packet.hpp"
#include "ampwire/transport.hpp"
#include "base/clock.hpp"

namespace ampwire::emulator {

using Time = memory::Time;

// "emulated device is detached": the one error of the emulator's transport.
inline constexpr std::string_view DETACHED = "emulated device is detached";

struct Scheduled {
  enum class Kind : std::uint8_t { ApplyLink = 0, FinishLoad = 1, Save = 2, Reboot = 3 };
  Kind kind = Kind::ApplyLink;
  bool into_bootloader = false;
  std::uint64_t arg = 0;  // load token of FinishLoad, save generation of Save
  std::uint64_t seq = 0;
  Time due{0};
};

struct Outgoing {
  packet::Report report;
  Time due{0};
};

enum class LoadState : std::uint8_t { Idle, Loading, LoadingFresh };

class Emulator {
 public:
  // A new unit from the factory, powered on, with no report queued. A real-time configuration
  // follows `clock`; a virtual-time one uses it only to pause in reads that find nothing.
  static Emulator with_config(config::EmulatorConfig config,
                              std::shared_ptr<base::Clock> clock = std::make_shared<base::SystemClock>());

  // ---- transport --------------------------------------------------------------------------
  // Both fail only with the transport error DETACHED, whenever the device is detached.
  error::Result<void> write(const packet::Request& request);
  error::Result<std::optional<packet::Report>> read(std::chrono::nanoseconds timeout);

  // ---- life of the device -----------------------------------------------------------------
  transport::DeviceDescriptor descriptor() const;
  // Pulls the power and puts it back: unsaved settings and pending work are lost, the memories
  // stay, and the device is left detached until `reconnect`.
  void power_cycle();
  void reconnect();
  // Runs until no preset load and no settings application is pending.
  void settle();
  // Saves changed settings now, whatever the save delay says.
  void flush_saves();
  // Moves the clock to `t`, running every tick and scheduled item due on the way.
  void advance_to(Time t);
  std::optional<packet::Report> pop_due();
  void mark_dirty(std::uint32_t mask);
  void emit_unsolicited();
  void flush_deferred_report(Time due);

  // ---- command handling -------------------------------------------------------------------
  // Handles one request into `tx`; the reply delay (before the latency), or nothing for no reply.
  std::optional<Time> dispatch(const packet::Request& request);
  packet::Bytes status_image() const;
  void write_status_into_tx();
  void apply_link();

  // ---- power-on, preset loading, settings save --------------------------------------------
  void power_on();
  void start_reload(bool power_on_load);
  void finish_load(std::uint64_t token);
  void load_input_eq(std::uint8_t preset);
  void save_now();

  // ---- state open to the owner ------------------------------------------------------------
  config::EmulatorConfig config;
  memory::Eeprom eeprom;
  memory::Flash flash;
  firmware::DspState dsp;
  std::vector<fault::Fault> faults;
  std::vector<packet::Request> received;  // every request written, in order, never trimmed
  bool attached = true;

  Time now() const { return now_; }
  bool bootloader() const { return bootloader_; }
  model::Model platform() const { return config.platform(); }
  base::Clock& clock() const { return *clock_; }
  // The RAM settings by their position in the state SET and the status report.
  const std::array<std::uint8_t, 64>& settings() const { return settings_; }
  const std::string& serial() const { return serial_; }
  std::int16_t output_volume() const { return output_volume_; }
  LoadState load_state() const { return load_state_; }
  bool unlocked() const { return unlocked_; }
  std::uint16_t load_count() const { return load_count_; }
  std::uint32_t ticks() const { return ticks_; }
  std::uint32_t dirty() const { return dirty_; }
  std::uint8_t hw_id(std::size_t i) const { return hw_id_.at(i); }
  std::size_t queued_reports() const { return outgoing_.size(); }
  // The bootloader's received firmware bytes by (bank, address).
  const std::map<std::pair<std::uint8_t, std::uint32_t>, std::uint8_t>& bootloader_image() const {
    return boot_image_;
  }

 private:
  Emulator(config::EmulatorConfig c, std::shared_ptr<base::Clock> clock);

  // core
  Time wall_elapsed() const;
  void catch_up();
  void schedule(Scheduled::Kind kind, Time due, std::uint64_t arg = 0, bool into_bootloader = false);
  void queue(const packet::Bytes& report, Time due);
  void run_scheduled(const Scheduled& item);
  void tick(Time at);
  void reboot(bool into_bootloader);
  void merge_status_into(packet::Bytes& target) const;
  std::optional<Time> bootloader_write(const packet::Request& request);
  std::uint8_t auto_input() const;
  std::uint8_t status_input() const;
  bool signal_on(std::uint8_t input) const { return input < 8 && ((signal_ >> input) & 1); }

  // commands
  std::optional<Time> handle_project(const packet::Request& r);
  std::optional<Time> handle_protection(const packet::Request& r);
  std::optional<Time> handle_set(const packet::Request& r);
  std::optional<Time> handle_identify(const packet::Request& r);
  std::optional<Time> handle_service(const packet::Request& r);
  std::optional<Time> handle_session(const packet::Request& r);
  std::optional<Time> handle_read(const packet::Request& r);
  std::optional<Time> handle_config(const packet::Request& r);
  std::optional<Time> handle_mixer(const packet::Request& r);
  std::optional<Time> handle_eeprom_byte(const packet::Request& r);
  std::optional<Time> handle_delays(const packet::Request& r);
  void build_info();
  void build_project(std::uint8_t sub);
  void build_hw(std::uint8_t sub);
  void build_mixer(std::uint8_t sub);
  void build_service(std::uint8_t result);
  void build_session(std::uint8_t status);
  void write_chunk(std::uint16_t address, std::span<const std::uint8_t> bytes, std::size_t n);
  void go_standby();
  void apply_level();
  bool newer_firmware() const;
  bool has_global_delays() const;
  std::size_t session_capacity() const { return config.first_gen_protocol ? 130 : 264; }
  void reset_session();

  // power-on and loading
  bool settings_usable() const;
  void load_settings();
  void rebuild_delay_blocks();
  std::optional<std::array<std::uint8_t, 12>> delay_block(std::uint8_t preset) const;
  void stream_preset(std::uint8_t preset, std::optional<std::array<std::uint8_t, 12>> block,
                     std::uint16_t global);
  std::vector<std::int32_t> flash_words(std::uint32_t address, std::size_t count) const;

  // settings helpers
  std::int16_t settings_i16(std::size_t pos) const;
  std::uint16_t settings_u16(std::size_t pos) const;
  void set_settings_u16(std::size_t pos, std::uint16_t v);
  std::uint8_t input_byte(std::uint8_t preset) const;
  std::uint8_t mute_bits() const;

  std::shared_ptr<base::Clock> clock_;
  base::Clock::TimePoint started_{};
  Time now_{0};
  Time last_tick_{0};

  std::array<std::uint8_t, 64> settings_{};
  std::string serial_;
  std::vector<Scheduled> scheduled_;
  std::uint64_t sequence_ = 0;
  std::vector<Outgoing> outgoing_;
  packet::Bytes tx_{};

  std::uint32_t ticks_ = 0;
  std::uint32_t active_ticks_ = 0;
  bool bootloader_ = false;
  bool in_dispatch_ = false;
  bool deferred_status_ = false;
  bool apply_pending_ = false;
  std::uint32_t dirty_ = 0;
  std::uint64_t save_generation_ = 0;
  std::uint64_t standby_count_ = 0;

  // settings outside the SET
  std::array<std::uint16_t, 3> global_delays_{};
  std::array<std::uint8_t, 30> mixer_{};
  std::array<std::uint8_t, 20> hw_block_a_{};
  std::array<std::uint8_t, 8> hw_block_b_{};
  std::uint16_t clear_code_ = 0;
  std::uint8_t display_byte_ = 0;
  std::int16_t level_offset_ = 0;
  std::array<std::uint8_t, 5> hw_id_{};  // bytes 1 to 4 as the firmware numbers them
  std::array<std::uint8_t, 4> sensor_kinds_{};
  bool display_flag_ = false;

  // fixed readings
  std::array<std::uint16_t, 4> channel_values_{205, 205, 205, 205};
  std::array<std::uint16_t, 2> supply_values_{410, 410};
  std::uint32_t input_level_ = 0;
  std::array<std::uint8_t, 4> temperatures_{};
  std::uint8_t signal_ = 0x02;  // bit n: input n carries a signal

  bool unlocked_ = false;
  bool preset_changed_ = false;
  bool hard_mute_ = false;
  bool reboot_pending_ = false;
  bool display_boot_ = false;
  std::uint16_t countdown_ = 0;
  bool countdown_running_ = false;
  bool wake_armed_ = false;
  std::uint16_t load_count_ = 0;
  bool alternating_ = false;

  std::int16_t output_volume_ = -9600;
  std::int16_t applied_master_ = 0;
  std::uint8_t loaded_preset_latch_ = 0;
  std::uint8_t selected_input_latch_ = 0;
  std::optional<std::uint8_t> mute_latch_;
  bool mute_override_latch_ = false;

  std::vector<std::uint8_t> staging_;
  std::size_t staged_len_ = 2;
  bool staged_flash_ = false;

  std::uint16_t transfer_len_ = 0;
  std::uint16_t transfer_crc_ = 0;
  std::uint16_t transfer_init_ = 0;
  std::vector<std::uint8_t> transfer_data_;
  std::uint8_t transfer_state_ = 2;

  LoadState load_state_ = LoadState::Idle;
  std::uint64_t load_token_ = 0;
  std::uint8_t pending_fir_mode_ = 0;
  bool power_on_load_ = false;
  bool post_load_ = false;

  std::map<std::pair<std::uint8_t, std::uint32_t>, std::uint8_t> boot_image_;
  std::uint8_t boot_bank_ = 0;
  std::uint32_t boot_base_ = 0;
  std::uint32_t boot_records_ = 0;
  std::uint32_t boot_other_records_ = 0;
};

// One emulator shared by the client's transport, the link's enumeration and the demonstration's
// preparation. Copies share the same emulator; every use goes through its lock.
class SharedEmulator {
 public:
  class Guard {
   public:
    Emulator& operator*() const { return *emulator_; }
    Emulator* operator->() const { return emulator_; }

   private:
    friend class SharedEmulator;
    Guard(std::mutex& m, Emulator& e) : lock_(m), emulator_(&e) {}
    std::unique_lock<std::mutex> lock_;
    Emulator* emulator_;
  };

  explicit SharedEmulator(Emulator emulator);

  Guard lock() const;
  error::Result<void> write(const packet::Request& request);
  // A real-time emulator is read in slices of at most 2 ms, releasing the lock between them.
  error::Result<std::optional<packet::Report>> read(std::chrono::nanoseconds timeout);

 private:
  struct Inner {
    explicit Inner(Emulator e) : emulator(std::move(e)) {}
    std::mutex mutex;
    Emulator emulator;
  };
  std::shared_ptr<Inner> inner_;
};

static_assert(transport::Transport<Emulator>);
static_assert(transport::Transport<SharedEmulator>);

}  // namespace ampwire::emulator
