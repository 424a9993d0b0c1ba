// Recorded positions: ways and curves, a sub not heard, taking over another target's sub, the
// files of a position (a failed analysis writes only the recording and session.json), and what a
// position holds in memory.
#include "measure/recorded.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "test_support/files.hpp"
#include "test_support/takes.hpp"

namespace {

using namespace measure;
using namespace measure::session;
using analysis::Ir;

Ir impulse(program::Routing routing, std::size_t len = 4800 + 48000 * 2, double tail = 0.0) {
  std::vector<double> x(len, tail);
  x[4800] = 1.0;
  return Ir{std::move(x), 1, 4800, routing, 48000};
}

Recorded with(std::vector<Ir> irs) {
  analysis::Analysis a;
  a.rate = 48000;
  a.irs = std::move(irs);
  return Recorded::from_analysis(Recorded{{}, "out", "in", {}, {}, analysis::Analysis{}, std::nullopt, std::nullopt, 2,
                                          std::nullopt},
                                 std::move(a), std::nullopt);
}

TEST(Recorded, OnlyWayCodesOneSixAndSevenGetCurves) {
  for (const auto& [routing, way] : std::vector<std::pair<program::Routing, std::optional<Ways>>>{
           {0x0001, Ways::Sub}, {0x0306, Ways::Speaker}, {0x80000007 | (1u << 3), Ways::Both},
           {0x0000, std::nullopt}, {0x0002, std::nullopt}, {0x80000000, std::nullopt}}) {
    EXPECT_EQ(way_of(routing), way) << std::hex << routing;
  }
  const auto r = with({impulse(0x0002), impulse(0x0006), impulse(0x0001)});
  EXPECT_EQ(r.target, 2u);
  ASSERT_EQ(r.curves.size(), 2u);
  EXPECT_EQ(r.curves[0].first, Ways::Speaker);
  EXPECT_EQ(r.curves[1].first, Ways::Sub);
  // A flat response with a calibration of +6 dB everywhere comes out 6 dB lower.
  auto cal = cal::MicCal::parse("20 6\n20000 6\n");
  ASSERT_TRUE(cal);
  const auto curves = curves_of(std::vector<Ir>{impulse(0x0006)}, *cal);
  const auto raw = curves_of(std::vector<Ir>{impulse(0x0006)}, std::nullopt);
  const double f[] = {1000.0};
  EXPECT_NEAR(raw[0].second.smoothed_db(f, 6)[0] - curves[0].second.smoothed_db(f, 6)[0], 6.0, 1e-9);
}

TEST(Recorded, AdoptSubIrGoesFirstUnlessThereIsASubAlready) {
  auto r = with({impulse(0x0006)});
  adopt_sub_ir(r, impulse(0x0201), std::nullopt);
  ASSERT_EQ(r.analysis->irs.size(), 2u);
  EXPECT_EQ(r.analysis->irs[0].routing, 0x0201u);
  EXPECT_EQ(r.curves[0].first, Ways::Sub);
  ASSERT_TRUE(r.sub_ir);
  const auto before = r.analysis->irs;
  adopt_sub_ir(r, impulse(0x0301), std::nullopt);
  EXPECT_EQ(r.analysis->irs, before);
  auto failed = r;
  failed.analysis = std::unexpected(MeasureError::NoReference{});
  failed.curves.clear();
  adopt_sub_ir(failed, impulse(0x0201), std::nullopt);
  EXPECT_TRUE(failed.curves.empty());
}

TEST(Recorded, WritesThePositionsFiles) {
  const test_support::TempFolder dir;
  auto r = with({impulse(0x0001), impulse(0x0006), impulse(0x0002)});
  r.take.in_rate = 48000;
  r.take.mic = std::vector<float>(480, 0.25f);
  ASSERT_TRUE(r.write(dir / "a" / "b", std::nullopt));
  for (const auto* name : {"enregistrement.wav", "sub.wav", "sub.frd", "tete.wav", "tete.frd", "session.json"}) {
    EXPECT_TRUE(std::filesystem::exists(dir / "a" / "b" / name)) << name;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "a" / "b"), std::filesystem::directory_iterator()), 6);

  auto failed = r;
  failed.analysis = std::unexpected(MeasureError::NoReference{});
  ASSERT_TRUE(failed.write(dir / "failed", std::nullopt));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "failed"), std::filesystem::directory_iterator()), 2);
  EXPECT_TRUE(std::filesystem::exists(dir / "failed" / "session.json"));

  // A folder that cannot be made: a file stands in its way.
  const auto blocked = r.write(dir / "a" / "b" / "session.json" / "x", std::nullopt);
  ASSERT_FALSE(blocked);
  ASSERT_TRUE(blocked.error().as<MeasureError::File>());

  const auto grid = frd_frequencies();
  ASSERT_EQ(grid.size(), 529u);
  EXPECT_EQ(grid.front(), 10.0);
  EXPECT_EQ(grid.back(), 20000.0);
}

// A position is kept for the whole session, a few per speaker: it holds its samples once, and no
// storage beyond them.
TEST(Recorded, HoldsItsSamplesOnceAndNoSpareStorage) {
  auto take = test_support::short_take(true);
  ASSERT_TRUE(take);
  EXPECT_EQ(take->mic.capacity(), take->mic.size());
  EXPECT_EQ(take->loopback.capacity(), take->loopback.size());
  const auto r = Recorded::analysed(0, "simulation", "simulation", test_support::take_program(), std::move(*take),
                                    std::nullopt);
  ASSERT_TRUE(r.analysis) << r.analysis.error().text();
  EXPECT_EQ(r.analysis->samples.capacity(), 0u);
  ASSERT_FALSE(r.analysis->irs.empty());
  for (const auto& ir : r.analysis->irs) EXPECT_EQ(ir.samples.capacity(), ir.samples.size());

  // A position derived from it (an average) has its account of the take, not its samples.
  for (const auto& derived : {Recorded::from_analysis(r, *r.analysis, std::nullopt), without_samples(r)}) {
    EXPECT_TRUE(derived.take.mic.empty());
    EXPECT_TRUE(derived.take.loopback.empty());
    EXPECT_EQ(derived.take.starts, r.take.starts);
    EXPECT_EQ(derived.take.stats, r.take.stats);
    EXPECT_EQ(derived.take.in_rate, r.take.in_rate);
    EXPECT_EQ(derived.analysis->irs, r.analysis->irs);
  }
  EXPECT_FALSE(r.take.mic.empty());
}

}  // namespace
