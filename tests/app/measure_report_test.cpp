// The measurement report: the user's words, the files gathered in a private folder (the run as
// kept measurements, refused level checks, notes of what could not be written) and the whole
// report posted to a local HTTPS server.
#include "app/measure_report.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <fmt/format.h>

#include "app/kept/recordings.hpp"
#include "report/tls_server.hpp"
#include "test_support/files.hpp"

namespace {

namespace fs = std::filesystem;
using namespace app::measurement;
using kept_test::results_of;

std::vector<std::string> names_of(const std::vector<report::Attachment>& files) {
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.name);
  return names;
}

bool has(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A refused level check of 64 constant samples. `target` and `attempt` come back in the file name,
// so check(0, 2) is expected as niveau-0-2.wav; a `rate` of 0 makes a take that cannot be written.
measure::session::RefusedCheck check(std::size_t target, std::uint8_t attempt, std::uint32_t rate = 48000) {
  measure::runner::Take take;
  take.in_rate = rate;
  take.mic = std::vector<float>(64, 0.1f);
  return {std::move(take), measure::session::Level::Silent{}, {}, target, attempt};
}

// Looks only at the top level of the temporary folder. The process id in the prefix keeps the
// folders of other test processes running at the same time out of the result.
std::vector<std::string> gathering_folders() {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path())) {
    const auto name = e.path().filename().string();
    if (name.starts_with(fmt::format("orvane-audio-velamo-report-{}-", ::getpid()))) found.push_back(name);
  }
  return found;
}

TEST(MeasurementReport, TheUsersWordsGoInFront) {
  // Blank space around the words is trimmed before they are put in front; words that are nothing
  // but blanks add no heading and leave the text as it was.
  EXPECT_EQ(with_words("Run failed.", " \n It hums.\n\n"), "What the user says: It hums.\n\nRun failed.");
  EXPECT_EQ(with_words("Run failed.", "  \n\n \t"), "Run failed.");
}

TEST(MeasurementReport, FilesGatheredAndTheFolderGone) {
  const auto run = results_of({{Side::Left, "A"}}, 1);
  const std::vector checks{check(0, 1), check(0, 2), check(1, 1, 0)};
  const auto files = report_files(run, checks);
  const auto names = names_of(files);
  EXPECT_EQ(names.front(), "niveau-1-1.wav-not-written.txt");  // a rate of 0 cannot be written
  for (const auto* name : {"mesure/mesure.json", "mesure/enregistrement-0.wav", "mesure/niveau-0-1.wav",
                           "mesure/niveau-0-2.wav"}) {
    EXPECT_TRUE(has(names, name)) << name;
  }
  // One note, mesure.json, one recording and the two checks that have a rate: 1 + 1 + 1 + 2.
  EXPECT_EQ(files.size(), 5u);
  EXPECT_TRUE(gathering_folders().empty());

  // A run that cannot be kept still sends the checks, with a note.
  auto broken = run;
  // The recording is copied before its rate is cleared: `broken` shares its recordings with `run`
  // through pointers, so a change in place would reach both.
  auto silent = std::make_shared<measure::session::Recorded>(*run.recordings[0]);
  silent->take.in_rate = 0;
  broken.recordings = {silent};
  const auto without = names_of(report_files(broken, std::vector{check(0, 1)}));
  EXPECT_EQ(without.front(), "mesure-not-written.txt");
  EXPECT_TRUE(has(without, "mesure/niveau-0-1.wav"));
  EXPECT_FALSE(has(without, "mesure/mesure.json"));
}

// The zip entries of the bundle part of a posted body.
std::vector<std::string> entries_of(const std::string& body) {
  const std::string head = "Content-Type: application/zip\r\n\r\n";
  const auto from = body.find(head);
  if (from == std::string::npos) return {};
  const auto start = from + head.size();
  // The search for the closing boundary starts from the end, because the compressed bytes may hold
  // the same characters. This relies on the bundle being the last part of the body.
  const std::string zip = body.substr(start, body.rfind("\r\n--") - start);
  std::vector<std::string> names;
  // The 0 leaves the buffer with the caller: libzip reads straight from `zip`, which must outlive
  // the archive.
  zip_source_t* source = zip_source_buffer_create(zip.data(), zip.size(), 0, nullptr);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, nullptr);
  if (!archive) {
    // A failed open leaves the source with the caller; after a successful one the archive owns it
    // and zip_close releases it.
    zip_source_free(source);
    return names;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    names.emplace_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
  }
  zip_close(archive);
  return names;
}

TEST(MeasurementReport, SentToTheServiceWithTheSystemRecord) {
  // A proxy set in the environment could take the post away from the local server.
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
  report_test::TlsServer server([](const report_test::Request&, std::size_t) {
    return report_test::Response{200, R"({"ok":true,"id":"m-1"})"};
  });
  const test_support::TempFolder data;
  for (const bool with_system : {true, false}) {
    MeasurementReport made;
    made.results = results_of({{Side::Left, "A"}, {Side::Right, "B"}}, 1);
    made.text = "Side Right unusable.";
    made.refused_checks = {check(0, 1)};
    if (with_system) made.system = std::vector<std::uint8_t>{'{', '}'};
    {
      // The post runs on these threads, so they are waited for before the server is asked what it
      // received.
      report::Threads threads;
      const auto started =
          send(std::move(made), "It hums.",
               report::Setup{report::Client(server.authority(), server.ca_pem(), std::string(48, 'k')), data.path(),
                             report::BUNDLE_LIMIT, std::chrono::seconds(5)},
               threads);
      ASSERT_TRUE(started) << started.error();
      threads.wait();
    }
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    // The server lives through both rounds and keeps their requests, so the last one belongs to
    // this round.
    const auto& body = requests.back().body;
    EXPECT_NE(body.find("What the user says: It hums.\n\nSide Right unusable."), std::string::npos);
    const auto entries = entries_of(body);
    // Recordings are numbered from 0: with one for each side, number 1 is the right side's.
    EXPECT_TRUE(has(entries, "mesure/enregistrement-1.wav"));
    EXPECT_TRUE(has(entries, "mesure/niveau-0-1.wav"));
    EXPECT_EQ(has(entries, "systeme.json"), with_system);
    EXPECT_FALSE(fs::exists(data / "rapports"));  // accepted: nothing kept for later
  }
  EXPECT_TRUE(gathering_folders().empty());
}

}  // namespace
