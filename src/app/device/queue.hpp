// The amplifier manager's one first-in first-out queue: every read and write of a unit is a job
// that waits here and goes to the link alone, so that no two operations ever interleave on a
// unit. A job that only carries the newest value replaces the one of its kind still waiting.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ampwire/eq.hpp"
#include "app/device/journal.hpp"
#include "design/model.hpp"
#include "link/link.hpp"
#include "products/eqmodel.hpp"

namespace app::device {

// What a queued job is for.
struct Job {
  enum class Kind : std::uint8_t {
    ReadSub = 0,
    ReadEq = 1,
    Unlock = 2,
    Sub = 3,
    Eq = 4,
    EqOn = 5,
    ReadOther = 6,
    SubOther = 7,
    EqOther = 8,
    EqOnOther = 9,
    Preset = 10,
    Volume = 11,
    Level = 12,
    GlobalMute = 13,
    Input = 14,
    Settings = 15,
    StartupVolume = 16,
    Mutes = 17,
    ProjectName = 18,
    ReadNames = 19,
    Restore = 20,
    Identify = 21,
    Upgrade = 22,
  };
  Kind kind = Kind::ReadSub;
  std::uint64_t restore = 0;  // the restore's id, for Restore only

  // Whether jobs of this kind always queue in full: preset reads, unlocks, settings, restore
  // steps, identifications and upgrade steps. A job of any other kind replaces the queued one of
  // its kind for the same unit and preset, since only the newest value matters.
  static constexpr bool queues_in_full(Kind k) {
    switch (k) {
      case Kind::ReadSub:
      case Kind::ReadEq:
      case Kind::Unlock:
      case Kind::ReadOther:
      case Kind::Settings:
      case Kind::Restore:
      case Kind::Identify:
      case Kind::Upgrade:
        return true;
      default:
        return false;
    }
  }

  // Whether jobs of this kind only read a unit: what they bring serves the running program alone,
  // so that nothing is lost when a close leaves them unsent.
  static constexpr bool only_reads(Kind k) {
    return k == Kind::ReadSub || k == Kind::ReadEq || k == Kind::ReadOther || k == Kind::ReadNames;
  }

  // "ReadSub", …, "Restore(3)".
  std::string name() const;
  // Equal kinds, and for Restore equal restore ids.
  bool same_kind(const Job& other) const {
    return kind == other.kind && (kind != Kind::Restore || restore == other.restore);
  }
  friend bool operator==(const Job&, const Job&) = default;
};

// One queued job and what its unit holds once it succeeds.
struct Pending {
  std::string key;
  Job job;
  amplink::Op op;
  std::optional<model::Adjustments> holds;
  std::optional<journal::Image> image;
  std::optional<eqmodel::EqModel> holds_eq;
  std::optional<ampwire::eq::EqBlock> eq_block;
};

// The jobs waiting and the one in flight with its ticket.
class JobQueue {
 public:
  using Running = std::pair<std::uint64_t, Pending>;

  // The queue's only entry: drops the waiting jobs this one replaces, then appends it.
  void push(Pending pending);
  // Whether a job of the same kind waits (the job in flight does not count).
  bool has(const Job& job) const;
  // Whether a job of that kind for that unit waits.
  bool has_on(std::string_view key, const Job& job) const;
  // Whether the job in flight is of that kind.
  bool in_flight(const Job& job) const { return running_ && running_->second.job.same_kind(job); }
  // Whether a job of that kind waits or is in flight: one asked is not done yet.
  bool pending(const Job& job) const { return in_flight(job) || has(job); }
  // The same for that unit.
  bool pending_on(std::string_view key, const Job& job) const {
    return (running_ && running_->second.key == key && running_->second.job.same_kind(job)) || has_on(key, job);
  }
  // No job waits and none is in flight.
  bool idle() const { return !running_ && waiting_.empty(); }
  // Some job that does more than read a unit waits or is in flight.
  bool sending() const { return any(false); }
  // Some job that only reads a unit waits or is in flight.
  bool reading() const { return any(true); }
  // Some job the predicate picks waits, is set aside or is in flight.
  bool any_job(const std::function<bool(const Pending&)>& picked) const;
  const std::deque<Pending>& waiting() const { return waiting_; }
  // What the jobs on their way leave once they have landed: the value `of` takes from the last
  // waiting job it finds one in, else from the job in flight; none when no job on its way has one,
  // and what the unit holds now stays. The one walk for every "what a preset will hold".
  template <class Of>
  auto last_on_its_way(Of of) const -> decltype(of(std::declval<const Pending&>())) {
    for (auto it = waiting_.rbegin(); it != waiting_.rend(); ++it) {
      if (auto value = of(*it)) return value;
    }
    if (running_) return of(running_->second);
    return {};
  }
  const std::optional<Running>& running() const { return running_; }
  // The first waiting job of that kind for that unit, to be amended before it is sent.
  Pending* waiting_on(std::string_view key, const Job& job);

  // Drops the waiting jobs the predicate picks, those set aside included.
  void drop_if(const std::function<bool(const Pending&)>& drop);
  // Drops every waiting job, those set aside included.
  void clear() {
    waiting_.clear();
    left_.clear();
  }
  // While a close goes, what only reads a unit is left: it would serve this run alone, and the
  // writes the close waits for would wait behind it. The reads waiting are set aside at once, and
  // so is every read pushed meanwhile (the one in flight cannot be recalled). `keep_reads` gives
  // them back behind what waits, in their order, for a close that does not go after all.
  void leave_reads();
  void keep_reads();
  // The reads set aside.
  const std::deque<Pending>& reads_left() const { return left_; }
  // Hands the waiting jobs to `start` in order until one is in flight; nothing while one is. A
  // busy link keeps the job at the front; any other refusal goes to `refused` and the next job
  // is tried.
  void send_next(const std::function<std::expected<std::uint64_t, amplink::LinkError>(const Pending&)>& start,
                 const std::function<void(const Pending&, const amplink::LinkError&)>& refused);
  // The job in flight under that ticket, taken out once its result is in.
  std::optional<Pending> finish(std::uint64_t ticket);

 private:
  // Some job that only reads (`reads`), or that does more, waits or is in flight.
  bool any(bool reads) const;

  std::deque<Pending> waiting_;
  std::deque<Pending> left_;
  bool leaving_reads_ = false;
  std::optional<Running> running_;
};

}  // namespace app::device
