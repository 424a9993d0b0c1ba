/*
 * Decides whether an injected fault hits a request, using up the caller's rule list as it goes.
 * The list is the only state, so the order of consultations decides when a rule fires.
 */
#include "ampwire/emulator/fault.hpp"

#include <algorithm>

namespace ampwire::emulator::fault {

namespace {

bool passes(Filter filter, FaultKind::Kind kind) {
  using K = FaultKind::Kind;
  switch (filter) {
    case Filter::Reply:
      // Relies on the enum order: the six kinds from DropRequest to GarbledReply must stay first.
      return kind <= K::GarbledReply;
    case Filter::LoseFlashWrite:
      return kind == K::LoseFlashWrite;
    case Filter::FlipFlashBit:
      return kind == K::FlipFlashBit;
    case Filter::SkipErase:
      return kind == K::SkipErase;
    case Filter::LoseEepromWrite:
      return kind == K::LoseEepromWrite;
  }
  return false;
}

}  // namespace

std::optional<FaultKind> take(std::vector<Fault>& rules, Filter filter, const packet::Request& request) {
  std::optional<FaultKind> fired;
  for (auto& rule : rules) {
    if (!passes(filter, rule.kind.kind) || rule.remaining == 0) continue;
    if (rule.command && *rule.command != request.code()) continue;
    if (rule.sub_command && *rule.sub_command != request.sub()) continue;
    // With skip 2 and remaining 1, two matches pass and the third fires.
    if (rule.skip > 0) {
      --rule.skip;
      continue;
    }
    if (rule.remaining != ALWAYS) --rule.remaining;
    fired = rule.kind;
    // Rules after the fired one keep their skips for this request.
    break;
  }
  std::erase_if(rules, [](const Fault& f) { return f.remaining == 0; });
  return fired;
}

packet::Report garbled_report() {
  packet::Report r;
  r.bytes[0] = 0x0B;
  std::uint8_t x = 0x5A;
  for (std::size_t i = 1; i < r.bytes.size(); ++i) {
    // Wraps modulo 256: 0x5A gives 0x0D for byte 1.
    x = static_cast<std::uint8_t>(x * 37 + 11);
    r.bytes[i] = x;
  }
  return r;
}

}  // namespace ampwire::emulator::fault
