#include "link/worker.hpp"

#include "link/gate.hpp"

namespace amplink::worker {

std::optional<LinkError> check_gate(OpKind kind, const std::optional<ampwire::client::Identity>& identity,
                                    std::span<const speaker_system::DspModel> models, bool input_eq_only) {
  // The other three languages of a refusal are dropped here: the error's own message speaks them
  // around the English detail.
  if (auto refused = policy_refusal(kind, input_eq_only)) return LinkError(ErrorKind::Unsupported, refused->en);
  if (in_mask(kind, READS_MASK)) return std::nullopt;
  if (!identity) return LinkError(ErrorKind::Unsupported, "Writes refused: the unit is not identified.");
  const bool naming = kind == OpKind::ProjectName || kind == OpKind::Identify;
  auto refused = naming ? naming_refusal(*identity) : write_refusal_for(*identity, models);
  if (refused) return LinkError(ErrorKind::Unsupported, refused->en);
  return std::nullopt;
}

}  // namespace amplink::worker
