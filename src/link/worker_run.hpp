// The body of the worker thread "ampwire": the only code that talks to amplifiers. One loop, one
// thread, no locks: wait for a command or the next deadline, handle every command waiting, scan
// for hot-plugged units when a scan is due and open the new ones, then give each open unit its
// status poll (or read the reports it sent by itself). Generic over the device source, so USB
// units and emulated units go through the same code. Included where a link is spawned.
#pragma once

#include <algorithm>
#include <deque>
#include <list>
#include <map>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/escaped.hpp"
#include "base/numbers.hpp"
#include "base/thread.hpp"
#include "link/backend.hpp"
#include "link/content.hpp"
#include "link/link.hpp"
#include "link/ops.hpp"
#include "link/snapshot.hpp"
#include "link/worker.hpp"

namespace amplink::worker {

// Why a path is not opened by itself: not before an instant, or (no instant) not while the
// device stays attached.
struct Hold {
  // A timed hold is dropped by the first successful scan at or after this instant. One without an
  // instant stays until a successful scan no longer lists the path. A Connect command removes
  // either kind at once.
  std::optional<Instant> until;
};

// Commands come in through `run` and results leave through `emit`. A unit enters `open_` only at
// the end of `connect` and leaves it only through `release`, so a Connected event is followed by a
// Disconnected one when the unit is closed.
template <backend::Backend B>
class Worker {
 public:
  using Transport = typename B::Transport;
  using Client = ampwire::client::Zev3<Transport>;

  struct Open {
    Client client;
    DeviceDescriptor descriptor;
    // The status last announced, compared with the client's cached one so that an unchanged report
    // is not sent again.
    std::optional<ampwire::status::StatusReport> last_status;
    Instant poll_due;
    Instant drain_due;
    // Time of the last operation that was not a read, whether or not it succeeded. `release` uses
    // it to decide how long the unit must stay open.
    std::optional<Instant> last_write;
    // Successful scans in a row that did not list this unit. Being listed once sets it back to
    // zero.
    std::uint32_t missing = 0;
  };

  Worker(B backend, LinkOptions options, base::Sender<LinkEvent> events)
      : events_(std::move(events)), options_(std::move(options)), backend_(std::move(backend)), next_scan_(now()) {}

  // The loop; returns after Shutdown or once every command sender is gone.
  void run(base::Receiver<Command>& commands) {
    bool was_active = false;
    for (;;) {
      auto got = commands.recv_for(wait(was_active));
      if (auto* command = std::get_if<Command>(&got)) {
        std::deque<Command> queue;
        queue.push_back(std::move(*command));
        // Taking in the whole backlog before choosing lets `pick` see a guard or an urgent
        // operation that arrived after the first command.
        take_waiting(commands, queue);
        while (!queue.empty()) {
          auto next = pick(queue);
          if (std::holds_alternative<Command::Shutdown>(next.value)) {
            queue.clear();  // a Run with a reply channel then sees it closed
            return stop();
          }
          handle(std::move(next));
          // Commands that arrived while this one ran join the queue, so an urgent one can still
          // overtake those left over. Scans and polls wait until the queue is empty.
          take_waiting(commands, queue);
        }
      } else if (std::get<base::RecvError>(got) == base::RecvError::Closed) {
        return stop();
      }
      was_active = active_;
      if (!active_) continue;
      if (scan_ && now() >= next_scan_) {
        // The next scan is counted from the start of this one, and is set before it runs, so a
        // failing enumeration is retried at the normal interval.
        next_scan_ = now() + options_.scan_every;
        scan();
        auto_attach();
      }
      // The paths are copied first because `status_step` may lose a unit and remove it from
      // `open_`, which would invalidate an iterator to it.
      std::vector<std::string> paths;
      for (const auto& unit : open_) paths.push_back(unit.descriptor.path);
      for (const auto& path : paths) status_step(path);
    }
  }

 private:
  static Instant now() { return std::chrono::steady_clock::now(); }

  Open* find(std::string_view path) {
    const auto it = std::ranges::find_if(open_, [&](const Open& o) { return o.descriptor.path == path; });
    return it == open_.end() ? nullptr : &*it;
  }
  template <class E>
  void emit(E event) {
    events_.send(LinkEvent{std::move(event)});  // a receiver gone: discarded
  }

  std::chrono::nanoseconds wait(bool was_active) const {
    using namespace std::chrono_literals;
    // With nothing active and nothing open there is no deadline to meet, so the thread just waits
    // for a command, a second at a time.
    if (!was_active && open_.empty()) return 1s;
    const auto t = now();
    auto deadline = scan_ ? next_scan_ : t + 500ms;
    // The nearest deadline decides. With the scan due in 800 ms and a poll due in 120 ms the wait
    // is 120 ms. An overdue deadline gives a negative difference, which the clamp below raises to
    // 1 ms.
    for (const auto& unit : open_) deadline = std::min(deadline, poll_ ? unit.poll_due : unit.drain_due);
    return std::clamp<std::chrono::nanoseconds>(deadline - t, 1ms, 500ms);
  }

  static void take_waiting(base::Receiver<Command>& commands, std::deque<Command>& queue) {
    for (;;) {
      auto got = commands.try_recv();
      auto* command = std::get_if<Command>(&got);
      // An empty and a closed channel both end the collecting. A closed one is noticed by the next
      // `recv_for` in `run`, after the queue has been worked off.
      if (!command) return;
      queue.push_back(std::move(*command));
    }
  }

  // Write guards first, then the oldest urgent operation, else the oldest command.
  static Command pick(std::deque<Command>& queue) {
    // A guard overtakes operations that were queued before it, so a waiting write is checked
    // against the newest guard. Among several guards the oldest goes first, which keeps their
    // order.
    auto it = std::ranges::find_if(queue, [](const Command& c) { return std::holds_alternative<Command::SetGuard>(c.value); });
    if (it == queue.end()) {
      it = std::ranges::find_if(queue, [](const Command& c) {
        const auto* run = std::get_if<Command::Run>(&c.value);
        return run && run->urgent;
      });
    }
    if (it == queue.end()) it = queue.begin();
    Command taken = std::move(*it);
    queue.erase(it);
    return taken;
  }

  void handle(Command command) {
    std::visit([&](auto&& c) { on(std::move(c)); }, std::move(command.value));
  }

  void on(Command::Activity a) {
    // The old values are kept because the steps below react to a switch going from off to on, not
    // to its being on.
    const bool was_active = active_, was_poll = poll_, was_scan = scan_;
    active_ = a.active;
    poll_ = a.poll;
    scan_ = a.scan;
    // Becoming active, or switching scanning on, makes a scan due at once instead of after the
    // rest of the old interval.
    if ((!was_active && active_) || (!was_scan && scan_)) next_scan_ = now();
    if (!was_poll && poll_) {
      for (auto& unit : open_) unit.poll_due = now();
    }
    // No hold is set here, unlike for a Release command, so the units are opened again by the
    // first scan after the link becomes active.
    if (!active_) release_all(DisconnectReason{DisconnectReason::Released{}});
  }

  void on(Command::Connect c) {
    // An explicit request overrides whatever kept the path closed and gives it a fresh count of
    // open failures.
    holds_.erase(c.path);
    open_failures_.erase(c.path);
    // A unit that is already open is left as it is, and no event is sent for the request.
    if (find(c.path)) return;
    auto listed = [&]() -> std::optional<DeviceDescriptor> {
      const auto it = std::ranges::find_if(listed_, [&](const DeviceDescriptor& d) { return d.path == c.path; });
      if (it == listed_.end()) return std::nullopt;
      return *it;
    };
    auto descriptor = listed();
    // The path may belong to a unit plugged in since the last scan, so the list is refreshed once
    // before the request is reported as failed.
    if (!descriptor) {
      scan();
      descriptor = listed();
    }
    if (descriptor) return connect(*descriptor);
    emit(LinkEvent::ConnectFailed{c.path, LinkError::not_attached(c.path)});
  }

  void on(Command::Release r) {
    std::vector<std::string> paths;
    if (r.path) {
      if (find(*r.path)) paths.push_back(*r.path);
    } else {
      for (const auto& unit : open_) paths.push_back(unit.descriptor.path);
    }
    for (const auto& path : paths) {
      // An untimed hold, since otherwise `auto_attach` would reopen the unit after the next scan.
      // It is set only for units that were open.
      holds_[path] = Hold{};
      release(path, DisconnectReason{DisconnectReason::Requested{}});
    }
  }

  void on(Command::SetGuard g) {
    const std::pair key{g.serial, g.preset};
    if (!g.guard) {
      guards_.erase(key);
      return;
    }
    // The guard states for itself which serial and preset it was made for, and both must match the
    // slot it is offered for.
    const auto [serial, preset] = guard_key(*g.guard);
    if (serial == g.serial && preset == g.preset) {
      spdlog::debug("[zev3] guard of {} preset {} installed", base::escaped(g.serial), g.preset);
      guards_[key] = std::move(g.guard);
      return;
    }
    spdlog::error("[zev3] guard of {} preset {} offered for {} preset {}: not installed, and none is left for that unit",
                  base::escaped(serial), preset, base::escaped(g.serial), g.preset);
    // A mismatch also removes the guard installed earlier, so later writes are not checked against
    // one that the sender meant to replace.
    guards_.erase(key);
  }

  void on(Command::Run r) { attempt(std::move(r)); }
  // `run` deals with Shutdown before it calls `handle`. This overload is there because the visit
  // must be able to take every alternative.
  void on(Command::Shutdown) {}

  void attempt(Command::Run run) {
    // A command without an operation is reported under the Refresh kind, as the Finished event
    // needs one. Its result is "not connected", because no unit is looked up for it.
    const auto kind = run.op ? run.op->kind() : OpKind::Refresh;
    OpResult result = [&]() -> OpResult {
      Open* unit = run.op ? find(run.path) : nullptr;
      if (!unit) return std::unexpected(LinkError::not_connected());
      // The order matters: the gate judges the kind of operation, then the content check judges
      // its values against the guards, and only then does `execute` run. A refusal at either step
      // returns before that.
      if (auto refused = check_gate(kind, unit->client.identity(), options_.models, options_.input_eq_only)) {
        spdlog::warn("[zev3] {} on {} refused: {}", kind, base::escaped(run.path), base::escaped(refused->detail));
        return std::unexpected(std::move(*refused));
      }
      if (auto failed = check_content(unit->client, *run.op, guards_, options_.input_eq_only)) {
        if (failed->kind == ErrorKind::Guard) {
          spdlog::warn("[zev3] {} on {} refused: {}", kind, base::escaped(run.path), base::escaped(failed->detail));
        } else {
          spdlog::warn("[zev3] {} on {} failed: {}", kind, base::escaped(run.path), base::escaped(failed->detail));
        }
        return std::unexpected(std::move(*failed));
      }
      const auto ticket = run.ticket;
      const ampwire::client::ProgressFn progress = [&](const ampwire::client::Progress& p) {
        emit(LinkEvent::Progress{p, ticket});
      };
      auto output = execute(unit->client, unit->descriptor, options_.models, *run.op, progress);
      const auto t = now();
      // Set after a failure too, since a failed operation may already have written part of its
      // data.
      if (!is_read(kind)) unit->last_write = t;
      // The regular poll is put off by a full interval, counted from the end of the operation.
      unit->poll_due = t + options_.poll_every;
      if (output) return std::move(*output);
      spdlog::warn("[zev3] {} on {} failed: {}", kind, base::escaped(run.path),
                   base::escaped(output.error().display()));
      return std::unexpected(LinkError(output.error()));
    }();

    // The order of the reports is fixed: the result first, then the status it led to, then a
    // possible loss of the unit, and last the reply. The event therefore gets a copy of the
    // result, which is moved only into the reply.
    emit(LinkEvent::Finished{run.path, result, run.ticket, kind});
    forward_status(run.path);
    if (!result) {
      const auto k = result.error().kind;
      if (k == ErrorKind::Disconnected || k == ErrorKind::NotResponding || k == ErrorKind::Bootloader) {
        // `forward_status` may already have dropped the unit because of a gone event. `lose` then
        // finds nothing and returns, so only one Disconnected event is sent.
        lose(run.path, result.error());
      }
    }
    if (run.reply) run.reply->send(std::move(result));  // a caller that stopped listening is ignored
  }

  // Kinds that do not start the keep-open time. Unlock counts as a read here, while Reload,
  // SelectPreset and Identify count as writes.
  static bool is_read(OpKind kind) {
    return kind == OpKind::Refresh || kind == OpKind::ReadStatus || kind == OpKind::ReadService ||
           kind == OpKind::Unlock || kind == OpKind::ReadInputEq || kind == OpKind::ReadPresetIir;
  }

  // ---- scanning and hot-plug ------------------------------------------------------------------

  void scan() {
    auto listed = backend_.enumerate();
    if (!listed) {
      // A lasting failure is logged and announced once, until an enumeration succeeds again.
      // Meanwhile the list, the holds and the missing counts stay as they were, so a failed scan
      // does not make a unit look unplugged.
      if (!enumeration_failed_) {
        spdlog::warn("[zev3] enumeration failed: {}", base::escaped(listed.error().display()));
        enumeration_failed_ = true;
        emit(LinkError(listed.error()));
      }
      return;
    }
    auto list = std::move(*listed);
    // A fixed order by serial, then path, keeps the comparison with the previous list from seeing
    // a change when the backend merely returns the same units in another order.
    std::ranges::stable_sort(list, [](const DeviceDescriptor& a, const DeviceDescriptor& b) {
      if (a.serial != b.serial) return a.serial < b.serial;
      return a.path < b.path;
    });
    enumeration_failed_ = false;
    const auto t = now();
    const auto in_list = [&](const std::string& path) {
      return std::ranges::any_of(list, [&](const DeviceDescriptor& d) { return d.path == path; });
    };
    std::erase_if(holds_, [&](const auto& entry) {
      const auto& [path, hold] = entry;
      return hold.until ? t >= *hold.until : !in_list(path);
    });
    // Unplugging a device clears its failure count, so it starts afresh when it comes back.
    std::erase_if(open_failures_, [&](const auto& entry) { return !in_list(entry.first); });
    if (list != listed_) {
      listed_ = list;
      emit(LinkEvent::Listed{listed_});
    }
    std::vector<std::string> lost;
    for (auto& unit : open_) {
      if (in_list(unit.descriptor.path)) {
        unit.missing = 0;
      } else if (++unit.missing >= 2) {
        lost.push_back(unit.descriptor.path);
      }
    }
    // Done after the loop, because `lose` removes units from the list that the loop walks through.
    for (const auto& path : lost) lose(path, LinkError::device_gone());
  }

  void auto_attach() {
    std::vector<DeviceDescriptor> fresh;
    for (const auto& d : listed_) {
      // A device in bootloader mode is passed over here, so `connect` meets one only through a
      // Connect command.
      if (d.mode != ampwire::transport::DeviceMode::Application) continue;
      if (holds_.contains(d.path) || find(d.path)) continue;
      fresh.push_back(d);
    }
    for (const auto& d : fresh) connect(d);
  }

  void connect(const DeviceDescriptor& descriptor) {
    const auto& path = descriptor.path;
    emit(LinkEvent::Connecting{descriptor});
    if (descriptor.mode == ampwire::transport::DeviceMode::Bootloader) {
      holds_[path] = Hold{};
      emit(LinkEvent::ConnectFailed{path, LinkError(ampwire::error::Error(ampwire::error::Error::Bootloader{}))});
      return;
    }
    auto transport = backend_.open(descriptor);
    if (!transport) {
      spdlog::warn("[zev3] cannot open {}: {}", base::escaped(path), base::escaped(transport.error().display()));
      const auto count = ++open_failures_[path];
      // The first three failures in a row are retried after `retry_hold`. The fourth leaves an
      // untimed hold, so the path is then tried again only after unplugging or a Connect command.
      holds_[path] = count > 3 ? Hold{} : Hold{now() + options_.retry_hold};
      LinkError error(transport.error());
      if (transport.error().template is<ampwire::error::Error::Transport>()) error.kind = ErrorKind::OpenFailed;
      emit(LinkEvent::ConnectFailed{path, std::move(error)});
      return;
    }
    Client client(std::move(*transport), descriptor.model, options_.client, *options_.clock);
    auto snapshot = [&]() -> ampwire::error::Result<DeviceSnapshot> {
      // The identity is requested explicitly first, because `read_snapshot` would be content with
      // one the client already holds.
      if (auto identity = client.identify(); !identity) return ampwire::error::fail(std::move(identity.error()));
      return read_snapshot(client, descriptor, options_.models);
    }();
    if (!snapshot) {
      const auto& e = snapshot.error();
      spdlog::warn("[zev3] cannot attach {}: {}", base::escaped(path), base::escaped(e.display()));
      using E = ampwire::error::Error;
      // Errors that may pass by themselves get a timed hold and another try. Any other error would
      // probably recur, so the path is held while the device stays attached.
      const bool transient =
          e.template is<E::Timeout>() || e.template is<E::NotResponding>() || e.template is<E::Disconnected>();
      holds_[path] = transient ? Hold{now() + options_.retry_hold} : Hold{};
      emit(LinkEvent::ConnectFailed{path, LinkError(e)});
      return;  // the client closes here
    }
    open_failures_.erase(path);
    spdlog::info("[zev3] connected to {} ({}, serial {}, firmware {})", base::escaped(snapshot->product_name()),
                 ampwire::model::display(descriptor.model), base::escaped(snapshot->identity.serial),
                 snapshot->identity.info.bundle);
    // Events gathered while attaching are thrown away, so that `forward_status` later sees only
    // those from after the connection.
    client.take_events();
    const auto t = now();
    // Copied before the snapshot is moved into the event below. It becomes `last_status`, so the
    // first poll sends a Status event only if something has changed since.
    auto status = snapshot->status;
    open_.push_back(Open{std::move(client), descriptor, std::move(status), t + options_.poll_every,
                         t + options_.drain_every, std::nullopt, 0});
    emit(LinkEvent::Connected{std::make_shared<const DeviceSnapshot>(std::move(*snapshot))});
  }

  // ---- polling ----------------------------------------------------------------------------------

  void status_step(const std::string& path) {
    Open* unit = find(path);
    if (!unit) return;
    const auto t = now();
    std::optional<ampwire::error::Error> failure;
    if (poll_ && t >= unit->poll_due) {
      unit->poll_due = t + options_.poll_every;
      // A poll puts off the drain as well, as the unit has just been talked to.
      unit->drain_due = t + options_.drain_every;
      if (auto s = unit->client.read_status(); !s) failure = std::move(s.error());
    } else if (t >= unit->drain_due) {
      unit->drain_due = t + options_.drain_every;
      // Asked before draining, so a unit known to be gone is reported as disconnected without
      // another attempt to read from it.
      if (unit->client.gone()) {
        failure = ampwire::error::Error(ampwire::error::Error::Disconnected{});
      } else if (auto d = unit->client.drain(); !d) {
        failure = std::move(d.error());
      }
    }
    if (failure) {
      spdlog::warn("[zev3] status poll of {} failed: {}", base::escaped(path), base::escaped(failure->display()));
      // Other failures are only logged. The unit stays open, and the next due time tries again.
      if (detail::unit_unusable(*failure)) return lose(path, LinkError(*failure));
    }
    forward_status(path);
  }

  void forward_status(const std::string& path) {
    Open* unit = find(path);
    if (!unit) return;
    const auto events = unit->client.take_events();
    const bool gone = std::ranges::any_of(events, [](const ampwire::client::Event& e) { return e.is_gone(); });
    const auto& cached = unit->client.status();
    if (cached && (!unit->last_status || *unit->last_status != *cached)) {
      unit->last_status = *cached;
      emit(LinkEvent::Status{path, std::make_shared<const ampwire::status::StatusReport>(*cached)});
    }
    // Comes last, so that a final changed status is announced before the unit's Disconnected
    // event.
    if (gone) lose(path, LinkError(ampwire::error::Error(ampwire::error::Error::Disconnected{})));
  }

  // ---- closing ----------------------------------------------------------------------------------

  void lose(const std::string& path, LinkError error) {
    if (!find(path)) return;
    // Timed, so a unit that is still attached or comes back is opened again by itself once
    // `retry_hold` is over. The check above avoids a hold for a path that was not open.
    holds_[path] = Hold{now() + options_.retry_hold};
    release(path, DisconnectReason{DisconnectReason::Lost{std::move(error)}});
  }

  void release(const std::string& path, DisconnectReason reason) {
    const auto it = std::ranges::find_if(open_, [&](const Open& o) { return o.descriptor.path == path; });
    if (it == open_.end()) return;
    std::list<Open> closing;  // the client and its transport close when this ends
    // Splicing moves the list node itself, without copying or moving the client. From here on
    // `find` no longer returns the unit, though its connection is still open.
    closing.splice(closing.begin(), open_, it);
    const Open& unit = closing.front();
    const bool lost = std::holds_alternative<DisconnectReason::Lost>(reason.value);
    // A lost unit cannot be kept open usefully, so only a deliberate release waits. If `keep_open`
    // were 3 s and the last write 1 s ago, the thread would sleep for 2 s, and commands would wait
    // that long.
    if (!lost && unit.last_write) {
      const auto since = now() - *unit.last_write;
      if (since < options_.keep_open) {
        const auto remaining = std::chrono::duration_cast<std::chrono::nanoseconds>(options_.keep_open - since);
        spdlog::debug("[zev3] keeping {} open {} for its settings save", path, base::debug(remaining));
        std::this_thread::sleep_for(remaining);
      }
    }
    // Copied because `unit` refers into `closing`, which is emptied next. For the same reason
    // `path` must not be a reference to the unit's own descriptor, and the callers pass copies.
    const auto descriptor = unit.descriptor;
    // The transport is closed before the event goes out, so whoever receives Disconnected finds
    // the connection already ended.
    closing.clear();
    spdlog::info("[zev3] disconnected from {} ({})", base::escaped(path), base::escaped(reason.text()));
    emit(LinkEvent::Disconnected{descriptor, std::move(reason)});
  }

  void release_all(const DisconnectReason& reason) {
    std::vector<std::string> paths;
    for (const auto& unit : open_) paths.push_back(unit.descriptor.path);
    for (const auto& path : paths) release(path, reason);
  }

  void stop() {
    release_all(DisconnectReason{DisconnectReason::Released{}});
    spdlog::debug("[zev3] worker stopped");
  }

  base::Sender<LinkEvent> events_;
  LinkOptions options_;
  B backend_;
  std::vector<DeviceDescriptor> listed_;
  // A list also keeps the addresses of its elements, so a pointer from `find` stays valid while
  // other units are added or removed.
  std::list<Open> open_;  // in the order opened; a removal leaves the others in place
  Instant next_scan_;
  std::map<std::string, Hold, std::less<>> holds_;
  std::map<std::string, std::uint32_t, std::less<>> open_failures_;
  GuardMap guards_;
  bool active_ = false;
  bool poll_ = false;
  bool scan_ = false;
  bool enumeration_failed_ = false;
};

// The thread body: runs the worker until Shutdown or until every command sender is gone.
template <backend::Backend B>
void run(B backend, LinkOptions options, base::Receiver<Command> commands, base::Sender<LinkEvent> events) {
  Worker<B> worker(std::move(backend), std::move(options), std::move(events));
  worker.run(commands);
}

}  // namespace amplink::worker

namespace amplink {

template <class B>
Zev3Link Zev3Link::spawn(B backend, LinkOptions options) {
  auto [commands, command_rx] = base::channel<Command>();
  auto [event_tx, events] = base::channel<LinkEvent>();
  Zev3Link link(std::move(commands), std::move(events));
  // The thread's body is kept in a shared holder: the named-thread helper copies its callable,
  // and the channel's receiving end cannot be copied.
  struct Start {
    B backend;
    LinkOptions options;
    base::Receiver<Command> commands;
    base::Sender<LinkEvent> events;
    // Shared with the link, which can thus tell that the thread has finished.
    std::shared_ptr<std::atomic<bool>> done;
  };
  auto start = std::make_shared<Start>(
      Start{std::move(backend), std::move(options), std::move(command_rx), std::move(event_tx), link.worker_done_});
  try {
    link.worker_ = base::spawn("ampwire", [start]() {
      // Sets the flag when the thread's body ends, which is after `worker::run` has returned and
      // so after the units were closed. It owns a share of the flag, so the flag exists even if
      // the link is already gone.
      struct MarkDone {
        std::shared_ptr<std::atomic<bool>> flag;
        ~MarkDone() { flag->store(true); }
      } mark{start->done};
      worker::run(std::move(start->backend), std::move(start->options), std::move(start->commands),
                  std::move(start->events));
    });
    link.alive_ = true;
  } catch (const std::system_error& e) {
    spdlog::error("[zev3] cannot start the worker thread: {}", e.what());
    link.alive_ = false;
  }
  return link;
}

}  // namespace amplink
