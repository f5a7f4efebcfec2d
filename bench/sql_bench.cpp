// Database access on the embedded databases: inserts of 300-byte posts, one statement
// per ExecSqlCmd call as the writers issue them, and the ExecSqlRetLong round trip.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "common/sql/csql.h"
#include "common/sql/embedded.h"
#include "tests/support/temp_dir.h"

namespace {

// Builds a post of exactly 300 characters: for n = 7 the 20-character head '#5,2,72#2,8,00000007'
// plus 24 twelve-character chunks makes 308, cut back to 300.
std::string Post(int64_t n) {
  char head[32];
  std::snprintf(head, sizeof head, "#5,2,72#2,8,%08lld", static_cast<long long>(n));
  std::string post(head);
  while (post.size() < 300) post += "#20,6,A1B2C3";
  post.resize(300);
  return post;
}

void BM_ExecSqlCmdInsertPost(benchmark::State& state) {
  TempDir dir;
  DatabaseSettings settings;
  settings.data_dir = dir / "dados";
  CSQL csql(SqlProgram::Gateway, settings);
  if (!csql.Conecta(kDbBase, "bMorvanta", "", "")) {
    state.SkipWithError("cannot connect");
    return;
  }
  int64_t n = 0;
  for (auto _ : state) {
    // idVeic cycles through 0 to 4999, and each iteration issues a single statement with no
    // transaction opened in this code.
    std::string sql = "insert into tDupPost (idBase, idVeic, Post, DHEntrada, TipoPost) values (600, " +
                      std::to_string(n % 5000) + ", '" + Post(n) + "', GetDate(), 'C')";
    ++n;
    if (!csql.ExecSqlCmd(sql)) {
      state.SkipWithError("insert failed");
      break;
    }
  }
  // One item per iteration, so the reported rate is inserts per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExecSqlCmdInsertPost)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ExecSqlRetLong(benchmark::State& state) {
  TempDir dir;
  DatabaseSettings settings;
  settings.data_dir = dir / "dados";
  CSQL csql(SqlProgram::Gateway, settings);
  if (!csql.Conecta(kDbBase, "bMorvanta", "", "")) {
    state.SkipWithError("cannot connect");
    return;
  }
  // The 1,000 rows are written before the loop, and the loop only reads, so every iteration
  // queries the same table contents.
  for (int i = 0; i < 1000; ++i) csql.ExecSqlCmd("insert into tEvt01 (Post) values ('0A0B')");
  for (auto _ : state) {
    benchmark::DoNotOptimize(csql.ExecSqlRetLong("select count(*) from tEvt01 (nolock) where NrSeq > 990"));
  }
}
BENCHMARK(BM_ExecSqlRetLong)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
