// Units of the scripted link for the systems tests: a recognisable amplifier with a serial, and
// the answers that read one.
#pragma once

#include <string>

#include "app/device/fake_link.hpp"

namespace systems_test {

using device_test::snapshot;

// A blank preset, the default input equaliser, and done for everything else.
inline amplink::OpResult read_answer(const device_test::Started& started) {
  using amplink::Op;
  using amplink::OpOutput;
  if (const auto* r = std::get_if<Op::ReadPresetIir>(&started.op.value)) {
    const std::vector<std::uint8_t> bytes(journal::IMAGE_LEN, 0);
    return OpOutput(OpOutput::PresetIir{
        r->preset,
        std::make_shared<const ampwire::iir::PresetSector>(
            *ampwire::iir::PresetSector::parse(ampwire::model::Model::Zev3_213, bytes))});
  }
  if (const auto* r = std::get_if<Op::ReadInputEq>(&started.op.value)) {
    return OpOutput(OpOutput::InputEq{
        r->preset, std::make_shared<const ampwire::eq::EqBlock>(*ampwire::eq::EqBlock::parse(
                       *ampwire::eq::InputEq::hfd_default().to_block()))});
  }
  return OpOutput(OpOutput::Done{});
}

}  // namespace systems_test
