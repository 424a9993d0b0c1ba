// The link's worker: the thread that alone talks to the amplifiers. Its gate decides, before
// anything is sent to a unit, whether an operation may run on it at all.
#pragma once

#include <optional>
#include <span>

#include "ampwire/client.hpp"
#include "link/error.hpp"
#include "link/op.hpp"
#include "products/speaker_system/speaker_system.hpp"

namespace amplink::worker {

// In order: the input-equaliser-only policy, then reads pass, then a unit without identity is
// refused, then naming (ProjectName, Identify) or write refusals. A refusal is an Unsupported
// error with the English text as detail and no reason. Nothing: the operation may run.
std::optional<LinkError> check_gate(OpKind kind, const std::optional<ampwire::client::Identity>& identity,
                                    std::span<const speaker_system::DspModel> models, bool input_eq_only);

}  // namespace amplink::worker
