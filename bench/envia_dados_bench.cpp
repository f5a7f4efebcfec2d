// The central event writer on the embedded base database: each event of a vehicle
// served by two ModComs goes to the writer once per module, as the event handlers hand
// it over. Items are posts written.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "common/sql/csql.h"
#include "common/sql/embedded.h"
#include "gateway/events/envia_dados_mr.h"
#include "tests/support/temp_dir.h"

namespace {

// A 300-byte event post with a quote in its text.
std::string Post(int64_t n) {
  char head[48];
  std::snprintf(head, sizeof head, "#5,2,9A#21,8,%08lld#26,7,D'Avila", static_cast<long long>(n));
  std::string post(head);
  while (post.size() < 300) post += "#20,6,A1B2C3";
  post.resize(300);
  return post;
}

void PostsPelosDoisModComs(benchmark::State& state, int16_t insere20_evt) {
  TempDir dir;
  DatabaseSettings settings;
  settings.data_dir = dir / "dados";
  CSQL csql(SqlProgram::Gateway, settings);
  if (!csql.Conecta(kDbBase, "bMorvanta", "kvt", "127.0.0.1")) {
    state.SkipWithError("cannot connect");
    return;
  }
  CEnviaDadosMR escritor(csql, {600, insere20_evt, 0}, dir.path());
  int64_t n = 0;
  for (auto _ : state) {
    const std::string post = Post(n++);
    escritor.InsereEventosVeic("ModCom01", 123456, 0, post, 154000);
    escritor.InsereEventosVeic("ModCom02", 123456, 0, post, 154000);
  }
  escritor.EnviaPendentes();
  state.SetItemsProcessed(state.iterations() * 2);
}

// Default switches: every post runs the batch procedure at once.
void BM_EnviaDadosPadrao(benchmark::State& state) { PostsPelosDoisModComs(state, 0); }
BENCHMARK(BM_EnviaDadosPadrao)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// Insere20Evt = 1: twenty posts per call of the procedure.
void BM_EnviaDadosAgrupado(benchmark::State& state) { PostsPelosDoisModComs(state, 1); }
BENCHMARK(BM_EnviaDadosAgrupado)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
