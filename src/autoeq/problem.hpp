// The equaliser search problem: for one shared design, the grid, the gain the members' equalisers
// should add, how each member's equaliser acts on the summed sound and the limits of the run,
// with the fitted band, a band's response on the grid, and the searches over the problem (the
// candidate search, the reference search, the beam growth and the band-limit passes). The shared
// design builds a problem and searches it; the band fit reads it. Read-only once built, so the
// search's worker threads share it.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ampwire/eq.hpp"
#include "autoeq/autoeq.hpp"
#include "products/eqmodel.hpp"
#include "response/response.hpp"

namespace autoeq {

class Fit;
class Team;

// The job's cancel flag, shared with every problem and fit of the job; read without ordering.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// (z⁻¹, z⁻²) at one grid frequency: (e^(−jω), e^(−2jω)), ω = 2π·f / 93 750.
using UnitDelay = std::pair<response::C64, response::C64>;
std::vector<UnitDelay> unit_delays(std::span<const double> freqs_hz);

// The band's designed biquad: the identity when the protocol refuses the band.
ampwire::eq::EqBiquad designed(const eqmodel::Band& band);
// A biquad's power as two quadratics in φ = 4·sin²(ω/2): |H|² = (a + φ(φb − c)) / (d + φ(φe − f)).
struct PowerForm {
  double a, b, c, d, e, f;
};
PowerForm power_form(const ampwire::eq::EqBiquad& q);
// A biquad's magnitude in dB for each φ = 4·sin²(ω/2): |H|² in real arithmetic only.
std::vector<double> response(const ampwire::eq::EqBiquad& biquad, std::span<const double> phi);
// A biquad's complex response at each (z⁻¹, z⁻²).
std::vector<response::C64> biquad_c(const ampwire::eq::EqBiquad& biquad,
                                    std::span<const UnitDelay> delays);
// A nine-band equaliser's complex response as the amplifier realises it (acting bands only),
// one value per (z⁻¹, z⁻²).
std::vector<response::C64> eq_response_c(std::span<const UnitDelay> delays,
                                         const eqmodel::EqModel& model);

// A band brought into the ranges the amplifier accepts: 10 to 20 000 Hz, Q 0.05 to 65, −30 to
// +30 dB, a NaN going to the low end.
eqmodel::Band in_range(eqmodel::Band band);

// Which quantity of a band a fit parameter moves: log10 of the frequency, the Q or the gain.
enum class Param : std::uint8_t { Frequency, Q, Gain };

// One band placed by the search: its ranges (low ≤ high), the slot of the member's nine-band
// equaliser it occupies, the member it belongs to, and the band itself.
struct Fitted {
  std::pair<double, double> hz_range{10.0, 20000.0};
  std::pair<double, double> q_range{0.5, 10.0};
  std::pair<double, double> gain_range{-12.0, 6.0};
  std::size_t slot = 0;
  std::size_t member = 0;
  eqmodel::Band band;

  // The gain clamped into its range and under `max_boost_db`.
  double clamped_gain(double max_boost_db) const;
  // The Q a band of `gain_db` is heard with: a boosting bell's Q at most max(lowest Q,
  // `boost_q_max`).
  double boost_q(double gain_db, double boost_q_max) const;
  // The band as heard: clamped gain, and the boost Q rule.
  eqmodel::Band effective(double max_boost_db, double boost_q_max) const;
  // The three parameters of the band with their bounds, in the order Frequency, Q, Gain. A Q
  // range that rules could leave reversed is taken as empty at its low end, so that no clamp
  // ever meets reversed bounds.
  std::array<std::pair<Param, std::pair<double, double>>, 3> params(double max_boost_db) const;

  friend bool operator==(const Fitted&, const Fitted&) = default;
};

// A band's response on the grid: complex values (only with two members or more) and dB.
struct Resp {
  std::vector<response::C64> values;
  std::vector<double> db;
};

// A loss and the bands that reach it.
struct Scored {
  double loss = 0.0;
  std::vector<Fitted> bands;
};

// 0 … n − 1: every band of a list free.
std::vector<std::size_t> every_index(std::size_t n);
// 0, 2, 4, … below n, and n − 1: the grid points the two-stage search grows on.
std::vector<std::size_t> every_other(std::size_t n);

// The roles of each member's nine bands, in member order.
using MemberRoles = std::span<const Roles>;

// How many worker threads the growth uses unless told otherwise: half the processors the
// system reports, within 1 to 8 (1 when it cannot tell).
std::size_t default_workers();

struct Problem {
  std::vector<double> freqs;
  std::vector<double> phi;
  std::vector<UnitDelay> unit_delays;
  std::vector<double> wanted;
  std::vector<std::vector<response::C64>> shares;               // [member][grid]
  std::vector<std::vector<std::vector<response::C64>>> cross;   // [a][b][grid]; empty or M × M
  std::vector<std::vector<double>> fixed_db;                    // [member][grid]
  std::vector<double> no_boost_below_hz;                        // per member
  std::vector<std::size_t> no_boost_below_index;                // per member
  std::vector<double> give_back_db;                             // per member
  CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
  std::size_t below_10k = 0;
  double boost_max_hz = std::numeric_limits<double>::infinity();
  std::size_t boost_max_count = 0;
  double boost_q_max = 4.0;
  double max_boost_db = 6.0;
  double boost_ceiling_db = 6.0;
  double q_split_hz = std::numeric_limits<double>::infinity();
  std::size_t q_split_count = 0;
  double max_cut_above_db = 12.0;
  // Not part of the design: how many threads the growth may spread over. Results do not depend
  // on it.
  std::size_t workers = default_workers();

  Problem() = default;
  // A problem over the ascending `grid`: each member's share of the summed sound from its
  // response times its fixed factor, the limits from the settings, no cross-power table yet.
  Problem(std::vector<double> grid, std::vector<double> wanted,
          std::span<const std::vector<response::C64>> member_responses,
          std::span<const std::vector<response::C64>> fixed_factors, const Settings& settings,
          CancelFlag cancel);

  std::size_t members() const { return shares.size(); }
  bool cancelled() const { return cancel->load(std::memory_order_relaxed); }

  // Replaces the cross-power table and the shares by measured cross rows ([member][grid][other
  // member]), normalised to a total power of 1 where it is positive.
  void measured(std::span<const std::vector<std::vector<response::C64>>> rows,
                std::span<const std::vector<response::C64>> fixed_factors);
  // The same problem on the grid points `keep` (ascending), its counts taken again.
  Problem decimated(std::span<const std::size_t> keep) const;

  // The band's designed biquad on the grid (the identity when the band cannot be designed).
  Resp response(const eqmodel::Band& band) const;
  // The level change of the summed sound in dB when member `g`'s equaliser takes the band `p`.
  std::vector<double> effect(std::size_t g, const Resp& p) const;
  // The power of the sum at grid point `i` with `coefficient(m)` applied to member m (the first
  // eight members).
  template <class Coefficient>
  double power(std::size_t i, Coefficient&& coefficient) const {
    const std::size_t k = std::min<std::size_t>(std::min(members(), cross.size()), 8);
    response::C64 c[8];
    for (std::size_t m = 0; m < k; ++m) c[m] = coefficient(m);
    double sum = 0.0;
    for (std::size_t a = 0; a < k; ++a)
      for (std::size_t b = 0; b < k; ++b) sum += (c[a] * cross[a][b][i] * c[b].conj()).re;
    return sum;
  }
  // Whether the amplifier plays the band close to its design: within half its gain everywhere
  // on the grid, and a gain of at least 0.05 dB.
  bool playable(const Fitted& band) const;

  // ---- search ------------------------------------------------------------------------------

  // The bands fitted with those at `free` free, for at most `limit` evaluations, and their
  // loss; nothing when cancelled. The fit's gradient spreads over up to `threads` threads.
  std::optional<Scored> polish(std::vector<Fitted> bands, std::span<const std::size_t> free,
                               std::size_t limit, std::size_t threads = 1) const;
  // Bands worth adding to the fit: bells at the peaks of the `count` largest error segments
  // below 10 kHz, one per distinct role range and member, then a shelf of each kind for each
  // member that has none.
  std::vector<Fitted> candidates(const Fit& fit, MemberRoles roles, std::size_t count) const;
  // Places a shelf: its corner where the mean remaining error beyond it is largest, Q 0.7, and
  // the gain that best matches the error with the shelf's shape.
  void start_shelf(Fitted& band, std::span<const double> error) const;
  // Each free slot in turn given its best band against the error left by the slots before it,
  // then all polished together (over the problem's workers); nothing when cancelled.
  std::optional<Scored> reference(MemberRoles roles, std::size_t limit) const {
    return reference(roles, limit, workers);
  }
  // The same over up to `threads` threads.
  std::optional<Scored> reference(MemberRoles roles, std::size_t limit, std::size_t threads) const;
  // A beam search of three partial designs that adds one band per pass while the loss improves
  // by at least 1 %, each pass's polishes spread over the team; nothing when cancelled.
  std::optional<std::vector<Fitted>> grow(MemberRoles roles, Team& team) const;
  // The reference search beside the growth on `decimated` (polished here), the problem's workers
  // shared between them: (growth, reference). With one worker, one after the other.
  std::pair<std::optional<Scored>, std::optional<Scored>> search(MemberRoles roles,
                                                                 std::size_t limit,
                                                                 const Problem& decimated) const;
  // Lowers, by a fifth per pass, the boosts of members whose played sum boosts more than their
  // give-back allows below their no-boost frequency.
  void lower_low_boosts(std::vector<Fitted>& bands, std::size_t member_count) const;
  // Eases, by a twentieth per pass, the cuts of members whose played sum cuts deeper than
  // `max_cut_above_db` above the split frequency.
  void ease_deep_cuts(std::vector<Fitted>& bands, std::size_t member_count) const;

  // The number of grid frequencies below `hz`, and at or below it.
  std::size_t count_below(double hz) const;
  std::size_t count_at_or_below(double hz) const;
  // The grid index nearest to `hz` on a log scale (ties to the upper one).
  std::size_t nearest(double hz) const;
};

}  // namespace autoeq
