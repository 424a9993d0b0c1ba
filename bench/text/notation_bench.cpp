// Reading the stored settings line happens once at start; this keeps it far below a frame.
#include <benchmark/benchmark.h>

#include "text/notation.hpp"

namespace {

constexpr const char* LINE =
    "(lang:En,theme:System,base_file:None,eq_mode:Curve,links:(Same,Same,Same),per_preset:false,"
    "measure:(output:None,input:None,channels:(0,1),sync:Acoustic,reference:Left,loopback:(2,1),"
    "cal:None,cal_name:None,cal_from:None,export_dir:None,eq_target:House(bass_db:3.0,knee_hz:150.0,"
    "treble_db_per_octave:-0.5),target_bass_db:None,subs_shared:false,dry:false,rate:None),"
    "expert:false,last_version:\"\",update_notes:None,update_later:None)";

void BM_ParseSettingsLine(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(notation::parse(LINE));
}
BENCHMARK(BM_ParseSettingsLine);

}  // namespace
