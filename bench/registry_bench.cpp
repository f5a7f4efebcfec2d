// The vehicle registry at 100,000 vehicles: a whole terminal load from the embedded
// central database, a vehicle search, and the memory the two copies hold.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/sql/csql.h"
#include "common/sql/embedded.h"
#include "common/sql/sqlite_driver.h"
#include "gateway/registry/matriz_veiculos.h"
#include "gateway/registry/registro.h"
#include "tests/support/temp_dir.h"

namespace {

// Fleet size shared by the seed, the matrix capacity and the random ids, whose numbers 1 + 3*i run
// from 1 to 299,998.
constexpr int32_t kVeiculos = 100000;

// 100,000 vehicles with numbers 1, 4, 7, ...: seven in ten cellular (model 454), the
// others satellite units (model 1460) with a transceiver each.
bool SeedFleet(const std::string& data_dir) {
  sqlite3* db = nullptr;
  if (sqlite3_open(EmbeddedDatabasePath(data_dir, kDbQuintaro).c_str(), &db) != SQLITE_OK) return false;
  // One script inside BEGIN/COMMIT: the recursive CTE counts i from 0 to 99,999, so 70,000 rows (i
  // % 10 below 7) get 454, the other 30,000 get 1460, and only those 30,000 get a tVeicDPLUS row;
  // e.g. i = 7 gives IdTerminal 22, model 1460, TerminalID '4000000022'.
  const std::string sql =
      "BEGIN;"
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(kVeiculos - 1) +
      ") INSERT INTO tVeiculo (IdTerminal, TipoComunicacao, DadosCnx1, PrioridadeCSD, PrioridadeSMS, PrioridadeIP, "
      "OperadoraCel, DDD, StrAdic, Rastreador, Versao, TipoConsole) "
      "SELECT 1 + 3 * i, 1, '1198765' || i || ' obs', 1, 2, 3, 4, '11   ', '', "
      "CASE WHEN i % 10 < 7 THEN 454 ELSE 1460 END, 'V3.10', 1 FROM n;"
      "INSERT INTO tVeicDPLUS (IdTerminal, ControlStationID, Password, DestinationAddress, TerminalID, "
      "OperadoraSatelite) SELECT IdTerminal, 'CS1', 'pw', 5, CAST(4000000000 + IdTerminal AS TEXT), 3 "
      "FROM tVeiculo WHERE Rastreador = 1460;"
      "COMMIT;";
  char* erro = nullptr;
  const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &erro) == SQLITE_OK;
  sqlite3_free(erro);
  sqlite3_close(db);
  return ok;
}

void BM_MontaMatriz100k(benchmark::State& state) {
  TempDir dir;
  DatabaseSettings settings;
  settings.data_dir = dir / "dados";
  CSQL central(SqlProgram::Gateway, settings);
  // The || short-circuit runs SeedFleet only after Conecta has succeeded, and either failure skips
  // the benchmark before any timing.
  if (!central.Conecta(kDbQuintaro, "muzor", "muzor", "") || !SeedFleet(settings.data_dir)) {
    state.SkipWithError("cannot prepare the central database");
    return;
  }
  // Built once outside the loop, so every timed iteration reloads into the same matrix.
  CMatrizVeiculos matriz(kVeiculos);
  for (auto _ : state) {
    if (!MontaMatriz(central, matriz)) {
      state.SkipWithError("load failed");
      break;
    }
  }
  // Counters are read after the loop from whichever copy MatrizAtiva names, and the byte figure is
  // divided by the whole fleet size, not by the loaded count.
  const int ativa = matriz.MatrizAtiva();
  state.counters["vehicles"] = matriz.QtVeiculos(ativa);
  state.counters["transceivers"] = matriz.QtTransceivers(ativa);
  state.counters["bytes_per_vehicle_both_copies"] =
      static_cast<double>(matriz.BytesReservados()) / static_cast<double>(kVeiculos);
}
// Two timed loads per repetition and three repetitions, in wall-clock milliseconds.
BENCHMARK(BM_MontaMatriz100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(3);

// A matrix loaded directly (no database) with the same fleet numbers.
CMatrizVeiculos& LoadedMatrix() {
  // Function-local static, built on first use and never freed, so both search benchmarks and all
  // their repetitions share one matrix; every vehicle here is model 454.
  static CMatrizVeiculos* matriz = [] {
    auto* m = new CMatrizVeiculos(kVeiculos);
    for (int32_t i = 0; i < kVeiculos; ++i) {
      NovoVeiculo v;
      v.IdTerminal = 1 + 3 * i;
      v.Rastreador = 454;
      v.ModCom = "ModCom01";
      v.Modo = 2;
      m->InsereVeiculo(v, 2);
    }
    // Called once, after all inserts and before any search.
    m->TrocaMatrizAtiva();
    return m;
  }();
  return *matriz;
}

std::vector<int32_t> RandomVehicles() {
  // Fixed seed, so every run searches the same 4,096 ids, each an existing IdTerminal.
  std::mt19937 gerador(42);
  std::uniform_int_distribution<int32_t> dist(0, kVeiculos - 1);
  std::vector<int32_t> ids(4096);
  for (auto& id : ids) id = 1 + 3 * dist(gerador);
  return ids;
}

void BM_BuscaVeiculo100k(benchmark::State& state) {
  const CMatrizVeiculos& matriz = LoadedMatrix();
  const std::vector<int32_t> ids = RandomVehicles();
  size_t i = 0;
  int copia = 0;
  for (auto _ : state) {
    // The mask 4095 cycles through the 4,096 ids because the vector size is a power of two, while
    // i itself keeps growing.
    benchmark::DoNotOptimize(matriz.BuscaVeiculo(ids[i++ & 4095], &copia));
  }
}
BENCHMARK(BM_BuscaVeiculo100k)->Repetitions(5)->ReportAggregatesOnly(true);

// A search and the read of the vehicle found, as an event handler does them.
void BM_ConsultaBuscaELe100k(benchmark::State& state) {
  const CMatrizVeiculos& matriz = LoadedMatrix();
  const std::vector<int32_t> ids = RandomVehicles();
  size_t i = 0;
  DadosVeiculo dados;
  for (auto _ : state) {
    // Constructed inside the loop, so its cost is timed together with the search and the read.
    CMatrizVeiculos::Consulta consulta(matriz);
    benchmark::DoNotOptimize(consulta.LeVeiculo(consulta.BuscaVeiculo(ids[i++ & 4095]), &dados));
  }
}
BENCHMARK(BM_ConsultaBuscaELe100k)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
