// Sending the report of a run that went wrong, with the user's words, to the maker's web service:
// the run's kept-measurement files and the recordings of refused level checks are gathered in a
// private temporary folder and handed, with the system record, to the report sender. The report
// window calls `send` with the assistant's report.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/measure/assistant.hpp"
#include "measure/session.hpp"
#include "report/report.hpp"

namespace app::measurement {

// The report text with the user's words in front ("What the user says: …"), when they say
// anything but blanks.
std::string with_words(std::string_view text, std::string_view words);

// The files of a report, in order: notes of what could not be written, then every file gathered
// ("mesure/{name}": the run as kept measurements and "niveau-{target}-{attempt}.wav" per refused
// check). The gathering folder is private to this user (made by mkdtemp in the temporary folder)
// and removed before this returns.
std::vector<report::Attachment> report_files(const Results& results,
                                             std::span<const measure::session::RefusedCheck> checks);

// Sends the report on the thread "report"; returns at once, with why the sending could not start
// (the report is then lost, and the window says so). The report is consumed.
std::expected<void, std::string> send(MeasurementReport report, std::string_view words);
std::expected<void, std::string> send(MeasurementReport report, std::string_view words, report::Setup setup,
                                      report::Threads& threads);

}  // namespace app::measurement
