// The rebuild of the replication client's routing tables on the embedded databases.
#include "gateway/registry/registro.h"
#include "tests/gateway/registry/registry_fixture.h"

namespace {

// Pointer reads tIdTabela's idTabela, which names the routing set in use: 1 for the 01 tables and
// 2 for the 02 tables. A null argument to SetPointer leaves the table with no row.
class RoutingTest : public RegistryDbTest {
 protected:
  std::string Pointer() { return Rows(*base_, "select idTabela from tIdTabela"); }
  void SetPointer(const char* value) {
    Exec(*base_, {"delete from tIdTabela"});
    if (value) Exec(*base_, {std::string("insert into tIdTabela (idx, idTabela) values (1, ") + value + ")"});
  }
};

// The set rebuilt is always the one not named by the pointer; a pointer of 0 or a missing row
// counts as set 2 being in use. After the rebuild the pointer names the rebuilt set.
TEST_F(RoutingTest, RebuildsTheSetNotInUseAndSwitchesToIt) {
  struct Case {
    const char* pointer;  // idTabela before; nullptr: no row
    const char* filled;   // the set rebuilt
    const char* after;
  } cases[] = {
      {"1", "02", "2"},
      {"2", "01", "1"},
      {"0", "01", "1"},
      {nullptr, "01", "1"},  // the row is created
  };
  Exec(*central_, {"insert into tCentral (IP, Port, CentralTipo) values ('10.0.0.1', 5000, 1)",
                   "insert into tConfigCentral (IdTerminal, IDOpcaoConfig, IPCentralOrigem, Ativa) values "
                   "(100, 1, '10.0.0.1', 1)"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointer ? c.pointer : "no row");
    SetPointer(c.pointer);
    // The set in use is seeded with vehicle 998, so the check at the end of each case shows the
    // rebuild never touched it.
    const std::string other = std::string(c.filled) == "01" ? "02" : "01";
    // Stale rows in the set to rebuild go; the set in use is not touched.
    Exec(*base_, {std::string("insert into tIpVeicSeq") + c.filled +
                      " (idVeic, IP, Porta, NroSeq) values (999, '10.9.9.9', 1, 5)",
                  "delete from tIpVeicSeq" + other,
                  "insert into tIpVeicSeq" + other + " (idVeic, IP, Porta, NroSeq) values (998, '10.9.9.8', 1, 6)"});
    EXPECT_TRUE(CargaReplicador(*base_, *central_, 600));
    EXPECT_EQ(Pointer(), c.after);
    EXPECT_EQ(Rows(*base_, std::string("select idVeic, IP, Porta from tIpVeicSeq") + c.filled),
              "100,10.0.0.1,5000");
    EXPECT_EQ(Rows(*base_, "select idVeic from tIpVeicSeq" + other), "998");
  }
  const std::string log = LogText();
  EXPECT_NE(log.find("]Inicio da carga de terminais - Replicador\r\n"), std::string::npos);
  // The log shows each routed vehicle and central passed to spInsereIPVeic and spInsereIPSeq with
  // the base number first.
  EXPECT_NE(log.find("][BMorvanta][CargaReplicador TabelaIPVeiculo] = [exec spInsereIPVeic 600, '10.0.0.1', 100, "
                     "5000, 1]\r\n"),
            std::string::npos);
  EXPECT_NE(log.find("][BMorvanta][CargaReplicador TabelaISeq] = [exec spInsereIPSeq 600, '10.0.0.1', 5000, 1, 1]\r\n"),
            std::string::npos);
  EXPECT_NE(log.find("]Fim da carga de terminais - Replicador\r\n"), std::string::npos);
}

// Origin entries (option 1) are routed only when active and their central's type is 1. Destination
// entries (option 2) are routed only when active and their IP and port both match a central. The
// doubled quote in the SQL literal is stored as a single quote and survives the rebuild.
TEST_F(RoutingTest, RoutesOnlyActiveVehiclesOfMatchingCentrals) {
  Exec(*central_,
       {"insert into tCentral (IP, Port, CentralTipo) values ('10.0.0.1', 5000, 1), ('10.0.0.2', 6000, 0), "
        "('10.0.0.3', 7000, 0), ('10.0.0.4''x', 7100, 1)",
        "insert into tConfigCentral (IdTerminal, IDOpcaoConfig, IPCentralOrigem, Ativa) values "
        "(100, 1, '10.0.0.1', 1), "   // origin central served by replication
        "(101, 1, '10.0.0.2', 1), "   // origin central of type 0: not routed
        "(102, 1, '10.0.0.1', 0), "   // inactive: not routed
        "(103, 1, '10.0.0.4''x', 1), "  // a quote in the central's address
        "(200, 2, NULL, 1), "         // destination matching on IP and port
        "(201, 2, NULL, 1), "         // destination port differs
        "(202, 2, NULL, 0)",          // inactive
        "insert into tCentralDestino (IdTerminal, IPCentralDestino, PortCentralDestino) values "
        "(200, '10.0.0.2', 6000), (201, '10.0.0.2', 6001), (202, '10.0.0.2', 6000)"});
  // The base number 612 appears as idBase in every rebuilt row, and with no pointer row set 02 is
  // filled and the pointer becomes 2.
  EXPECT_TRUE(CargaReplicador(*base_, *central_, 612));
  EXPECT_EQ(Pointer(), "2");
  EXPECT_EQ(Rows(*base_, "select idVeic, IP, Porta from tIpVeicSeq02 order by idVeic"),
            "100,10.0.0.1,5000;103,10.0.0.4'x,7100;200,10.0.0.2,6000");
  EXPECT_EQ(Rows(*base_, "select idBase, idVeic, Tipo from tIpVeic02 order by idVeic"),
            "612,100,1;612,103,1;612,200,2");
  // Every central, whatever its type.
  EXPECT_EQ(Rows(*base_, "select idBase, IP, Porta, IdTabela, Tipo from tIpSeq02 order by IP"),
            "612,10.0.0.1,5000,2,1;612,10.0.0.2,6000,2,0;612,10.0.0.3,7000,2,0;612,10.0.0.4'x,7100,2,1");
}

// With nothing in the central tables, the 01 vehicle tables are still emptied and the pointer
// still switches, but tIpSeq01 keeps its old row.
TEST_F(RoutingTest, EmptyCentralStillEmptiesTheNewSetAndSwitches) {
  SetPointer("2");
  Exec(*base_, {"insert into tIpVeic01 (idBase, IP, idVeic, Porta, Tipo) values (600, '10.1.1.1', 5, 1, 1)",
                "insert into tIpVeicSeq01 (idVeic, IP, Porta, NroSeq) values (5, '10.1.1.1', 1, 3)",
                "insert into tIpSeq01 (idBase, IP, Porta, NroSeq, IdTabela, Tipo) values (600, '10.1.1.1', 1, 9, 1, 1)"});
  EXPECT_TRUE(CargaReplicador(*base_, *central_, 600));
  EXPECT_EQ(Pointer(), "1");
  EXPECT_EQ(Rows(*base_, "select count(*) from tIpVeic01"), "0");
  EXPECT_EQ(Rows(*base_, "select count(*) from tIpVeicSeq01"), "0");
  EXPECT_EQ(Rows(*base_, "select NroSeq from tIpSeq01"), "9");  // never emptied
}

// With tCentralDestino dropped, the step logged as TabelaIPVeiculoTC fails, the call returns false
// and the pointer stays on the set in use. No error is logged for the TabelaIPVeiculo or
// TabelaIPSeq steps.
TEST_F(RoutingTest, AFailedStepKeepsTheSetInUse) {
  SetPointer("1");
  Sabotage(kDbQuintaro, "drop table tCentralDestino");
  EXPECT_FALSE(CargaReplicador(*base_, *central_, 600));
  EXPECT_EQ(Pointer(), "1");
  const std::string log = LogText();
  EXPECT_NE(log.find("][BMorvanta][CargaReplicador TabelaIPVeiculoTC] Erro 1\r\n"), std::string::npos);
  EXPECT_EQ(log.find("[BMorvanta][CargaReplicador TabelaIPVeiculo] Erro"), std::string::npos);
  EXPECT_EQ(log.find("[BMorvanta][CargaReplicador TabelaIPSeq] Erro"), std::string::npos);
}

}  // namespace
