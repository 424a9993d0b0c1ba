// The amplifier manager's view of the link: the mirror of connected units, the events since the
// last pass, starting one operation, write guards, the activity switches and the stop. The
// manager owns one port; in the application it is the link worker (`Zev3Port`), in tests a
// scripted double. UI thread only.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "link/link.hpp"

namespace app::device {

class LinkPort {
 public:
  virtual ~LinkPort() = default;

  // The mirror, with every event returned by `poll` applied.
  virtual const amplink::LinkState& state() const = 0;
  // The events since the last call, already applied to the mirror. Never blocks.
  virtual std::vector<amplink::LinkEvent> poll() = 0;
  // The ticket of the started operation, or NotConnected, Busy, or Other when the worker is gone.
  virtual std::expected<std::uint64_t, amplink::LinkError> run_on(std::string_view key, amplink::Op op) = 0;
  // Installs (guard given) or removes the write guard of one unit and preset.
  virtual void set_guard(std::string_view serial, std::uint8_t preset,
                         std::shared_ptr<const guard::GuardRef> guard) = 0;
  // Sends the three activity switches when they differ from the last ones sent.
  virtual void set_activity(bool active, bool poll, bool scan) = 0;
  // The three switches last sent; none before the first send.
  virtual std::optional<std::array<bool, 3>> activity() const = 0;
  // A handle for operations sent straight to the worker, bypassing the queue; none when the
  // port has no worker behind it.
  virtual std::optional<amplink::LinkHandle> handle() const = 0;
  // Stops the worker, waiting at most `timeout`.
  virtual void shutdown(std::chrono::nanoseconds timeout) = 0;
  // Sends an operation straight to the worker, ahead of the queue and of the one-at-a-time rule;
  // its ticket (the answer comes back as an ordinary event), or Other when the worker is gone.
  virtual std::expected<std::uint64_t, amplink::LinkError> run_urgent(std::string_view key, amplink::Op op) {
    auto direct = handle();
    if (!direct) return std::unexpected(amplink::LinkError::worker_stopped());
    auto sent = direct->run(std::string(key), std::move(op), true);
    if (!sent) return std::unexpected(sent.error());
    return sent->ticket();
  }
};

// The link worker behind the port.
class Zev3Port final : public LinkPort {
 public:
  explicit Zev3Port(amplink::Zev3Link link) { link_.emplace(std::move(link)); }

  // After `shutdown` the port answers as a link whose worker has stopped.
  const amplink::LinkState& state() const override { return link_ ? link_->state() : stopped_; }
  std::vector<amplink::LinkEvent> poll() override { return link_ ? link_->poll() : std::vector<amplink::LinkEvent>{}; }
  std::expected<std::uint64_t, amplink::LinkError> run_on(std::string_view key, amplink::Op op) override {
    if (!link_) return std::unexpected(amplink::LinkError::worker_stopped());
    return link_->run_on(key, std::move(op));
  }
  void set_guard(std::string_view serial, std::uint8_t preset, std::shared_ptr<const guard::GuardRef> guard) override {
    if (link_) link_->set_guard(serial, preset, std::move(guard));
  }
  void set_activity(bool active, bool poll, bool scan) override {
    if (!link_) return;
    link_->set_activity(active, poll, scan);
    sent_ = std::array<bool, 3>{active, poll, scan};
  }
  std::optional<std::array<bool, 3>> activity() const override { return sent_; }
  std::optional<amplink::LinkHandle> handle() const override {
    if (!link_) return std::nullopt;
    return link_->handle();
  }
  // Past the time-out the window does not wait any longer: the worker still finishing is joined
  // when the port is destroyed, before anything it uses goes.
  void shutdown(std::chrono::nanoseconds timeout) override {
    if (!link_) return;
    if (!link_->stop(timeout)) finishing_.emplace(std::move(*link_));
    link_.reset();
  }

 private:
  std::optional<amplink::Zev3Link> link_;
  std::optional<amplink::Zev3Link> finishing_;
  amplink::LinkState stopped_;
  std::optional<std::array<bool, 3>> sent_;
};

}  // namespace app::device
