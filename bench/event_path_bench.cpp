// The event path as the gateway runs it: one event reader drains 100,000 controller rows
// pre-loaded in the current half-day table of an embedded installation (qtEventos
// 10000, default switches, two served ModComs, every vehicle registered), so each row
// is read, unescaped, decoded, formatted and written once per ModCom through the batch
// procedure, with the crash mark NrUltSeqTratado and the post counter IdSeqMsg written to
// their INI files for every event. Items are events; the passes run back to back (the
// reader thread's 500 ms wait between passes is not part of the measure).
//
// The same run then writes the same posts into the same tables of a fresh installation
// with plain prepared SQLite statements, one commit per post, and reports the ratio of
// the two rates (raw_over_gateway).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "common/process_context.h"
#include "common/profile.h"
#include "common/sql/csql.h"
#include "common/sql/embedded.h"
#include "common/sql/sqlite_driver.h"
#include "gateway/events/le_evt_controlador.h"
#include "gateway/registry/registro.h"
#include "tests/support/temp_dir.h"
#include "tools/controller_messages.h"
#include "tools/controller_sim.h"

namespace {

constexpr int kLinhas = 100000;
constexpr int kVeiculos = 200;
constexpr int kPrimeiroVeiculo = 5001;

using Relogio = std::chrono::steady_clock;

bool Executa(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// An installation in `dir`: settings, ModComs 1 and 2, a registered fleet with satellite
// transceivers, and kLinhas controller rows of tele-events in the current table.
bool Instala(const TempDir& dir, std::string* erro) {
  const std::string ini = dir / kIniBMorvanta;
  profile::WriteText(ini, "Config", "qtEventos", "10000");
  profile::WriteText(ini, "Config", "qtThreadsCC", "1");
  profile::WriteText(ini, "Debug", "NivelLog", "1");
  profile::WriteText(ini, "BancoDados", "DiretorioDados", "dados");
  profile::WriteText(dir / kIniArqSeq, "Config", "NrUltSeqTratado", "0");
  {
    CSQL base(SqlProgram::Gateway, dir.path());
    if (!base.Conecta(kDbBase, "bMorvanta", "kvt", "127.0.0.1")) {
      *erro = "cannot install the databases";
      return false;
    }
  }
  sqlite3* db = nullptr;
  if (sqlite3_open(EmbeddedDatabasePath(dir / "dados", kDbBase).c_str(), &db) != SQLITE_OK) return false;
  const std::string anexa = "ATTACH '" + EmbeddedDatabasePath(dir / "dados", kDbQuintaro) + "' AS q";
  bool ok = Executa(db, anexa.c_str()) && Executa(db, "BEGIN") &&
            Executa(db, "INSERT INTO tModRas (idBase, ModCom, Descr, CCRO) VALUES (600, 1, 'A', 0), "
                        "(600, 2, 'B', 0)");
  for (int v = kPrimeiroVeiculo; ok && v < kPrimeiroVeiculo + kVeiculos; ++v) {
    char sql[512];
    std::snprintf(sql, sizeof sql,
                  "INSERT INTO q.tVeiculo (IdTerminal, TipoComunicacao, DadosCnx1, PrioridadeCSD, PrioridadeSMS, "
                  "PrioridadeIP, OperadoraCel, DDD, StrAdic, Rastreador, Versao, TipoConsole) VALUES "
                  "(%d, 1, '1199999%04d', 1, 2, 3, 4, '11', '', 1460, '2.0', 0); "
                  "INSERT INTO q.tVeicDPLUS (IdTerminal, ControlStationID, Password, DestinationAddress, "
                  "TerminalID, OperadoraSatelite) VALUES (%d, 'CS1', 'x', 12, '%s', 3)",
                  v, v % 10000, v, controlador::TransceiverDerivado(v).c_str());
    ok = Executa(db, sql);
  }
  std::vector<int32_t> frota;
  for (int v = kPrimeiroVeiculo; v < kPrimeiroVeiculo + kVeiculos; ++v) frota.push_back(v);
  controlador::GeradorControlador gerador(7, frota,
                                          {{controlador::Categoria::SegundaGeracao, 6},
                                           {controlador::Categoria::PrimeiraGeracao, 2},
                                           {controlador::Categoria::Hibrido, 2}});
  sqlite3_stmt* insere = nullptr;
  const std::string tabela = "INSERT INTO tEvt0" + std::to_string(TabelaDoPeriodo(time(nullptr))) + " (Post) VALUES (?)";
  ok = ok && sqlite3_prepare_v2(db, tabela.c_str(), -1, &insere, nullptr) == SQLITE_OK;
  for (int i = 0; ok && i < kLinhas; ++i) {
    const std::string linha = controlador::LinhaControlador(gerador.Proxima(kLinhas - i).mensagem);
    sqlite3_bind_text(insere, 1, linha.c_str(), static_cast<int>(linha.size()), SQLITE_TRANSIENT);
    ok = sqlite3_step(insere) == SQLITE_DONE;
    sqlite3_reset(insere);
  }
  sqlite3_finalize(insere);
  ok = ok && Executa(db, "COMMIT");
  if (!ok) *erro = sqlite3_errmsg(db);
  sqlite3_close(db);
  return ok;
}

// The posts of both ModCom tables, in the order they were written.
std::vector<std::pair<std::string, std::string>> Posts(const TempDir& dir) {
  std::vector<std::pair<std::string, std::string>> posts;
  sqlite3* db = nullptr;
  sqlite3_open(EmbeddedDatabasePath(dir / "dados", kDbBase).c_str(), &db);
  sqlite3_stmt* st = nullptr;
  for (const char* t : {"TEvtPostCtrl01", "TEvtPostCtrl02"}) {
    const std::string sql = std::string("SELECT ModCom, Post FROM ") + t + " ORDER BY NroSeq";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) continue;
    while (sqlite3_step(st) == SQLITE_ROW) {
      posts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                         reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return posts;
}

// Writes `posts` into the ModCom tables of a fresh installation with prepared
// statements, one commit per post; the seconds it took.
double GravaCru(const std::vector<std::pair<std::string, std::string>>& posts) {
  TempDir dir;
  profile::WriteText(dir / kIniBMorvanta, "BancoDados", "DiretorioDados", "dados");
  {
    CSQL base(SqlProgram::Gateway, dir.path());
    base.Conecta(kDbBase, "bMorvanta", "kvt", "127.0.0.1");
  }
  sqlite3* db = nullptr;
  sqlite3_open(EmbeddedDatabasePath(dir / "dados", kDbBase).c_str(), &db);
  sqlite3_busy_timeout(db, 30000);
  // The durability the gateway's connections keep: WAL, synchronised at checkpoints.
  Executa(db, "PRAGMA synchronous=NORMAL");
  sqlite3_stmt* st[2] = {};
  for (int i = 0; i < 2; ++i) {
    const std::string sql = "INSERT INTO TEvtPostCtrl0" + std::to_string(i + 1) +
                            " (idBase, ModCom, Post, DHEntrada, CodMsg) VALUES (600, ?, ?, datetime('now'), 0)";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st[i], nullptr);
  }
  const auto inicio = Relogio::now();
  for (const auto& [modcom, post] : posts) {
    sqlite3_stmt* s = st[modcom == "ModCom02" ? 1 : 0];
    sqlite3_bind_text(s, 1, modcom.c_str(), static_cast<int>(modcom.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 2, post.c_str(), static_cast<int>(post.size()), SQLITE_STATIC);
    sqlite3_step(s);
    sqlite3_reset(s);
  }
  const double segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();
  for (sqlite3_stmt* s : st) sqlite3_finalize(s);
  sqlite3_close(db);
  return segundos;
}

void BM_CaminhoDoEvento(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TempDir dir;
    std::string erro;
    if (!Instala(dir, &erro)) {
      state.SkipWithError(("installation: " + erro).c_str());
      return;
    }
    Process().ResetForTest();  // stop event clear, processing gate open
    CSQL base(SqlProgram::Gateway, dir.path());
    CSQL central(SqlProgram::Gateway, dir.path());
    base.Conecta(kDbBase, "bMorvanta", "kvt", "127.0.0.1");
    central.Conecta(kDbQuintaro, "muzor", "muzor", "127.0.0.1");
    CRegistro registro(dir.path());
    registro.modcom.Carrega(base);
    CarregaRegistro(registro, base, central, 0);
    int16_t particao = 0;
    std::mutex lock;
    const RecursosLeitor recursos{dir.path(), registro, nullptr, ChavesEnviaDados{}, 0, 0, 1, &particao, &lock};
    CLeEvtControlador leitor(base, recursos, kTodosDigitos);
    state.ResumeTiming();

    const auto inicio = Relogio::now();
    int passes = 0;
    int32_t ultima = -1;
    while (leitor.UltimaSequenciaGravada() != ultima) {
      ultima = leitor.UltimaSequenciaGravada();
      leitor.LerTeleEventos();
      ++passes;
    }
    const double segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();

    state.PauseTiming();
    if (leitor.UltimaSequenciaGravada() != kLinhas) {
      state.SkipWithError("the reader did not reach the last row");
      return;
    }
    const auto posts = Posts(dir);
    const double cru = GravaCru(posts);
    state.counters["events_per_s"] = kLinhas / segundos;
    state.counters["posts"] = static_cast<double>(posts.size());
    state.counters["passes"] = passes;
    state.counters["raw_posts_per_s"] = static_cast<double>(posts.size()) / cru;
    state.counters["raw_over_gateway"] = (static_cast<double>(posts.size()) / cru) /
                                         (static_cast<double>(posts.size()) / segundos);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kLinhas);
}
BENCHMARK(BM_CaminhoDoEvento)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
