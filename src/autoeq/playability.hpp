// The two choices the shared design makes between its search and its proposal: which search's
// bands to keep, and how unplayable bands are dropped and the rest polished. Written over any
// problem that searches, judges and polishes bands like `autoeq::Problem`, so that the rounds can
// be followed band by band.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "autoeq/problem.hpp"
#include "base/numbers.hpp"

namespace autoeq {

// Bands that the amplifier cannot play close to their design are dropped and the rest polished,
// at most this many times; what is still unplayable then stays in the proposal, disabled.
inline constexpr int PLAYABILITY_ROUNDS = 3;

// The bands of the lower loss, the growth's on equal losses; nothing when either search gave
// nothing (it was cancelled).
inline std::optional<std::vector<Fitted>> better_of(std::optional<Scored> growth, std::optional<Scored> reference) {
  if (!growth || !reference) return std::nullopt;
  return base::total_cmp(reference->loss, growth->loss) < 0 ? std::move(reference->bands) : std::move(growth->bands);
}

// Drops the unplayable bands and polishes the others, until all play or the rounds run out; the
// list after the last polish is taken as it is. Nothing when a polish gives nothing. Each polish
// spreads over up to `threads` threads.
template <class P>
std::optional<std::vector<Fitted>> made_playable(const P& p, std::vector<Fitted> bands, std::size_t limit,
                                                 std::size_t threads = 1) {
  for (int round = 0; round < PLAYABILITY_ROUNDS; ++round) {
    std::vector<Fitted> playable;
    for (Fitted& b : bands)
      if (p.playable(b)) playable.push_back(std::move(b));
    if (playable.size() == bands.size()) return playable;
    const auto free = every_index(playable.size());
    auto polished = p.polish(std::move(playable), free, limit, threads);
    if (!polished) return std::nullopt;
    bands = std::move(polished->bands);
  }
  return bands;
}

}  // namespace autoeq
