// Any bytes as a microphone calibration file and as a WAV file: the readers must refuse or
// accept, never crash, and what they accept must hold their promises.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "measure/cal.hpp"
#include "measure/export.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto cal = measure::cal::MicCal::parse(text)) {
    // At least two points, strictly increasing and finite: what db_at's search relies on.
    if (cal->points.size() < 2) std::abort();
    for (std::size_t i = 1; i < cal->points.size(); ++i)
      if (!(cal->points[i - 1].first < cal->points[i].first)) std::abort();
    for (double f : {0.0, 1.0, 1000.0, 1e9})
      if (!std::isfinite(cal->db_at(f))) std::abort();
    // What is stored reads back.
    if (!measure::cal::mic_cal_from_json(measure::cal::to_json(*cal))) std::abort();
  }
  if (auto wav = measure::exports::decode_wav(std::span(data, size))) {
    if (wav->rate == 0) std::abort();
  }
  return 0;
}
