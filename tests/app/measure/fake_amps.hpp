// A hand-set amplifier manager for the workflow's tests: connected units with their status,
// what each holds, the system they form and where each stands, and a session that records what
// the workflow asked of it. Also small builders of systems and units.
#pragma once

#include <algorithm>
#include <atomic>
#include <map>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

#include "app/measure/amps.hpp"
#include "app/measure/plan.hpp"
#include "base/channel.hpp"
#include "products/product.hpp"
#include "products/speaker_system/speaker_system.hpp"

namespace measure_test {

using app::device::Session;
using speaker_system::Side;
using speaker_system::Way;

class FakeAmps final : public app::measurement::Amps {
 public:
  std::span<const amplink::DeviceSnapshot> connected() const override { return devices; }
  const app::device::Unit* unit(std::string_view path) const override {
    const auto it = units.find(path);
    return it == units.end() ? nullptr : &it->second;
  }
  const speaker_system::System& system() const override { return *sys; }
  std::optional<std::size_t> slot_of(std::string_view path) const override {
    const auto it = slots.find(path);
    return it == slots.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<Side> side_of(std::string_view path) const override {
    const auto slot = slot_of(path);
    if (!slot) return std::nullopt;
    return sys->slots[*slot].side();
  }
  const std::optional<std::string>& system_key() const override { return key; }
  const std::optional<i18n::Message>& notice() const override { return note; }
  Session session() const override { return state; }
  bool simulated() const override { return demo; }
  bool subs_shared() const override { return shared; }
  std::size_t subs() const override { return sub_count; }
  std::optional<double> subs_lowpass_hz() const override { return lowpass; }
  std::optional<double> subs_volume_offset_db() const override { return sub_offset; }
  app::measurement::Offsets preset_offsets() const override { return offsets; }

  std::optional<i18n::Message> begin_session() override {
    if (refuse_session) return refuse_session;
    for (auto& [k, u] : units) {
      if (!forget_journal_of || *forget_journal_of != k) u.journal = journal::Journal{};
    }
    state = Session::Measuring;
    ++began;
    return std::nullopt;
  }
  std::expected<std::vector<measure::session::Probe>, i18n::Message> arm_probes(
      std::span<const std::pair<std::size_t, std::string>> targets) override {
    // Records what was asked and hands over the probes the test set.
    armed.assign(targets.begin(), targets.end());
    if (refuse_probes) return std::unexpected(*refuse_probes);
    return probes;
  }
  void end_session() override {
    ++ended;
    state = Session::Idle;
  }
  void emergency_stop() override {
    ++emergencies;
    state = Session::SoundCut;
  }
  void restore_sound() override {
    ++restored;
    if (state == Session::SoundCut) state = Session::Idle;
  }
  // A handle whose worker is gone: every amplifier operation of a run fails. With `unanswered`,
  // a worker that takes every operation and never answers.
  std::optional<amplink::LinkHandle> link() const override {
    auto [tx, rx] = base::channel<amplink::Command>();
    if (unanswered) held.push_back(std::move(rx));
    return amplink::LinkHandle(std::move(tx), std::make_shared<std::atomic<std::uint64_t>>(1));
  }

  // A unit on the link, known to the manager, read and recognised, in slot `slot`; its preset 1
  // plays with the equaliser on, at the start-up volume.
  app::device::Unit& add(const std::string& path, const std::string& serial, std::optional<std::size_t> slot) {
    amplink::DeviceSnapshot s;
    s.descriptor.path = path;
    s.identity.serial = serial;
    s.identity.info.protocol = {5, 6};  // firmware 5.83 on the newer protocol: a writable unit
    s.identity.info.bundle = {5, 83};
    s.status.preset = 1;
    s.status.presets[0].value = 0x10;
    s.status.master_volume_db = -40.0;
    devices.push_back(s);
    if (slot) slots[path] = *slot;
    auto& u = units[path];
    u.read = true;
    u.recognised = true;
    return u;
  }
  amplink::DeviceSnapshot& snapshot(std::string_view path) {
    return *std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.descriptor.path == path; });
  }

  std::vector<amplink::DeviceSnapshot> devices;
  std::map<std::string, app::device::Unit, std::less<>> units;
  std::shared_ptr<speaker_system::System> sys = std::make_shared<speaker_system::System>();
  std::map<std::string, std::size_t, std::less<>> slots;
  std::optional<std::string> key = "systeme-0123456789ab";
  std::optional<i18n::Message> note;
  Session state = Session::Idle;
  bool demo = false;
  bool shared = false;
  std::size_t sub_count = 0;
  std::optional<double> lowpass;
  std::optional<double> sub_offset;
  app::measurement::Offsets offsets;
  std::optional<i18n::Message> refuse_session;
  std::optional<std::string> forget_journal_of;
  std::optional<i18n::Message> refuse_probes;
  std::vector<measure::session::Probe> probes;  // what arming gives
  std::vector<std::pair<std::size_t, std::string>> armed;  // what the last start asked to arm
  int began = 0, ended = 0, emergencies = 0, restored = 0;
  bool unanswered = false;
  mutable std::vector<base::Receiver<amplink::Command>> held;
};

// A target measured on a side, holding nothing known.
inline app::measurement::TargetInfo on(app::measurement::Side side) {
  app::measurement::TargetInfo t;
  t.side = side;
  return t;
}

inline std::shared_ptr<const product::Product> product_of(product::Role role, std::string id) {
  auto p = std::make_shared<product::Product>();
  p->role = role;
  p->id = id;
  p->name = "Quellor " + id;
  return p;
}
inline std::shared_ptr<const product::Product> monitor() { return product_of(product::Role::Monitor, "tolve"); }
inline std::shared_ptr<const product::Product> sub() { return product_of(product::Role::Sub, "dyp"); }

// A slot of a product whose outputs play the given ways and sides; outputs feed drivers named
// after the slot id and output number unless a driver is given.
inline speaker_system::Slot slot(std::string id, std::shared_ptr<const product::Product> product,
                                 std::vector<std::tuple<Way, Side, std::string>> outputs) {
  speaker_system::Slot s;
  s.id = id;
  s.product = std::move(product);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    auto [way, side, driver] = outputs[i];
    s.outputs.push_back({side, way, driver.empty() ? id + "-" + std::to_string(i + 1) : driver});
  }
  return s;
}

// Left and right monitors whose three outputs play the head, units "L" and "R"; with
// `shared_sub`, a sub on both sides as unit "S" in slot 2.
inline void stereo(FakeAmps& amps, bool shared_sub) {
  amps.sys->slots.push_back(slot("left", monitor(), {{Way::Woofer, Side::Left, ""}, {Way::Woofer, Side::Left, ""},
                                                     {Way::Tweeter, Side::Left, ""}}));
  amps.sys->slots.push_back(slot("right", monitor(), {{Way::Woofer, Side::Right, ""}, {Way::Woofer, Side::Right, ""},
                                                      {Way::Tweeter, Side::Right, ""}}));
  amps.add("L", "SER-L", 0);
  amps.add("R", "SER-R", 1);
  if (shared_sub) {
    amps.sys->slots.push_back(slot("sub", sub(), {{Way::Sub, Side::Both, ""}}));
    amps.add("S", "SER-S", 2);
    amps.sub_count = 1;
  }
}

}  // namespace measure_test
