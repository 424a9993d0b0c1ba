// Puts an assistant into the state a run, a save or the kept measurements would have left it in,
// so that a test can start from there without measuring first.
#pragma once

#include "app/measure/assistant.hpp"

namespace app::measurement {

struct AssistantRig {
  Assistant& assistant;

  std::optional<Run>& run() { return assistant.run_; }
  std::optional<Outcome>& outcome() { return assistant.outcome_; }
  std::optional<i18n::Message>& refusal() { return assistant.refusal_; }
  std::vector<std::pair<Side, measure::MeasureError>>& unusable() { return assistant.unusable_; }
  bool& is_final() { return assistant.is_final_; }
  std::array<bool, 2>& run_sides() { return assistant.run_sides_; }
  std::uint64_t& generation() { return assistant.generation_; }
  bool& input_processed() { return assistant.input_processed_; }
  bool& output_processed() { return assistant.output_processed_; }
  std::optional<Results>& raw() { return assistant.raw_; }
  std::optional<Results>& final() { return assistant.final_; }
  std::optional<BassCheck>& bass_check() { return assistant.bass_check_; }
  std::optional<std::string>& bass_note() { return assistant.bass_note_; }
  bool& raw_from_disk() { return assistant.raw_from_disk_; }
  bool& replaced_unlike() { return assistant.replaced_unlike_; }
  // The answer about the raw results there were that the run in progress was begun with.
  std::optional<bool>& run_start_over() { return assistant.run_start_over_; }
  bool& accepted_loaded() { return assistant.accepted_loaded_; }
  std::optional<std::string>& loaded_key() { return assistant.loaded_key_; }
  // The answer of the kept measurements' load under way.
  std::optional<base::Receiver<Loaded>>& loader() { return assistant.loader_; }
  std::optional<MeasurementReport>& report() { return assistant.report_; }
  std::optional<std::expected<std::filesystem::path, std::string>>& export_outcome() {
    return assistant.export_outcome_;
  }
  std::optional<base::Receiver<std::expected<std::filesystem::path, std::string>>>& export_answer() {
    return assistant.export_answer_;
  }
  std::array<std::optional<i18n::Message>, 2>& not_kept() { return assistant.not_kept_; }
  std::array<std::optional<i18n::Message>, 2>& not_read() { return assistant.not_read_; }
  std::array<std::vector<i18n::Message>, 2>& left_out() { return assistant.left_out_; }
  // A save of the raw (false) or final (true) results is under way.
  static bool saving(const Assistant& assistant, bool final_step) {
    return assistant.saving_[final_step ? 1 : 0].has_value();
  }
  // How long each sweep plays (the plan's 5 s; shorter sweeps make quick rehearsals).
  void sweep_for(double seconds) { assistant.sweep_s_ = seconds; }
  // Whether the demonstration room plays in real time, as a listener would hear it.
  void pace_demo(bool real_time) { assistant.pace_demo_ = real_time; }
  // What the demonstration room is made from.
  void build_room_from(RoomSources sources) { assistant.room_ = std::move(sources); }
};

// The proposal as the job, a retouch or an acceptance would have left it.
struct AutoEqRig {
  AutoEq& auto_eq;

  std::vector<Draft>& drafts() { return auto_eq.drafts_; }
  std::vector<std::optional<Side>>& sides() { return auto_eq.sides_; }
  std::optional<autoeq::Job>& job() { return auto_eq.job_; }
  std::optional<i18n::Message>& error() { return auto_eq.error_; }
  std::optional<ShelfSetting>& shelf() { return auto_eq.shelf_; }
  std::optional<Accepted>& accepted() { return auto_eq.accepted_; }
  Retouches& retouches() { return auto_eq.retouches_; }
  Balance& balance() { return auto_eq.balance_; }
  Basis& basis() { return auto_eq.basis_; }
  std::vector<Retouch>& carried() { return auto_eq.carried_; }
};

}  // namespace app::measurement
