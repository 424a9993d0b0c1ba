// Filter-design project files as anyone might hand them over: reading one, and resolving each of
// its presets for two and three outputs, must never crash, whatever the bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "design/hfd/base.hpp"
#include "design/hfd/parse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto project = hfd::parse::parse_bytes(std::span(data, size));
  if (!project) return 0;
  static constexpr std::array<model::Role, 2> TWO = {model::Role::Woofer, model::Role::Tweeter};
  for (const auto& preset : project->presets) {
    (void)hfd::base::resolve(*project, preset.index, std::nullopt);
    (void)hfd::base::resolve(*project, preset.index, std::span<const model::Role>(TWO));
  }
  (void)hfd::base::configured_presets(*project);
  return 0;
}
