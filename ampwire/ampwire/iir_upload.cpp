/*
 * Names activation outcomes and merges the separate counts of an upload's steps into one running
 * count for the callback.
 */
#include "ampwire/iir_upload.hpp"

#include <algorithm>

#include "ampwire/client.hpp"

namespace ampwire::iir {

std::string_view debug(ActivationOutcome o) {
  switch (o) {
    case ActivationOutcome::Untouched: return "Untouched";
    case ActivationOutcome::Current: return "Current";
    case ActivationOutcome::ReloadPending: return "ReloadPending";
    case ActivationOutcome::Reloaded: return "Reloaded";
    case ActivationOutcome::Selected: return "Selected";
  }
  return "ActivationOutcome";
}

void Tally::on(std::string_view stage, const client::Progress& progress) {
  // A count that fails to grow marks a new step: after 10 of 10, a 1 raises the base to 10 and is
  // reported as 11.
  if (progress.done <= last_done_) base_ += last_total_;
  last_done_ = progress.done;
  last_total_ = progress.total;
  if (callback_) callback_(client::Progress{stage, std::min(grand_, base_ + progress.done), grand_});
}

void Tally::finish() {
  if (callback_) callback_(client::Progress{"done", grand_, grand_});
}

}  // namespace ampwire::iir
