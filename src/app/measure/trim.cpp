#include "app/measure/trim.hpp"

namespace app::measurement {

namespace {

// The markers the pump keeps about the results it measured or loaded.
void forget_markers(Assistant& a) {
  a.raw_from_disk = false;
  a.bass_check.reset();
  a.bass_note.reset();
  a.loaded_key.reset();
  a.accepted_loaded = false;
  a.export_outcome.reset();
  // A proposal computed from measurements that are gone must not be accepted.
  a.auto_eq = AutoEq{};
  a.drop_saves(false);
  a.drop_saves(true);
}

}  // namespace

void start_over(Assistant& a) {
  a.raw.reset();
  a.final.reset();
  forget_markers(a);
  ++a.generation;
}

void delete_position(Assistant& a, std::size_t index, const std::optional<std::string>& key, Keeper* keeper) {
  if (!a.raw) return;
  if (index < a.raw->recordings.size()) {
    a.raw->recordings.erase(a.raw->recordings.begin() + static_cast<std::ptrdiff_t>(index));
    a.raw->average();
  }
  // Curves predicted from the deleted position must not be shown again, nor a proposal computed
  // with it be accepted.
  ++a.generation;
  a.export_outcome.reset();
  a.auto_eq = AutoEq{};
  if (!a.raw->recordings.empty()) {
    if (key && keeper) a.saving[0] = keeper->save_in_background(a.raw->shared(), *key, false);
    return;
  }
  a.raw.reset();
  a.raw_from_disk = false;
  a.drop_saves(false);
  if (key && keeper) keeper->forget_raw(*key);
}

void forget_measurements(Assistant& a) {
  if (a.run) return;
  a.raw.reset();
  a.final.reset();
  a.outcome.reset();
  a.unusable.clear();
  a.input_processed = a.output_processed = false;
  forget_markers(a);
  ++a.generation;
}

void follow_sub(Assistant& a, bool placement, std::chrono::steady_clock::time_point) {
  if (placement || a.run) return;
  a.auto_eq = AutoEq{};
}

}  // namespace app::measurement
