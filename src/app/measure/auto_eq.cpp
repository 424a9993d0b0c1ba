/*
 * Turns the recordings of a measurement into the work of an equaliser design and brings the
 * design's answer back as drafts. proposal_work moves the sub and head of a recording to the
 * wanted settings, takes out the equaliser held while measuring and adds the resulting level curve
 * to a request, one per side or one in total. AutoEq::start resets the object, saves the retouch
 * history in carried_ and launches the job; take_answer is then polled until it returns true.
 * sides_ is matched to the answers by index, so requests and sides must stay in the same order.
 */
#include "app/measure/auto_eq.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include <spdlog/spdlog.h>

#include "app/measure/auto_eq_texts.hpp"
#include "app/measure/steps.hpp"
#include "autoeq/design.hpp"
#include "response/response.hpp"
#include "text/i18n_format.hpp"

namespace app::measurement {

using namespace auto_eq_texts;

namespace analysis = measure::analysis;
using response::C64;

i18n::Message unknown_eq_refusal() { return i18n::format(EQUALISER_UNKNOWN); }

i18n::Message no_whole_refusal() { return i18n::format(NO_WHOLE_SPEAKER); }

i18n::Message not_computed() { return i18n::format(NOT_COMPUTED); }

namespace {

constexpr std::pair<double, double> DESIGN_ANCHOR{100.0, 2000.0};

// Share of the 1/6-octave curve at f: 0 up to 200 Hz, 1 from 2 kHz and linear in log frequency
// between, so about 632 Hz gives 0.5. The clamp also turns the minus infinity of f = 0 into 0.
double blend_weight(double f) { return std::clamp(std::log10(f / 200.0), 0.0, 1.0); }

// The floor of 1e-9, or -180 dB, keeps the logarithms finite and the divisor above zero when the
// groups' contributions cancel.
double magnitude(C64 v) { return std::max(v.norm(), 1e-9); }

// The level shift the balance gives one side's ways, over the offsets the side already held.
double shift_of(const std::optional<std::pair<double, double>>& group, const std::array<std::optional<double>, 2>& held,
                std::size_t side) {
  if (!group) return 0.0;
  const double c = side == 0 ? group->first : group->second;
  // A side held below the loudest one is first raised to it, because balance() works out its
  // correction as if both were held alike. With the left held at -3 dB, the right at 0 and a left
  // correction of -1, the left shift is -1 + 3 = 2 dB.
  if (const auto& own = held[side]) return c + (*largest(held) - *own);
  return c;
}

// One request as it is gathered: its curves, and the groups' responses and cross terms.
struct Gathered {
  std::optional<Side> side;
  std::vector<autoeq::WeightedCurve> curves;
  std::vector<std::vector<C64>> responses;               // per group, per grid point
  std::vector<std::vector<std::vector<C64>>> cross;      // per group, per grid point, per group
  // Set once a recording supplies measured cross terms; it decides how the sums are normalised at
  // the end.
  bool two_part = false;
};

// Finds the side's request or appends one whose sums are already sized per group and grid point,
// so the caller can add to them straight away. The reference holds until the next append, which
// may move the elements.
Gathered& request_of(std::vector<Gathered>& requests, std::optional<Side> side, std::size_t groups, std::size_t n) {
  for (auto& r : requests) {
    if (r.side == side) return r;
  }
  auto& r = requests.emplace_back();
  r.side = side;
  r.responses.assign(groups, std::vector<C64>(n));
  r.cross.assign(groups, std::vector<std::vector<C64>>(n, std::vector<C64>(groups)));
  return r;
}

}  // namespace

analysis::Spectrum shifted(const analysis::Spectrum& spectrum, double delay_s, double gain_db) {
  std::vector<double> freqs(spectrum.bins.size());
  // Bin k lies at k * rate / fft_len; an fft_len of 0 is replaced by 1 to avoid dividing by zero.
  const double n = spectrum.fft_len ? static_cast<double>(spectrum.fft_len) : 1.0;
  for (std::size_t k = 0; k < freqs.size(); ++k) freqs[k] = static_cast<double>(k) * spectrum.rate / n;
  auto bins = response::shift(spectrum.bins, freqs, delay_s);
  const double g = std::pow(10.0, gain_db / 20.0);
  for (auto& b : bins) b = b * g;
  return {std::move(bins), spectrum.fft_len, spectrum.rate};
}

std::vector<double> eq_curve(const analysis::Spectrum& spectrum, std::span<const double> grid) {
  const auto a = spectrum.smoothed_db(grid, 24.0);
  const auto b = spectrum.smoothed_db(grid, 6.0);
  const auto n = std::min({grid.size(), a.size(), b.size()});
  std::vector<double> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double w = blend_weight(grid[i]);
    // The two smoothings are mixed as powers, not as decibels. At a weight of 0.5, a coarse 10 dB
    // and a fine 0 dB give 10 * log10(5.5), about 7.4 dB rather than 5.
    out[i] = 10.0 * std::log10(w * std::pow(10.0, b[i] / 10.0) + (1.0 - w) * std::pow(10.0, a[i] / 10.0));
  }
  return out;
}

std::vector<Matrix2> cross_powers(std::span<const C64> a, std::span<const C64> b, double spacing_hz,
                                  std::span<const double> grid) {
  const auto bins = std::min(a.size(), b.size());
  std::vector<std::array<double, 4>> values(bins);
  for (std::size_t k = 0; k < bins; ++k) {
    const auto x = a[k];
    const auto y = b[k];
    // The two powers, then the real and imaginary parts of a times the conjugate of b. Keeping the
    // sign of the cross term lets contributions of opposite phase cancel in the band means, as
    // they do in a real sum.
    values[k] = {x.re * x.re + x.im * x.im, y.re * y.re + y.im * y.im, x.re * y.re + x.im * y.im,
                 x.im * y.re - x.re * y.im};
  }
  const auto fine = analysis::band_means<4>(values, grid, spacing_hz, 24.0);
  const auto coarse = analysis::band_means<4>(values, grid, spacing_hz, 6.0);
  std::vector<Matrix2> out(grid.size());
  for (std::size_t i = 0; i < grid.size(); ++i) {
    const double w = blend_weight(grid[i]);
    std::array<double, 4> v{};
    for (std::size_t j = 0; j < 4; ++j) v[j] = w * coarse[i][j] + (1.0 - w) * fine[i][j];
    const C64 c{v[2], v[3]};
    out[i] = {{{C64{v[0], 0.0}, c}, {c.conj(), C64{v[1], 0.0}}}};
  }
  return out;
}

std::expected<ProposalWork, i18n::Message> proposal_work(
    const Results& raw, std::span<const model::Adjustments> adjustments, bool per_side, const autoeq::Target& target,
    const shared_eq::Sections* sections, std::optional<double> no_boost_hz,
    const std::optional<autoeq::Allotment>& allotment, const speaker_system::System* system, Balance& balance) {
  ProposalWork out;
  auto& settings = out.settings;
  if (allotment) {
    settings = allotment->settings(no_boost_hz);
  } else {
    settings.target = target;
    settings.no_boost_below_hz = no_boost_hz.value_or(0.0);
  }
  settings.sub_level_db = largest(raw.offsets.subs_db).value_or(raw.sub_offset_db.value_or(0.0));
  // Depends on settings.target, so the settings must be filled in first.
  const auto anchor = anchor_band(settings.target, DESIGN_ANCHOR);

  // Without both an allotment and a system, the caller's balance is left as passed, and the shifts
  // below still read it.
  if (allotment && system) {
    balance = measurement::balance(raw, *system, sections, allotment->rules, allotment->subwoofer_band, anchor);
  }
  spdlog::info("automatic EQ: balance of the sides {}", balance.debug());

  const auto grid = autoeq::design_grid();
  const auto n = grid.size();
  const std::size_t groups = sections ? sections->sections.size() : 1;
  std::array<std::size_t, 2> count{};
  for (const auto& r : raw.recordings) {
    if (const auto s = raw.side_of(*r)) ++count[static_cast<std::size_t>(*s)];
  }
  // The sub group and the other of a system of exactly those two.
  std::optional<std::pair<std::size_t, std::size_t>> two_groups;
  // Measured cross terms need one sub group and one other; the pair holds the sub's index first,
  // whichever order the sections have.
  if (sections && sections->subs.size() == 2 && sections->subs[0] != sections->subs[1]) {
    two_groups = sections->subs[0] ? std::pair<std::size_t, std::size_t>{0, 1} : std::pair<std::size_t, std::size_t>{1, 0};
  }

  std::vector<Gathered> requests;
  for (const auto& r : raw.recordings) {
    const auto side = raw.side_of(*r);
    if (!side) continue;
    const auto& info = raw.targets[r->target];
    const auto s = static_cast<std::size_t>(*side);
    // The recordings of a side share a weight of 1, so three positions on the left count 1/3 each
    // and do not outweigh a single one on the right when both sides go into one request.
    const double weight = 1.0 / static_cast<double>(std::max<std::size_t>(count[s], 1));
    model::Adjustments wanted{0.0, 0};
    // adjustments runs parallel to raw.averages, so the index of the side's first average picks
    // its wanted values; zeros remain when there is no entry.
    for (std::size_t a = 0; a < raw.averages.size(); ++a) {
      if (raw.side_of(*raw.averages[a]) == side) {
        if (a < adjustments.size()) wanted = adjustments[a];
        break;
      }
    }
    const auto change = sub_change(raw.targets, *r, wanted);
    // An empty key gathers the recordings of both sides in one request.
    const auto key = per_side ? side : std::nullopt;
    const double sub_shift = shift_of(balance.subs_db, raw.offsets.subs_db, s);
    const double head_shift = shift_of(balance.monitors_db, raw.offsets.monitors_db, s);
    const double whole_shift = raw.balance_shift_db(balance, balance.whole, *side);
    const auto* sub = response_of(*r, Part::Sub);
    const auto* head = response_of(*r, Part::Head);
    const auto* whole = response_of(*r, Part::Whole);

    if (!sections) {
      std::vector<double> curve;
      if (sub && head) {
        const auto head_part = head_shift != 0.0 ? shifted(*head, 0.0, head_shift) : *head;
        curve = eq_curve(sub->shifted_plus(head_part, change.delay_s, change.gain_db + sub_shift), grid);
      } else if (whole) {
        // A recording of the whole speaker cannot have its sub and head moved against each other,
        // so just the overall level is shifted.
        curve = eq_curve(*whole, grid);
        for (auto& v : curve) v += whole_shift;
      } else {
        continue;
      }
      if (!info.held_eq) return std::unexpected(unknown_eq_refusal());
      // Subtracting the held equaliser's decibels leaves the speaker without it: 3 dB measured
      // through a cut of 2 dB becomes 5 dB. That is why an unknown equaliser ends in a refusal.
      for (std::size_t i = 0; i < curve.size(); ++i) curve[i] -= info.held_eq->magnitude_db(grid[i]);
      request_of(requests, key, groups, n).curves.push_back({weight, std::move(curve)});
      continue;
    }

    const auto wanted_shares = sections->shares(wanted.sub_delay_samples, wanted.sub_gain_db);
    const auto held_adj = info.held.value_or(wanted);
    const auto held_shares = sections->shares(held_adj.sub_delay_samples, held_adj.sub_gain_db);
    const auto known = [&](std::size_t g) { return g < info.held_eqs.size() && info.held_eqs[g].has_value(); };
    std::vector<double> curve;
    std::optional<std::vector<Matrix2>> m;
    // With sub and head recorded separately and both equalisers known, the sum at the wanted
    // settings can be computed from the spectra themselves.
    if (two_groups && known(two_groups->first) && known(two_groups->second) && sub && head) {
      const auto sub_part = shifted(without_eq(*sub, *info.held_eqs[two_groups->first]), change.delay_s,
                                    change.gain_db + sub_shift);
      auto head_part = without_eq(*head, *info.held_eqs[two_groups->second]);
      if (head_shift != 0.0) head_part = shifted(head_part, 0.0, head_shift);
      const double spacing = sub_part.fft_len ? static_cast<double>(sub_part.rate) / static_cast<double>(sub_part.fft_len) : 1.0;
      m = cross_powers(sub_part.bins, head_part.bins, spacing, grid);
      // The delay and gains here must match those of sub_part and head_part above, or the curve
      // and the cross terms would describe different settings.
      curve = eq_curve(without_eq(*sub, *info.held_eqs[two_groups->first])
                           .shifted_plus(head_part, change.delay_s, change.gain_db + sub_shift),
                       grid);
    } else {
      if (!whole) continue;
      for (std::size_t g = 0; g < groups; ++g) {
        if (!known(g)) return std::unexpected(unknown_eq_refusal());
      }
      curve = eq_curve(*whole, grid);
      std::vector<std::vector<C64>> realised(groups);
      for (std::size_t g = 0; g < groups; ++g) realised[g] = info.held_eqs[g]->responses(grid);
      // Takes the held equalisers out of the recorded sum and adds the level change of the
      // balance. With two shares of 0.5 and equaliser responses of 1 and 0.5, through is 0.75, or
      // -2.5 dB, so the curve rises by 2.5 dB. The held shares are used because they describe the
      // settings in force while recording.
      for (std::size_t i = 0; i < curve.size(); ++i) {
        C64 through{}, shifted_sum{}, plain{};
        for (std::size_t g = 0; g < groups; ++g) {
          const auto sg = held_shares[g][i];
          const double factor = std::pow(10.0, (sections->subs[g] ? sub_shift : head_shift) / 20.0);
          through += sg * realised[g][i];
          shifted_sum += sg * factor;
          plain += sg;
        }
        curve[i] = curve[i] - 20.0 * std::log10(magnitude(through)) +
                   20.0 * std::log10(magnitude(shifted_sum) / magnitude(plain));
      }
    }
    auto& request = request_of(requests, key, groups, n);
    for (std::size_t g = 0; g < groups; ++g) {
      for (std::size_t f = 0; f < std::min(n, curve.size()); ++f) {
        for (std::size_t h = 0; h < groups; ++h) {
          C64 x;
          if (m) {
            // cross_powers was given the sub first, so row and column 0 belong to the sub and 1 to
            // the other group.
            x = (*m)[f][sections->subs[g] ? 0 : 1][sections->subs[h] ? 0 : 1];
          } else {
            // The cross terms are modelled from the wanted shares and scaled to the curve's power.
            // Shares of 0.6 and 0.4 at 0 dB give 0.36, 0.24, 0.24 and 0.16, which add up to 1, so
            // such recordings can be summed with measured ones.
            x = wanted_shares[g][f] * wanted_shares[h][f].conj() * std::pow(10.0, curve[f] / 10.0);
          }
          request.cross[g][f][h] += x * weight;
        }
        request.responses[g][f] += wanted_shares[g][f] * weight;
      }
    }
    if (m) request.two_part = true;
    request.curves.push_back({weight, std::move(curve)});
  }

  // Reached with no request when every recording was skipped for lacking a side or a usable
  // response.
  if (requests.empty()) return std::unexpected(no_whole_refusal());

  auto& work = out.requests;
  for (auto& g : requests) {
    double total = 0.0;
    for (const auto& c : g.curves) total += c.weight;
    total = std::max(total, 1e-12);
    autoeq::Request request;
    request.curves = std::move(g.curves);
    if (!sections) {
      autoeq::Group group;
      group.roles = allotment ? allotment->roles_in_band(0) : autoeq::default_roles();
      group.relative_response.assign(n, C64{1.0, 0.0});
      request.groups.push_back(std::move(group));
    } else {
      if (g.two_part) {
        for (std::size_t f = 0; f < n; ++f) {
          // p is the power of the groups' sum at this frequency. Dividing by it makes the terms
          // add up to 1, and each row's sum becomes that group's relative response: in-phase
          // amplitudes of 2 and 1 give 4, 2, 2 and 1, p = 9, and responses of 6/9 and 3/9. The
          // weights cancel in the division, so total is not needed here.
          double p = 0.0;
          for (std::size_t a = 0; a < groups; ++a) {
            for (std::size_t b = 0; b < groups; ++b) p += g.cross[a][f][b].re;
          }
          for (std::size_t a = 0; a < groups; ++a) {
            C64 t{};
            for (std::size_t b = 0; b < groups; ++b) {
              if (p > 1e-30) g.cross[a][f][b] = g.cross[a][f][b] * (1.0 / p);
              t += g.cross[a][f][b];
            }
            g.responses[a][f] = t;
          }
        }
      } else {
        // Turns the weighted sums into means; total is 2 when both sides were gathered fully in
        // one request.
        for (auto& response : g.responses) {
          for (auto& v : response) v = v * (1.0 / total);
        }
      }
      for (std::size_t s = 0; s < groups; ++s) {
        autoeq::Group group;
        const bool sub_group = sections->subs[s];
        if (allotment) {
          const auto& reserved = allotment->reserved_bands;
          const std::vector<std::uint8_t> none;
          // A group without reserved bands of its own takes the first entry's, or none when the
          // list is empty.
          const auto& kept = s < reserved.size() ? reserved[s] : reserved.empty() ? none : reserved.front();
          group.roles = allotment->rules.roles(kept);
          if (sub_group) group.subwoofer_band = allotment->subwoofer_band;
        } else {
          group.roles = sub_group ? autoeq::sub_roles() : autoeq::satellite_roles();
        }
        group.roles = autoeq::within(group.roles, sections->sections[s].lo_hz, sections->sections[s].hi_hz);
        group.relative_response = std::move(g.responses[s]);
        if (g.two_part) group.cross_terms = std::move(g.cross[s]);
        request.groups.push_back(std::move(group));
      }
    }
    out.sides.push_back(g.side);
    work.push_back(std::move(request));
  }
  return out;
}

void AutoEq::start(const Results& raw, std::span<const model::Adjustments> adjustments, bool per_side,
                   const autoeq::Target& target, const shared_eq::Sections* sections,
                   std::optional<double> no_boost_hz, const std::optional<autoeq::Allotment>& allotment,
                   const speaker_system::System* system, Basis with) {
  // With no drafts shown, a history still waiting for an unfinished or refused computation is
  // carried on unchanged.
  auto history = std::move(carried_);
  if (!drafts_.empty()) {
    // An edit not yet settled is kept too, as the step after the last settled one.
    auto shown = draft_eqs(drafts_);
    history = std::move(retouches_.undo);
    if (retouches_.current && *retouches_.current != shown) {
      history.push_back({std::move(*retouches_.current), basis_, computed_});
    }
    history.push_back({std::move(shown), basis_, computed_});
  }
  *this = AutoEq{};
  // Everything kept has to be moved out before this reset, which also drops a running job and
  // thereby cancels it. carried_ and basis_ are filled again afterwards.
  carried_ = std::move(history);
  basis_ = std::move(with);
  auto work = proposal_work(raw, adjustments, per_side, target, sections, no_boost_hz, allotment, system, balance_);
  if (!work) {
    error_ = std::move(work.error());
    return;
  }
  sides_ = std::move(work->sides);
  job_.emplace(autoeq::Job::start(std::move(work->settings), std::move(work->requests)));
}

bool AutoEq::take_answer() {
  if (!job_) return false;
  auto got = job_->receiver.try_recv();
  if (auto* answer = std::get_if<autoeq::JobResult>(&got)) {
    // An answer may be an error, a set of proposals or neither; in the last case the drafts and
    // the error stay as they are.
    if (!*answer) {
      error_ = std::move(answer->error());
    } else if (auto& proposals = **answer) {
      drafts_.clear();
      for (std::size_t i = 0; i < std::min(proposals->size(), sides_.size()); ++i) {
        auto& p = (*proposals)[i];
        std::vector<eqmodel::EqModel> eqs;
        // The equalisers are copied out before p is moved into the draft; edits then leave the
        // proposal's own values intact.
        for (const auto& e : p.eqs) eqs.push_back(e.eq);
        drafts_.push_back(Draft{std::move(p), sides_[i], std::move(eqs)});
      }
      computed_ = computed_of(drafts_);
    }
  } else if (std::get<base::RecvError>(got) == base::RecvError::Empty) {
    return false;
  } else {
    // The design failed on its thread (its exception is in the log) and never answered.
    error_ = not_computed();
  }
  job_.reset();
  // The shelf goes on first, so that the history resumes over drafts that already carry it.
  reshelve_drafts();
  resume_retouches();
  return true;
}

bool per_side(const speaker_system::System& system, bool per_unit) {
  const bool some_sided = std::any_of(system.slots.begin(), system.slots.end(), [](const auto& s) { return s.sided(); });
  // A sub shared by the sides cannot follow two different equalisers.
  if (some_sided && !system.shared_subs().empty()) return false;
  if (measurement::all_subs(system) && !some_sided) return false;
  for (const auto& coupling : system.couplings()) {
    // Skipped because front() needs at least one output.
    if (coupling.outputs.empty()) continue;
    const auto first = system.speaker_of(coupling.outputs.front().slot);
    for (const auto& member : coupling.outputs) {
      // Outputs coupled across two speakers tie those speakers to one equaliser.
      if (system.speaker_of(member.slot) != first) return false;
    }
  }
  return per_unit && system.slots.size() > 1;
}

}  // namespace app::measurement
