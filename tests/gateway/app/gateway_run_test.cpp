// The gateway program itself, run headless in a temporary working directory on the
// embedded databases.
//
// The gateway refuses to start while another process named like it runs, and tests run
// in parallel: so the program runs from a copy whose name does not contain the
// gateway's, except in the one case that tests that refusal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "common/sql/embedded.h"
#include "common/sql/embedded_tables.h"
#include "common/sql/sqlite_driver.h"
#include "tests/gateway/app/app_fixture.h"
#include "tests/support/processo.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kPrograma = std::string(MORVANTA_BIN_DIR) + "/bmorvanta";

// The program under a name the single-instance count does not see, once per test program.
const std::string& Copia() {
  static TempDir dir;
  static const std::string copia = CopiaPrograma(kPrograma, dir / "gw-under-test");
  return copia;
}

// One gateway working directory and the program running in it.
class Gateway {
 public:
  explicit Gateway(const std::string& lock_dir) : lock_dir_(lock_dir) {
    gw_.dir().Write("wget.exe", "");
    gw_.dir().Write("AtzTolvenic.exe", "");
  }

  GatewayDir& dir() { return gw_; }

  void Inicia(const std::string& programa = Copia()) {
    EXPECT_TRUE(processo_.Inicia(programa, {"--headless", "--workdir", gw_.path()},
                                 {"MORVANTA_LOCK_DIR=" + lock_dir_}, gw_.dir() / "stdout.txt",
                                 gw_.dir() / "stderr.txt"))
        << programa;
  }
  // True once the log holds `texto`; false after `limite` or when the program ended.
  bool EsperaLog(const std::string& texto, std::chrono::milliseconds limite = std::chrono::seconds(20)) {
    const auto fim = Clock::now() + limite;
    while (Clock::now() < fim) {
      if (gw_.LogText().find(texto) != std::string::npos) return true;
      if (!processo_.Rodando()) return gw_.LogText().find(texto) != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Sends `sinal` (0: none) and waits for the end: the exit code, or -1 when the program
  // did not end within `limite` (it is then killed).
  int Para(int sinal, std::chrono::milliseconds limite) {
    if (!processo_.Rodando()) return processo_.Codigo();
    if (sinal) return processo_.Para(sinal, limite);
    const int codigo = processo_.Espera(limite);
    if (codigo < 0) processo_.Para(SIGKILL, std::chrono::seconds(10));
    return codigo;
  }
  std::string Log() const { return gw_.LogText(); }
  std::string Saida() const { return gw_.Arquivo("stdout.txt"); }
  std::string Erros() const { return gw_.Arquivo("stderr.txt"); }

 private:
  GatewayDir gw_;
  std::string lock_dir_;
  Processo processo_;
};

bool Contem(const std::string& texto, const std::string& parte) { return texto.find(parte) != std::string::npos; }

class GatewayRunTest : public ::testing::Test {
 protected:
  TempDir locks_;
};

TEST_F(GatewayRunTest, StartsPublishesLoadsAndStopsOnSignal) {
  Gateway g(locks_.path());
  GatewayDir& d = g.dir();
  d.Ini("CCom", "IdBase", "7");
  d.Ini("BootLoader", "IP", "10.1.2.3");
  d.Ini("BootLoader", "Porta", "8080");
  d.Ini("iCom", "Port", "6001");
  d.Ini("Config", "qtThreadsCC", "9");
  d.ArqSeq("NrUltSeqTratado", "1234");
  d.ArqSeq("NrUltSeqLido", "1234");
  {
    auto central = d.Conecta(kDbQuintaro);
    GatewayDir::Executa(
        *central,
        {"insert into tVeiculo (IdTerminal, TipoComunicacao, DadosCnx1, PrioridadeCSD, PrioridadeSMS, PrioridadeIP, "
         "OperadoraCel, DDD, StrAdic, Rastreador, Versao, TipoConsole) values "
         "(101, 1, '11999990000', 1, 2, 3, 4, '11', '', 454, '1.0', 0), "
         "(102, 3, '', 0, 0, 0, 0, '', '', 1460, '2.0', 0), "
         "(103, 1, '11999990003', 1, 2, 3, 4, '11', '', 9999, '1.0', 0)",
         "insert into tVeicDPLUS (IdTerminal, ControlStationID, Password, DestinationAddress, TerminalID, "
         "OperadoraSatelite) values (102, 'CS1', 'senha', 12, '4242', 3)",
         // Vehicle 101 is served by a peer central: its posts are routed there.
         "insert into tCentral (IP, Port, CentralTipo, Nome, EstaCentral) values ('10.0.0.9', 5501, 1, 'Par', 0)",
         "insert into tConfigCentral (IdTerminal, IDOpcaoConfig, IPCentralOrigem, Ativa) values "
         "(101, 1, '10.0.0.9', 1)"});
    auto base = d.Conecta(kDbBase);
    GatewayDir::Executa(*base, {"insert into tComandoSegmentado values (600, 1, 101, 5)"});
  }
  g.Inicia();
  ASSERT_TRUE(g.EsperaLog("Looping de mensagens")) << g.Log() << g.Erros();

  // A second gateway with the same single-instance lock refuses to start.
  Gateway segundo(locks_.path());
  segundo.Inicia();
  EXPECT_EQ(segundo.Para(0, std::chrono::seconds(20)), 1);
  EXPECT_TRUE(Contem(segundo.Log(), "Programa ja esta no ar...")) << segundo.Log();
  EXPECT_FALSE(Contem(segundo.Log(), "Verificando arquivo"));

  {
    auto central = d.Conecta(kDbQuintaro);
    EXPECT_EQ(GatewayDir::Linhas(*central, "select NomeCont, Valor from tContadorGenerico order by NomeCont"),
              "IDBase,7;Porta,6001;PortaAvancada,8080");
    EXPECT_EQ(GatewayDir::Linhas(*central, "select Valor from tContadorGenericoString where NomeCont='IPExterno'"),
              "10.1.2.3");
    EXPECT_EQ(GatewayDir::Linhas(*central, "select versao, DataHoraCarga is not null, DataHoraUltimaAtualizacao "
                                           "is not null from tDiagnostico where CodigoPrograma=2"),
              "14.32.002c,1,1");
    auto base = d.Conecta(kDbBase);
    EXPECT_EQ(GatewayDir::Linhas(*base, "select count(*) from tComandoSegmentado"), "0");
    EXPECT_EQ(GatewayDir::Linhas(*base, "select Versao, Buffer from tView"), "5,Evento Invalido");
    // The routing tables were built in the set not in use, which is now the active one.
    EXPECT_EQ(GatewayDir::Linhas(*base, "select idTabela from tIdTabela where idx=1"), "2");
    EXPECT_EQ(GatewayDir::Linhas(*base, "select idVeic, IP, Porta from tIpVeic02"), "101,10.0.0.9,5501");
    EXPECT_EQ(GatewayDir::Linhas(*base, "select IP, Porta from tIpSeq02"), "10.0.0.9,5501");
  }

  // A new registration raises the terminal-load counter: within one watcher period the
  // matrix is loaded again and the routing tables are rebuilt in the other set.
  {
    auto central = d.Conecta(kDbQuintaro);
    GatewayDir::Executa(
        *central,
        {"insert into tVeiculo (IdTerminal, TipoComunicacao, DadosCnx1, PrioridadeCSD, PrioridadeSMS, PrioridadeIP, "
         "OperadoraCel, DDD, StrAdic, Rastreador, Versao, TipoConsole) values "
         "(104, 1, '11999990004', 1, 2, 3, 4, '11', '', 454, '1.0', 0)",
         "update tcontador set Valor=Valor+1 where NomeCont='IdCargaTerm'"});
  }
  ASSERT_TRUE(g.EsperaLog("IdTerminal=104", std::chrono::seconds(15))) << g.Log();
  {
    auto base = d.Conecta(kDbBase);
    const auto limite = Clock::now() + std::chrono::seconds(10);
    while (GatewayDir::Linhas(*base, "select idTabela from tIdTabela where idx=1") != "1" && Clock::now() < limite) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(GatewayDir::Linhas(*base, "select idTabela from tIdTabela where idx=1"), "1");
    EXPECT_EQ(GatewayDir::Linhas(*base, "select idVeic, IP, Porta from tIpVeic01"), "101,10.0.0.9,5501");
  }
  EXPECT_EQ(d.LeArqSeq("NrUltSeqTratado"), "0");
  EXPECT_EQ(d.LeArqSeq("NrUltSeqLido"), "0");

  const std::string log = g.Log();
  for (const char* linha :
       {"INICIANDO BASE MORVANTA - 14.32.002", "Base caiu por evento invalido. NroSeq=1234",
        "Vai chamar InsereVeiculo 1 IdTerminal=101", "Vai chamar InsereVeiculo 2 IdTerminal=102",
        "IdTransceiver=4242 IdTerminal=102", "qtThreadsCC=5", "Iniciando Thread VerificaCargaTerminais",
        "[BMorvanta][SincronizaTolvenic] Inicio"}) {
    EXPECT_TRUE(Contem(log, linha)) << linha << "\n" << log;
  }
  EXPECT_FALSE(Contem(log, "InsereVeiculo 1 IdTerminal=103")) << "an unknown model was loaded";
  // Level-1 lines are echoed on standard output, the others are not.
  EXPECT_TRUE(Contem(g.Saida(), "Fim da carga de terminais")) << g.Saida();
  EXPECT_FALSE(Contem(g.Saida(), "qtThreadsCC="));

  const auto antes = Clock::now();
  EXPECT_EQ(g.Para(SIGTERM, std::chrono::seconds(10)), 0);
  EXPECT_LT(Clock::now() - antes, std::chrono::seconds(5));
  const std::string fim = g.Log();
  for (const char* linha : {"Thread VerificaCargaTerminais Finalizada", "Thread de Sincronismo Tolvenic Finalizada",
                            "[BMorvantaApp] [InitInstance] FIM"}) {
    EXPECT_TRUE(Contem(fim, linha)) << linha << "\n" << fim;
  }
}

TEST_F(GatewayRunTest, Refusals) {
  const struct Caso {
    const char* nome;
    std::function<void(GatewayDir&, Processo&)> prepara;
    bool nome_real;  // run under the gateway's own name
    const char* texto;
    bool caixa;  // a message box: also on standard error
  } casos[] = {
      {"wget.exe missing", [](GatewayDir& d, Processo&) { std::remove((d.dir() / "wget.exe").c_str()); }, false,
       "wget.exe não encontrado.", true},
      {"AtzTolvenic.exe missing",
       [](GatewayDir& d, Processo&) { std::remove((d.dir() / "AtzTolvenic.exe").c_str()); }, false,
       "atztolvenic.exe não encontrado.", true},
      {"another process of the gateway's name",
       [](GatewayDir& d, Processo& outro) {
         const std::string dorminhoco = CopiaPrograma("/bin/sleep", d.dir() / "bmorvanta-sleeper");
         EXPECT_TRUE(outro.Inicia(dorminhoco, {"30"}, {}, "/dev/null", "/dev/null"));
       },
       true, "Programa ja esta no ar...", false},
      {"another base alive",
       [](GatewayDir& d, Processo&) {
         auto central = d.Conecta(kDbQuintaro);
         GatewayDir::Executa(*central, {"update tDiagnostico set DataHoraUltimaAtualizacao='" +
                                            SqlTimeText(CurrentClock().NowMs() - 2000) + "' where CodigoPrograma=2"});
       },
       false, "Tem outra base no ar. Favor verificar.", false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Gateway g(locks_.path());
    Processo outro;  // killed at the end of the case
    c.prepara(g.dir(), outro);
    // Let the sleeper's name be readable before the gateway counts.
    if (outro.Rodando()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    g.Inicia(c.nome_real ? kPrograma : Copia());
    EXPECT_EQ(g.Para(0, std::chrono::seconds(20)), 1);
    EXPECT_TRUE(Contem(g.Log(), c.texto)) << g.Log();
    EXPECT_EQ(Contem(g.Erros(), c.texto), c.caixa) << g.Erros();
    EXPECT_FALSE(Contem(g.Log(), "Looping de mensagens"));
  }
}

TEST_F(GatewayRunTest, DatabaseFailureEndsTheProgram) {
  Gateway g(locks_.path());
  {
    auto base = g.dir().Conecta(kDbBase);  // installs the databases
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(EmbeddedDatabasePath(g.dir().dir() / "dados", kDbBase).c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "DROP TABLE tComandoSegmentado", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  g.Inicia();
  // No signal: the failed statement stops the program by itself.
  EXPECT_EQ(g.Para(0, std::chrono::seconds(20)), 0);
  const std::string log = g.Log();
  EXPECT_TRUE(Contem(log, "[CSQL][myHandleResult] Erro executando sql")) << log;
  EXPECT_TRUE(Contem(log, "[BMorvantaApp] [InitInstance] FIM")) << log;
}

}  // namespace
