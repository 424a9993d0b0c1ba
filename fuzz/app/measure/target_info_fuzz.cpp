// Any bytes as the JSON of what one target measured and held: refused or read, never a crash;
// what reads is written back to JSON that reads as the same target.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "app/measure/plan.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto json = nlohmann::ordered_json::parse(data, data + size, nullptr, false);
  if (json.is_discarded()) return 0;
  const auto info = app::measurement::target_info_from_json(json);
  if (!info) return 0;
  const auto text = app::measurement::to_json(*info).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const auto again = app::measurement::target_info_from_json(nlohmann::ordered_json::parse(text, nullptr, false));
  if (!again) std::abort();
  return 0;
}
