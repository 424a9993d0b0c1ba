// The automatic-equaliser proposal of the current system: the side balance, the job on the
// thread "autoeq" that designs the equalisers from the raw measurements, the drafts it answers
// with their retouch history, the acceptance and the listener's bass shelf. `start` turns the raw
// results into the job's work: weighted level curves of every microphone position on the design
// grid, per side or for the whole system, and one group per shared equaliser. The measurement
// view starts it; `Assistant::pump` turns the job's answer into drafts. UI thread only.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "app/measure/balance.hpp"
#include "app/measure/results.hpp"
#include "app/measure/retouches.hpp"
#include "autoeq/autoeq.hpp"
#include "autoeq/job.hpp"
#include "design/model.hpp"
#include "measure/analysis.hpp"
#include "products/shared_eq.hpp"
#include "products/speaker_system/speaker_system.hpp"
#include "text/i18n.hpp"

namespace app::measurement {

// One equaliser per speaker: with a per-unit link, more than one place, and no place, shared sub
// or coupled driver that ties the speakers together.
bool per_side(const speaker_system::System& system, bool per_unit);

// "The speaker's equaliser was unknown during the measurement: switch it off, then measure again."
i18n::Message unknown_eq_refusal();
// "No whole-speaker measurement: measure again (step 2)."
i18n::Message no_whole_refusal();
// "The proposal could not be computed: ask for it again." A design that ended without a value.
i18n::Message not_computed();

// What `AutoEq::start` hands the job: its settings, one request per side key and the side of each
// request.
struct ProposalWork {
  autoeq::Settings settings;
  std::vector<autoeq::Request> requests;
  std::vector<std::optional<Side>> sides;
};
// The job's work from the raw results (see `AutoEq::start`), or the refusal; `balance` receives
// the side balance the curves were shifted by, refused or not.
std::expected<ProposalWork, i18n::Message> proposal_work(
    const Results& raw, std::span<const model::Adjustments> adjustments, bool per_side, const autoeq::Target& target,
    const shared_eq::Sections* sections, std::optional<double> no_boost_hz,
    const std::optional<autoeq::Allotment>& allotment, const speaker_system::System* system, Balance& balance);

struct AutoEq {
  Balance applied_balance;
  Balance balance;
  std::optional<Accepted> accepted;
  std::optional<ShelfSetting> shelf;
  std::optional<autoeq::Job> job;  // dropping it cancels the design
  std::vector<std::optional<Side>> sides;  // of each request
  std::vector<Draft> drafts;
  Retouches retouches;
  // The settings the proposal shown (or the job running) is computed with.
  Basis basis;
  // While a recomputation runs: the retouch history of the proposal it replaces, with that
  // proposal as its newest step, so that undo brings the user's edits back over the new one.
  std::vector<Retouch> carried;
  std::optional<i18n::Message> error;
  double sub_level_note = 0.0;
  bool applied = false;

  // Forgets the whole proposal, then starts the job on the raw results or stores its refusal. The
  // retouch history of a proposal shown (or of one still being recomputed) is carried over to the
  // job's answer.
  // `adjustments` holds the wanted sub values of each per-side average of `raw`, in their order.
  // `basis`: the settings the target and allotment were taken from.
  void start(const Results& raw, std::span<const model::Adjustments> adjustments, bool per_side,
             const autoeq::Target& target, const shared_eq::Sections* sections, std::optional<double> no_boost_hz,
             const std::optional<autoeq::Allotment>& allotment, const speaker_system::System* system,
             Basis basis = {});

  // ---- retouches and acceptance (retouches.cpp) ----
  // Once per pass: records the drafts' change as one retouch once editing has settled (`commit`);
  // true when one was recorded.
  bool follow_retouches(bool commit);
  // One step back or forward; the basis becomes the step's.
  bool undo_retouch();
  bool redo_retouch();
  // Once the job's drafts are in: the carried history becomes theirs, the new proposal one step
  // after it. A history of another shape (other sides or groups) is dropped.
  void resume_retouches();
  void set_draft_eqs(const Snapshot& snapshot);
  // The shelf setting put into every snapshot of the history.
  void shelve_retouches();
  // Hands the drafts over for writing and keeps what undoing the acceptance needs.
  std::vector<Draft> take_accepted();
  void unaccept();
  void reaccept();
  // Drops an undone acceptance for good; true when there was one.
  bool drop_undone_accept();

 private:
  // One step back (undo to redo) or forward (redo to undo) through the retouches.
  bool step_retouch(std::vector<Retouch>& from, std::vector<Retouch>& to);
};

// Every bin multiplied by 10^(gain/20) and delayed by `delay_s`.
measure::analysis::Spectrum shifted(const measure::analysis::Spectrum& spectrum, double delay_s, double gain_db);
// Levels on the grid, smoothed over 1/24 octave up to 200 Hz and 1/6 octave from 2 kHz, blended in
// power between.
std::vector<double> eq_curve(const measure::analysis::Spectrum& spectrum, std::span<const double> grid);
// Per grid point the cross-power matrix [[|a|², a·b*], [conj, |b|²]] of two spectra over bins of
// `spacing_hz`, smoothed as `eq_curve` smooths.
using Matrix2 = std::array<std::array<response::C64, 2>, 2>;
std::vector<Matrix2> cross_powers(std::span<const response::C64> a, std::span<const response::C64> b,
                                  double spacing_hz, std::span<const double> grid);

}  // namespace app::measurement
