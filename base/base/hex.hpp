// Bytes as hexadecimal text and back, two digits per byte with no separators: how digests,
// stored sector images and logged reports are written wherever a person or a file may read them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Two lower-case digits per byte: {05, 01, AB} -> "0501ab".
std::string to_hex(std::span<const std::uint8_t> bytes);

// The bytes of two digits each, either case; nothing on any other character or an odd length.
std::optional<std::vector<std::uint8_t>> from_hex(std::string_view text);

}  // namespace base
