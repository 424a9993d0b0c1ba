// The application's side of the amplifiers: units, wanted values, queued writes and session
// journals. For now: how a linked value applies, which the settings record keeps.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace notation {
struct Value;
}

namespace app::device {

// How a linked value (gain, delay, equaliser) applies: one value for all units, or one per unit.
enum class Link : std::uint8_t { Same = 0, PerUnit = 1 };

// The settings-text form: the bare names "Same" and "PerUnit".
std::string to_notation(Link link);
std::expected<Link, std::string> link_from_notation(const notation::Value& value);

}  // namespace app::device
