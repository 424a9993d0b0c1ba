// The automatic-equaliser proposal of the current system: the side balance, the job on the
// thread "autoeq" that designs the equalisers from the raw measurements, the drafts it answers
// with their retouch history, the acceptance and the listener's bass shelf. `start` turns the raw
// results into the job's work: weighted level curves of every microphone position on the design
// grid, per side or for the whole system, and one group per shared equaliser. The measurement
// view starts it; `Assistant::pump` has it take the job's answer in as drafts. UI thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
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

class AutoEq {
 public:
  // Forgets the whole proposal, then starts the job on the raw results or stores its refusal. The
  // retouch history of a proposal shown (or of one still being recomputed) is carried over to the
  // job's answer.
  // `adjustments` holds the wanted sub values of each per-side average of `raw`, in their order.
  // `basis`: the settings the target and allotment were taken from.
  void start(const Results& raw, std::span<const model::Adjustments> adjustments, bool per_side,
             const autoeq::Target& target, const shared_eq::Sections* sections, std::optional<double> no_boost_hz,
             const std::optional<autoeq::Allotment>& allotment, const speaker_system::System* system,
             Basis basis = {});
  // Once per pass: the job's answer, when it has come, turned into drafts (the shelf put on them
  // and the carried history resumed) or into the error; true once the job is over.
  bool take_answer();

  // ---- what the proposal bar and the views read ----
  // Whether the job is computing a proposal.
  bool computing() const { return job_.has_value(); }
  const std::vector<Draft>& drafts() const { return drafts_; }
  const std::optional<i18n::Message>& error() const { return error_; }
  const Retouches& retouches() const { return retouches_; }
  // The settings the proposal shown (or the job running) is computed with.
  const Basis& basis() const { return basis_; }
  const std::optional<ShelfSetting>& shelf() const { return shelf_; }
  const Balance& balance() const { return balance_; }
  const std::optional<Accepted>& accepted() const { return accepted_; }
  // The side balance and the sub level the last acceptance wrote, as the applied line names them.
  const Balance& applied_balance() const { return applied_balance_; }
  double sub_level_note() const { return sub_level_note_; }

  // ---- retouches and acceptance (retouches.cpp) ----
  // The user's equalisers of one draft; nothing past the last draft or for another shape.
  void edit_draft(std::size_t index, std::span<const eqmodel::EqModel> eqs);
  // The listener's shelf put back into every draft after an edit that may have moved its band.
  void reshelve_drafts();
  // A new listener's shelf: put into every draft and every step of the history.
  void set_shelf(ShelfSetting shelf);
  // Once per pass: records the drafts' change as one retouch once editing has settled (`commit`);
  // true when one was recorded.
  bool follow_retouches(bool commit);
  // One step back or forward; the basis becomes the step's.
  bool undo_retouch();
  bool redo_retouch();
  // Hands the drafts over for writing and keeps what undoing the acceptance needs.
  std::vector<Draft> hand_over_drafts();
  // The units' volume offsets an acceptance wrote (with those before it, for undo), the side
  // balance it wrote them with and the sub level the applied line names.
  void keep_levels(double sub_level_note, Offsets before, Offsets written);
  void unaccept();
  void reaccept();
  // Drops an undone acceptance for good; true when there was one.
  bool drop_undone_accept();
  // The levels the record kept with an earlier run's acceptance, named as they were then.
  void recall_levels(double sub_level_db, std::optional<std::pair<double, double>> monitors_db,
                     std::optional<std::pair<double, double>> subs_db);

 private:
  friend struct AutoEqRig;

  // Once the job's drafts are in: the carried history becomes theirs, the new proposal one step
  // after it. A history of another shape (other sides or groups) is dropped.
  void resume_retouches();
  void set_draft_eqs(const Snapshot& snapshot);
  // The shelf setting put into every snapshot of the history.
  void shelve_retouches();
  // One step back (undo to redo) or forward (redo to undo) through the retouches.
  bool step_retouch(std::vector<Retouch>& from, std::vector<Retouch>& to);

  Balance applied_balance_;
  Balance balance_;
  std::optional<Accepted> accepted_;
  std::optional<ShelfSetting> shelf_;
  std::optional<autoeq::Job> job_;  // dropping it cancels the design
  std::vector<std::optional<Side>> sides_;  // of each request
  std::vector<Draft> drafts_;
  Retouches retouches_;
  Basis basis_;
  // While a recomputation runs: the retouch history of the proposal it replaces, with that
  // proposal as its newest step, so that undo brings the user's edits back over the new one.
  std::vector<Retouch> carried_;
  // The proposals the drafts show, as the history steps taken from them remember them.
  Computed computed_;
  std::optional<i18n::Message> error_;
  double sub_level_note_ = 0.0;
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
