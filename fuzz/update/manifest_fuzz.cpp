// Any bytes as the update manifest the web service answers with: the reader must refuse or
// accept, never crash, and an accepted manifest must give a release or none for any version.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/update.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto manifest = update::Manifest::read(text);
  if (!manifest) return 0;
  for (const char* running : {"0.8.7", "0.0.0-0", "18446744073709551615.0.0+z"}) {
    const auto release = manifest->newer_than(*update::SemVer::parse(running), 69, update::target());
    if (release) (void)update::label(release->version, release->build);
  }
  return 0;
}
