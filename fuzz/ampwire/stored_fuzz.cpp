// What an amplifier's memory gives back: an input-equaliser block and a preset sector of either
// platform, read whatever the bytes, and followed as far as the application follows them.
#include <cstddef>
#include <cstdint>
#include <span>

#include "ampwire/eq.hpp"
#include "ampwire/iir.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ampwire;
  const std::span<const std::uint8_t> bytes(data, size);
  if (auto block = eq::EqBlock::parse(bytes)) (void)block->to_input_eq();
  for (auto model : {model::Model::Zev3_213, model::Model::Zev3_224}) {
    auto sector = iir::PresetSector::parse(model, bytes);
    if (!sector) continue;
    (void)sector->delays();
    (void)sector->is_complete();
    if (auto preset = sector->to_iir_preset()) (void)preset;
    (void)iir::sector_crcs(model, bytes);
  }
  (void)iir::ChannelRecord::parse(bytes);
  (void)iir::DelayBlock::parse(bytes);
  return 0;
}
