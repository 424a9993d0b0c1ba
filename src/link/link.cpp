/*
 * Carries operations from the application to the worker thread and folds the worker's events back
 * into a mirror of the units. Both senders draw ticket numbers from one shared counter: a
 * LinkHandle gets its answer through a reply channel, while Zev3Link records a pending operation
 * and learns of its end from a Finished event. The mirror changes with events when poll is called,
 * so callers must keep polling for a pending operation to clear. Ending the link sends Shutdown
 * and joins the worker.
 */
#include "link/link.hpp"

#include <algorithm>
#include <type_traits>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/numbers.hpp"
#include "link/gate.hpp"

namespace amplink {

std::string trimmed_serial(std::string_view serial) {
  constexpr std::string_view space = " \t\n\r\f\v";
  const auto first = serial.find_first_not_of(space);
  // A serial that is empty or all white space gives an empty string; without this return, substr
  // would be called with npos and throw.
  if (first == std::string_view::npos) return {};
  const auto last = serial.find_last_not_of(space);
  return std::string(serial.substr(first, last - first + 1));
}

// ---- snapshots and outputs ----------------------------------------------------------------------

bool DeviceSnapshot::writable() const { return !write_refusal_for(identity, declared); }

// The two tests can both be false: a unit refused for another reason, with its firmware on the
// list, is neither writable nor observe-only.
bool DeviceSnapshot::observe_only() const { return !writable() && !writable_firmware(identity); }

std::string DeviceSnapshot::product_name() const {
  using Kind = ampwire::model::ProductVariant::Kind;
  const auto kind = identity.variant.kind();
  if (kind != Kind::Unknown && kind != Kind::Other) return identity.variant.name();
  return std::string(ampwire::model::display(identity.model));
}

const ampwire::status::StatusReport* OpOutput::status() const {
  if (const auto* s = std::get_if<Status>(&value)) return s->get();
  if (const auto* u = std::get_if<Unlocked>(&value)) return u->status.get();
  // The report pointer is tested first because taking the address of a member through null is
  // undefined. The result points into the report and stays valid while something holds it.
  if (const auto* w = std::get_if<EqWritten>(&value)) return *w ? &(*w)->status : nullptr;
  return nullptr;
}

// ---- the mirror ---------------------------------------------------------------------------------

namespace {

void sort_devices(std::vector<DeviceSnapshot>& devices) {
  std::ranges::stable_sort(devices, [](const DeviceSnapshot& a, const DeviceSnapshot& b) {
    // The path breaks ties, so units with equal serials still have a definite order.
    if (a.descriptor.serial != b.descriptor.serial) return a.descriptor.serial < b.descriptor.serial;
    return a.descriptor.path < b.descriptor.path;
  });
}

// The pointer leads into the vector, so adding, erasing or sorting entries makes it stale; look
// the unit up again after such a change.
DeviceSnapshot* find(std::vector<DeviceSnapshot>& devices, std::string_view path) {
  const auto it = std::ranges::find_if(devices, [&](const DeviceSnapshot& d) { return d.descriptor.path == path; });
  return it == devices.end() ? nullptr : &*it;
}

}  // namespace

const DeviceSnapshot* LinkState::device(std::string_view path) const {
  const auto it = std::ranges::find_if(devices, [&](const DeviceSnapshot& d) { return d.descriptor.path == path; });
  return it == devices.end() ? nullptr : &*it;
}

void LinkState::apply(const LinkEvent& event) {
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, LinkEvent::Listed>) {
          descriptors = e;
        } else if constexpr (std::is_same_v<E, LinkEvent::Error>) {
          last_error = e;
        } else if constexpr (std::is_same_v<E, LinkEvent::Connecting>) {
          connecting = e.descriptor;
        } else if constexpr (std::is_same_v<E, LinkEvent::Connected>) {
          connecting.reset();
          // Without a snapshot there is nothing to mirror: the connecting mark is gone, but the
          // units and the last error stay as they were.
          if (!e.snapshot) return;
          // A known path is overwritten in place, which keeps one entry per path.
          if (auto* existing = find(devices, e.snapshot->descriptor.path)) {
            *existing = *e.snapshot;
          } else {
            devices.push_back(*e.snapshot);
            sort_devices(devices);
          }
          last_error.reset();
        } else if constexpr (std::is_same_v<E, LinkEvent::ConnectFailed>) {
          connecting.reset();
          last_error = e.error;
        } else if constexpr (std::is_same_v<E, LinkEvent::Disconnected>) {
          connecting.reset();
          std::erase_if(devices, [&](const DeviceSnapshot& d) { return d.descriptor.path == e.descriptor.path; });
          // No unit is left to finish this operation, and a pending entry left behind would make
          // run_on refuse everything as busy. A Finished that still arrives for it finds no
          // pending ticket to match.
          if (pending && pending->path == e.descriptor.path) pending.reset();
          // Of the disconnect reasons, Lost alone brings an error; the others leave the last one
          // standing.
          if (const auto* lost = std::get_if<DisconnectReason::Lost>(&e.reason.value)) last_error = lost->error;
        } else if constexpr (std::is_same_v<E, LinkEvent::Status>) {
          if (auto* d = find(devices, e.path); d && e.status) d->status = *e.status;
        } else if constexpr (std::is_same_v<E, LinkEvent::Progress>) {
          // Matching by ticket keeps progress of an operation started through a LinkHandle from
          // showing on the pending one.
          if (pending && pending->ticket == e.ticket) pending->progress = e.progress;
        } else if constexpr (std::is_same_v<E, LinkEvent::Finished>) {
          // Cleared before the result is looked at, so a failed operation, or one whose unit has
          // gone from the mirror, also frees the link for the next.
          if (pending && pending->ticket == e.ticket) pending.reset();
          // A failure leaves the unit's snapshot and last_error untouched; the caller finds the
          // error in the events that poll returns.
          if (!e.result) return;
          auto* d = find(devices, e.path);
          if (!d) return;
          const auto& out = *e.result;
          // A snapshot replaces the whole entry, while a project name or a status updates just its
          // own field. Outputs that carry none of these change nothing.
          if (const auto* snap = std::get_if<OpOutput::Snapshot>(&out.value)) {
            if (*snap) *d = **snap;
          } else if (const auto* name = std::get_if<OpOutput::ProjectName>(&out.value)) {
            d->project_name = name->name;
          } else if (const auto* status = out.status()) {
            d->status = *status;
          }
        }
      },
      event.value);
}

// ---- handles ------------------------------------------------------------------------------------

OpResult Ticket::wait(std::chrono::nanoseconds timeout) {
  auto got = reply_.recv_for(timeout);
  if (auto* result = std::get_if<OpResult>(&got)) return std::move(*result);
  if (std::get<base::RecvError>(got) == base::RecvError::Timeout) {
    return std::unexpected(LinkError::no_result(ticket_, timeout));
  }
  return std::unexpected(LinkError::worker_stopped());
}

std::optional<OpResult> Ticket::poll(std::chrono::nanoseconds within) {
  // A zero or negative wait takes the path that does not block.
  auto got = within > std::chrono::nanoseconds::zero() ? reply_.recv_for(within) : reply_.try_recv();
  if (auto* result = std::get_if<OpResult>(&got)) return std::move(*result);
  // Anything but a closed channel means that the answer may still come, so the caller can poll
  // again.
  if (std::get<base::RecvError>(got) != base::RecvError::Closed) return std::nullopt;
  return std::unexpected(LinkError::worker_stopped());
}

std::expected<Ticket, LinkError> LinkHandle::run(std::string path, Op op, bool urgent) {
  // The counter starts at 1, so the first operation gets ticket 1 and the next 2, whichever end
  // sends it. A failed send still uses up its number.
  const auto ticket = next_ticket_->fetch_add(1);
  auto [reply, result] = base::channel<OpResult>();
  Command::Run run{std::move(reply), std::move(path), std::make_shared<const Op>(std::move(op)), ticket, urgent};
  if (!commands_.send(Command{std::move(run)})) return std::unexpected(LinkError::worker_stopped());
  return Ticket(std::move(result), ticket);
}

Zev3Link::Zev3Link(Zev3Link&& other) noexcept
    : commands_(std::move(other.commands_)),
      events_(std::move(other.events_)),
      state_(std::move(other.state_)),
      next_ticket_(std::move(other.next_ticket_)),
      worker_(std::move(other.worker_)),
      worker_done_(std::move(other.worker_done_)),
      activity_(other.activity_),
      alive_(other.alive_),
      moved_from_(other.moved_from_) {
  // Moving from an optional leaves it engaged with an emptied thread object; the reset makes the
  // source plainly hold no worker.
  other.worker_.reset();
  other.moved_from_ = true;
}

Zev3Link::~Zev3Link() {
  if (moved_from_) return;
  // The outcome is ignored on purpose: after a successful stop the worker has already ended, and a
  // thread that is still joinable must be joined either way.
  commands_.send(Command{Command::Shutdown{}});
  // Joined, never left behind: a worker running on would still log and use its clock while the
  // program destroys them. It ends once it has handled the command.
  if (worker_ && worker_->joinable()) worker_->join();
}

bool Zev3Link::send(Command command) {
  if (commands_.send(std::move(command))) return true;
  alive_ = false;
  return false;
}

void Zev3Link::set_activity(bool active, bool poll, bool scan) {
  // The remembered flags start as all false, so asking for all false on a new link sends nothing.
  if (activity_.active == active && activity_.poll == poll && activity_.scan == scan) return;
  activity_ = {active, poll, scan};
  send(Command{activity_});
}

std::expected<std::uint64_t, LinkError> Zev3Link::run_on(std::string_view path, Op op) {
  if (!state_.device(path)) return std::unexpected(LinkError::not_connected());
  // There is one pending slot for the whole link, so an operation on one unit also holds back
  // those on the others.
  if (state_.pending) return std::unexpected(LinkError::busy(state_.pending->kind));
  const auto ticket = next_ticket_->fetch_add(1);
  // Read before op is moved into the command below.
  const auto kind = op.kind();
  state_.pending = PendingOp{std::string(path), std::chrono::steady_clock::now(), ticket, std::nullopt, kind};
  // No reply channel goes along: the result comes back as a Finished event with this ticket.
  Command::Run run{std::nullopt, std::string(path), std::make_shared<const Op>(std::move(op)), ticket, false};
  // The second test covers a link already marked dead, for which a send that went through is not
  // enough. On failure the pending entry is taken back, since no Finished would clear it.
  if (send(Command{std::move(run)}) && alive_) return ticket;
  alive_ = false;
  state_.pending.reset();
  return std::unexpected(LinkError::worker_stopped());
}

void Zev3Link::set_guard(std::string_view serial, std::uint8_t preset, std::shared_ptr<const guard::GuardRef> guard) {
  send(Command{Command::SetGuard{trimmed_serial(serial), preset, std::move(guard)}});
}

std::vector<LinkEvent> Zev3Link::poll() {
  std::vector<LinkEvent> out;
  for (;;) {
    auto got = events_.try_recv();
    if (auto* event = std::get_if<LinkEvent>(&got)) {
      // Applied before the move on the next line, which would leave the event emptied.
      state_.apply(*event);
      out.push_back(std::move(*event));
      continue;
    }
    // The alive_ test makes the stop reported once, not on every later poll. Units, connecting
    // mark and pending operation are dropped since nobody serves them any more; the descriptors
    // stay.
    if (std::get<base::RecvError>(got) == base::RecvError::Closed && alive_) {
      spdlog::error("[zev3] the worker thread stopped");
      alive_ = false;
      state_.devices.clear();
      state_.connecting.reset();
      state_.pending.reset();
      state_.last_error = LinkError::worker_stopped();
    }
    return out;
  }
}

bool Zev3Link::stop(std::chrono::nanoseconds timeout) {
  commands_.send(Command{Command::Shutdown{}});
  if (!worker_ || !worker_->joinable()) return true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Tested before the deadline, so even a zero time-out joins a worker that has already ended.
    // The flag is set as the thread's body returns, which keeps this join short.
    if (worker_done_->load()) {
      worker_->join();
      return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // Sleeps are cut to the time left: a time-out of 25 ms gives pauses of about 10, 10 and at
    // most 5 ms.
    std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(std::chrono::milliseconds(10), deadline - now));
  }
}

void Zev3Link::shutdown(Zev3Link link, std::chrono::nanoseconds timeout) {
  if (!link.stop(timeout)) spdlog::warn("[zev3] the worker has not stopped within {}: waiting for it", base::debug(timeout));
  // `link` ends here and joins the worker.
}

std::optional<std::uint8_t> Op::preset() const {
  return std::visit(
      [](const auto& o) -> std::optional<std::uint8_t> {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, Op::Input> || std::is_same_v<T, Op::ReadInputEq> ||
                      std::is_same_v<T, Op::WriteInputEq> || std::is_same_v<T, Op::EqActive> ||
                      std::is_same_v<T, Op::VolumeOffset> || std::is_same_v<T, Op::ReadPresetIir> ||
                      std::is_same_v<T, Op::Upload> || std::is_same_v<T, Op::SelectPreset>) {
          // Input holds an optional preset, so an Input meant for the preset being played gives
          // none here.
          return o.preset;
        } else {
          return std::nullopt;
        }
      },
      value);
}

}  // namespace amplink
