// Any bytes as a session journal file: refused or read, never a crash; what reads is written
// back to a text that reads as the same journal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "app/device/journal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto journal = journal::parse("fuzz.json", std::span(data, size));
  if (!journal) return 0;
  auto text = journal::to_text(*journal);
  if (!text) return 0;  // a serial that is not UTF-8 cannot be written as JSON text
  auto again = journal::parse(
      "fuzz.json", std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
  if (!again || journal::to_text(*again) != text) std::abort();
  return 0;
}
