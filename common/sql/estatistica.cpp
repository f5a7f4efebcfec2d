/*
 * Counts events and commands under one mutex. When a period has run at least kDuracaoPeriodo
 * seconds, the count just made is turned into a per-second rate, shown on the panel and written as
 * two tEstatistica rows through conexao_. The gateway constructor reads the ini file and opens a
 * CSQL connection of its own, retrying until it succeeds or the stop event fires; the replication
 * client's constructor borrows a connection instead. DesconectaBanco clears conexao_ under the
 * same mutex, so any period ending afterwards writes nothing. The statements are also registered,
 * with sample arguments, in a StatementCorpus.
 */
#include "common/sql/estatistica.h"

#include <cstdio>

#include "common/clock.h"
#include "common/debug_output.h"
#include "common/log.h"
#include "common/process_context.h"
#include "common/profile.h"
#include "common/sql/csql.h"
#include "common/sql/diagnostico.h"
#include "common/sql/embedded.h"
#include "common/sql/statement_corpus.h"

namespace {

// Row types of the two programs: totals of events and commands, then the spare counters.
constexpr int32_t kTipoTotais = 3;
constexpr int32_t kTipoReservas = 4;
constexpr int32_t kTipoTotaisReplicador = 5;
constexpr int32_t kTipoReservasReplicador = 6;

// An empty workdir gives the bare file name, which is resolved from the current directory;
// otherwise the name is joined to the directory with '/'.
std::string IniEm(const std::string& workdir, const char* nome) {
  return workdir.empty() ? std::string(nome) : workdir + "/" + nome;
}

}  // namespace

CEstatistica::CEstatistica(const std::string& workdir) : replicador_(false) {
  const std::string ini = IniEm(workdir, kIniBMorvanta);
  habilita_ = static_cast<int16_t>(profile::ReadInt(ini, "Estatistica", "Habilita", 0));
  base_ = profile::ReadInt(ini, "Config", "IdBaseTabelaTBase", 600);
  inicio_periodo_ = NowSeconds();
  // A disabled object stops here with conexao_ still null and opens no connection.
  if (!Habilitado()) return;

  const std::string servidor = profile::ReadText(ini, "Config", "Servidor", "127.0.0.1", 100);
  propria_ = std::make_unique<CSQL>(SqlProgram::Gateway, workdir);
  while (!propria_->Conecta(kDbBase, "bMorvanta", "kvt", servidor)) {
    DebugOutput("sql_Estatistica->Conecta (Erro)");
    // A failed connection has already asked the program to stop; an endless wait here
    // would keep the shutdown from ever finishing.
    if (Process().stop_event.Wait(kEsperaConexaoMs)) return;
  }
  // conexao_ is set only after a successful connection; when the stop event ends the attempts, it
  // stays null and GravaTotais returns at once.
  conexao_ = propria_.get();
}

CEstatistica::CEstatistica(CSQL& conexao, int32_t base, int16_t habilita)
    : replicador_(true), habilita_(habilita), inicio_periodo_(NowSeconds()), base_(base) {
  if (Habilitado()) conexao_ = &conexao;
}

CEstatistica::~CEstatistica() { DesconectaBanco(); }

void CEstatistica::DesconectaBanco() {
  // Taking the lock that Conta holds keeps a period from being written while the connection is
  // being closed. A second call finds propria_ empty and only clears the pointer again.
  std::lock_guard<std::mutex> guard(lock_);
  conexao_ = nullptr;
  if (!propria_) return;
  DebugOutput("[Estatistica] [DesconectaBanco] INICIO");
  propria_->Desconecta();
  DebugOutput("[Estatistica] [DesconectaBanco] ponto 1");
  propria_.reset();
  DebugOutput("[Estatistica] [DesconectaBanco] FIM");
}

void CEstatistica::ContaEvento() { Conta(Contador::Eventos); }

void CEstatistica::ContaComando() { Conta(Contador::Comandos); }

void CEstatistica::Conta(Contador qual) {
  if (!Habilitado()) return;
  std::lock_guard<std::mutex> guard(lock_);
  if (qual == Contador::Eventos) {
    ++eventos_;
  } else if (replicador_) {
    ++reserva2_;  // the replication client's senders: written as qtComandos of type 6
  } else {
    ++comandos_;
  }
  // Example: a period that began at t=100, with 150 events counted by t=175, runs 75 ≥ 60 seconds,
  // so periodo_segundos_ becomes 75 and the rate is 150/75 = 2, shown as 2 and 120 per minute.
  // Integer division drops any fraction.
  const time_t agora = NowSeconds();
  if (agora - inicio_periodo_ < duracao_periodo_) return;

  periodo_segundos_ = static_cast<int32_t>(agora - inicio_periodo_);
  inicio_periodo_ = agora;
  // Only the rate of the kind counted now is worked out and stored; the other counter is written
  // and zeroed without a rate. periodo_segundos_ is at least 60 here, so the division is never by
  // zero.
  const int32_t contado = qual == Contador::Eventos ? eventos_ : replicador_ ? reserva2_ : comandos_;
  const int32_t taxa = contado / periodo_segundos_;
  if (!replicador_) {
    (qual == Contador::Eventos ? eventos_por_segundo_ : comandos_por_segundo_)
        .store(taxa, std::memory_order_relaxed);
  }
  Log().EnviaPainel(qual == Contador::Eventos ? '4' : '5', "%11.11d%11.11d", taxa, taxa * 60);
  GravaTotais();
  // All four counters start over, whether or not the rows were written.
  eventos_ = comandos_ = reserva1_ = reserva2_ = 0;
}

void CEstatistica::GravaTotais() {
  if (!conexao_) return;
  char sql[256];
  std::snprintf(sql, sizeof sql, kSqlInsereEstatistica, base_,
                replicador_ ? kTipoTotaisReplicador : kTipoTotais, eventos_, comandos_,
                periodo_segundos_);
  conexao_->ExecSqlCmd(sql);
  std::snprintf(sql, sizeof sql, kSqlInsereEstatistica, base_,
                replicador_ ? kTipoReservasReplicador : kTipoReservas, reserva1_, reserva2_,
                periodo_segundos_);
  conexao_->ExecSqlCmd(sql);
}

void RegisterEstatisticaStatements(StatementCorpus& c) {
  // The sample arguments describe a gateway row of type 3 for base 600: 120 events, 0 commands and
  // a 61-second period.
  c.Add({"CEstatistica.GravaTotais", kSqlInsereEstatistica, kDbBase, SqlUso::Cmd, {600, 3, 120, 0, 61}});
  c.Add({"CDiagnostico.OutraBaseNoAr", kSqlIdadeDiagnostico, kDbQuintaro, SqlUso::RetLong, {2}});
  c.Add({"CDiagnostico.GravaCarga", kSqlGravaCarga, kDbQuintaro, SqlUso::Cmd, {"14.32.002c", 2}});
  c.Add({"CDiagnostico.GravaCargaReplicador", kSqlGravaCargaReplicador, kDbQuintaro, SqlUso::Cmd,
         {"03.32.01c", 5}});
  c.Add({"CDiagnostico.GravaVida", kSqlGravaVida, kDbQuintaro, SqlUso::Cmd, {2}});
}
