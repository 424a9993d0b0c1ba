// Reading a system record at start or import: a record as a save writes it (four units, their
// equalisers), beside the worst file that fits under the record's size limit, 300 000 unknown
// members (3.9 MB), which once kept the window black for minutes.
#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/systems/record.hpp"
#include "text/json_read.hpp"

namespace {

std::string normal_record() {
  app::systems::Record r;
  r.id = "0123456789ab";
  r.name = "Salon";
  r.created_unix = 1'700'000'000;
  r.calibrated_unix = 1'700'100'000;
  r.subs_shared = true;
  r.units = {{"A1", "tolve", speaker_system::Side::Left},
             {"A2", "tolve", speaker_system::Side::Right},
             {"B1", "7qx", speaker_system::Side::Left},
             {"B2", "7qx", speaker_system::Side::Right}};
  for (const char* slot : {"gauche", "droite", "sub-gauche", "sub-droite"}) {
    r.eqs.emplace_back(slot, eqmodel::EqModel::hfd_default());
    r.eqs.back().second.bands[2].gain_db = -3.5;
  }
  r.sub_offset_db = -1.25;
  r.adjs = {{"sub", model::Adjustments{2.0, 14}}};
  r.history = {1'700'000'000, 1'700'100'000};
  return *app::systems::to_json_text(r);
}

// The normal record with `n` members no record has put first.
std::string wide_record(std::size_t n) {
  std::string text = "{";
  for (std::size_t i = 0; i < n; ++i) text += fmt::format("\"x{:07}\":0,", i);
  return text + normal_record().substr(1);
}

void run(benchmark::State& state, const std::string& text, bool loads) {
  for (auto _ : state) {
    auto r = app::systems::record_from_json_text(text);
    if (r.has_value() != loads) state.SkipWithError(r ? "read" : r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_RecordNormal(benchmark::State& state) { run(state, normal_record(), true); }
BENCHMARK(BM_RecordNormal);

// Refused at its 1025th member: the bound on the members of an object of a known shape.
void BM_RecordWorst(benchmark::State& state) { run(state, wide_record(300'000), false); }
BENCHMARK(BM_RecordWorst);

// The same texts through the JSON reader alone, without the record's bound: linear in the keys.
void parse(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto j = json_read::parse<nlohmann::ordered_json>(text);
    if (!j) state.SkipWithError(j.error().c_str());
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_RecordNormalParse(benchmark::State& state) { parse(state, normal_record()); }
BENCHMARK(BM_RecordNormalParse);

void BM_RecordWorstParse(benchmark::State& state) { parse(state, wide_record(300'000)); }
BENCHMARK(BM_RecordWorstParse)->Unit(benchmark::kMillisecond);

}  // namespace
