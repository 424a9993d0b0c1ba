/*
 * Gathers a failed run's files and hands them to the report sender. `send` first builds the
 * summary from the user's words, then passes on a callback that calls `report_files` when the
 * sender asks for the attachments. That function writes the measurements and recordings to a
 * private folder, reads them back into memory and removes the folder. Trouble while writing
 * becomes a note among the attachments instead of stopping the report.
 */
#include "app/measure_report.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>

#include <fmt/format.h>

#include "app/kept/kept.hpp"
#include "app/measure/steps.hpp"
#include "base/atomic_file.hpp"
#include "base/utf8.hpp"
// Angle brackets: the application's folder beside this file has an export module of its own.
#include <measure/export.hpp>

namespace app::measurement {

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Reports gathered by this process, so that two in one second never meet.
std::atomic<std::uint64_t> gathered{0};

// A new folder only this user can enter: the shared temporary folder is open to everyone, and a
// folder made there under a name known in advance could be someone else's.
std::expected<fs::path, std::string> private_folder() {
  // `fetch_add` returns the value before the increment, so each call in this process gets its own
  // number, starting at 0.
  const auto n = gathered.fetch_add(1);
  std::error_code ec;
  auto tmp = fs::temp_directory_path(ec);
  if (ec) return std::unexpected(ec.message());
  // `mkdtemp` replaces the six X in place, so they must stay at the very end and the pattern must
  // be a writable string. After success the string holds the real path.
  std::string pattern =
      (tmp / fmt::format("orvane-audio-velamo-report-{}-{}-{}-XXXXXX", ::getpid(),
                         stamp(std::chrono::system_clock::now()), n))
          .string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  return fs::path(pattern);
}

}  // namespace

std::string with_words(std::string_view text, std::string_view words) {
  const auto blank = " \t\n\r\f\v";
  const auto first = words.find_first_not_of(blank);
  // Words made only of blanks leave the text as it was, without a heading.
  if (first == std::string_view::npos) return std::string(text);
  const auto last = words.find_last_not_of(blank);
  // For "  no sound \n" the first and last letters are at 2 and 9, so 9 - 2 + 1 = 8 characters are
  // kept: "no sound".
  return fmt::format("What the user says: {}\n\n{}", words.substr(first, last - first + 1), text);
}

std::vector<report::Attachment> report_files(const Results& results,
                                             std::span<const measure::session::RefusedCheck> checks) {
  std::vector<report::Attachment> notes;
  auto root = private_folder();
  if (!root) {
    notes.push_back({"mesure-not-written.txt", bytes_of(root.error())});
    // Without a folder nothing can be gathered, so the note with the reason is the only
    // attachment.
    return notes;
  }
  const auto folder = *root / "mesure";
  if (auto saved = kept::save(results, folder); !saved) {
    notes.push_back({"mesure-not-written.txt", bytes_of(saved.error().en)});
  }
  std::error_code ec;
  // The save above may have failed before making the folder, and the recordings still need it. An
  // existing folder is no error here.
  fs::create_directories(folder, ec);
  for (const auto& check : checks) {
    // Target and attempt together tell the recordings apart: the second attempt on target 1 is
    // "niveau-1-2.wav".
    const auto name = fmt::format("niveau-{}-{}.wav", check.target, check.attempt);
    if (auto w = measure::exports::write_wav(folder / name, check.take.mic, check.take.in_rate); !w) {
      notes.push_back({name + "-not-written.txt", bytes_of(w.error().text())});
    }
  }
  std::vector<report::Attachment> files = std::move(notes);
  // An error while listing ends the loop and keeps the files read so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // Each file is read whole, up to the limit; one that cannot be read is left out and the others
    // still go.
    auto bytes = base::read_file(it->path(), measure::exports::WAV_LIMIT);
    if (!bytes) continue;
    files.push_back({"mesure/" + base::lossy_utf8(it->path().filename().native()), std::move(*bytes)});
  }
  // The attachments hold the bytes themselves, so the folder can go before they are sent.
  fs::remove_all(*root, ec);
  return files;
}

std::expected<void, std::string> send(MeasurementReport report, std::string_view words, report::Setup setup,
                                      report::Threads& threads) {
  // The summary and the kind must be taken before `report` is moved into the shared holder below.
  auto summary = with_words(report.text, words);
  const auto kind = static_cast<report::Kind>(report.kind);
  // Shared with the gathering, which lets go of the recordings once their files are made.
  auto held = std::make_shared<std::optional<MeasurementReport>>(std::move(report));
  return report::send_in_background(std::move(setup), std::move(summary), kind,
                             [held] {
                               std::vector<report::Attachment> files;
                               // The holder is emptied at the end of the first call, so a further
                               // call returns no files.
                               if (!*held) return files;
                               files = report_files((*held)->results, (*held)->refused_checks);
                               if ((*held)->system) files.push_back({"systeme.json", std::move(*(*held)->system)});
                               held->reset();
                               return files;
                             },
                             threads);
}

std::expected<void, std::string> send(MeasurementReport report, std::string_view words) {
  return send(std::move(report), words, report::Setup::standard(), report::process_threads());
}

}  // namespace app::measurement
