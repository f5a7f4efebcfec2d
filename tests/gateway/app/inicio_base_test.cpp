// Start-up steps of the gateway on the embedded databases, run in this process: crash
// recovery, the identity counters, and the external synchronisation thread.
#include "gateway/app/inicio_base.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/calendar.h"
#include "common/clock.h"
#include "common/log.h"
#include "common/process_context.h"
#include "gateway/app/sincroniza_tolvenic.h"
#include "tests/gateway/app/app_fixture.h"

namespace {

class InicioBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    ReloadTimeZone();
    Process().ResetForTest();
    log_ = std::make_unique<CLog>(LogProgram::Gateway, gw_.path());
    InstallLog(log_.get());
    base_ = gw_.Conecta(kDbBase);
    central_ = gw_.Conecta(kDbQuintaro);
  }
  void TearDown() override {
    base_.reset();
    central_.reset();
    InstallLog(nullptr);
    SetClock(nullptr);
    EXPECT_FALSE(Process().stop_event.IsSet()) << "a database call failed:\n" << gw_.LogText();
    Process().ResetForTest();
  }

  GatewayDir gw_;
  std::unique_ptr<CLog> log_;
  std::unique_ptr<CSQL> base_;
  std::unique_ptr<CSQL> central_;
};

constexpr const char* kMarcasIniciais = "1,1,900;1,7,900;2,3,1200";

TEST_F(InicioBaseTest, CrashRecoveryFromTheMarks) {
  // 2024-03-01, at 10:00 (table tEvt01 in use) or 17:00 (tEvt02).
  constexpr time_t kDia = 1709251200;
  const struct Caso {
    const char* tratado;  // NrUltSeqTratado, nullptr: missing
    const char* lido;     // NrUltSeqLido, nullptr: missing
    int hora;
    int tabela_evento;  // table holding event 1234 (0: none)
    bool recupera;
    const char* lido_depois;
    const char* tratado_depois;
    bool critico;  // the event reaches the critical log
    int leitores;  // qtThreadsCC
    const char* marcas;  // the non-zero rows of tNroSeq afterwards: table,thread,mark
  } casos[] = {
      {nullptr, nullptr, 10, 0, false, "0", "(none)", false, 1, kMarcasIniciais},
      {"0", "1234", 10, 1, false, "0", "0", false, 1, kMarcasIniciais},  // T = 0 never recovers
      {"1234", "0", 10, 1, false, "1234", "1234", false, 1, kMarcasIniciais},
      {"1234", "77", 10, 1, false, "1234", "1234", false, 1, kMarcasIniciais},
      // Only the mark of the reader of digit 4 moves, up to the event itself.
      {"1234", "1234", 10, 1, true, "0", "0", true, 1, "1,1,1234;1,7,900;2,3,1200"},
      {"1234", "1234", 10, 1, true, "0", "0", true, 3, "1,1,900;1,4,1234;1,7,900;2,3,1200"},
      // The event is not in the current table; a mark still at zero moves too.
      {"1234", "1234", 17, 1, true, "0", "0", false, 1, "1,1,900;1,7,900;2,1,1234;2,3,1200"},
      // Five readers: digit 4 belongs to the partition "3,4", whose row is thread 3.
      {"1234", "1234", 17, 2, true, "0", "0", true, 5, "1,1,900;1,7,900;2,3,1234"},
      {"1234", "1234", 10, 0, true, "0", "0", false, 1, "1,1,1234;1,7,900;2,3,1200"},  // only the tView row
  };
  ManualClock clock;
  SetClock(&clock);
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.tratado ? c.tratado : "-") + "/" + (c.lido ? c.lido : "-") + " at " +
                 std::to_string(c.hora) + "h, event in table " + std::to_string(c.tabela_evento));
    std::remove((gw_.dir() / kIniArqSeq).c_str());
    std::remove((gw_.dir() / "LogBC01.log").c_str());
    if (c.tratado) gw_.ArqSeq("NrUltSeqTratado", c.tratado);
    if (c.lido) gw_.ArqSeq("NrUltSeqLido", c.lido);
    gw_.Ini("Config", "qtThreadsCC", std::to_string(c.leitores));
    GatewayDir::Executa(*base_, {"delete from tEvt01", "delete from tEvt02", "delete from tView",
                                 "update tNroSeq set NroSeq=0",
                                 "update tNroSeq set NroSeq=900 where idTabela=1 and idThread in ('1','7')",
                                 "update tNroSeq set NroSeq=1200 where idTabela=2 and idThread='3'"});
    if (c.tabela_evento) {
      GatewayDir::Executa(*base_, {"insert into tEvt0" + std::to_string(c.tabela_evento) +
                                   " (NrSeq, Post) values (1234, '72010203AB   ')"});
    }
    clock.SetNow(kDia + c.hora * 3600);

    EXPECT_EQ(RecuperaQueda(*base_, gw_.path()), c.recupera);
    EXPECT_EQ(gw_.LeArqSeq("NrUltSeqLido"), c.lido_depois);
    EXPECT_EQ(gw_.LeArqSeq("NrUltSeqTratado"), c.tratado_depois);
    EXPECT_EQ(GatewayDir::Linhas(*base_, "select idTabela, idThread, NroSeq from tNroSeq where NroSeq<>0 "
                                         "order by idTabela, idThread"),
              c.marcas);
    EXPECT_EQ(GatewayDir::Linhas(*base_, "select Versao, Tamanho, Buffer from tView"),
              c.recupera ? "5,0,Evento Invalido" : "");
    const bool logado = gw_.LogText().find("Base caiu por evento invalido. NroSeq=1234") != std::string::npos;
    EXPECT_EQ(logado, c.recupera);
    EXPECT_EQ(gw_.Arquivo("LogBC01.log").find("Evento inválido: NroSeq=1234 Buffer=72010203AB\r\n") !=
                  std::string::npos,
              c.critico)
        << gw_.Arquivo("LogBC01.log");
    InstallLog(nullptr);
    std::remove(log_->current_path().c_str());
    log_ = std::make_unique<CLog>(LogProgram::Gateway, gw_.path());
    InstallLog(log_.get());
  }
}

TEST_F(InicioBaseTest, IdentityCountersAreUpdatedOnlyWhenExactlyOneRowHoldsThem) {
  gw_.Ini("CCom", "IdBase", "7");
  gw_.Ini("BootLoader", "IP", "10.0.0.'9");  // a quote must not break the statement
  gw_.Ini("BootLoader", "Porta", "70000");   // ports are 16-bit unsigned
  gw_.Ini("iCom", "Port", "-1");
  // IDBase missing, IPExterno once, PortaAvancada twice, Porta once.
  GatewayDir::Executa(*central_, {"insert into tContadorGenericoString (NomeCont, Valor) values ('IPExterno', 'velho')",
                                  "insert into tContadorGenerico (NomeCont, Valor) values ('PortaAvancada', 1)",
                                  "insert into tContadorGenerico (NomeCont, Valor) values ('PortaAvancada', 2)",
                                  "insert into tContadorGenerico (NomeCont, Valor) values ('Porta', 3)"});
  PublicaIdentidade(*central_, gw_.path());
  const char* kContadores =
      "select NomeCont, Valor from tContadorGenerico where NomeCont in ('IDBase','PortaAvancada','Porta') "
      "order by NomeCont, rowid";
  EXPECT_EQ(GatewayDir::Linhas(*central_, kContadores), "IDBase,7;Porta,65535;PortaAvancada,1;PortaAvancada,2;"
                                                        "PortaAvancada,4464");
  EXPECT_EQ(GatewayDir::Linhas(*central_, "select Valor from tContadorGenericoString where NomeCont='IPExterno'"),
            "10.0.0.'9");
  EXPECT_NE(gw_.LogText().find("[CBMorvantaApp] [InitInstance] strCmd=[update tContadorGenericoString  set "
                               "Valor='10.0.0.''9' where NomeCont='IPExterno']"),
            std::string::npos);

  // Defaults, published again: single rows are updated, the doubled one gains a fourth row.
  std::remove((gw_.dir() / kIniBMorvanta).c_str());
  PublicaIdentidade(*central_, gw_.path());
  EXPECT_EQ(GatewayDir::Linhas(*central_, kContadores), "IDBase,0;Porta,6000;PortaAvancada,1;PortaAvancada,2;"
                                                        "PortaAvancada,4464;PortaAvancada,0");
  EXPECT_EQ(GatewayDir::Linhas(*central_, "select Valor from tContadorGenericoString where NomeCont='IPExterno'"),
            "0.0.0.0");
}

// The synchronisation program, a script that records each start and runs for a while.
TEST_F(InicioBaseTest, SynchronisationProgramNeverRunsTwice) {
  gw_.Ini("Config", "TimeoutTolvenic", "0");  // as often as possible
  const std::string programa = gw_.dir() / "AtzTolvenic.exe";
  gw_.dir().Write("AtzTolvenic.exe", "#!/bin/sh\necho $$ >> inicios.txt\nsleep 30\n");
  ASSERT_EQ(chmod(programa.c_str(), 0755), 0);

  std::thread thread([this] { SincronizaTolvenic(gw_.path()); });
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (gw_.LogText().find("AtzTolvenic ja esta no ar...") == std::string::npos &&
         std::chrono::steady_clock::now() < limite) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Process().stop_event.Set();
  thread.join();
  const std::string inicios = gw_.Arquivo("inicios.txt");
  const pid_t pid = std::atoi(inicios.c_str());
  // The script and its sleep share the process group of their own session.
  const pid_t grupo = pid > 0 ? getpgid(pid) : -1;
  if (grupo > 1) kill(-grupo, SIGKILL);
  Process().stop_event.Reset();

  EXPECT_EQ(std::count(inicios.begin(), inicios.end(), '\n'), 1) << inicios;
  const std::string log = gw_.LogText();
  for (const char* linha : {"[BMorvanta][SincronizaTolvenic] Inicio", "[BMorvanta][SincronizaTolvenic] Vai chamar atzTolvenic",
                            "/AtzTolvenic.exe", "AtzTolvenic ja esta no ar...", "Thread de Sincronismo Tolvenic Finalizada"}) {
    EXPECT_NE(log.find(linha), std::string::npos) << linha << "\n" << log;
  }
}

}  // namespace
