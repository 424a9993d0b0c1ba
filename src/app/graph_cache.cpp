/*
 * Keeps computed response curves between passes and hands out references to them. A lookup whose
 * inputs match returns the stored curve; otherwise it computes and stores a new one. Whole
 * responses share a short list, while the prediction has a single slot, so alternating between two
 * predictions recomputes each time. The references point into this storage, and a later miss can
 * invalidate them.
 */
#include "app/graph_cache.hpp"

#include <algorithm>

namespace app::measure_view {

using measurement::Pick;
using measurement::Side;

GraphCache::Key GraphCache::key_of(const measurement::Results& results, std::optional<Side> side,
                                   const std::vector<double>& grid) {
  return Key{results.recordings, results.generation, side, grid};
}

const std::optional<std::vector<double>>& GraphCache::whole(const measurement::Results& results,
                                                            std::optional<Side> side,
                                                            const std::vector<double>& grid) {
  constexpr std::size_t KEPT = 6;
  auto key = key_of(results, side, grid);
  for (const auto& w : wholes_) {
    if (w.key == key) return w.curve;
  }
  // Drops the curve stored first, however recently it was read: with six kept, a seventh key
  // evicts entry 0.
  if (wholes_.size() >= KEPT) wholes_.erase(wholes_.begin());
  auto curve = side ? results.whole_db(*side, grid) : results.whole_of(Pick{Pick::Both{}}, grid);
  wholes_.push_back({std::move(key), std::move(curve)});
  return wholes_.back().curve;
}

const std::vector<double>& GraphCache::predicted(const measurement::Results& results, std::span<const double> whole,
                                                 std::span<const Record> records,
                                                 const std::shared_ptr<const shared_eq::Sections>& sections,
                                                 const std::vector<double>& grid) {
  auto key = key_of(results, std::nullopt, grid);
  // The key is built without a side, so comparing the values of `whole` separates one side from
  // another. Sections compare by pointer: an equal but newly built object recomputes.
  if (predicted_ && predicted_->key == key && std::ranges::equal(predicted_->whole, whole) &&
      std::ranges::equal(predicted_->records, records) && predicted_->sections == sections) {
    return predicted_->curve;
  }
  std::vector<measure_view::Record> ratios;
  for (const auto& r : records) {
    // A speaker of one unit, or a system without known sections, plays its equalisers in series.
    std::vector<std::vector<C64>> weights;
    // Declared outside the branch because `shares` holds a span over it until both `with_eqs`
    // calls are done.
    std::unique_ptr<bool[]> subs;
    std::optional<Shares> shares;
    if (sections && r.pair.now.size() > 1) {
      weights = sections->shares(r.adjustments.sub_delay_samples, r.adjustments.sub_gain_db);
      // The sections' flags are packed bits; the shares are read as plain flags.
      subs = std::make_unique<bool[]>(sections->subs.size());
      std::copy(sections->subs.begin(), sections->subs.end(), subs.get());
      shares = Shares{weights, std::span<const bool>(subs.get(), sections->subs.size())};
    }
    // The level factors apply only to the equalisers now; those measured take 1.0, with the same
    // shares.
    ratios.push_back({with_eqs(r.sub_factor, r.head_factor, shares, grid, r.pair.now),
                      with_eqs(1.0, 1.0, shares, grid, r.pair.measured)});
  }
  predicted_ = Predicted{std::move(key), {whole.begin(), whole.end()}, {records.begin(), records.end()}, sections,
                         predicted_whole(whole, ratios)};
  return predicted_->curve;
}

}  // namespace app::measure_view
