// Amplifier updates in tests: a speaker model of three named places in three versions (the
// catalogue of this edition is empty), units named for their places, and a manager over a
// scripted link whose jobs the test answers.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/device/device.hpp"
#include "app/device/devices_rig.hpp"
#include "app/device/upgrade.hpp"
#include "fake_link.hpp"

namespace device_test {

using amplink::Op;
using amplink::OpOutput;
using app::device::Devices;
using app::device::Job;
using speaker_system::Side;

// "Orne 2" in three versions of three FA253 places, each place named for the unit that takes it.
// 1.4 renames the places, lists them in another order and brings a logo.
inline std::vector<models::ModelRef> orne(bool breaking = false) {
  std::vector<models::ModelRef> out;
  for (const char* version : {"1.2", "1.3", "1.4"}) {
    const bool newest = std::string_view(version) == "1.4";
    auto m = std::make_shared<models::SpeakerModel>();
    m->name = "Orne";
    m->variant = "2";
    m->version = version;
    m->canonical_name = fmt::format("Orne_2_v{}", version);
    m->system.name = "Orne 2";
    const auto places = newest ? std::vector<std::pair<std::string, Side>>{{"centre", Side::Both}, {"right", Side::Right}, {"left", Side::Left}}
                               : std::vector<std::pair<std::string, Side>>{{"right", Side::Right}, {"left", Side::Left}, {"centre", Side::Both}};
    for (const auto& [id, side] : places) {
      speaker_system::Slot slot;
      slot.id = id;
      slot.model = speaker_system::DspModel::Fa253;
      slot.presets = {1, 2};
      slot.outputs = {{side, speaker_system::Way::Woofer, id + "-w"}, {side, speaker_system::Way::Tweeter, id + "-t"}};
      slot.name = newest ? fmt::format("Orne_{}_2", id) : fmt::format("Orne_{}", id);
      m->system.slots.push_back(std::move(slot));
    }
    if (newest) {
      m->breaking = breaking;
      m->logo = models::ModelLogo{ampwire::logo::LogoImage(std::vector<std::uint8_t>(4, 1)), "logo.png"};
    }
    out.push_back(std::move(m));
  }
  return out;
}

// A unit named for its place.
inline amplink::DeviceSnapshot unit(std::string key, std::string serial, std::string place, bool display = false) {
  amplink::DeviceSnapshot s;
  s.descriptor.path = std::move(key);
  s.project_name = "Orne_" + place;
  s.identity.serial = std::move(serial);
  s.identity.model = ampwire::model::Model::Zev3_213;
  s.identity.variant = ampwire::model::ProductVariant::Kind::Fa253;
  s.identity.info.protocol = {5, 6};
  s.identity.info.hardware_flags = display ? 0x10 : 0;
  s.status.preset = 1;
  return s;
}

inline models::SpeakerName named(std::string_view version) {
  return {"Orne", models::Numbers::parse("2"), models::Numbers::parse(version)};
}

struct Rig {
  std::vector<models::ModelRef> models = orne();
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  FakeLink* link = nullptr;
  Devices devices = make();
  std::optional<models::Base> base;
  app::device::Wanted wanted;

  Devices make() {
    auto fake = std::make_unique<FakeLink>();
    link = fake.get();
    Devices d(Devices::Makings{std::move(fake), std::nullopt, app::device::Journals::in_memory(), clock, true, models});
    app::device::DevicesRig{d}.eq_only() = false;
    return d;
  }
  // Looks upgrades up in that list instead; before anything is connected.
  void use(std::vector<models::ModelRef> list) {
    models = std::move(list);
    devices = make();
  }
  void pump() { devices.pump(base, wanted); }
  // Connects the units, answers their reads and names them after the versions given.
  void connect(std::vector<std::pair<amplink::DeviceSnapshot, std::string>> given) {
    for (const auto& [snapshot, version] : given) link->connect(snapshot);
    pump();
    answer_all();
    for (const auto& [snapshot, version] : given) app::device::DevicesRig{devices}.units().at(snapshot.descriptor.path).named = named(version);
  }
  // Answers the job in flight, reads with empty results, and passes.
  void answer_one() {
    const auto& s = link->started.back();
    if (const auto* r = std::get_if<Op::ReadInputEq>(&s.op.value)) {
      link->finish(OpOutput(OpOutput::InputEq{r->preset, nullptr}));
      // An empty block still marks the unit read, as a failed read would.
      app::device::DevicesRig{devices}.units().at(s.key).read = true;
    } else {
      link->finish(OpOutput(OpOutput::Done{}));
    }
    pump();
  }
  // Answers every job the pass sends until none is left.
  void answer_all() {
    for (int i = 0; i < 100 && devices.queue().running(); ++i) answer_one();
  }
  // Answers the jobs before the next update job (the reads and names between its steps).
  void answer_until_upgraded() {
    for (int i = 0; i < 100 && devices.queue().running() && devices.queue().running()->second.job.kind != Job::Kind::Upgrade; ++i)
      answer_one();
  }
  // Answers the update job in flight.
  void answer(amplink::OpResult result) {
    ASSERT_TRUE(devices.queue().running());
    ASSERT_EQ(devices.queue().running()->second.job.kind, Job::Kind::Upgrade);
    link->finish(std::move(result));
    pump();
  }
  amplink::OpResult success() const {
    const auto& s = link->started.back();
    switch (s.op.kind()) {
      case amplink::OpKind::InstallBase: return OpOutput(OpOutput::Installed{});
      case amplink::OpKind::ProjectName: return OpOutput(OpOutput::ProjectName{std::get<Op::ProjectName>(s.op.value).name});
      default: return OpOutput(OpOutput::Done{});
    }
  }
  std::vector<std::pair<std::string, std::string>> queued_upgrade_jobs() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& p : devices.queue().waiting())
      if (p.job.kind == Job::Kind::Upgrade) out.emplace_back(p.key, std::string(amplink::name(p.op.kind())));
    return out;
  }
  // Answers the upgrade's jobs (and the reads between them) until the record leaves `stage`.
  void run_past(app::device::upgrade::Stage stage) {
    const auto& record = devices.upgrades().record();
    for (int i = 0; i < 100 && record && record->stage == stage; ++i) {
      pump();
      answer_until_upgraded();
      if (!devices.queue().running()) break;
      answer(success());
    }
  }
  // a and c hold 1.3, b 1.2 and has a display.
  void three() {
    connect({{unit("a", "A1", "right"), "1.3"}, {unit("b", "B2", "left", true), "1.2"}, {unit("c", "C3", "centre"), "1.3"}});
  }
};

}  // namespace device_test
