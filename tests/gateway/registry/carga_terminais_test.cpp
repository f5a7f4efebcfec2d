// The terminal load from the embedded central database: the vehicle matrix, the ModCom
// list and the watcher that reloads on a change of IdCargaTerm.
#include <chrono>
#include <cstring>
#include <thread>

#include "gateway/registry/registro.h"
#include "tests/gateway/registry/registry_fixture.h"

namespace {

// One tVeiculo row; dados_cnx1 is pasted into the SQL unchanged, so a text value carries its own
// quotes and "NULL" leaves the column empty.
struct Veiculo {
  int32_t id;
  int rastreador;
  const char* dados_cnx1;  // SQL literal
  int operadora_cel;
  int prioridade_ip;
};

// Adds rows to the central database and reads them back through registro_'s vehicle matrix, so
// each test sees what a load made of the rows.
class TerminalLoadTest : public RegistryDbTest {
 protected:
  // Only id, model, DadosCnx1, operator and IP priority vary; the fixed values here (CSD 1, SMS 2,
  // DDD '11   ' with blanks, Versao 'V1.2', TipoConsole 4) are the ones the satellite vehicle's
  // checks expect back, the DDD trimmed to "11".
  void AddVehicle(const Veiculo& v) {
    Exec(*central_, {"insert into tVeiculo (IdTerminal, TipoComunicacao, DadosCnx1, PrioridadeCSD, PrioridadeSMS, "
                     "PrioridadeIP, OperadoraCel, DDD, StrAdic, Rastreador, Versao, TipoConsole) values (" +
                     std::to_string(v.id) + ", 1, " + v.dados_cnx1 + ", 1, 2, " + std::to_string(v.prioridade_ip) +
                     ", " + std::to_string(v.operadora_cel) + ", '11   ', 'x', " + std::to_string(v.rastreador) +
                     ", 'V1.2', 4)"});
  }
  // Padded ControlStationID and Password let the tests see the trimming ("CS7", "segredo");
  // OperadoraSatelite 3 becomes the satellite vehicle's Operadora in place of the cellular
  // operator.
  void AddTransceiver(int32_t id, const char* terminal_id) {
    Exec(*central_, {"insert into tVeicDPLUS (IdTerminal, ControlStationID, Password, DestinationAddress, TerminalID, "
                     "OperadoraSatelite) values (" +
                     std::to_string(id) + ", 'CS7 sala', 'segredo  ', 12, '" + terminal_id + "', 3)"});
  }
  // IdCargaTerm is the value the watcher compares with ultima_carga_term to decide on a reload.
  void SetCounter(int32_t value) {
    Exec(*central_, {"update tcontador set Valor=" + std::to_string(value) + " where NomeCont='IdCargaTerm'"});
  }

  // The vehicle as the active copy holds it; IdTerminal 0 when it is not there.
  DadosVeiculo Read(int32_t id) {
    // The search and the read go through one Consulta, so both work on the same copy even if a
    // load switches copies in between.
    CMatrizVeiculos::Consulta consulta(registro_.matriz);
    DadosVeiculo d;
    consulta.LeVeiculo(consulta.BuscaVeiculo(id), &d);
    return d;
  }
  // The id stays 0 when the number is not in the active copy, as the lookup of 4000000002 checks.
  int32_t VehicleOfTransceiver(uint64_t terminal) {
    CMatrizVeiculos::Consulta consulta(registro_.matriz);
    int32_t id = 0;
    consulta.LeTransceiver(consulta.BuscaTransceiver(terminal), &id);
    return id;
  }

  CRegistro registro_{dir_.path()};
};

// One load with rows that are kept (10, 20, 55, 60) and rows that are dropped: 30 for its model,
// 40 for a terminal number that is not numeric, 50 for a value that does not fit; hence four
// vehicles.
TEST_F(TerminalLoadTest, FleetLoadsWithTheFieldsOfEachClass) {
  AddVehicle({10, 1460, "'  '", 5, 0});            // satellite, with terminal data
  AddTransceiver(10, "4000000001");
  AddVehicle({20, 310, "'11987654321 recado'", 4, 3});  // cellular, no terminal data
  AddVehicle({30, 999, "'1'", 1, 1});              // unknown model
  AddVehicle({40, 1460, "'2'", 1, 1});             // terminal number not numeric
  AddTransceiver(40, "ABC");
  AddVehicle({50, 454, "NULL", 2, 1});             // empty column: loaded all the same
  AddVehicle({60, 1480, "'3'", 1, 1});             // two transceivers: one vehicle, two names
  AddTransceiver(60, "18446744073709551");
  AddTransceiver(60, "9000000000000000000");
  // A PrioridadeCSD of 300 is what keeps vehicle 50 out; the load logs it and goes on, as vehicle
  // 55, added after it, shows.
  Exec(*central_, {"update tVeiculo set PrioridadeCSD = 300 where IdTerminal = 50"});
  AddVehicle({55, 1454, "'4'", 1, 1});             // after the row that does not fit

  // Copy 1 starts active, so the first load fills copy 2 and switches to it.
  ASSERT_TRUE(MontaMatriz(*central_, registro_.matriz));
  EXPECT_EQ(registro_.matriz.MatrizAtiva(), 2);
  EXPECT_EQ(registro_.matriz.QtVeiculos(2), 4);  // 10, 20, 55, 60

  const DadosVeiculo sat = Read(10);
  EXPECT_EQ(sat.IdTerminal, 10);
  EXPECT_EQ(sat.Modo, 4);
  EXPECT_EQ(sat.CSD, 1);
  EXPECT_EQ(sat.SMS, 2);
  EXPECT_EQ(sat.TCP, 1);
  EXPECT_EQ(sat.MeioSat, 2);
  // Comunic packs the priorities as CSD + SMS*8 + TCP*64 + MeioSat*512: 1 + 2*8 + 1*64 + 2*512 =
  // 1105.
  EXPECT_EQ(sat.Comunic, 1 + 16 + 64 + 1024);
  EXPECT_STREQ(sat.Operadora, "3");  // the satellite operator
  EXPECT_STREQ(sat.TerminalID, "4000000001");
  EXPECT_STREQ(sat.ControlStationID, "CS7");
  EXPECT_STREQ(sat.Password, "segredo");
  EXPECT_EQ(sat.DestinationAddress, 12);
  EXPECT_EQ(sat.CentralPrincipal, 0);
  EXPECT_STREQ(sat.DDD, "11");
  EXPECT_STREQ(sat.DadosCnx1, "");
  EXPECT_STREQ(sat.Versao, "V1.2");
  EXPECT_STREQ(sat.ModCom, "ModCom01");
  EXPECT_EQ(sat.Rastreador, 1460);
  EXPECT_EQ(sat.TipoConsole, 4);

  const DadosVeiculo cel = Read(20);
  // Without a tVeicDPLUS row the cellular vehicle's Password and TerminalID read "0" and its
  // ControlStationID is empty; DadosCnx1 keeps only the number before the blank of '11987654321
  // recado'.
  EXPECT_EQ(cel.Modo, 3);
  EXPECT_EQ(cel.TCP, 3);
  EXPECT_EQ(cel.MeioSat, 0);
  EXPECT_STREQ(cel.Operadora, "4");
  EXPECT_STREQ(cel.Password, "0");
  EXPECT_EQ(cel.CentralPrincipal, 9);
  EXPECT_STREQ(cel.TerminalID, "0");
  EXPECT_STREQ(cel.ControlStationID, "");
  EXPECT_EQ(cel.DestinationAddress, 0);
  EXPECT_STREQ(cel.DadosCnx1, "11987654321");

  EXPECT_EQ(Read(30).IdTerminal, 0);
  EXPECT_EQ(Read(40).IdTerminal, 0);
  EXPECT_EQ(Read(50).IdTerminal, 0);
  EXPECT_NE(LogText().find("[CBMorvantaApp][MontaMatriz]Erro inserindo veiculo 50. Verifique o cadastro."),
            std::string::npos);
  EXPECT_EQ(Read(55).Modo, 2);
  // Each transceiver row makes one more insert of vehicle 60, and a repeated insert appends the
  // ModCom name instead of adding a vehicle.
  EXPECT_STREQ(Read(60).ModCom, "ModCom01ModCom01");

  // Vehicle 10's number and vehicle 60's two; vehicle 40's "ABC" never reaches the matrix.
  EXPECT_EQ(registro_.matriz.QtTransceivers(2), 3);
  EXPECT_EQ(VehicleOfTransceiver(4000000001u), 10);
  EXPECT_EQ(VehicleOfTransceiver(18446744073709551u), 60);
  EXPECT_EQ(VehicleOfTransceiver(9000000000000000000u), 60);
  EXPECT_EQ(VehicleOfTransceiver(4000000002u), 0);

  const std::string log = LogText();
  EXPECT_NE(log.find("]Inicio da carga de terminais\r\n"), std::string::npos);
  EXPECT_NE(log.find("][CBMorvantaApp][MontaMatriz]MatrizAtiva=2\r\n"), std::string::npos);
  EXPECT_NE(log.find("]Fim da carga de terminais\r\n"), std::string::npos);
}

// Each load fills the inactive copy, so the copies alternate 2, 1; a load that fails before
// switching leaves the last complete copy active with both vehicles.
TEST_F(TerminalLoadTest, LoadsAlternateCopiesAndAFailedLoadKeepsTheCompleteOne) {
  AddVehicle({7, 454, "'1'", 1, 1});
  ASSERT_TRUE(MontaMatriz(*central_, registro_.matriz));
  EXPECT_EQ(registro_.matriz.MatrizAtiva(), 2);
  AddVehicle({8, 454, "'1'", 1, 1});
  ASSERT_TRUE(MontaMatriz(*central_, registro_.matriz));
  EXPECT_EQ(registro_.matriz.MatrizAtiva(), 1);
  EXPECT_EQ(registro_.matriz.QtVeiculos(1), 2);

  // The vehicle query cannot run: the complete copy stays active.
  Sabotage(kDbQuintaro, "drop table tVeicDPLUS");
  EXPECT_FALSE(MontaMatriz(*central_, registro_.matriz));
  EXPECT_EQ(registro_.matriz.MatrizAtiva(), 1);
  EXPECT_EQ(Read(8).IdTerminal, 8);
  const std::string log = LogText();
  EXPECT_NE(log.find("[CBMorvantaApp][MontaMatriz]Erro 1\r\n"), std::string::npos);
  EXPECT_NE(log.find("[CBMorvantaApp][MontaMatriz]Erro 3\r\n"), std::string::npos);
}

// With room for two, the three ids come back in id order, so 1 and 2 fill the copy (2 at position
// 1) and 3 is the row skipped and counted.
TEST_F(TerminalLoadTest, RowsBeyondTheCapacityAreSkippedAndCounted) {
  profile::WriteInt(dir_ / kIniBMorvanta, "Config", "qtMaxVeiculos", 2);
  CRegistro pequeno(dir_.path());
  for (int32_t id : {3, 1, 2}) AddVehicle({id, 454, "'1'", 1, 1});
  EXPECT_TRUE(MontaMatriz(*central_, pequeno.matriz));
  EXPECT_EQ(pequeno.matriz.QtVeiculos(pequeno.matriz.MatrizAtiva()), 2);
  int matriz = 0;
  EXPECT_EQ(pequeno.matriz.BuscaVeiculo(2, &matriz), 1);
  EXPECT_EQ(pequeno.matriz.BuscaVeiculo(3, &matriz), -1);
  EXPECT_NE(LogText().find("[CBMorvantaApp][MontaMatriz]1 veiculos nao carregados: qtMaxVeiculos=2"),
            std::string::npos);
}

TEST_F(TerminalLoadTest, WatcherReloadsOnlyWhenTheCounterChanges) {
  AddVehicle({1, 454, "'1'", 1, 1});
  SetCounter(7);
  // Start-up's load.
  CarregaRegistro(registro_, *base_, *central_, central_->ExecSqlRetLong(kSqlLeCargaTerm));
  EXPECT_EQ(registro_.ultima_carga_term.load(), 7);
  EXPECT_EQ(registro_.matriz.MatrizAtiva(), 2);

  AddVehicle({2, 454, "'1'", 1, 1});
  // A pass returns true only when it runs a load; with the counter still 7 vehicle 2 stays out of
  // the active copy.
  EXPECT_FALSE(VerificaCargaUmaVez(registro_, *base_, *central_));  // 7
  EXPECT_FALSE(VerificaCargaUmaVez(registro_, *base_, *central_));  // 7
  EXPECT_EQ(Read(2).IdTerminal, 0);
  SetCounter(8);
  EXPECT_TRUE(VerificaCargaUmaVez(registro_, *base_, *central_));  // 8
  EXPECT_EQ(registro_.ultima_carga_term.load(), 8);
  EXPECT_EQ(registro_.matriz.MatrizAtiva(), 1);
  EXPECT_EQ(Read(2).IdTerminal, 2);

  // A counter row that is gone reads as 0: a change like any other.
  Exec(*central_, {"delete from tcontador where NomeCont='IdCargaTerm'"});
  EXPECT_TRUE(VerificaCargaUmaVez(registro_, *base_, *central_));
  EXPECT_EQ(registro_.ultima_carga_term.load(), 0);

  // A load that did not complete is tried again at the next pass, counter unchanged.
  Sabotage(kDbQuintaro, "alter table tCentral rename to tCentralFora");
  EXPECT_FALSE(VerificaCargaUmaVez(registro_, *base_, *central_));
  Exec(*central_, {"insert into tcontador (NomeCont, Valor) values ('IdCargaTerm', 9)"});
  EXPECT_TRUE(VerificaCargaUmaVez(registro_, *base_, *central_));
  EXPECT_TRUE(registro_.carga_pendente.load());
  EXPECT_TRUE(VerificaCargaUmaVez(registro_, *base_, *central_));
  Sabotage(kDbQuintaro, "alter table tCentralFora rename to tCentral");
  EXPECT_TRUE(VerificaCargaUmaVez(registro_, *base_, *central_));
  EXPECT_FALSE(registro_.carga_pendente.load());
  EXPECT_FALSE(VerificaCargaUmaVez(registro_, *base_, *central_));
}

TEST_F(TerminalLoadTest, WatcherThreadLoadsAtOnceAndStopsOnTheStopEvent) {
  AddVehicle({1, 454, "'1'", 1, 1});
  SetCounter(3);
  // VerificaCargaTerminais loops on its own thread until the process stop_event is set; waitFor
  // polls ultima_carga_term every 5 ms for up to 20 s.
  std::thread watcher([this] { VerificaCargaTerminais(registro_, 10); });
  const auto waitFor = [this](int32_t carga) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (registro_.ultima_carga_term.load() != carga && std::chrono::steady_clock::now() < limite) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return registro_.ultima_carga_term.load() == carga;
  };
  EXPECT_TRUE(waitFor(3));
  AddVehicle({2, 454, "'1'", 1, 1});
  SetCounter(4);
  EXPECT_TRUE(waitFor(4));
  // TearDown treats a set stop_event as a failed database call, so it is cleared once the thread
  // has ended.
  Process().stop_event.Set();
  watcher.join();
  Process().ResetForTest();  // the stop was ours, not a failure
  EXPECT_EQ(Read(2).IdTerminal, 2);
  const std::string log = LogText();
  for (const char* line : {"]Iniciando Thread VerificaCargaTerminais\r\n", "]Inicio da carga de terminais - Replicador\r\n",
                           "]Finalizando Thread VerificaCargaTerminais\r\n",
                           "]Thread VerificaCargaTerminais Finalizada\r\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
}

// Carrega returns how many ModCom it kept, at most five; rows with a NULL ModCom are skipped, and
// ccro is the ModCom of the last row whose CCRO is 1, or -1 when none is.
TEST_F(TerminalLoadTest, ModComListFromTheModuleTable) {
  struct Case {
    const char* rows;  // values of tModRas (idBase, ModCom, Descr, CCRO)
    ListaModCom expected;
  } cases[] = {
      {"", {{}, 0, -1}},
      {"(1, 1, 'A', 0), (1, 2, 'B', 1)", {{1, 2}, 2, 2}},
      {"(1, 3, NULL, 1), (2, 4, 'X', 1)", {{3, 4}, 2, 4}},  // all bases; the last CCRO row wins
      {"(1, 1, 'A', 0), (1, 2, 'B', 0), (1, 3, 'C', 0), (1, 4, 'D', 0), (1, 5, 'E', 0), (1, 6, 'F', 1)",
       {{1, 2, 3, 4, 5}, 5, -1}},  // a sixth row is ignored
      {"(1, NULL, 'A', 0), (1, 7, 'B', NULL)", {{7}, 1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    // The table is emptied each round so rows never carry over; the empty case checks that no rows
    // give quantidade 0 and ccro -1.
    Exec(*base_, {"delete from tModRas"});
    if (*c.rows) Exec(*base_, {std::string("insert into tModRas (idBase, ModCom, Descr, CCRO) values ") + c.rows});
    EXPECT_EQ(registro_.modcom.Carrega(*base_), c.expected.quantidade);
    const ListaModCom lista = registro_.modcom.Lista();
    EXPECT_EQ(lista.quantidade, c.expected.quantidade);
    EXPECT_EQ(lista.ccro, c.expected.ccro);
    // The whole array is compared, so slots past quantidade must hold zeros like the expected
    // value's.
    EXPECT_EQ(std::memcmp(lista.modcom, c.expected.modcom, sizeof lista.modcom), 0);
  }
  EXPECT_NE(LogText().find("[CBMorvantaApp][CarregaModCom]ModCom 6 ignorado: a lista guarda 5 ModCom"),
            std::string::npos);

  // A table that cannot be read leaves the list as it was.
  Sabotage(kDbBase, "drop table tModRas");
  EXPECT_EQ(registro_.modcom.Carrega(*base_), -1);
  EXPECT_EQ(registro_.modcom.Lista().quantidade, 1);
}

}  // namespace
