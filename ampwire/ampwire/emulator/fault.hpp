// Faults the owner of an emulator injects: lost requests and replies, late, doubled, replaced or
// garbled replies, and storage writes that go wrong. Rules are consulted in order; each fires a
// given number of times after letting a number of matching occasions pass.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "ampwire/packet.hpp"

namespace ampwire::emulator::fault {

struct FaultKind {
  enum class Kind : std::uint8_t {
    DropRequest,
    DropReply,
    Delay,
    DuplicateReply,
    StatusInsteadOfReply,
    GarbledReply,
    LoseFlashWrite,
    FlipFlashBit,
    SkipErase,
    LoseEepromWrite,
  };
  Kind kind = Kind::DropRequest;
  std::chrono::nanoseconds delay{0};  // Delay only

  static constexpr FaultKind delay_by(std::chrono::nanoseconds d) { return {Kind::Delay, d}; }
  constexpr FaultKind(Kind k = Kind::DropRequest, std::chrono::nanoseconds d = {})  // NOLINT: implicit
      : kind(k), delay(d) {}
  friend constexpr bool operator==(const FaultKind&, const FaultKind&) = default;
};

inline constexpr std::uint32_t ALWAYS = 0xFFFFFFFF;

struct Fault {
  FaultKind kind;
  std::uint32_t skip = 0;
  std::uint32_t remaining = 1;  // ALWAYS: until the owner removes the rule
  std::optional<std::uint8_t> command;
  std::optional<std::uint8_t> sub_command;
  friend bool operator==(const Fault&, const Fault&) = default;
};

// Which kinds a consultation looks at.
enum class Filter : std::uint8_t { Reply, LoseFlashWrite, FlipFlashBit, SkipErase, LoseEepromWrite };

// Walks the rules for `request`: matching rules with skips left use one up; the first matching
// rule without skips fires (one of its `remaining` used) and is the result. Spent rules are then
// removed, the others keeping their order.
std::optional<FaultKind> take(std::vector<Fault>& rules, Filter filter, const packet::Request& request);

// The fixed 64 bytes that replace a garbled reply: 0x0B, then noise no reply decoder accepts.
packet::Report garbled_report();

}  // namespace ampwire::emulator::fault
