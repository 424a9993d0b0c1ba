// The automatic equaliser's proposal and acceptance, and the workflow's alignment figures, as the
// actions see them. Until the workflow offers its proposal, retouches, acceptance record and
// delay and level fits, these answer "none": no proposal is shown, nothing is accepted, and no
// delay or level is found.
#include "app/app.hpp"

namespace app {

bool App::proposal_shown() const { return false; }
bool App::proposal_accepted() const { return false; }
void App::undo_retouch() {}
bool App::redo_retouch() { return false; }
bool App::at_acceptance(std::size_t) const { return false; }
bool App::undone_acceptance_next() const { return false; }
void App::unaccept() {}
void App::reaccept() {}
void App::follow_sub(Instant) {}
void App::keep_accepted(const std::string&, std::optional<std::chrono::system_clock::time_point>) {}
std::optional<std::int64_t> App::auto_delay(std::size_t, std::int64_t, double) const { return std::nullopt; }
std::optional<double> App::auto_level_change(std::span<const std::pair<std::size_t, model::Adjustments>>,
                                             const autoeq::Target&) const {
  return std::nullopt;
}

}  // namespace app
