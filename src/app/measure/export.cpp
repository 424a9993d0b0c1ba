/*
 * Saves a set of measurement results as a dated folder, with one subfolder per recording and a
 * JSON summary beside them. Folder names are worked out first for all recordings, then each
 * recording is written and described in the same order, and the summary comes last. The work can
 * run on its own thread from a snapshot of the results, with the outcome sent back to the
 * assistant through a channel.
 */
#include "app/measure/export.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/measure/steps.hpp"
#include "measure/export.hpp"
#include "measure/json.hpp"
#include "measure/mute_switch.hpp"
#include "process/edition.hpp"

namespace app::measurement {

namespace fs = std::filesystem;

namespace {

using SortedJson = nlohmann::json;  // keys in alphabetical order

std::string_view word(Side side) { return side == Side::Left ? "gauche" : "droite"; }

// Keeps ASCII letters, digits, `_` and `-` and drops the rest, so "AB 12/3" becomes "AB123" and a
// serial cannot add a folder level. The result may be empty.
std::string path_safe(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '-';
    if (keep) out.push_back(c);
  }
  return out;
}

// Rebuilds the value at every depth, since nested objects would otherwise keep their insertion
// order.
SortedJson sorted(const nlohmann::ordered_json& j) {
  if (j.is_object()) {
    SortedJson out = SortedJson::object();
    for (const auto& [key, value] : j.items()) out[key] = sorted(value);
    return out;
  }
  if (j.is_array()) {
    SortedJson out = SortedJson::array();
    for (const auto& value : j) out.push_back(sorted(value));
    return out;
  }
  return SortedJson(j);
}

// Both `sub_folders` and `write` must skip by this same test, or names and recordings would fall
// out of step.
bool in_targets(const Results& results, const measure::session::Recorded& r) {
  return r.target < results.targets.size();
}

}  // namespace

std::vector<std::string> sub_folders(const Results& results) {
  std::vector<std::string> names;
  for (const auto& r : results.recordings) {
    if (!in_targets(results, *r)) continue;
    const auto& target = results.targets[r->target];
    // Counts targets, not recordings: the serial is added only when several units share a side, as
    // in "gauche-A1" and "gauche-B2".
    const auto same_side = std::count_if(results.targets.begin(), results.targets.end(),
                                         [&](const TargetInfo& t) { return t.side == target.side; });
    const auto serial = path_safe(target.serial);
    names.push_back(same_side <= 1 || serial.empty() ? std::string(word(target.side))
                                                     : fmt::format("{}-{}", word(target.side), serial));
  }
  // Several positions of one unit would share a folder, each overwriting the one before: they
  // are numbered instead.
  std::map<std::string, std::size_t> uses;
  // All uses are counted before any renaming, so the first of several also gets a number: three
  // left positions become "gauche-1", "gauche-2" and "gauche-3".
  for (const auto& n : names) ++uses[n];
  std::map<std::string, std::size_t> seen;
  for (auto& n : names) {
    if (uses[n] > 1) n = fmt::format("{}-{}", n, ++seen[n]);
  }
  return names;
}

std::expected<fs::path, measure::MeasureError> write(const Results& results, const fs::path& parent) {
  const auto folder = parent / fmt::format("mesure-{}", stamp(results.when));
  const auto names = sub_folders(results);
  std::optional<measure::cal::MicCal> cal;
  if (results.cal) cal = results.cal->second;

  SortedJson speakers = SortedJson::array();
  std::size_t at = 0;
  for (const auto& r : results.recordings) {
    if (!in_targets(results, *r)) continue;
    // `at` advances only for recordings that are kept, matching the list from `sub_folders`.
    const auto& name = names[at++];
    // The first failure ends the export before the summary is written; recordings already saved
    // stay on disk.
    if (auto written = r->write(folder / name, cal); !written) return std::unexpected(written.error());
    const auto& target = results.targets[r->target];
    SortedJson speaker = SortedJson::object();
    speaker["cote"] = debug_name(target.side);
    speaker["dossier"] = name;
    // A recording whose analysis failed is still exported, with the reason given here; null means
    // the analysis succeeded.
    speaker["erreur"] = r->analysis ? SortedJson(nullptr) : SortedJson(r->analysis.error().text());
    speaker["serie"] = target.serial;
    if (target.held) {
      speaker["sub"] = SortedJson{{"delai_echantillons", target.held->sub_delay_samples},
                            {"niveau_db", sorted(measure::json::number(target.held->sub_gain_db))}};
    } else {
      speaker["sub"] = nullptr;
    }
    speakers.push_back(std::move(speaker));
  }
  SortedJson switches = SortedJson::array();
  for (const auto& s : results.switches) switches.push_back(sorted(measure::session::to_json(s)));

  SortedJson summary = SortedJson::object();
  summary["application"] = fmt::format("{} {}", EDITION.title, VELAMO_VERSION_TEXT);
  summary["calibration"] = results.cal ? SortedJson(results.cal->first) : SortedJson(nullptr);
  summary["coupures"] = std::move(switches);
  summary["enceintes"] = std::move(speakers);
  const auto file = folder / "mesure.json";
  std::string text;
  // `dump` throws on text that is not valid UTF-8, for instance in a serial; it is turned into an
  // error result like a failed write.
  try {
    text = summary.dump(2);
  } catch (const SortedJson::exception& e) {
    return std::unexpected(measure::exports::file_error(file, e.what()));
  }
  if (auto w = measure::exports::write_file(file, text); !w) {
    return std::unexpected(measure::exports::file_error(file, w.error()));
  }
  return folder;
}

// Does nothing without raw results. The worker owns its snapshot and its copy of the path and
// never touches the assistant, so the measurements can change while it writes.
void start_export(Assistant& assistant, const fs::path& parent, report::Threads& threads) {
  if (!assistant.raw_) return;
  auto [tx, rx] = base::channel<std::expected<fs::path, std::string>>();
  auto started =
      threads.start("export", [snapshot = assistant.raw_->shared(), parent, answer = std::move(tx)](std::stop_token) {
        auto written = write(snapshot, parent);
        answer.send(written ? std::expected<fs::path, std::string>(*written) : std::unexpected(written.error().text()));
      });
  if (!started) {
    // If the thread cannot start, the error becomes the outcome at once, and the old receiver is
    // dropped so that no earlier answer can replace it.
    assistant.export_outcome_ = std::unexpected(started.error());
    assistant.export_answer_.reset();
    return;
  }
  // Clears the previous outcome while the new export runs; replacing the receiver also discards
  // the answer of an export still under way.
  assistant.export_outcome_.reset();
  assistant.export_answer_ = std::move(rx);
}

}  // namespace app::measurement
