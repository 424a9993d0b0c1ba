// The manager over a scripted link and a virtual clock for the tests of sessions, restores and
// follow-ups: writable units of one product, preset images from a real project's encoder, and
// answers for the reads and writes the manager sends.
#pragma once

#include <functional>

#include "app/device/device.hpp"
#include "design/hfd/fixtures.hpp"
#include "fake_link.hpp"
#include "link/demo.hpp"
#include "test_support/files.hpp"

namespace session_test {

using namespace std::chrono_literals;
using amplink::Op;
using amplink::OpOutput;
using app::device::Devices;
using app::device::Job;
using app::device::Journals;
using app::device::Session;

inline product::ProductRef tolve() {
  for (const auto& p : product::PRODUCTS.list()) {
    if (p->id == "tolve") return p;
  }
  return nullptr;
}

// A writable, recognised unit playing `preset`, nothing muted, volume −20 dB, analogue input.
inline amplink::DeviceSnapshot unit(std::string key, std::string serial, std::uint8_t preset = 1) {
  amplink::DeviceSnapshot s;
  s.descriptor.path = std::move(key);
  s.descriptor.serial = serial;
  s.identity.serial = std::move(serial);
  s.identity.model = ampwire::model::Model::Zev3_213;
  s.identity.variant = ampwire::model::ProductVariant::Kind::Fa253;
  s.identity.info.protocol = {5, 5};
  s.identity.info.bundle = {5, 82};
  s.identity.info.third_channel = true;
  s.project_name = amplink::demo::demo_name(*tolve());
  s.status.preset = preset;
  s.status.master_volume_db = -20;
  s.status.forced_input = ampwire::status::Source::AnalogXlr;
  s.status.mute.channels = {false, false, false};
  for (auto& b : s.status.presets) b.value = 0x11;  // analogue XLR, equaliser on
  s.declared = models::dsp_models();
  return s;
}

// Images of one real project: the unit's program, a measurement probe, another program.
struct Images {
  Images() {
    test_support::TempFolder folder{"session-rig"};
    const auto path = folder / "monitor.xml";
    test_support::write_file(path, hfd_test::fixture("monitor_fa253.xml"));
    base = *models::Base::from_file(path);
    auto& encoder = base->encoder(std::nullopt, 1)->get();
    own = encoder.compose(0, align::SubKind::Normal, 0.0)->image;
    other = encoder.compose(0, align::SubKind::Normal, -6.0)->image;
    probe = own;
    for (std::size_t i = 8; i < 40; ++i) probe[i] ^= 0x55;  // another first record
  }
  std::optional<models::Base> base;
  std::vector<std::uint8_t> own, other, probe;
};

inline std::shared_ptr<const ampwire::iir::PresetSector> sector_of(const std::vector<std::uint8_t>& image) {
  return std::make_shared<const ampwire::iir::PresetSector>(
      *ampwire::iir::PresetSector::parse(ampwire::model::Model::Zev3_213, image));
}

using device_test::block_of;

// The test's own link lent to the manager, so that what it recorded outlives a closed manager.
class Lent final : public app::device::LinkPort {
 public:
  explicit Lent(device_test::FakeLink& link) : link_(link) {}
  const amplink::LinkState& state() const override { return link_.state(); }
  std::vector<amplink::LinkEvent> poll() override { return link_.poll(); }
  std::expected<std::uint64_t, amplink::LinkError> run_on(std::string_view key, amplink::Op op) override {
    return link_.run_on(key, std::move(op));
  }
  void set_guard(std::string_view serial, std::uint8_t preset, std::shared_ptr<const guard::GuardRef> g) override {
    link_.set_guard(serial, preset, std::move(g));
  }
  void set_activity(bool active, bool poll, bool scan) override { link_.set_activity(active, poll, scan); }
  std::optional<std::array<bool, 3>> activity() const override { return link_.activity(); }
  std::optional<amplink::LinkHandle> handle() const override { return link_.handle(); }
  void shutdown(std::chrono::nanoseconds timeout) override { link_.shutdown(timeout); }
  std::expected<std::uint64_t, amplink::LinkError> run_urgent(std::string_view key, amplink::Op op) override {
    return link_.run_urgent(key, std::move(op));
  }

 private:
  device_test::FakeLink& link_;
};

struct Rig {
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  std::unique_ptr<device_test::FakeLink> owned = std::make_unique<device_test::FakeLink>();
  device_test::FakeLink* link = owned.get();
  Devices devices;
  std::optional<models::Base> base;
  app::device::Wanted wanted;
  std::vector<std::uint8_t> image;  // what every unit's preset holds when read
  ampwire::eq::EqBlock eq = block_of(ampwire::eq::InputEq::hfd_default());

  explicit Rig(Journals journals = Journals::in_memory(), std::vector<std::uint8_t> held = Images().own)
      : devices(make(std::move(journals))), image(std::move(held)) {}
  Devices make(Journals journals) {
    return Devices(Devices::Makings{std::make_unique<Lent>(*link), std::nullopt, std::move(journals), clock, true});
  }
  void pump() { devices.pump(base, wanted); }

  OpOutput answer(const device_test::Started& s) const {
    if (const auto* r = std::get_if<Op::ReadPresetIir>(&s.op.value)) return OpOutput::PresetIir{r->preset, sector_of(image)};
    if (const auto* r = std::get_if<Op::ReadInputEq>(&s.op.value)) {
      return OpOutput::InputEq{r->preset, std::make_shared<const ampwire::eq::EqBlock>(eq)};
    }
    return OpOutput::Done{};
  }
  // Answers every job sent until none is left; `reply` may replace an answer.
  void drain(const std::function<std::optional<amplink::OpResult>(const device_test::Started&)>& reply = {}) {
    pump();
    for (int i = 0; i < 300 && devices.queue().running(); ++i) {
      const auto& last = link->started.back();
      std::optional<amplink::OpResult> r = reply ? reply(last) : std::nullopt;
      link->finish(r ? *r : amplink::OpResult(answer(last)));
      pump();
    }
  }
  void connect(std::initializer_list<amplink::DeviceSnapshot> units) {
    for (const auto& u : units) link->connect(u);
    drain();
  }
  // A status report of the unit, edited, as the worker's poll would bring it.
  void status(const std::string& key, const std::function<void(ampwire::status::StatusReport&)>& edit) {
    auto report = link->state().device(key)->status;
    edit(report);
    link->events.push_back({amplink::LinkEvent::Status{key, std::make_shared<const ampwire::status::StatusReport>(report)}});
    pump();
  }
  // The operations sent from the `from`-th start on.
  std::vector<amplink::OpKind> kinds(std::size_t from = 0) const {
    std::vector<amplink::OpKind> out;
    for (std::size_t i = from; i < link->started.size(); ++i) out.push_back(link->started[i].op.kind());
    return out;
  }
};

}  // namespace session_test
