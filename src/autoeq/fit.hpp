// The band fit, the numerical core of the automatic equaliser: a list of bands placed on a search
// problem, their responses and the members' combined equalisers kept up to date, and the loss
// that says how far the result is from what the problem wants within the product's limits. The
// search builds fits to try candidates and to polish them with a constrained minimiser; the
// shared design builds one last fit to report the loss. A fit is used by one thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <tuple>
#include <vector>

#include "autoeq/parallel.hpp"
#include "autoeq/problem.hpp"

namespace autoeq {

// One band swapped for a trial band (already effective) with its response, for `loss_with`.
struct Trial {
  std::size_t index = 0;
  eqmodel::Band band;
  Resp resp;
};

// A free parameter: the band it moves, what it moves, and its bounds (low ≤ high).
struct FreeParam {
  std::size_t band = 0;
  Param param = Param::Frequency;
  std::pair<double, double> bounds;
};

class Fit {
 public:
  // A fit of `bands` on `problem` (which must outlive it), the bands at `free` free, each with
  // its three parameters in that order.
  Fit(const Problem& problem, std::vector<Fitted> bands, std::span<const std::size_t> free);

  // Writes `x` (clamped to the bounds) into the bands and recomputes only the bands it changed.
  void set(std::span<const double> x);
  // The loss (≥ 0) of the bands, or of the bands with one swapped for `trial`, without
  // rebuilding the others.
  double loss_with(const Trial* trial = nullptr) const;
  // The summed sound's level change in dB at each grid point.
  std::vector<double> levels() const;
  // The parameters' current values, clamped to their bounds.
  std::vector<double> x0() const;
  // The loss's slope in each parameter at `x`, where the bands are and whose loss is `loss`:
  // carried from each band's biquad coefficients through its response to the loss, the
  // coefficients' own slopes taken from a small step of the band (backward at an upper bound).
  std::vector<double> gradient(std::span<const double> x, double loss) const;
  // Lets the gradient's bands spread over up to `workers` threads; the slopes are the same
  // whatever the number.
  void spread(std::size_t workers) { workers_ = workers; }
  // Improves the free parameters with the constrained minimiser for at most `limit`
  // evaluations. False when the job was cancelled, and the fit's result is not to be used.
  [[nodiscard]] bool run(std::size_t limit);

  const std::vector<Fitted>& bands() const { return bands_; }
  std::vector<Fitted> take_bands() && { return std::move(bands_); }
  const std::vector<eqmodel::Band>& effective() const { return effective_; }
  const std::vector<Resp>& responses() const { return responses_; }
  const std::vector<double>& costs() const { return costs_; }
  const std::vector<double>& db_sum() const { return db_sum_; }
  const std::vector<FreeParam>& params() const { return params_; }

 private:
  // The squared loss's slopes in each member's level in dB at each grid point and, with two
  // members or more, in each member's complex equaliser (per unit of its change, real part).
  struct Slopes {
    std::vector<std::vector<double>> level;
    std::vector<std::vector<response::C64>> sound;
  };
  Slopes slopes() const;
  // The slopes of the band at `band`'s free parameters in the loss, given the loss and `slopes`.
  std::array<double, 3> band_gradient(std::size_t band, std::span<const double> x, double loss,
                                      const Slopes& slopes) const;
  void refresh(std::size_t band);
  void sum();
  // The summed sound's power at grid point k with the members' equalisers at `c`.
  double total_power_at(std::size_t k, std::span<const response::C64> c) const;
  // How many members the cross-power sum runs over.
  std::size_t cross_count() const;
  // Member m's boost-ceiling and cut-floor excess, and its no-boost-zone excess, at grid point
  // k where its equaliser changes the level by d dB.
  double member_limits_at(std::size_t m, std::size_t k, double d) const;
  double member_zone_at(std::size_t m, std::size_t k, double d) const;
  double boost_cost(const eqmodel::Band& effective, const Resp& resp) const;
  eqmodel::Band moved(std::size_t param, double value) const;

  const Problem* problem_;
  std::vector<Fitted> bands_;
  std::vector<Resp> responses_;
  std::vector<eqmodel::Band> effective_;
  std::vector<double> costs_;
  std::vector<std::vector<response::C64>> products_;  // per member, with two members or more
  std::vector<double> db_sum_;                         // with one member
  // With two members or more: each member's equaliser in dB and the summed sound's level, both
  // without a trial, and per pair of members a < b and grid point the weight of their agreement.
  std::vector<std::vector<double>> member_db_;
  std::vector<double> total_db_;
  std::vector<double> total_power_;
  std::vector<double> agreement_;
  // Per member s and grid point, the summed sound without s: the power of the other members'
  // cross terms and the factor of s's terms in it, or the other members' sum of shares.
  std::vector<std::vector<double>> others_power_;
  std::vector<std::vector<response::C64>> others_;
  // With two members or more, per free band: its member's equaliser without it, which every
  // difference of the gradient that moves the band would otherwise divide out again.
  std::vector<std::vector<response::C64>> without_;
  // Without a trial: each member's limit and zone sums, and each pair's agreement sum.
  std::vector<double> member_limits_;
  std::vector<double> member_zone_;
  std::vector<double> pair_agreement_;
  std::vector<FreeParam> params_;
  std::size_t workers_ = 1;
  Team* team_ = nullptr;  // the gradient's threads while `run` runs
};

}  // namespace autoeq
