// Exporting raw measurements: every position of a two-side, five-position run keeps its own
// files; sub-folder names and the summary; serials never steer a path; the export thread's answer.
#include "app/measure/export.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/kept/recordings.hpp"
#include "app/measure/assistant_rig.hpp"
#include "app/measure/steps.hpp"
#include "test_support/files.hpp"

namespace {

namespace fs = std::filesystem;
using namespace app::measurement;
using kept_test::results_of;
using test_support::read_file;
using test_support::TempFolder;

TEST(Export, ATwoSideFivePositionRunKeepsEveryPositionsFiles) {
  // Each position is a run of its own, added to the ones before: one target per side and run.
  Results raw = results_of({{Side::Left, "L1"}, {Side::Right, "R1"}}, 1);
  for (int p = 1; p < 5; ++p) raw.add(results_of({{Side::Left, "L1"}, {Side::Right, "R1"}}, 1));
  raw.cal.emplace("Mic 1", measure::cal::MicCal{});
  raw.targets[0].held = model::Adjustments{-1.5, 12};
  ASSERT_EQ(raw.recordings.size(), 10u);

  const TempFolder parent;
  const auto folder = write(raw, parent.path());
  ASSERT_TRUE(folder) << folder.error().debug();
  EXPECT_EQ(*folder, parent / ("mesure-" + stamp(raw.when)));

  const auto summary = nlohmann::json::parse(read_file(*folder / "mesure.json"));
  EXPECT_EQ(summary["application"], "Quellor System Setup 0.8.7");
  EXPECT_EQ(summary["calibration"], "Mic 1");
  ASSERT_EQ(summary["enceintes"].size(), 10u);
  std::set<std::string> folders;
  for (const auto& speaker : summary["enceintes"]) {
    const auto name = speaker["dossier"].get<std::string>();
    folders.insert(name);
    EXPECT_TRUE(fs::exists(*folder / name / "enregistrement.wav")) << name;
    EXPECT_TRUE(fs::exists(*folder / name / "session.json")) << name;
  }
  EXPECT_EQ(folders.size(), 10u);  // no position overwrote another
  EXPECT_EQ(summary["enceintes"][0]["dossier"], "gauche-L1-1");
  EXPECT_EQ(summary["enceintes"][9]["dossier"], "droite-R1-5");
  EXPECT_EQ(summary["enceintes"][0]["sub"], (nlohmann::json{{"delai_echantillons", 12}, {"niveau_db", -1.5}}));
  EXPECT_EQ(summary["enceintes"][1]["sub"], nullptr);
  EXPECT_EQ(summary["enceintes"][1]["cote"], "Right");
  EXPECT_EQ(summary["enceintes"][1]["erreur"], nullptr);
  EXPECT_EQ(summary["enceintes"][1]["serie"], "R1");
  // Pretty, two spaces, keys in alphabetical order.
  EXPECT_EQ(read_file(*folder / "mesure.json").rfind("{\n  \"application\": ", 0), 0u);
}

TEST(Export, SubFolderNames) {
  struct Case {
    std::vector<std::pair<Side, std::string>> targets;
    std::size_t per_target;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {{{Side::Left, "A"}, {Side::Right, "B"}}, 1, {"gauche", "droite"}},
      {{{Side::Left, "A"}, {Side::Left, "B"}}, 1, {"gauche-A", "gauche-B"}},
      {{{Side::Left, "A"}}, 2, {"gauche-1", "gauche-2"}},
      // What a unit says of itself never becomes more than one plain path component.
      {{{Side::Left, "../../x y"}, {Side::Left, "/"}}, 1, {"gauche-xy", "gauche"}},
      {{{Side::Left, "A/B"}, {Side::Left, "AB"}}, 1, {"gauche-AB-1", "gauche-AB-2"}},
  };
  for (const auto& c : cases) {
    auto r = results_of(c.targets, c.per_target);
    EXPECT_EQ(sub_folders(r), c.names);
  }
  // A recording outside the targets is neither written nor listed.
  auto r = results_of({{Side::Left, "A"}}, 1);
  auto stray = std::make_shared<measure::session::Recorded>(*r.recordings[0]);
  stray->target = 7;
  r.recordings.push_back(stray);
  EXPECT_EQ(sub_folders(r), std::vector<std::string>{"gauche"});
}

TEST(Export, AFailedAnalysisIsListedAndAnErrorLeavesNoSummary) {
  auto r = results_of({{Side::Left, "A"}, {Side::Right, "B"}}, 1);
  auto failed = std::make_shared<measure::session::Recorded>(*r.recordings[1]);
  failed->analysis = std::unexpected(measure::MeasureError::NoReference{});
  r.recordings[1] = failed;
  const TempFolder parent;
  const auto folder = write(r, parent.path());
  ASSERT_TRUE(folder);
  const auto summary = nlohmann::json::parse(read_file(*folder / "mesure.json"));
  EXPECT_EQ(summary["calibration"], nullptr);
  EXPECT_TRUE(summary["enceintes"][1]["erreur"].is_string());
  EXPECT_TRUE(fs::exists(*folder / "droite" / "enregistrement.wav"));

  // A file in the way of a sub-folder: the error is the answer and no summary is written.
  const TempFolder other;
  test_support::write_file(other / ("mesure-" + stamp(r.when)) / "droite", "");
  const auto blocked = write(r, other.path());
  ASSERT_FALSE(blocked);
  EXPECT_FALSE(fs::exists(other / ("mesure-" + stamp(r.when)) / "mesure.json"));
}

TEST(Export, TheAnswerReachesTheAssistant) {
  const TempFolder parent;
  Assistant a;
  report::Threads threads;
  start_export(a, parent.path(), threads);  // no raw results: nothing starts
  EXPECT_FALSE(a.exporting());

  AssistantRig{a}.raw() = results_of({{Side::Left, "A"}}, 1);
  AssistantRig{a}.export_outcome() = std::unexpected("before");
  start_export(a, parent.path(), threads);
  EXPECT_FALSE(a.export_outcome());
  ASSERT_TRUE(a.exporting());
  threads.wait();
  auto got = AssistantRig{a}.export_answer()->try_recv();
  ASSERT_TRUE((std::holds_alternative<std::expected<fs::path, std::string>>(got)));
  const auto& answer = std::get<std::expected<fs::path, std::string>>(got);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(fs::exists(*answer / "mesure.json"));
}

}  // namespace
