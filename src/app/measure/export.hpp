// Exporting the raw measurements into a folder the user chooses, for examination in other tools:
// one sub-folder per recording (the engine's recording, responses and "session.json") and a
// summary "mesure.json". The measurement graphs' export button starts it; the assistant's pump
// takes its answer.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "app/measure/assistant.hpp"
#include "app/measure/results.hpp"
#include "measure/error.hpp"
// Angle brackets: the report module beside this one shares its file name.
#include "report/report.hpp"

namespace app::measurement {

// The sub-folder of each recording whose target lies inside `targets`, in order: "gauche" or
// "droite", with "-" and the target's serial when the side has more than one target, and "-" and
// the position's number when several recordings would otherwise share one folder. Only letters,
// digits, "_" and "-" of a serial are kept: a unit names itself, not our folders.
std::vector<std::string> sub_folders(const Results& results);

// Writes "mesure-{stamp}" into `parent`: each recording's sub-folder, then the summary, last.
// Stops at the first error (the files written stay, without a summary).
std::expected<std::filesystem::path, measure::MeasureError> write(const Results& results,
                                                                    const std::filesystem::path& parent);

// Starts an export of the assistant's raw results on a thread "export" of `threads`, which
// answers once on the assistant's `export_answer`; nothing without raw results.
void start_export(Assistant& assistant, const std::filesystem::path& parent, report::Threads& threads);

}  // namespace app::measurement
