#include "app/measure/trim.hpp"

namespace app::measurement {

void Assistant::forget_markers() {
  raw_from_disk_ = false;
  bass_check_.reset();
  bass_note_.reset();
  loaded_key_.reset();
  accepted_loaded_ = false;
  export_outcome_.reset();
  // A proposal computed from measurements that are gone must not be accepted.
  drop_proposal();
  drop_saves(false);
  drop_saves(true);
}

void start_over(Assistant& a) {
  a.raw_.reset();
  a.final_.reset();
  a.forget_markers();
  ++a.generation_;
}

void delete_position(Assistant& a, std::size_t index, const std::optional<std::string>& key, Keeper* keeper) {
  if (!a.raw_) return;
  if (index < a.raw_->recordings.size()) {
    a.raw_->recordings.erase(a.raw_->recordings.begin() + static_cast<std::ptrdiff_t>(index));
    a.raw_->average();
  }
  // Curves predicted from the deleted position must not be shown again, nor a proposal computed
  // with it be accepted.
  ++a.generation_;
  a.export_outcome_.reset();
  a.drop_proposal();
  if (!a.raw_->recordings.empty()) {
    if (key && keeper) a.saving_[0] = keeper->save_in_background(a.raw_->shared(), *key, false);
    return;
  }
  a.raw_.reset();
  a.raw_from_disk_ = false;
  a.drop_saves(false);
  if (key && keeper) keeper->forget_raw(*key);
}

void forget_measurements(Assistant& a) {
  if (a.run_) return;
  a.raw_.reset();
  a.final_.reset();
  a.outcome_.reset();
  a.unusable_.clear();
  a.input_processed_ = a.output_processed_ = false;
  a.forget_markers();
  // Kept measurements still being read belong to what was forgotten too.
  a.loader_.reset();
  ++a.generation_;
}

void follow_sub(Assistant& a, bool placement, std::chrono::steady_clock::time_point) {
  if (placement || a.run_) return;
  a.drop_proposal();
}

}  // namespace app::measurement
