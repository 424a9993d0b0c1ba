// Between the manager and the link's worker, for the tests that stand still at a moment of a
// start, a run or a write: the link's answers held back, as behind a unit slow to answer.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/device/port.hpp"

namespace held_link {

// A link between the manager and another one, passing everything on; what stands between them
// overrides what it changes.
class Relay : public app::device::LinkPort {
 public:
  explicit Relay(std::unique_ptr<app::device::LinkPort> link) : link_(std::move(link)) {}

  const amplink::LinkState& state() const override { return link_->state(); }
  std::vector<amplink::LinkEvent> poll() override { return link_->poll(); }
  std::expected<std::uint64_t, amplink::LinkError> run_on(std::string_view key, amplink::Op op) override {
    return link_->run_on(key, std::move(op));
  }
  void set_guard(std::string_view serial, std::uint8_t preset, std::shared_ptr<const guard::GuardRef> g) override {
    link_->set_guard(serial, preset, std::move(g));
  }
  void set_activity(bool active, bool poll_on, bool scan) override { link_->set_activity(active, poll_on, scan); }
  std::optional<std::array<bool, 3>> activity() const override { return link_->activity(); }
  std::optional<amplink::LinkHandle> handle() const override { return link_->handle(); }
  void shutdown(std::chrono::nanoseconds timeout) override { link_->shutdown(timeout); }

 protected:
  app::device::LinkPort& link() { return *link_; }
  const app::device::LinkPort& link() const { return *link_; }

 private:
  std::unique_ptr<app::device::LinkPort> link_;
};

// Between the manager and the link's worker: from the first answer `from` picks on, the link's
// answers wait here, as behind a unit slow to answer, until the test lets them go. The units'
// connections and statuses pass.
struct Gate {
  using Picks = std::function<bool(const amplink::LinkState&, const amplink::LinkEvent::Finished&)>;
  Picks from;
  bool holding = false;
  // The links made: a switch of amplifiers makes another.
  int links = 0;
  void let_go() {
    from = {};
    holding = false;
  }
};

class HeldAnswers final : public Relay {
 public:
  HeldAnswers(std::unique_ptr<app::device::LinkPort> link, std::shared_ptr<Gate> gate)
      : Relay(std::move(link)), gate_(std::move(gate)) {}

  std::vector<amplink::LinkEvent> poll() override {
    std::vector<amplink::LinkEvent> out;
    if (!gate_->holding) out = std::exchange(held_, {});
    for (auto& event : link().poll()) {
      if (const auto* answer = std::get_if<amplink::LinkEvent::Finished>(&event.value)) {
        if (!gate_->holding && gate_->from && gate_->from(state(), *answer)) gate_->holding = true;
        if (gate_->holding) {
          held_.push_back(std::move(event));
          continue;
        }
      }
      out.push_back(std::move(event));
    }
    return out;
  }

 private:
  std::shared_ptr<Gate> gate_;
  std::vector<amplink::LinkEvent> held_;
};

}  // namespace held_link
