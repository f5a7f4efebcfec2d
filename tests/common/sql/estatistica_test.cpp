// Statistics and diagnostics on the embedded databases. (They live in common/ but talk
// to the databases, so their test is linked with the database layer.)
#include "common/sql/estatistica.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/calendar.h"
#include "common/clock.h"
#include "common/log.h"
#include "common/process_context.h"
#include "common/profile.h"
#include "common/sql/csql.h"
#include "common/sql/diagnostico.h"
#include "common/sql/embedded.h"
#include "tests/support/temp_dir.h"

namespace {

class TestWindow : public IWindowSink {
 public:
  void SendText(std::string_view text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.emplace_back(text);
  }
  void RequestClose() override {}
  std::vector<std::string> texts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> texts_;
};

// 2024-03-01 12:00:00 UTC: a fixed start for the manual clock.
constexpr time_t kInicio = 1709294400;

class EstatisticaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    ReloadTimeZone();
    clock_.SetNow(kInicio);
    SetClock(&clock_);
    profile::WriteText(dir_ / kIniBMorvanta, "BancoDados", "DiretorioDados", "dados");
    profile::WriteInt(dir_ / kIniBMorvanta, "Config", "IdBaseTabelaTBase", 601);
    Process().ResetForTest();
    Process().SetWindow(&window_);
    Process().SetWindowReady(true);
    log_ = std::make_unique<CLog>(LogProgram::Gateway, dir_.path());
    InstallLog(log_.get());
  }
  void TearDown() override {
    InstallLog(nullptr);
    Process().ResetForTest();
    SetClock(nullptr);
  }

  void Habilita(int valor) { profile::WriteInt(dir_ / kIniBMorvanta, "Estatistica", "Habilita", valor); }

  std::unique_ptr<CSQL> Conecta(const char* banco, SqlProgram programa = SqlProgram::Gateway) {
    auto csql = std::make_unique<CSQL>(programa, dir_.path());
    EXPECT_TRUE(csql->Conecta(banco, "bMorvanta", "kvt", "127.0.0.1"));
    return csql;
  }

  // Rows of tEstatistica as "idBase,tipo,eventos,comandos,periodo", in insertion order.
  std::vector<std::string> Linhas() {
    auto csql = Conecta(kDbBase);
    CSQLConsultaTexto c;
    std::vector<std::string> linhas;
    EXPECT_TRUE(c.Abre(*csql, "select idBase, tpEstatistica, qtEventos, qtComandos, Periodo, "
                              "DHEntrada from tEstatistica order by rowid"));
    while (c.Proxima()) {
      const auto& l = c.Linha();
      linhas.push_back(l[0] + "," + l[1] + "," + l[2] + "," + l[3] + "," + l[4]);
      EXPECT_NE(l[5], "NULL");
    }
    return linhas;
  }

  // `n` events, the last one `segundos` after the first.
  static void Eventos(CEstatistica& e, ManualClock& clock, int n, int segundos) {
    for (int i = 0; i < n - 1; ++i) e.ContaEvento();
    clock.Advance(static_cast<int64_t>(segundos) * 1000);
    e.ContaEvento();
  }

  ManualClock clock_;
  TempDir dir_;
  TestWindow window_;
  std::unique_ptr<CLog> log_;
};

TEST_F(EstatisticaTest, DisabledDoesNothing) {
  Habilita(0);
  CEstatistica e(dir_.path());
  EXPECT_FALSE(e.Habilitado());
  Eventos(e, clock_, 120, 61);
  for (int i = 0; i < 5; ++i) e.ContaComando();
  EXPECT_EQ(e.EventosPorSegundo(), 0);
  EXPECT_TRUE(window_.texts().empty());
  // No connection was ever opened: the databases were not even created.
  EXPECT_FALSE(dir_.Exists("dados/dbBase.sqlite"));
}

TEST_F(EstatisticaTest, MinutePeriodsOfTheGateway) {
  Habilita(1);
  CEstatistica e(dir_.path());
  ASSERT_TRUE(e.Habilitado());
  EXPECT_EQ(e.BaseNumero(), 601);

  // 120 events in a period that ends after 61 s: rate 120 / 61 = 1.
  Eventos(e, clock_, 120, 61);
  EXPECT_EQ(e.EventosPorSegundo(), 1);
  EXPECT_EQ(window_.texts(), std::vector<std::string>{"40000000000100000000060"});
  EXPECT_EQ(Linhas(), (std::vector<std::string>{"601,3,120,0,61", "601,4,0,0,61"}));

  // A period with no count does not end on its own: the next count ends it, with the
  // seconds of the whole time since the last end.
  clock_.Advance(300 * 1000);
  e.ContaEvento();
  EXPECT_EQ(e.EventosPorSegundo(), 0);
  EXPECT_EQ(Linhas()[2], "601,3,1,0,300");

  // Commands show on their own channel and keep their own rate.
  for (int i = 0; i < 599; ++i) e.ContaComando();
  clock_.Advance(61 * 1000);
  e.ContaComando();
  EXPECT_EQ(e.ComandosPorSegundo(), 9);  // 600 / 61
  EXPECT_EQ(window_.texts().back(), "50000000000900000000540");
  EXPECT_EQ(Linhas().size(), 6u);
  EXPECT_EQ(Linhas()[4], "601,3,0,600,61");

  // Counts of an unfinished period are never written, and nothing is written once the
  // connection is closed; the periods still end and show.
  e.ContaEvento();
  e.DesconectaBanco();
  clock_.Advance(60 * 1000);
  e.ContaEvento();
  EXPECT_EQ(e.EventosPorSegundo(), 0);  // 2 / 60
  EXPECT_EQ(window_.texts().size(), 4u);
  EXPECT_EQ(Linhas().size(), 6u);
  EXPECT_FALSE(Process().stop_event.IsSet());
}

TEST_F(EstatisticaTest, ReplicationClientWritesThroughItsConnection) {
  auto base = Conecta(kDbBase, SqlProgram::Skelvane);
  CEstatistica e(*base, 7, 1);
  Eventos(e, clock_, 30, 0);
  for (int i = 0; i < 12; ++i) e.ContaComando();
  clock_.Advance(60 * 1000);
  e.ContaComando();
  EXPECT_EQ(Linhas(), (std::vector<std::string>{"7,5,30,0,60", "7,6,0,13,60"}));
  EXPECT_EQ(e.EventosPorSegundo(), 0);
  EXPECT_EQ(e.ComandosPorSegundo(), 0);

  CEstatistica desligada(*base, 7, 0);
  Eventos(desligada, clock_, 10, 70);
  EXPECT_EQ(Linhas().size(), 2u);
}

TEST_F(EstatisticaTest, ConnectionRetryEndsWithTheStopEvent) {
  Habilita(1);
  // A driver that does not exist: the connection fails, which asks the program to stop.
  profile::WriteText(dir_ / kIniBMorvanta, "BancoDados", "Driver", "nenhum");
  CEstatistica e(dir_.path());
  EXPECT_TRUE(Process().stop_event.IsSet());
  Eventos(e, clock_, 60, 60);
  EXPECT_EQ(e.EventosPorSegundo(), 1);  // still counted and shown, never written
}

TEST_F(EstatisticaTest, HeartbeatAge) {
  auto central = Conecta(kDbQuintaro);
  CDiagnostico gateway(2, 5, "14.32.002c");
  gateway.Conexao(central.get());
  // The row of a fresh installation has no heartbeat yet.
  EXPECT_FALSE(gateway.OutraBaseNoAr());
  gateway.GravaVida();
  const struct {
    int idade;
    bool viva;
  } casos[] = {{0, false}, {1, true}, {3, true}, {5, true}, {6, false}, {3600, false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.idade);
    clock_.SetNow(kInicio + c.idade);
    EXPECT_EQ(gateway.OutraBaseNoAr(), c.viva);
  }
  CDiagnostico sem_linha(77, 5, "x");
  sem_linha.Conexao(central.get());
  sem_linha.GravaVida();  // no row to update
  clock_.SetNow(kInicio + 2);
  EXPECT_FALSE(sem_linha.OutraBaseNoAr());
  EXPECT_FALSE(Process().stop_event.IsSet());
}

TEST_F(EstatisticaTest, LoadRecord) {
  auto central = Conecta(kDbQuintaro);
  CDiagnostico gateway(2, 5, TextoVersao(14, 32, 2));
  CDiagnostico replicador(5, 15, "03'32", SqlProgram::Skelvane);
  gateway.Conexao(central.get());
  replicador.Conexao(central.get());
  gateway.GravaCarga();
  replicador.GravaCarga();
  CSQLConsultaTexto c;
  ASSERT_TRUE(c.Abre(*central, "select CodigoPrograma, versao, Ativo, DataHoraCarga is not null "
                               "from tDiagnostico where CodigoPrograma in (2, 5) order by 1"));
  ASSERT_TRUE(c.Proxima());
  EXPECT_EQ(c.Linha(), (std::vector<std::string>{"2", "14.32.002c", "0", "1"}));
  ASSERT_TRUE(c.Proxima());
  EXPECT_EQ(c.Linha(), (std::vector<std::string>{"5", "03'32", "1", "1"}));
  EXPECT_FALSE(Process().stop_event.IsSet());
}

}  // namespace
