// Translation of the programs' statements: the command writer's polling query through
// the shared cache (the common case: the same text every pass), the same query
// translated afresh, the replication client's 17-column vehicle list, and GETDATE()
// arithmetic evaluated on SQLite.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>

#include "common/sql/tsql_functions.h"
#include "common/sql/tsql_translate.h"

namespace {

// Kept with its irregular spacing and nested subqueries, since the benchmarks time translation of
// this exact text.
const char* const kPolling =
    "Select Top 1 NroSeq, isnull(Fone, ''),isnull(Operadora, ''),isnull(CmdCsd     , ''),"
    "isnull(DDD, ''),Comunic,isnull(idCC, ''),isnull(TipoCel, ''),isnull(CStation, ''),"
    "isnull(Password, ''),isnull(DAddress, ''),      isnull(TerminalID, ''),isnull(TCentral, ''),"
    "Post, Tamanho From tPost as a Where (idBase=600) And (TipoPost='C') And(ModCom=255) And "
    "(Fila = 0) and ( idVeic not in(select distinct idVeiculo from tComandoPralto) and (NroSeq not "
    "in (select NroSeq from tPost where idVeic=a.idVeic and Fila=0 and NroSeq<>a.NroSeq))) order by "
    "NroSeq";

const char* const kVehicleList =
    "select IdTerminal,   isnull((select top 1 TerminalID from dbquintaro.dbo.tveicdplus(nolock)  "
    "where IDTerminal=a.idTerminal),0) as TerminalID,   replace(isnull(Versao,''),'''',' '),   "
    "isnull(Rastreador,0),   replace(isnull(Veiculo,''),'''',' '),   "
    "replace(isnull(observacao,''),'''',' '),   replace(isnull(Marca,''),'''',' '),   "
    "replace(isnull(Modelo,''),'''',' '),   replace(isnull(Tipo,''),'''',' '),   "
    "replace(isnull(Placas,''),'''',' '),   isnull((select top 1  OperadoraSatelite from "
    "tveicdplus(nolock)  where IDTerminal=a.idTerminal),0) as OperadoraSatelite,   isnull((select "
    "top 1  DataHoraRec from tTeleEvento(nolock)   where IDTerminal=a.idTerminal and "
    "TecnologiaEvento=2 and idSequencia = (select max(idSequencia) from "
    "dbquintaro.dbo.tTeleEvento(nolock)   where IDTerminal=a.idTerminal and TecnologiaEvento=2)),0) "
    "as UltimaComunicacao,   isnull(UsaDataCenter,99),   isnull(acessoweb,99),   "
    "replace(isnull(Anotacoes,''),'''',' ') from tVeiculo a (nolock)";

void BM_TranslateCached(benchmark::State& state) {
  TsqlTranslator translator;
  // The untimed first call fills the cache, so every timed iteration is a hit.
  translator.Translate(kPolling);
  for (auto _ : state) benchmark::DoNotOptimize(translator.Translate(kPolling));
}
BENCHMARK(BM_TranslateCached);

void BM_TranslateCachedCopy(benchmark::State& state) {
  TsqlTranslator translator;
  TranslatedStatement out;
  // No warm-up call, so the first timed iteration also pays for the first translation; the error
  // pointer is null.
  for (auto _ : state) benchmark::DoNotOptimize(translator.Translate(kPolling, &out, nullptr));
}
BENCHMARK(BM_TranslateCachedCopy);

void BM_TranslateUncached(benchmark::State& state) {
  TranslatedStatement out;
  std::string error;
  // The free function with no translator object, so every iteration translates from scratch.
  for (auto _ : state) benchmark::DoNotOptimize(TranslateTsql(kPolling, &out, &error));
}
BENCHMARK(BM_TranslateUncached);

void BM_TranslateVehicleList(benchmark::State& state) {
  TranslatedStatement out;
  std::string error;
  // Same uncached path on the 17-column list, with its correlated subqueries and three-part names.
  for (auto _ : state) benchmark::DoNotOptimize(TranslateTsql(kVehicleList, &out, &error));
}
BENCHMARK(BM_TranslateVehicleList);

void BM_GetDateArithmetic(benchmark::State& state) {
  sqlite3* db = nullptr;
  // Functions are registered before prepare because sqlite3_prepare_v2 rejects a call to a
  // function not yet registered on the connection.
  if (sqlite3_open(":memory:", &db) != SQLITE_OK || !RegisterTsqlFunctions(db)) std::abort();
  TranslatedStatement t;
  // Translated once outside the loop, so only execution on SQLite is timed.
  if (!TranslateTsql("select datediff(MI, GetDate()-'00:10:00', GetDate())", &t, nullptr)) std::abort();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, t.sql.c_str(), -1, &st, nullptr);
  for (auto _ : state) {
    sqlite3_step(st);
    benchmark::DoNotOptimize(sqlite3_column_int(st, 0));
    // sqlite3_reset lets the same prepared statement step again from the start, so no iteration
    // parses SQL.
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
}
BENCHMARK(BM_GetDateArithmetic);

}  // namespace
