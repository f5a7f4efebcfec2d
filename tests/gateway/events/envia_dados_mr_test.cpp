/*
 * Tests the event writer CEnviaDadosMR over the embedded database with a test clock. An event
 * passed to InsereEventosVeic either goes at once into a twenty-slot batch statement padded with
 * empty triples, or waits in a central batch. The central batch is sent when it holds twenty, when
 * an event comes at least ten seconds after the previous one, when a post would not fit, or on
 * EnviaPendentes. On a replication server a second batch gathers module-01 events and also flushes
 * at twenty. Single inserts choose between the central connection, a queue table and module 03's
 * half-day tables, and results are read back from tables and from batch statements found in the
 * log.
 */
#include "gateway/events/envia_dados_mr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/profile.h"
#include "tests/support/embedded_db_fixture.h"

namespace {

// Local time on 06/03/2024, in milliseconds since 1970.
int64_t HoraLocalMs(int hora, int minuto, int segundo = 0) { return MsHoraLocal(2024, 3, 6, hora, minuto, segundo); }

// The head and twenty triples of a central batch: `eventos` filled ones, then empty ones.
std::string BatchCentral(const std::vector<std::string>& triplos) {
  // The head carries the base id that reappears as idBase in the control rows; each slot is a
  // ,'module','post',code triple, and unused slots hold empty texts with code -1.
  std::string s = "exec spCCInsere20EvtMR 600";
  for (const std::string& t : triplos) s += t;
  for (size_t i = triplos.size(); i < 20; ++i) s += ",'','',-1";
  return s;
}

// A writer over the real embedded dbBase of a temporary working directory, with the
// test's clock and a log at level 5 the test can read.
class EnviaDadosTest : public EmbeddedDbTest<> {
 protected:
  EnviaDadosTest() {
    // Fixing the zone ties local hours, and so module 03's half-day choice, to the values the
    // tests give.
    Fuso(kFusoUtcMenos3);
    clock_.SetNowMs(HoraLocalMs(14, 0));
    // The tick count is separate from the wall clock and times the ten-second flush; it starts far
    // from the 32-bit wrap unless a test moves it.
    clock_.SetTickMs(5000000);
  }

  // A writer with both connections on dbBase; ServidorReplicacao written first.
  std::unique_ptr<CEnviaDadosMR> Escritor(ChavesEnviaDados chaves, int servidor_replicacao = 0) {
    // Written before the writer is built, so the new writer sees the value.
    profile::WriteInt(dir_ / kIniBMorvanta, "Config", "ServidorReplicacao", servidor_replicacao);
    return std::make_unique<CEnviaDadosMR>(sql_, chaves, dir_.path());
  }

  // ModCom, Post, CodMsg of a control table, in arrival order.
  Linhas Controle(const std::string& sufixo) {
    return Consulta("select idBase, ModCom, Post, CodMsg from TEvtPostCtrl" + sufixo + " order by NroSeq");
  }
  // Post, vehicle and message code of the rows kept for replication.
  Linhas Replicados() {
    return Consulta("select idBase, idVeic, Post, TipoPost, Comando from tDupPost order by NroSeq");
  }

  // The batch statements the writer ran, in order.
  std::vector<std::string> Executados() const {
    std::vector<std::string> s;
    const std::string log = Logged();
    const std::string marca = " ExecSqlCmd INICIO [exec spCCInsere20Evt";
    for (size_t at = log.find(marca); at != std::string::npos; at = log.find(marca, at + 1)) {
      // ini points at "exec spCCInsere20Evt" inside the marker, so every statement that starts
      // with that name is captured up to the end of its log line.
      const size_t ini = at + marca.size() - std::string("exec spCCInsere20Evt").size();
      s.push_back(log.substr(ini, log.find("]\r\n", ini) - ini));
    }
    return s;
  }
};

TEST_F(EnviaDadosTest, DefaultSwitchesRunOneFullBatchPerEvent) {
  auto w = Escritor({});
  EXPECT_EQ(w->EventosNoBatchCentral(), 0);
  w->InsereEventosVeic("ModCom01", 123456, 0, "#5,2,9A", 7);
  clock_.Advance(50);
  w->InsereEventosVeic("ModCom02", 123456, 0, "#5,2,91", 154000);

  // With default switches each event is its own statement, padded to twenty slots.
  EXPECT_EQ(Executados(), (std::vector<std::string>{BatchCentral({",'ModCom01','#5,2,9A',7"}),
                                                    BatchCentral({",'ModCom02','#5,2,91',154000"})}));
  // CodMsg is the event code divided by 1000: 7 gives 0 and 154000 gives 154.
  EXPECT_EQ(Controle("01"), (Linhas{{"600", "ModCom01", "#5,2,9A", "0"}}));
  EXPECT_EQ(Controle("02"), (Linhas{{"600", "ModCom02", "#5,2,91", "154"}}));
  EXPECT_EQ(w->EventosNoBatchCentral(), 0);
  EXPECT_EQ(Conta("tDupPost"), 0);
  EXPECT_TRUE(LogTem("[CEnviaDadosMR] [InsereEventoVeic] INICIO"));
  EXPECT_TRUE(LogTem("[CEnviaDadosMR] [InsereEventoVeic] FINAL"));
}

TEST_F(EnviaDadosTest, BatchingSendsTwentyEventsInArrivalOrder) {
  auto w = Escritor({600, 1, 0});
  std::vector<std::string> triplos;
  for (int i = 0; i < 20; ++i) {
    clock_.Advance(1000);
    // Each post adds a field 22 whose middle number is the length of the value: "#22,1,5" for 5
    // and "#22,2,12" for 12.
    const std::string post = "#5,2,9A#22," + std::to_string(std::to_string(i).size()) + "," + std::to_string(i);
    triplos.push_back(",'ModCom01','" + post + "'," + std::to_string(154000 + i));
    w->InsereEventosVeic("ModCom01", 1, 0, post, 154000 + i);
    if (i < 19) {
      ASSERT_EQ(w->EventosNoBatchCentral(), i + 1);
      // Nothing reaches the table before the twentieth event.
      ASSERT_EQ(Conta("TEvtPostCtrl01"), 0) << "event " << i;
    }
  }
  // One call, twenty real events, no empty triple.
  EXPECT_EQ(Executados(), (std::vector<std::string>{BatchCentral(triplos)}));
  const Linhas linhas = Controle("01");
  ASSERT_EQ(linhas.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(linhas[static_cast<size_t>(i)][2], "#5,2,9A#22," + std::to_string(std::to_string(i).size()) + "," + std::to_string(i));
  EXPECT_EQ(w->EventosNoBatchCentral(), 0);
}

TEST_F(EnviaDadosTest, AnEventAfterTenSecondsFlushesTheBatchWithItself) {
  // Events come at t, t+1000 and t+1000+interval, so a 9999 ms gap does not flush even though
  // 10999 ms have passed since the first event: the gap is measured from the previous event.
  // 0xFFFFF000 wraps after 4096 ms, so both wrap cases cross zero and still measure 4000 and
  // 10000.
  struct Caso {
    const char* nome;
    uint32_t tick_inicial;
    int64_t intervalo_ms;
    int esperados;  // rows written after the third event
  } casos[] = {
      {"12 s", 5000000, 12000, 3},
      {"exactly 10 s", 5000000, 10000, 3},
      {"9.999 s", 5000000, 9999, 0},
      {"across the wrap of the tick count", 0xFFFFF000u, 4000, 0},
      {"10 s across the wrap", 0xFFFFF000u, 10000, 3},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    clock_.SetTickMs(c.tick_inicial);
    auto w = Escritor({600, 1, 0});
    w->InsereEventosVeic("ModCom04", 1, 0, "#5,1,1", 1000);
    clock_.Advance(1000);
    w->InsereEventosVeic("ModCom04", 1, 0, "#5,1,2", 2000);
    clock_.Advance(c.intervalo_ms);
    w->InsereEventosVeic("ModCom04", 1, 0, "#5,1,3", 3000);
    EXPECT_EQ(static_cast<int>(Controle("04").size()), c.esperados);
    // Without a flush all three events still wait.
    EXPECT_EQ(w->EventosNoBatchCentral(), 3 - c.esperados);
    // EnviaPendentes writes whatever waits, so every case ends with the three rows in arrival
    // order.
    w->EnviaPendentes();
    EXPECT_EQ(Controle("04").size(), 3u);
    EXPECT_EQ(Controle("04").back()[2], "#5,1,3");
    sql_.ExecSqlCmd("delete from TEvtPostCtrl04");
  }
}

TEST_F(EnviaDadosTest, InsereEventosMRChoosesTheEventsOfTheCentralBatch) {
  // The table fixes what each switch value passes: 1 passes 154000 but not 145000, 2 passes both
  // but not 154001, and 3 and -1 pass neither code tried. In every case the event is sent or
  // dropped at once, leaving the batch empty.
  struct Caso {
    int16_t insere_eventos_mr;
    int32_t codigo;
    bool escrito;
  } casos[] = {
      {1, 145000, false}, {1, 154000, true}, {2, 145000, true}, {2, 154000, true},
      {2, 154001, false}, {3, 154000, false}, {-1, 145000, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(testing::Message() << "InsereEventosMR " << c.insere_eventos_mr << " code " << c.codigo);
    // Batching is on, but a filtering switch sends (or drops) every event at once.
    auto w = Escritor({600, 1, c.insere_eventos_mr});
    w->InsereEventosVeic("ModCom05", 1, 0, "#5,2,9A", c.codigo);
    EXPECT_EQ(Conta("TEvtPostCtrl05"), c.escrito ? 1 : 0);
    EXPECT_EQ(w->EventosNoBatchCentral(), 0);
    sql_.ExecSqlCmd("delete from TEvtPostCtrl05");
  }
}

TEST_F(EnviaDadosTest, ReplicationServerKeepsTheEventsOfModule01) {
  struct Caso {
    const char* nome;
    int servidor;
    const char* modcom;
    int replicados;
  } casos[] = {
      {"replication server, module 01", 1, "ModCom01", 1},
      {"replication server, module 02", 1, "ModCom02", 0},
      {"any non-zero value", 7, "ModCom01", 1},
      {"not a replication server", 0, "ModCom01", 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    auto w = Escritor({}, c.servidor);
    EXPECT_EQ(w->ServidorReplicacao(), c.servidor);
    w->InsereEventosVeic(c.modcom, 123456, 0, "#5,2,9A", 154000);
    // Only module 01 is kept for replication, and any non-zero server value turns it on.
    EXPECT_EQ(Conta("tDupPost"), c.replicados);
    if (c.replicados == 1) {
      // TipoPost is "E", and Comando is the code divided by 1000.
      EXPECT_EQ(Replicados()[0], (std::vector<std::string>{"600", "123456", "#5,2,9A", "E", "154"}));
    }
    // The central batch gets the event in every case.
    EXPECT_EQ(Conta("TEvtPostCtrl" + std::string(c.modcom).substr(6)), 1);
    sql_.ExecSqlCmd("delete from tDupPost");
    sql_.ExecSqlCmd("delete from TEvtPostCtrl01");
    sql_.ExecSqlCmd("delete from TEvtPostCtrl02");
  }
}

TEST_F(EnviaDadosTest, ReplicationBatchFollowsInsere20EvtOnly) {
  // The central switch drops these events; the replication batch still gathers twenty.
  auto w = Escritor({600, 1, 1}, 1);
  for (int i = 0; i < 19; ++i) {
    clock_.Advance(500);
    // Vehicles 1000 to 1018; central switch 1 drops code 7000, but the event still joins the
    // replication batch.
    w->InsereEventosVeic("ModCom01", 1000 + i, 0, "#5,1,7", 7000);
  }
  EXPECT_EQ(w->EventosNoBatchReplicacao(), 19);
  EXPECT_EQ(Conta("tDupPost"), 0);
  // The twentieth event flushes all twenty replication rows together.
  w->InsereEventosVeic("ModCom01", 1019, 0, "#5,1,7", 7000);
  EXPECT_EQ(w->EventosNoBatchReplicacao(), 0);
  const Linhas r = Replicados();
  ASSERT_EQ(r.size(), 20u);
  EXPECT_EQ(r.front()[1], "1000");
  EXPECT_EQ(r.back()[1], "1019");
  EXPECT_EQ(Conta("TEvtPostCtrl01"), 0);
  EXPECT_EQ(w->EventosNoBatchCentral(), 0);
}

TEST_F(EnviaDadosTest, QuotesInAPostReachTheTablesIntact) {
  const std::string post = "#5,2,A2#26,12,D'Avila ''x'#27,2,';";
  const std::string modcom_aspas = "ModCom01";
  auto w = Escritor({}, 1);
  w->InsereEventosVeic(modcom_aspas, 123456, 0, post, 162000);
  w->InsereEventoControleMR("ModCom02", post);
  w->InsereEvento("ModCom02", post);
  // With no central connection, InsereEventoControle writes to the TPost queue, where ModCom is
  // stored as the module number, 4.
  CEnviaDadosMR so_base(nullptr, &sql_, {}, dir_.path());
  so_base.InsereEventoControle("ModCom04", post);

  // Every path stores the post unchanged, quotes included.
  EXPECT_EQ(Controle("01").at(0).at(2), post);
  EXPECT_EQ(Replicados().at(0).at(2), post);
  EXPECT_EQ(Controle("02").at(0).at(2), post);
  EXPECT_EQ(Consulta("select Post from TEvtPost02").at(0).at(0), post);
  EXPECT_EQ(Consulta("select Post, TipoPost, ModCom, Fila from TPost"),
            (Linhas{{post, "E", "4", "0"}}));
}

TEST_F(EnviaDadosTest, Module03WritesToTheHalfDayTables) {
  // Before noon local time the _01 tables are used and from 12:00:00 on the _02 tables; 11:59:59
  // and 12:00:00 bound the change.
  struct Caso {
    int hora, minuto, segundo;
    const char* sufixo;
  } casos[] = {
      {9, 30, 0, "03_01"},
      {11, 59, 59, "03_01"},
      {12, 0, 0, "03_02"},
      {14, 0, 0, "03_02"},
  };
  auto w = Escritor({});
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.sufixo + std::string(" ") + std::to_string(c.hora) + ":" + std::to_string(c.minuto));
    clock_.SetNowMs(HoraLocalMs(c.hora, c.minuto, c.segundo));
    // InsereEvento goes to TEvtPost and the other two calls to TEvtPostCtrl, all in the same
    // half-day.
    w->InsereEvento("ModCom03", "#5,1,1");
    w->InsereEventoControleMR("ModCom03", "#5,1,2");
    w->InsereEventosVeic("ModCom03", 1, 0, "#5,1,3", 3000);
    EXPECT_EQ(Consulta("select ModCom, Post from TEvtPost" + std::string(c.sufixo)),
              (Linhas{{"ModCom03", "#5,1,1"}}));
    EXPECT_EQ(Consulta("select Post from TEvtPostCtrl" + std::string(c.sufixo) + " order by NroSeq"),
              (Linhas{{"#5,1,2"}, {"#5,1,3"}}));
    for (const char* t : {"TEvtPost03_01", "TEvtPost03_02", "TEvtPostCtrl03_01", "TEvtPostCtrl03_02"}) {
      sql_.ExecSqlCmd(std::string("delete from ") + t);
    }
  }
  // The plain module-03 tables stay empty.
  EXPECT_EQ(Conta("TEvtPost03") + Conta("TEvtPostCtrl03"), 0);
  EXPECT_TRUE(LogTem("[CEnviaDadosMR][InsereEvento] depois do prerare"));
  EXPECT_TRUE(LogTem("[CEnviaDadosMR][InsereEventoControleMR] ModCom=ModCom03"));
}

TEST_F(EnviaDadosTest, OversizedPostsAreSentWholeNeverCut) {
  auto w = Escritor({600, 1, 0});
  // Fits an empty batch, but not beside another one of its size.
  const std::string grande(70000, 'G');
  // Does not fit even an empty batch.
  const std::string enorme = "#5,2,9A#26,130000," + std::string(130000, 'E') + "'";

  w->InsereEventosVeic("ModCom01", 1, 0, "#5,1,1", 1000);
  clock_.Advance(100);
  w->InsereEventosVeic("ModCom01", 1, 0, grande, 2000);
  EXPECT_EQ(w->EventosNoBatchCentral(), 2);
  clock_.Advance(100);
  w->InsereEventosVeic("ModCom01", 1, 0, grande, 3000);  // the two waiting ones go first
  EXPECT_EQ(Controle("01").size(), 2u);
  EXPECT_EQ(w->EventosNoBatchCentral(), 1);
  clock_.Advance(100);
  w->InsereEventosVeic("ModCom01", 1, 0, enorme, 4000);  // the waiting one, then itself alone
  EXPECT_EQ(w->EventosNoBatchCentral(), 0);

  const Linhas linhas = Controle("01");
  ASSERT_EQ(linhas.size(), 4u);
  EXPECT_EQ(linhas[0][2], "#5,1,1");
  EXPECT_EQ(linhas[1][2], grande);
  EXPECT_EQ(linhas[2][2], grande);
  EXPECT_EQ(linhas[3][2], enorme);
  const std::vector<std::string> s = Executados();
  ASSERT_EQ(s.size(), 3u);
  // Each statement that held more than one event stayed under kTamBatch; only the last one, which
  // holds the oversized post alone, may exceed it.
  for (size_t i = 0; i + 1 < s.size(); ++i) EXPECT_LT(s[i].size(), CEnviaDadosMR::kTamBatch) << i;
  // The post's final quote is doubled inside the statement text.
  EXPECT_EQ(s[2], BatchCentral({",'ModCom01','" + std::string(enorme, 0, enorme.size() - 1) + "''',4000"}));
}

TEST_F(EnviaDadosTest, SingleInsertsChooseTheirConnection) {
  struct Caso {
    const char* nome;
    bool central, base;
    const char* modcom;
    int controle, tpost;
    const char* modulo;
  } casos[] = {
      {"central connection", true, true, "ModCom05", 1, 0, ""},
      {"queue table when no central connection", false, true, "ModCom05", 0, 1, "5"},
      {"module number of a longer name", false, true, "ModCom123", 0, 1, "123"},
      {"module text that does not read", false, true, "Modulo5", 0, 1, "0"},
      {"no connection at all", false, false, "ModCom05", 0, 0, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    CEnviaDadosMR w(c.central ? &sql_ : nullptr, c.base ? &sql_ : nullptr, {}, dir_.path());
    EXPECT_TRUE(w.InsereEventoControle(c.modcom, "#5,2,82"));
    EXPECT_TRUE(w.SendData(c.modcom, "#5,2,84"));  // only through the central connection
    // With a central connection, InsereEventoControle and SendData each add one row.
    EXPECT_EQ(Conta("TEvtPostCtrl05"), 2 * c.controle);
    EXPECT_EQ(Conta("TPost"), c.tpost);
    if (c.tpost == 1) {
      // The module number is the digits after "ModCom", so "ModCom123" gives 123 and "Modulo5"
      // gives 0.
      EXPECT_EQ(Consulta("select ModCom from TPost")[0][0], c.modulo);
    }
    sql_.ExecSqlCmd("delete from TEvtPostCtrl05");
    sql_.ExecSqlCmd("delete from TPost");
  }
  EXPECT_TRUE(LogTem("[CEnviaDadosMR][SendData] Enviou pelo BD"));
  EXPECT_TRUE(LogTem("[CEnviaDadosMR] [InsereEventoControleBase] ERRO"));
}

TEST_F(EnviaDadosTest, AFailedSingleInsertLosesThePostWithoutStoppingTheProgram) {
  auto w = Escritor({});
  // Module 42 has no tables: the statement cannot be prepared.
  EXPECT_TRUE(w->InsereEventoControleMR("ModCom42", "#5,1,1"));
  EXPECT_TRUE(LogTem("[CEnviaDadosMR][InsereEventoControleMR] Erro prerare"));
  EXPECT_TRUE(w->InsereEvento("ModCom42", "#5,1,1"));
  EXPECT_TRUE(LogTem("[CEnviaDadosMR][InsereEventoMR] Erro prerare"));
  // A module text that would become part of a table name is refused.
  EXPECT_TRUE(w->InsereEvento("ModCom01] (x) select 1; --", "#5,1,1"));
  EXPECT_TRUE(LogTem("[CEnviaDadosMR] [InsereEvento] ModCom invalido=ModCom01] (x) select 1; --"));
  // Nothing is written for the refused name.
  EXPECT_EQ(Conta("TEvtPost01"), 0);
  EXPECT_TRUE(LogTem("[CEnviaDadosMR] [InsereEvento] FINAL"));
}

TEST_F(EnviaDadosTest, AFailedBatchIsLoggedDiscardedAndStopsTheProgram) {
  auto w = Escritor({});
  // A module name without a number makes the batch statement fail; its event is discarded, leaving
  // the batch empty.
  w->InsereEventosVeic("Modulo", 1, 0, "#5,1,1", 1000);
  EXPECT_TRUE(LogTem("[CEnviaDadosMR][InsereEventosVeic] ERRO"));
  EXPECT_TRUE(LogTem("ExecSqlCmd - Erro executando sql"));
  EXPECT_EQ(w->EventosNoBatchCentral(), 0);
  espera_parada_ = true;
}

TEST_F(EnviaDadosTest, EnviaPendentesSendsBothWaitingBatches) {
  auto w = Escritor({600, 1, 0}, 1);
  w->EnviaPendentes();  // nothing waits: nothing runs
  EXPECT_TRUE(Executados().empty());
  w->InsereEventosVeic("ModCom01", 77, 0, "#5,1,1", 1000);
  clock_.Advance(10);
  w->InsereEventosVeic("ModCom02", 78, 0, "#5,1,2", 2000);
  // ModCom02 joins the central batch but not the replication batch, so the two counts differ.
  EXPECT_EQ(w->EventosNoBatchCentral(), 2);
  EXPECT_EQ(w->EventosNoBatchReplicacao(), 1);
  w->EnviaPendentes();
  EXPECT_EQ(w->EventosNoBatchCentral(), 0);
  EXPECT_EQ(w->EventosNoBatchReplicacao(), 0);
  EXPECT_EQ(Controle("01").size() + Controle("02").size(), 2u);
  EXPECT_EQ(Replicados().size(), 1u);
  // One statement runs for each waiting batch.
  EXPECT_EQ(Executados().size(), 2u);
}

}  // namespace
