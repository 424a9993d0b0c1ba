// The link between the application and its amplifiers. One worker thread ("ampwire") owns every
// open protocol client; the user-interface thread holds a `Zev3Link`, sends it commands and, once
// per pass, drains the events that come back into its mirror `LinkState`. The measurement thread
// uses a `LinkHandle`, whose every operation carries its own reply channel and comes back
// through a `Ticket`.
//
// On the link a unit is named by the path of its USB device everywhere; only write guards are
// keyed by the unit's serial number and a preset. Operations, snapshots and statuses travel held
// by pointer so that commands and events stay small.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "ampwire/client.hpp"
#include "ampwire/eq.hpp"
#include "ampwire/eq_write.hpp"
#include "ampwire/iir.hpp"
#include "ampwire/iir_upload.hpp"
#include "ampwire/limiter.hpp"
#include "ampwire/logo.hpp"
#include "ampwire/packet.hpp"
#include "ampwire/settings.hpp"
#include "ampwire/status.hpp"
#include "ampwire/transport.hpp"
#include "base/channel.hpp"
#include "base/clock.hpp"
#include "link/error.hpp"
#include "link/op.hpp"
#include "products/speaker_system/speaker_system.hpp"

namespace guard {
class GuardRef;
}
namespace models {
struct SpeakerModel;
}

namespace amplink {

using ampwire::transport::DeviceDescriptor;
using Instant = std::chrono::steady_clock::time_point;

// A serial number as write guards are keyed: white space trimmed at both ends.
std::string trimmed_serial(std::string_view serial);

// ---- operations -------------------------------------------------------------------------------

// One operation with its arguments; one alternative per kind, in the kinds' order.
struct Op {
  struct Refresh {};
  struct ReadStatus {};
  struct ReadService {};
  struct Unlock {
    std::string password;  // never printed: no debug form of an operation shows it
  };
  struct Volume {
    double db = 0;
  };
  struct GlobalMute {
    bool muted = false;
  };
  struct ChannelMute {
    std::size_t channel = 1;  // from 1
    bool muted = false;
  };
  struct Mutes {
    std::array<bool, 3> channels{};
    bool reassert = false;
    std::optional<bool> global;  // the global mute to leave behind; none = as it was
  };
  struct Input {
    std::optional<std::uint8_t> preset;  // none = the preset the unit plays
    ampwire::status::Source source;
  };
  struct ReadInputEq {
    std::uint8_t preset = 1;
  };
  struct WriteInputEq {
    ampwire::eq::InputEq eq;
    std::uint8_t preset = 1;
  };
  struct EqActive {
    bool on = false;
    std::uint8_t preset = 1;
  };
  struct VolumeOffset {
    double db = 0;
    std::uint8_t preset = 1;
  };
  struct Settings {
    std::shared_ptr<const ampwire::settings::SettingsUpdate> update;
  };
  struct ReadPresetIir {
    std::uint8_t preset = 1;
  };
  struct Upload {
    std::optional<ampwire::eq::InputEq> eq;
    std::shared_ptr<const ampwire::iir::IirPreset> iir;  // none: no IIR part
    ampwire::iir::Activation activation = ampwire::iir::Activation::Reload;
    std::uint8_t preset = 1;
  };
  struct Reload {
    std::uint8_t preset = 1;
  };
  struct SelectPreset {
    std::uint8_t preset = 1;
  };
  struct ProjectName {
    std::string name;
  };
  struct FirEnabled {
    bool enabled = false;
    std::uint8_t preset = 1;
    std::uint8_t channel = 1;  // from 1
  };
  struct Identify {
    bool on = false;
  };
  struct InstallBase {
    std::size_t slot = 0;
    const models::SpeakerModel* model = nullptr;  // a registered model, compared by identity
    std::uint8_t preset = 1;
    bool default_eq = false;
  };
  struct Logo {
    std::shared_ptr<const ampwire::logo::LogoImage> logo;
  };

  using Variant = std::variant<Refresh, ReadStatus, ReadService, Unlock, Volume, GlobalMute, ChannelMute, Mutes,
                               Input, ReadInputEq, WriteInputEq, EqActive, VolumeOffset, Settings, ReadPresetIir,
                               Upload, Reload, SelectPreset, ProjectName, FirEnabled, Identify, InstallBase, Logo>;
  Variant value;

  template <class V>
    requires std::is_constructible_v<Variant, V&&>
  Op(V&& v) : value(std::forward<V>(v)) {}  // NOLINT: implicit from an alternative

  OpKind kind() const { return static_cast<OpKind>(value.index()); }
  // The preset an operation addresses, if it addresses one.
  std::optional<std::uint8_t> preset() const;
};
static_assert(std::variant_size_v<Op::Variant> == OP_KIND_COUNT);

// ---- unit snapshots ---------------------------------------------------------------------------

// What the link knows of one unit; copied freely.
struct DeviceSnapshot {
  DeviceDescriptor descriptor;
  ampwire::client::Identity identity;
  ampwire::status::StatusReport status;
  std::optional<ampwire::limiter::HwConfig> hw;
  std::optional<std::string> project_name;
  std::optional<ampwire::settings::IrSettings> ir;
  std::vector<speaker_system::DspModel> declared;  // the link's models when it was read

  // The one test of whether the application may write to the unit.
  bool writable() const;
  // A write refusal applies and the firmware is not on the writable list: measured, never written.
  bool observe_only() const;
  // The named product variant, else "ZEV3-224" or "ZEV3-213".
  std::string product_name() const;

  friend bool operator==(const DeviceSnapshot&, const DeviceSnapshot&) = default;
};

// ---- results ----------------------------------------------------------------------------------

struct OpOutput {
  using Snapshot = std::shared_ptr<const DeviceSnapshot>;
  using Status = std::shared_ptr<const ampwire::status::StatusReport>;
  using Service = ampwire::packet::ServiceReply;
  struct Unlocked {
    bool accepted = false;
    std::shared_ptr<const ampwire::status::StatusReport> status;
  };
  struct InputEq {
    std::uint8_t preset = 1;
    std::shared_ptr<const ampwire::eq::EqBlock> block;
  };
  using EqWritten = std::shared_ptr<const ampwire::eq::EqWriteReport>;
  struct PresetIir {
    std::uint8_t preset = 1;
    std::shared_ptr<const ampwire::iir::PresetSector> sector;  // as the unit plays it
  };
  struct Uploaded {
    std::shared_ptr<const ampwire::iir::UploadReport> report;
  };
  struct ProjectName {
    std::string name;  // as read back
  };
  struct Installed {
    std::shared_ptr<const ampwire::iir::UploadReport> report;
  };
  struct Done {};

  using Variant = std::variant<Snapshot, Status, Service, Unlocked, InputEq, EqWritten, PresetIir, Uploaded,
                               ProjectName, Installed, Done>;
  Variant value;

  template <class V>
    requires std::is_constructible_v<Variant, V&&>
  OpOutput(V&& v) : value(std::forward<V>(v)) {}  // NOLINT: implicit from an alternative

  // The status an output carries (Status, Unlocked, EqWritten); none for the others.
  const ampwire::status::StatusReport* status() const;
};

using OpResult = std::expected<OpOutput, LinkError>;

// ---- commands and events ----------------------------------------------------------------------

struct Command {
  struct Activity {
    bool active = false;
    bool poll = false;
    bool scan = false;
  };
  struct Connect {
    std::string path;
  };
  struct Release {
    std::optional<std::string> path;  // none: every open unit
  };
  struct Run {
    std::optional<base::Sender<OpResult>> reply;
    std::string path;
    std::shared_ptr<const Op> op;
    std::uint64_t ticket = 0;
    bool urgent = false;
  };
  struct SetGuard {
    std::string serial;
    std::uint8_t preset = 1;
    std::shared_ptr<const guard::GuardRef> guard;  // none: remove
  };
  struct Shutdown {};

  std::variant<Activity, Connect, Release, Run, SetGuard, Shutdown> value;
};

struct LinkEvent {
  using Listed = std::vector<DeviceDescriptor>;
  using Error = LinkError;
  struct Connecting {
    DeviceDescriptor descriptor;
  };
  struct Connected {
    std::shared_ptr<const DeviceSnapshot> snapshot;
  };
  struct ConnectFailed {
    std::string path;
    LinkError error;
  };
  struct Disconnected {
    DeviceDescriptor descriptor;
    DisconnectReason reason;
  };
  struct Status {
    std::string path;
    std::shared_ptr<const ampwire::status::StatusReport> status;
  };
  struct Progress {
    ampwire::client::Progress progress;
    std::uint64_t ticket = 0;
  };
  struct Finished {
    std::string path;
    OpResult result;
    std::uint64_t ticket = 0;
    OpKind kind = OpKind::Refresh;
  };

  std::variant<Listed, Error, Connecting, Connected, ConnectFailed, Disconnected, Status, Progress, Finished> value;
};

// ---- the application's mirror -----------------------------------------------------------------

struct PendingOp {
  std::string path;
  Instant started;
  std::uint64_t ticket = 0;
  std::optional<ampwire::client::Progress> progress;
  OpKind kind = OpKind::Refresh;
};

struct LinkState {
  std::vector<DeviceDescriptor> descriptors;
  std::vector<DeviceSnapshot> devices;  // sorted by serial, then path; one per path
  std::optional<DeviceDescriptor> connecting;
  std::optional<PendingOp> pending;
  std::optional<LinkError> last_error;

  void apply(const LinkEvent& event);
  const DeviceSnapshot* device(std::string_view path) const;
};

// ---- options ----------------------------------------------------------------------------------

struct LinkOptions {
  std::vector<speaker_system::DspModel> models{speaker_system::DspModel::Fa253};
  ampwire::client::Timing client;
  std::chrono::nanoseconds scan_every = std::chrono::milliseconds(500);
  std::chrono::nanoseconds poll_every = std::chrono::milliseconds(250);
  std::chrono::nanoseconds drain_every = std::chrono::milliseconds(100);
  std::chrono::nanoseconds retry_hold = std::chrono::seconds(2);
  std::chrono::nanoseconds keep_open = std::chrono::seconds(3);
  bool input_eq_only = true;
  // The clock of every protocol client the worker opens (their pacing, time-outs and pauses):
  // real time in the application, a virtual clock shared with emulated units in tests. The
  // worker's own cadence (scans, polls, holds) follows the steady clock.
  std::shared_ptr<base::Clock> clock = std::make_shared<base::SystemClock>();
};

// ---- handles ----------------------------------------------------------------------------------

// The receiving end of one operation's own result.
class Ticket {
 public:
  Ticket(base::Receiver<OpResult> reply, std::uint64_t ticket) : reply_(std::move(reply)), ticket_(ticket) {}
  std::uint64_t ticket() const { return ticket_; }
  // The result; Timeout "operation {}: no result within {}" when none came in time, Other "the
  // ZEV3 worker stopped" when the worker dropped the reply channel unanswered.
  OpResult wait(std::chrono::nanoseconds timeout);
  // The result if it comes within `within` (by default, without waiting): none while the
  // operation is still running; Other "the ZEV3 worker stopped" when the worker dropped the
  // reply channel unanswered. For callers that wait in slices to honour their own stop.
  std::optional<OpResult> poll(std::chrono::nanoseconds within = std::chrono::nanoseconds::zero());

 private:
  base::Receiver<OpResult> reply_;
  std::uint64_t ticket_;
};

// The measurement thread's end: copied and moved to other threads freely.
class LinkHandle {
 public:
  LinkHandle(base::Sender<Command> commands, std::shared_ptr<std::atomic<std::uint64_t>> next_ticket)
      : commands_(std::move(commands)), next_ticket_(std::move(next_ticket)) {}
  // Sends one operation with a reply channel of its own; the worker alone decides whether the
  // unit is open or busy. Other "the ZEV3 worker stopped" when the worker is gone.
  std::expected<Ticket, LinkError> run(std::string path, Op op, bool urgent);

 private:
  base::Sender<Command> commands_;
  std::shared_ptr<std::atomic<std::uint64_t>> next_ticket_;
};

// The application's end; one per worker, owned by the amplifier manager on the UI thread.
class Zev3Link {
 public:
  // Starts the worker thread "ampwire" over a device source (a `backend::HidBackend` or a
  // `backend::EmulatorBackend`). Defined with the worker in link/worker_run.hpp: include that
  // header where the link is spawned.
  template <class B>
  static Zev3Link spawn(B backend, LinkOptions options);

  Zev3Link(Zev3Link&& other) noexcept;
  Zev3Link& operator=(Zev3Link&&) = delete;
  Zev3Link(const Zev3Link&) = delete;
  // Sends Shutdown and joins the worker, which ends once it has handled it.
  ~Zev3Link();

  const LinkState& state() const { return state_; }
  bool alive() const { return alive_; }

  // Sends Activity when the flags differ from the ones last sent.
  void set_activity(bool active, bool poll, bool scan);
  // Starts one operation on an open unit of the mirror; its ticket, or NotConnected, Busy, or
  // Other when the worker is gone.
  std::expected<std::uint64_t, LinkError> run_on(std::string_view path, Op op);
  // Installs (guard given) or removes the write guard of one unit and preset.
  void set_guard(std::string_view serial, std::uint8_t preset, std::shared_ptr<const guard::GuardRef> guard);
  // Every waiting event, applied to the mirror in arrival order. Never blocks.
  std::vector<LinkEvent> poll();
  LinkHandle handle() const { return LinkHandle(commands_, next_ticket_); }
  // Sends Shutdown and waits at most `timeout` for the worker; true when it ended and was joined.
  // A worker still running is joined when the link is destroyed.
  bool stop(std::chrono::nanoseconds timeout);
  // Stops the worker and consumes the link: `stop`, then, past the time-out, a warning and the
  // wait for the worker's end.
  static void shutdown(Zev3Link link, std::chrono::nanoseconds timeout);

 private:
  Zev3Link(base::Sender<Command> commands, base::Receiver<LinkEvent> events)
      : commands_(std::move(commands)), events_(std::move(events)) {}
  bool send(Command command);

  base::Sender<Command> commands_;
  base::Receiver<LinkEvent> events_;
  LinkState state_;
  std::shared_ptr<std::atomic<std::uint64_t>> next_ticket_ = std::make_shared<std::atomic<std::uint64_t>>(1);
  // The worker thread, with a flag it sets when its body returns (so that shutdown can tell an
  // ended thread from a running one without blocking on it).
  std::optional<std::jthread> worker_;
  std::shared_ptr<std::atomic<bool>> worker_done_ = std::make_shared<std::atomic<bool>>(false);
  Command::Activity activity_;
  bool alive_ = false;
  bool moved_from_ = false;  // the source of a move sends nothing
};

}  // namespace amplink

