// Any bytes as the "mesure.json" of kept measurements and as an acceptance file: the readers must
// refuse or accept, never crash, and what they accept must write and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "app/kept/kept.hpp"
#include "test_support/files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto kept = app::kept::kept_from_text(text)) {
    const auto written = app::kept::to_text(*kept);
    if (!written) return 0;  // a text that is not UTF-8 cannot be written back
    auto again = app::kept::kept_from_text(*written);
    if (!again) std::abort();
    const auto rewritten = app::kept::to_text(*again);
    if (!rewritten || *rewritten != *written) std::abort();
  }
  // The acceptance file is read from a folder: one per process, written over for each input and
  // removed with the process at its normal end.
  static const test_support::TempFolder folder("velamo-kept-fuzz");
  std::ofstream(folder / app::kept::ACCEPTED, std::ios::binary).write(text.data(), static_cast<std::streamsize>(size));
  (void)app::kept::accepted(folder.path());
  return 0;
}
