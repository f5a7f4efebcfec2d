// The controller event reader end to end on the embedded base database: rows of
// escaped tele-events (a second-generation position report) read in passes of 1000,
// each written to ARQSEQ.ini before it is handled, decoded into a post (with the post
// counter of BMorvanta.ini) and handed to the event writer. Items are events.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/profile.h"
#include "common/sql/csql.h"
#include "common/sql/embedded.h"
#include "gateway/events/codec_primitives.h"
#include "gateway/events/le_evt_controlador.h"
#include "gateway/registry/registro.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kLinhas = 5000;
constexpr int kPorPassagem = 1000;

void Poe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The controller row of a position report of vehicle 123456, as the link escapes it.
std::string Linha(int32_t mensagem) {
  std::vector<uint8_t> binario(28, 0);
  binario[0] = 3 << 4;  // second generation, version 3
  Poe32(binario, 2, 1709627415);
  binario[6] = 0x9A;
  binario[7] = 0x10;  // speed 16: one escape
  Poe32(binario, 8, static_cast<uint32_t>(-567880));
  Poe32(binario, 12, static_cast<uint32_t>(-1725420));
  Poe32(binario, 16, 1234);
  Poe32(binario, 20, 0x17);
  std::vector<uint8_t> m(19 + binario.size(), 0);
  m[0] = 0x02;
  m[1] = 0x72;
  Poe32(m, 2, static_cast<uint32_t>(mensagem));
  Poe32(m, 6, 123456);
  m[10] = 2;
  Poe32(m, 11, 0x0100A8C0);
  m[15] = 5;
  m[17] = static_cast<uint8_t>(binario.size());
  std::copy(binario.begin(), binario.end(), m.begin() + 19);
  std::vector<uint8_t> escapada;
  for (uint8_t b : m) {
    if (b == 0x10) escapada.push_back(0x10);
    escapada.push_back(b);
  }
  return codec::ParaHex(escapada.data(), escapada.size());
}

// The row of a controller state message (kind 0x70): the reader's own work alone.
std::string LinhaEstado() { return "02700300000000000000000000"; }

void Leitor(benchmark::State& state, const std::string& linha, int16_t insere20_evt = 0) {
  TempDir dir;
  profile::WriteInt(dir / kIniBMorvanta, "Config", "qtEventos", kPorPassagem);
  CLog log(LogProgram::Gateway, dir.path());
  InstallLog(&log);
  CSQL csql(SqlProgram::Gateway, dir.path());
  if (!csql.Conecta(kDbBase, "bMorvanta", "kvt", "127.0.0.1")) {
    state.SkipWithError("cannot connect");
    return;
  }
  csql.ExecSqlCmd("begin transaction");
  for (int n = 1; n <= kLinhas; ++n) {
    csql.ExecSqlCmd("insert into tEvt01 (NrSeq, Post) values (" + std::to_string(n) + ", '" + linha + "')");
    csql.ExecSqlCmd("insert into tEvt02 (NrSeq, Post) values (" + std::to_string(n) + ", '" + linha + "')");
  }
  csql.ExecSqlCmd("commit transaction");

  CRegistro registro(dir.path());
  int16_t particao = 0;
  std::mutex lock;
  RecursosLeitor recursos{dir.path(), registro, nullptr, ChavesEnviaDados{600, insere20_evt, 0}, 0, 0, 1, &particao, &lock};
  CLeEvtControlador leitor(csql, recursos, kTodosDigitos);
  int passagens = 0;
  for (auto _ : state) {
    if (passagens++ == kLinhas / kPorPassagem) {
      state.PauseTiming();
      csql.ExecSqlCmd("update tNroSeq set NroSeq=0");
      passagens = 1;
      state.ResumeTiming();
    }
    leitor.LerTeleEventos();
  }
  leitor.Escritor().EnviaPendentes();
  state.SetItemsProcessed(state.iterations() * kPorPassagem);
  InstallLog(nullptr);
}

// Tele-events: the reader, the decoder and the event writer.
void BM_LeitorTeleEventos(benchmark::State& state) { Leitor(state, Linha(987)); }
BENCHMARK(BM_LeitorTeleEventos)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// Tele-events with Insere20Evt = 1: the writer sends twenty events per call.
void BM_LeitorTeleEventosAgrupados(benchmark::State& state) { Leitor(state, Linha(987), 1); }
BENCHMARK(BM_LeitorTeleEventosAgrupados)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// State messages: the read, the crash mark and the dispatch of each row.
void BM_LeitorEstados(benchmark::State& state) { Leitor(state, LinhaEstado()); }
BENCHMARK(BM_LeitorEstados)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
