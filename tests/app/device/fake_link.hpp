// A scripted link for the amplifier manager's tests: events queued by the test and applied to the
// mirror on `poll`, every start, guard and activity recorded, and the answer of the next starts
// chosen by the test.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "app/device/device.hpp"
#include "link/guard.hpp"

namespace device_test {

struct Started {
  std::string key;
  amplink::Op op;
  std::uint64_t ticket = 0;
};

struct GuardCall {
  std::string serial;
  std::uint8_t preset = 1;
  bool installed = false;
};

class FakeLink final : public app::device::LinkPort {
 public:
  const amplink::LinkState& state() const override { return state_; }
  std::vector<amplink::LinkEvent> poll() override {
    std::vector<amplink::LinkEvent> out(events.begin(), events.end());
    events.clear();
    for (const auto& e : out) state_.apply(e);
    return out;
  }
  std::expected<std::uint64_t, amplink::LinkError> run_on(std::string_view key, amplink::Op op) override {
    if (!refusals.empty()) {
      auto error = refusals.front();
      refusals.pop_front();
      return std::unexpected(error);
    }
    if (!state_.device(key)) return std::unexpected(amplink::LinkError::not_connected());
    if (state_.pending) return std::unexpected(amplink::LinkError::busy(state_.pending->kind));
    const auto ticket = next_ticket++;
    state_.pending = amplink::PendingOp{std::string(key), {}, ticket, std::nullopt, op.kind()};
    started.push_back({std::string(key), std::move(op), ticket});
    return ticket;
  }
  void set_guard(std::string_view serial, std::uint8_t preset, std::shared_ptr<const guard::GuardRef> g) override {
    guards.push_back({std::string(serial), preset, g != nullptr});
  }
  void set_activity(bool active, bool poll_on, bool scan) override {
    activities.push_back({active, poll_on, scan});
    sent = std::array<bool, 3>{active, poll_on, scan};
  }
  std::optional<std::array<bool, 3>> activity() const override { return sent; }
  std::optional<amplink::LinkHandle> handle() const override { return std::nullopt; }
  void shutdown(std::chrono::nanoseconds timeout) override { shutdowns.push_back(timeout); }
  std::expected<std::uint64_t, amplink::LinkError> run_urgent(std::string_view key, amplink::Op op) override {
    const auto ticket = next_ticket++;
    urgent.push_back({std::string(key), std::move(op), ticket});
    last_urgent = std::chrono::steady_clock::now();
    return ticket;
  }

  // Scripted events.
  void connect(const amplink::DeviceSnapshot& s) {
    events.push_back({amplink::LinkEvent::Connected{std::make_shared<const amplink::DeviceSnapshot>(s)}});
  }
  void disconnect(const std::string& key) {
    amplink::DeviceDescriptor d;
    d.path = key;
    events.push_back({amplink::LinkEvent::Disconnected{d, {amplink::DisconnectReason::Released{}}}});
  }
  // Ends the last started operation with a result.
  void finish(amplink::OpResult result) {
    const auto& last = started.back();
    events.push_back({amplink::LinkEvent::Finished{last.key, std::move(result), last.ticket, last.op.kind()}});
  }

  std::deque<amplink::LinkEvent> events;
  std::deque<amplink::LinkError> refusals;
  std::vector<Started> started;
  std::vector<Started> urgent;  // sent straight to the worker
  std::chrono::steady_clock::time_point last_urgent;
  std::vector<std::chrono::nanoseconds> shutdowns;
  std::vector<GuardCall> guards;
  std::vector<std::array<bool, 3>> activities;
  std::optional<std::array<bool, 3>> sent;
  std::uint64_t next_ticket = 1;

 private:
  amplink::LinkState state_;
};

// A connected unit as the link reports it once identified: a ZEV3-213 on firmware 5.83 whose
// project names its speaker.
inline amplink::DeviceSnapshot snapshot(std::string key, std::string serial, std::string name = "tolve",
                                        std::uint8_t preset = 1) {
  amplink::DeviceSnapshot s;
  s.descriptor.path = std::move(key);
  s.descriptor.serial = serial;
  s.identity.serial = std::move(serial);
  s.identity.model = ampwire::model::Model::Zev3_213;
  s.identity.info.protocol = {5, 6};
  s.identity.info.bundle = {5, 83};
  s.project_name = std::move(name);
  s.status.preset = preset;
  s.status.mute.channels = {false, false, false};
  s.declared = models::dsp_models();
  return s;
}

// The block an equaliser is written as, read back as the amplifier would.
inline ampwire::eq::EqBlock block_of(const ampwire::eq::InputEq& eq) { return *ampwire::eq::EqBlock::parse(*eq.to_block()); }

}  // namespace device_test
