// A manager over the scripted link and a virtual clock, for the tests of the writes and the
// benchmarks of the manager: units made from a product name, read with the blocks the caller
// chooses, and the jobs of a pass gathered whether they are in flight or queued.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/device/device.hpp"
#include "app/device/devices_rig.hpp"
#include "fake_link.hpp"

namespace write_test {

using app::device::Devices;
using app::device::Job;
using app::device::Pending;
using Kind = Job::Kind;
using amplink::Op;
using amplink::OpOutput;

inline amplink::DeviceSnapshot unit(std::string key, std::string serial, std::string name, std::uint8_t preset = 1) {
  auto s = device_test::snapshot(std::move(key), std::move(serial), std::move(name), preset);
  s.identity.info.third_channel = true;
  s.identity.variant = ampwire::model::ProductVariant::Kind::Fa253;  // a family the application writes to
  return s;
}

using device_test::block_of;

inline ampwire::eq::EqBlock block_of(const eqmodel::EqModel& model) { return block_of(*model.to_input_eq(std::nullopt)); }

inline std::shared_ptr<const ampwire::iir::PresetSector> sector() {
  std::vector<std::uint8_t> bytes(journal::IMAGE_LEN, 0);
  return std::make_shared<const ampwire::iir::PresetSector>(
      *ampwire::iir::PresetSector::parse(ampwire::model::Model::Zev3_213, bytes));
}

// The block each unit holds in each preset; the filter-design default where none is given.
using Blocks = std::map<std::pair<std::string, std::uint8_t>, ampwire::eq::EqBlock>;

struct ManagerRig {
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  device_test::FakeLink* link = nullptr;
  Devices devices;
  std::optional<models::Base> base;
  app::device::Wanted wanted;
  Blocks blocks;

  ManagerRig() : devices(make()) {}
  Devices make() {
    auto fake = std::make_unique<device_test::FakeLink>();
    link = fake.get();
    return Devices(Devices::Makings{std::move(fake), std::nullopt, app::device::Journals::in_memory(), clock, true});
  }
  void pump() { devices.pump(base, wanted); }
  void connect(std::initializer_list<amplink::DeviceSnapshot> units) {
    for (const auto& u : units) link->connect(u);
    pump();
  }
  // What the unit would answer to an operation: its blocks, an empty sector, success otherwise.
  amplink::OpResult answer(const device_test::Started& s) const {
    if (const auto* r = std::get_if<Op::ReadPresetIir>(&s.op.value)) return OpOutput(OpOutput::PresetIir{r->preset, sector()});
    if (const auto* r = std::get_if<Op::ReadInputEq>(&s.op.value)) {
      const auto it = blocks.find({s.key, r->preset});
      const auto held = it != blocks.end() ? it->second : block_of(ampwire::eq::InputEq::hfd_default());
      return OpOutput(OpOutput::InputEq{r->preset, std::make_shared<const ampwire::eq::EqBlock>(held)});
    }
    if (std::holds_alternative<Op::WriteInputEq>(s.op.value)) return OpOutput(OpOutput::EqWritten{});
    return OpOutput(OpOutput::Done{});
  }
  // Answers every job until none is left.
  void drain() {
    pump();
    for (int i = 0; i < 500 && devices.queue().running(); ++i) {
      link->finish(answer(link->started.back()));
      pump();
    }
  }
  // The jobs of the last passes that are not answered yet: the one in flight, then the queue.
  std::vector<Pending> jobs() const {
    std::vector<Pending> out;
    if (devices.queue().running()) out.push_back(devices.queue().running()->second);
    out.insert(out.end(), devices.queue().waiting().begin(), devices.queue().waiting().end());
    return out;
  }
  // Takes the jobs out without answering them, so that a test sees one call's work alone; the
  // link forgets the operation in flight at the next pass.
  std::vector<Pending> take() {
    auto out = jobs();
    if (devices.queue().running()) {
      link->finish(OpOutput(OpOutput::Done{}));
      app::device::DevicesRig{devices}.abandon_job();
    }
    app::device::DevicesRig{devices}.queue().clear();
    return out;
  }
};

}  // namespace write_test
