#include <benchmark/benchmark.h>

#include "common/log.h"
#include "common/process_context.h"
#include "common/profile.h"
#include "tests/support/temp_dir.h"

namespace {

// A level-3 line with the default levels: dropped before any formatting.
void BM_FilteredOut(benchmark::State& state) {
  TempDir dir;
  ProcessContext context;
  CLog log(LogProgram::Gateway, dir.path(), &context);
  int i = 0;
  for (auto _ : state) {
    log.Grava(3, "[%s] [%s] %d", "CLeEvtControlador", "GeraTeleEvento", ++i);
  }
}
BENCHMARK(BM_FilteredOut);

// A level-1 line formatted, written and flushed to the file (no window).
void BM_FormattedAndWritten(benchmark::State& state) {
  TempDir dir;
  ProcessContext context;
  profile::WriteInt(dir / kIniBMorvanta, "Debug", "TamMaxLog", 2000000000);
  CLog log(LogProgram::Gateway, dir.path(), &context);
  int i = 0;
  for (auto _ : state) {
    log.Grava(1, "[%s] [%s] evento %d processado", "CLeEvtControlador", "GeraTeleEvento", ++i);
  }
}
BENCHMARK(BM_FormattedAndWritten);

}  // namespace
