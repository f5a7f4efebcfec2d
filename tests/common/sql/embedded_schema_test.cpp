/*
 * Tests the embedded SQLite schema. The migration list must be numbered upward from 1 and fill
 * both the base and the central database. A migrated pair must hold exactly the expected tables,
 * version row and seed rows, and stay the same when its steps run again. The programs' own
 * statements must run against it, text must compare across case, and post tables must be created
 * on demand only in the base database. Database tests build a fresh EmbeddedDbs and call Migrate
 * before touching tables; the time tests only need it to fix the time zone, and they check the
 * time text and post-table suffix helpers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/clock.h"
#include "common/sql/embedded.h"
#include "common/sql/embedded_tables.h"
#include "tests/common/sql/embedded_fixture.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Flattens query results into the form the expected strings use: columns are separated by the
// comma given here and rows by ';', as in "1,10,0,0123456789;2,10,0,0123456789".
std::string Joined(const Rows& rows) { return EmbeddedDbs::Joined(rows, ","); }

// Lists the user tables of the connection's main database, leaving out SQLite's own sqlite_ tables
// and the tables of any attached database. NOCASE ordering interleaves mixed-case names, so
// "tEvtMacro" sorts before "TEvtPost01"; the result is compared to the lists below as a whole
// vector, so their order must match this ordering exactly.
std::vector<std::string> TablesOf(sqlite3* db) {
  std::vector<std::string> names;
  for (const auto& row : EmbeddedDbs::Rows(
           db, "SELECT name FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
               "ORDER BY name COLLATE NOCASE")) {
    // The query selects one column, so row[0] is the table name.
    names.push_back(row[0]);
  }
  return names;
}

// Every table the migrated base database must hold, in case-insensitive order. A table added by a
// migration must also be added here, or EachTableLivesInItsDatabase fails. tVersaoEsquema sits in
// both lists because each database keeps its own version row.
const std::vector<std::string> kBaseTables = {
    "tComandoPralto", "tComandoReplicador", "tComandoSegmentado", "tDupPost", "tEstadoSistema",
    "tEstatistica", "tEvt01", "tEvt02", "tEvtHistorico", "tEvtMacro", "TEvtPost01", "TEvtPost02",
    "TEvtPost03", "TEvtPost03_01", "TEvtPost03_02", "TEvtPost04", "TEvtPost05", "TEvtPostCtrl01",
    "TEvtPostCtrl02", "TEvtPostCtrl03", "TEvtPostCtrl03_01", "TEvtPostCtrl03_02", "TEvtPostCtrl04",
    "TEvtPostCtrl05", "tFilaControlador", "tIdTabela", "tIpSeq01", "tIpSeq02", "tIpVeic01",
    "tIpVeic02", "tIpVeicSeq01", "tIpVeicSeq02", "tMensagemSatelite", "tModRas", "tNroSeq", "tPost",
    "tPostReplicado", "tVeiculoDesconhecido", "tVersaoEsquema", "tView"};

// Every table of the central database, in the same case-insensitive order, so "tcontador" falls
// between "tConfigCentral" and "tContadorGenerico".
const std::vector<std::string> kCentralTables = {
    "tCentral", "tCentralDestino", "tCmdPost", "tConfigCentral", "tcontador", "tContadorGenerico",
    "tContadorGenericoString", "tDiagnostico", "tgridveiculos", "tTeleEvento", "tUsuarioVeiculo",
    "tVeicDPLUS", "tVeiculo", "tVersaoEsquema"};

// Migrate relies on versions that start at 1 and strictly increase. The first step must carry SQL
// for both databases; later steps are not checked for it.
TEST(EmbeddedSchema, StepsAreNumberedUpwardAndFillBothDatabases) {
  const auto& steps = EmbeddedMigrations();
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps[0].version, 1);
  // A strict comparison rejects duplicate versions as well as steps listed out of order.
  for (size_t i = 1; i < steps.size(); ++i) EXPECT_GT(steps[i].version, steps[i - 1].version);
  EXPECT_NE(steps[0].db_base_sql, nullptr);
  EXPECT_NE(steps[0].db_quintaro_sql, nullptr);
}

// After one Migrate each connection holds only its own tables, and both version rows read 1.
TEST(EmbeddedSchema, EachTableLivesInItsDatabase) {
  EmbeddedDbs dbs;
  ASSERT_TRUE(dbs.Migrate());
  EXPECT_EQ(TablesOf(dbs.base()), kBaseTables);
  EXPECT_EQ(TablesOf(dbs.central()), kCentralTables);
  // Value returns a single result as text, here the stored schema version.
  EXPECT_EQ(EmbeddedDbs::Value(dbs.base(), "SELECT versao FROM main.tVersaoEsquema"), "1");
  EXPECT_EQ(EmbeddedDbs::Value(dbs.central(), "SELECT versao FROM main.tVersaoEsquema"), "1");
}

// One seed check: the query runs on the central connection when central is true, otherwise on the
// base one.
struct SeedCase {
  bool central;
  const char* query;
  const char* expected;  // rows joined by ';', columns by ','
};

// Seeds the migration must create. For each of idTabela 1 and 2, tNroSeq holds ten rows with
// idThread '0' to '9', all at NroSeq 0. tIdTabela points at table 1, backup starts off, and
// programs 2 and 5 have diagnostic rows whose time columns are NULL. The IdCargaTerm counter
// starts at 0.
const SeedCase kSeeds[] = {
    {false, "SELECT idTabela, count(*), sum(NroSeq), group_concat(idThread, '') FROM tNroSeq "
            "GROUP BY idTabela ORDER BY idTabela",
     "1,10,0,0123456789;2,10,0,0123456789"},
    {false, "SELECT idx, idTabela FROM tIdTabela", "1,1"},
    {false, "SELECT BackupAtivado FROM tEstadoSistema", "0"},
    // No heartbeat yet: a fresh installation never looks like a running program.
    {true, "SELECT CodigoPrograma, NomePrograma, DataHoraUltimaAtualizacao, DataHoraCarga "
           "FROM tDiagnostico ORDER BY CodigoPrograma",
     "2,BMorvanta,NULL,NULL;5,Skelvane,NULL,NULL"},
    {true, "SELECT NomeCont, Valor FROM tcontador", "IdCargaTerm,0"},
};

// Checks every seed case and streams the failing query into the message, so a failure names its
// statement.
void ExpectSeeds(EmbeddedDbs& dbs) {
  for (const SeedCase& c : kSeeds) {
    EXPECT_EQ(Joined(EmbeddedDbs::Rows(c.central ? dbs.central() : dbs.base(), c.query)), c.expected)
        << c.query;
  }
}

// The programs only read or update these rows, so a missing seed row makes their updates change
// nothing.
TEST(EmbeddedSchema, SeedsTheRowsTheProgramsOnlyReadOrUpdate) {
  EmbeddedDbs dbs;
  ASSERT_TRUE(dbs.Migrate());
  ExpectSeeds(dbs);
}

// Checks that migration can be repeated without damage, both through Migrate's version check and
// by running every step's SQL a second time.
TEST(EmbeddedSchema, RunningAgainChangesNothing) {
  EmbeddedDbs dbs;
  ASSERT_TRUE(dbs.Migrate());
  // The filter matches thread '1' of both idTabela 1 and 2, so the sum becomes 7 + 7 = 14. This
  // change lets the test see whether a re-run step overwrites seeded rows.
  ASSERT_TRUE(EmbeddedDbs::Exec(dbs.base(), "UPDATE tNroSeq SET NroSeq = 7 WHERE idThread = '1'"));
  ASSERT_TRUE(dbs.Migrate());  // versions already current: nothing runs
  // A step run a second time (a lost version row) keeps tables, rows and seeds as they are.
  for (const SchemaMigration& m : EmbeddedMigrations()) {
    // Running the step SQL directly skips the version check, as it would happen if the version row
    // were lost; it must still succeed.
    ASSERT_TRUE(EmbeddedDbs::Exec(dbs.base(), m.db_base_sql));
    // The central step is run again the same way on the central connection.
    ASSERT_TRUE(EmbeddedDbs::Exec(dbs.central(), m.db_quintaro_sql));
  }
  // Still 14: the re-run seed inserts left the two edited rows as they were instead of resetting
  // or duplicating them.
  EXPECT_EQ(EmbeddedDbs::Value(dbs.base(), "SELECT sum(NroSeq) FROM tNroSeq"), "14");
  // Resets the counters so the seed check's sum column of 0 holds again; every other seed must
  // already be unchanged.
  ASSERT_TRUE(EmbeddedDbs::Exec(dbs.base(), "UPDATE tNroSeq SET NroSeq = 0"));
  ExpectSeeds(dbs);
  // A re-run step neither drops nor duplicates a table.
  EXPECT_EQ(TablesOf(dbs.base()), kBaseTables);
}

// The programs' statements (as the translator hands them to the database) against the
// schema: every table and column they name exists, joins are unambiguous, and the
// inserts without a column list put each value in its column.
struct StatementCase {
  // Selects the central connection when true, otherwise the base one.
  bool central;
  // One statement, written as the programs send it.
  const char* sql;
};

// Statements run in this order on one pair of databases, so later ones see the rows earlier ones
// inserted. Identifiers keep the programs' casing and brackets ([TPost], tipseq01), which works
// because SQLite identifiers are case-insensitive. Exec only reports success, so a missing table
// or column, an ambiguous join column or a wrong value count in a column-less insert fails here;
// the results are checked only where the test reads them afterwards.
const StatementCase kStatements[] = {
    {false, "INSERT INTO tEvt01 (Post) VALUES ('7001020304')"},
    {false, "SELECT NrSeq AS idMsg, length(rtrim(substr(Post, 1, 5120))) AS Tam, "
            "rtrim(substr(Post, 1, 5120)) AS StrRet FROM tEvt01 WHERE (NrSeq > 0) AND "
            "(NrSeq - ((NrSeq / 10) * 10)) IN (1, 6) ORDER BY NrSeq LIMIT 10"},
    {false, "UPDATE tNroSeq SET NroSeq = 5 WHERE idTabela = 1 AND idThread = 1"},
    {false, "SELECT cast(sum(NroSeq) / 2 AS int) FROM tNroSeq"},
    {false, "INSERT INTO [TPost] (idBase, TeleCmd, idVeic, TipoPost, ModCom, Post, DHEntrada, "
            "DHUpdate, Fila, Status, Fone, Operadora, CmdCsd, DDD, Comunic, idCC, TipoCel, CStation, "
            "Password, TerminalID, DAddress, TCentral) VALUES (600, 1, 7, 'C', 255, '#1,1,5', "
            "'2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000', 0, 0, '5511', '1', 'X', '11', 1, "
            "2, 2, '', '', '', 0, 0)"},
    {false, "INSERT INTO [TPost] (idBase, TipoPost, ModCom, Post, DHEntrada, DHUpdate, Fila) "
            "VALUES (600, 'E', 1, 'p', 'x', 'x', 0)"},
    {false, "SELECT NroSeq, ifnull(Fone, ''), ifnull(Operadora, ''), ifnull(CmdCsd, ''), "
            "ifnull(DDD, ''), Comunic, ifnull(idCC, ''), ifnull(TipoCel, ''), ifnull(CStation, ''), "
            "ifnull(Password, ''), ifnull(DAddress, ''), ifnull(TerminalID, ''), "
            "ifnull(TCentral, ''), Post, Tamanho FROM tPost AS a WHERE (idBase = 600) AND "
            "(TipoPost = 'C') AND (ModCom = 255) AND (Fila = 0) AND (idVeic NOT IN (SELECT DISTINCT "
            "idVeiculo FROM tComandoPralto) AND (NroSeq NOT IN (SELECT NroSeq FROM tPost WHERE "
            "idVeic = a.idVeic AND Fila = 0 AND NroSeq <> a.NroSeq))) ORDER BY NroSeq LIMIT 1"},
    {false, "UPDATE tPost SET Tamanho = 12 WHERE NroSeq = 1"},
    {false, "SELECT Fila FROM tPost WHERE Post LIKE '#1,1,5%' LIMIT 1"},
    {false, "INSERT INTO tComandoSegmentado VALUES (600, 1, 7, 42)"},
    {false, "INSERT INTO tComandoPralto VALUES (600, 1, 7, 9, '2000-01-01 00:00:00.000')"},
    {false, "SELECT idVeiculo, idOperacao FROM tComandoPralto WHERE DHEntrada <= '2024'"},
    {false, "SELECT mi FROM tMensagemSatelite WHERE idMsg = 1 ORDER BY ReceivedTime DESC"},
    {false, "INSERT INTO tEvtMacro (idVeiculo, Msg, Hash) VALUES (1, 'm', '00000000')"},
    {false, "SELECT Msg, rtrim(Hash) FROM tEvtMacro WHERE idVeiculo = 1"},
    {false, "INSERT INTO tVeiculoDesconhecido (dhEntrada, idVeiculo) VALUES ('x', 1)"},
    {false, "SELECT CAST(idBase AS int) AS idBase, CAST(ModCom AS int) AS ModCom, "
            "printf('%-20.20s', Descr) AS Descr, CAST(CCRO AS int) AS CCRO FROM tModRas"},
    {false, "INSERT INTO tEstatistica (idBase, tpEstatistica, qtEventos, qtComandos, Periodo, "
            "DHEntrada) VALUES (1, 3, 0, 0, 60, 'x')"},
    {false, "INSERT INTO tDupPost (idBase, idVeic, Post, DHEntrada, TipoPost, Comando, TipoComando) "
            "VALUES (600, 7, 'AB', 'x', 'C', 3, 1)"},
    {false, "SELECT a.NroSeq, a.idVeic, IP, Porta, Post, Comando, TipoComando FROM tDupPost a, "
            "tIpVeicSeq01 b WHERE a.idBase = 600 AND a.idVeic = b.idVeic AND TipoPost = 'C' "
            "ORDER BY a.NroSeq LIMIT 1"},
    {false, "INSERT INTO [tComandoReplicador] (IP, Porta, TipoDestino, Dados, DHEntrada, Tipo, "
            "TimeOut, CodCmd) VALUES ('1.2.3.4', 9000, 1, 'd', 'x', 2, 300, 0)"},
    {false, "SELECT Tipo, CodCmd FROM tComandoReplicador WHERE NroSeq = 1"},
    {false, "SELECT IP, Porta, idveiculo FROM tipseq01 a, tVeiculoDesconhecido b WHERE Tipo = 1 "
            "ORDER BY b.nroseq"},
    {false, "SELECT IP, Porta, NroSeq, IdTabela FROM tIpSeq01 AS a WHERE idBase = 600 AND IP IN "
            "(SELECT IP FROM tipveicseq01 WHERE IP = a.IP LIMIT 1) ORDER BY IP"},
    {false, "UPDATE tIpVeicSeq02 SET NroSeq = 3, dtAlteracao = 'x', IP = '1.2.3.4' WHERE idVeic = 7"},
    {false, "SELECT Porta FROM tIpVeicSeq01 WHERE idVeic = 7 AND IP = '1.2.3.4' LIMIT 1"},
    {false, "UPDATE tIdTabela SET idTabela = 2 WHERE idx = 1"},
    {false, "SELECT BackupAtivado FROM tEstadoSistema LIMIT 1"},
    {false, "INSERT INTO tView (Versao, Tamanho, Buffer, DHAtualizacao) VALUES (5, 0, "
            "'Evento Invalido', 'x')"},
    {false, "INSERT INTO [TEvtPostCtrl03_02] (idBase, ModCom, Post, DHEntrada) VALUES (600, "
            "'ModCom03', 'p', 'x')"},
    {false, "INSERT INTO tEvtPost05 (idBase, ModCom, Post, DHEntrada, CodMsg) VALUES (600, "
            "'ModCom05', 'p', 'x', 146)"},
    {true, "SELECT NumSeq, Post FROM tCmdPost WHERE (idBase = 600) ORDER BY NumSeq LIMIT 10"},
    {true, "INSERT INTO tContadorGenericoString (NomeCont, Valor) VALUES ('IPExterno', '1.2.3.4')"},
    {true, "UPDATE tDiagnostico SET DataHoraCarga = 'x', versao = 'v', ativo = 1 "
           "WHERE CodigoPrograma = 5"},
    {true, "INSERT INTO tDiagnostico (CodigoPrograma, NomePrograma, DataHoraCarga, "
           "DataHoraUltimaAtualizacao, IntervaloAtualizacao, Ativo, Versao, Maquina) VALUES (99, "
           "'Envio TDiagnostico', 'x', 'x', 10, 0, '1.0.0', '')"},
    {true, "INSERT INTO tveiculo (IdTerminal, IDTransp, IDFrota, Veiculo, Placas, TipoComunicacao, "
           "DataCadastro, DataAlteracao, Console, Bau, Carreta, Portas, Carona, BloqComb, Sirene, "
           "Pisca, BotPanico, Odometro, Bateria, IDUsuarioDono, IDUsuarioAtual, IDBase, Versao, "
           "Rastreador, CarretaId, TravaBau, TipoOdometro, TipoBloqueador, TipoTrava, AlertaAudivel, "
           "Termometro, PrioridadeCSD, PrioridadeSMS, PrioridadeIP, GRisco, AcessoWeb, TipoConsole, "
           "MicrofoneOculto, UsaIPPrinAlternativo, UsaIPAuxAlternativo, TravaQRoda, "
           "UsaSiteAlternativo, CentralPrincipal, TipoTermometro, UsaTelemetria, UsaDataCenter, "
           "OdometroParcial, OdometroTotal, flgIdTerminalAlterado, OperadoraCel, DDD, DadosCnx1, "
           "OperadoraCel2, DDD2, DadosCnx2, Vorlak_Plano) VALUES (7, 1, 1, '7 ABC1234', 'ABC1234', "
           "1, 'x', 'x', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 600, '1.0', 454, 0, 0, 0, 0, 0, 0, "
           "0, 1, 2, 3, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 5, 11, '5511', 0, 0, '', '')"},
    {true, "INSERT INTO tveicdplus (IdTerminal, ControlStationID, Password, DestinationAddress, "
           "TerminalID, OperadoraSatelite, WorkstationID, WorkstationIDAux) VALUES (7, 'c', 'p', 1, "
           "'123456789012345', 1, 0, 0)"},
    {true, "SELECT V.IdTerminal, TipoComunicacao, DadosCnx1, PrioridadeCSD, PrioridadeSMS, "
           "PrioridadeIP, OperadoraCEL, DDD, StrAdic, ControlStationID, Password, DestinationAddress, "
           "TerminalID, CentralPrincipal, VD.OperadoraSatelite, Rastreador, Versao, TipoConsole FROM "
           "tVeiculo V, tVeicDPLUS VD WHERE V.idTerminal = VD.idTerminal UNION SELECT IdTerminal, "
           "TipoComunicacao, DadosCnx1, PrioridadeCSD, PrioridadeSMS, PrioridadeIP, OperadoraCEL, "
           "DDD, StrAdic, '0', ' ', '0', '0', '1', '9', Rastreador, Versao, TipoConsole FROM "
           "tVeiculo V WHERE idTerminal NOT IN (SELECT idTerminal FROM tVeicDPLUS) "
           "ORDER BY v.IdTerminal"},
    {true, "SELECT tcc.IdTerminal, tc.IP, tc.Port FROM tConfigCentral tcc INNER JOIN "
           "tCentralDestino td ON tcc.IdTerminal = td.IdTerminal INNER JOIN tCentral tc ON "
           "td.IPCentralDestino = tc.IP AND td.PortCentralDestino = tc.Port WHERE IDOpcaoConfig = 2 "
           "AND tcc.ativa = 1 AND CentralTipo = 0"},
    {true, "SELECT IdTerminal, IP, Port FROM tConfigCentral INNER JOIN tCentral ON "
           "IPCentralOrigem = IP WHERE IDOpcaoConfig = 1 AND CentralTipo = 1 AND Ativa = 1"},
    {true, "SELECT IP, Port, Nome, flgPermissoesAlteradas FROM tcentral WHERE CentralTipo = 1 AND "
           "EstaCentral = 0 ORDER BY Nome"},
    {true, "INSERT INTO tgridveiculos (idTerminal) VALUES (7)"},
    {true, "INSERT INTO tUsuarioVeiculo (IdUsuario, IdTerminal, DataHoraAssoc, AptJanelas, "
           "IdUsuarioModificacao) VALUES (3, 7, 'x', 1, 3)"},
    {true, "INSERT INTO tconfigcentral (IdTerminal, IDOpcaoConfig, IPCentralOrigem, Ativa, "
           "PortCentralOrigem, Proprietaria) VALUES (7, 1, '1.2.3.4', 1, 9000, 0)"},
    {true, "UPDATE tcontador SET Valor = Valor + 1 WHERE NomeCont = 'IdCargaTerm'"},
    {true, "SELECT IdTerminal, ifnull((SELECT TerminalID FROM tveicdplus WHERE "
           "IDTerminal = a.idTerminal LIMIT 1), 0) AS TerminalID, ifnull((SELECT DataHoraRec FROM "
           "tTeleEvento WHERE IDTerminal = a.idTerminal AND TecnologiaEvento = 2 AND idSequencia = "
           "(SELECT max(idSequencia) FROM tTeleEvento WHERE IDTerminal = a.idTerminal "
           "AND TecnologiaEvento = 2) LIMIT 1), 0) AS UltimaComunicacao, ifnull(UsaDataCenter, 99), "
           "ifnull(acessoweb, 99), replace(ifnull(Anotacoes, ''), '''', ' '), observacao, Marca, "
           "Modelo, Tipo FROM tVeiculo a"},
};

// Runs every statement and then reads back the values that depend on column order or type.
TEST(EmbeddedSchema, ServesTheProgramsStatements) {
  EmbeddedDbs dbs;
  ASSERT_TRUE(dbs.Migrate());
  // The same fresh databases serve the whole list, so each insert stays visible to the statements
  // after it.
  for (const StatementCase& c : kStatements) {
    // A false result points at a schema mismatch for that statement.
    EXPECT_TRUE(EmbeddedDbs::Exec(c.central ? dbs.central() : dbs.base(), c.sql));
  }
  // Column-less inserts land in the right columns.
  EXPECT_EQ(Joined(EmbeddedDbs::Rows(dbs.base(),
                                     "SELECT idBase, NroSeq, idVeiculo, idMsgCC FROM tComandoSegmentado")),
            "600,1,7,42");
  // The insert without a column list must land in this column order, including the date text in
  // DHEntrada.
  EXPECT_EQ(Joined(EmbeddedDbs::Rows(
                dbs.base(), "SELECT idBase, NroSeq, idVeiculo, idOperacao, DHEntrada FROM tComandoPralto")),
            "600,1,7,9,2000-01-01 00:00:00.000");
  // The reader's mark update compares the digit unquoted.
  EXPECT_EQ(EmbeddedDbs::Value(dbs.base(), "SELECT NroSeq FROM tNroSeq WHERE idTabela = 1 AND idThread = '1'"),
            "5");
  // The text inserted into tView.Buffer stays a value of its own type; bytes stay bytes.
  EXPECT_TRUE(EmbeddedDbs::Exec(dbs.base(), "INSERT INTO tView (Versao, Tamanho, Buffer) VALUES (3, 2, x'00ff')"));
  // An x'' literal is stored as a blob, and the Buffer column must keep that type instead of
  // converting the bytes to text.
  EXPECT_EQ(EmbeddedDbs::Value(dbs.base(), "SELECT typeof(Buffer) FROM tView WHERE Versao = 3"), "blob");
}

// Lookups with another case still find the row; this holds only if these text columns compare
// case-insensitively, because SQLite's default BINARY comparison would match nothing.
TEST(EmbeddedSchema, TextComparesWithoutRegardToCase) {
  EmbeddedDbs dbs;
  ASSERT_TRUE(dbs.Migrate());
  // The counter name is stored in mixed case.
  ASSERT_TRUE(EmbeddedDbs::Exec(dbs.central(),
                                "INSERT INTO tContadorGenerico (NomeCont, Valor) VALUES ('IDBase', 600)"));
  // The lowercase lookup still finds the value 600 stored under 'IDBase'.
  EXPECT_EQ(EmbeddedDbs::Value(dbs.central(), "SELECT Valor FROM tContadorGenerico WHERE NomeCont = 'idbase'"),
            "600");
  // The lowercase 'c' is stored as inserted.
  ASSERT_TRUE(EmbeddedDbs::Exec(dbs.base(), "INSERT INTO tPost (TipoPost, Fila) VALUES ('c', 0)"));
  // The uppercase filter counts the lowercase row as 1.
  EXPECT_EQ(EmbeddedDbs::Value(dbs.base(), "SELECT count(*) FROM tPost WHERE TipoPost = 'C'"), "1");
}

// EnsurePostTables accepts either two digits or two digits, an underscore and two digits. It
// creates TEvtPost<suffix> and TEvtPostCtrl<suffix>, and the tables always go to the base
// database, even when the call comes through the central connection.
TEST(EmbeddedSchema, PostTablesAreCreatedOnDemandInTheBaseDatabase) {
  EmbeddedDbs dbs;
  ASSERT_TRUE(dbs.Migrate());
  std::string error;
  // From the central's connection the tables still go to the base database.
  ASSERT_TRUE(EnsurePostTables(dbs.central(), "17", &error)) << error;
  // A second call for tables that already exist still succeeds.
  ASSERT_TRUE(EnsurePostTables(dbs.base(), "17", &error)) << error;  // already there
  // The underscore form creates its own pair of tables.
  ASSERT_TRUE(EnsurePostTables(dbs.base(), "42_02", &error)) << error;
  // Sorting in the subquery makes group_concat list the names in a fixed order, so all four tables
  // must be in base.
  EXPECT_EQ(EmbeddedDbs::Value(dbs.base(),
                               "SELECT group_concat(name, ' ') FROM (SELECT name FROM main.sqlite_master "
                               "WHERE name IN ('TEvtPost17', 'TEvtPostCtrl17', 'TEvtPost42_02', "
                               "'TEvtPostCtrl42_02') ORDER BY name)"),
            "TEvtPost17 TEvtPost42_02 TEvtPostCtrl17 TEvtPostCtrl42_02");
  // The central database gets no post tables of its own.
  EXPECT_EQ(EmbeddedDbs::Value(dbs.central(),
                               "SELECT count(*) FROM main.sqlite_master WHERE name LIKE 'TEvtPost%'"),
            "0");
  // Each rejected suffix has the wrong length, a non-digit, a wrong separator, or an attempt to
  // inject SQL; none must reach a CREATE statement.
  for (const char* bad : {"", "7", "123", "1a", "03_1", "03-01", "01; DROP TABLE tPost"}) {
    // Clearing the error first means the search below checks only this call's message.
    error.clear();
    EXPECT_FALSE(EnsurePostTables(dbs.base(), bad, &error)) << bad;
    // Every rejection must explain itself with a message that mentions the suffix.
    EXPECT_NE(error.find("suffix"), std::string::npos) << bad;
  }
}

// SqlTimeText turns milliseconds since the epoch into local "YYYY-MM-DD HH:MM:SS.mmm" text. For -1
// it gives 23:59:59.999 of the previous day, so negative values round down instead of toward zero.
// 1709294706042 ms gives 12:05:06.042 in UTC.
TEST(EmbeddedTime, TextIsLocalTimeWithMilliseconds) {
  EmbeddedDbs dbs;  // sets TZ to UTC
  EXPECT_EQ(SqlTimeText(0), "1970-01-01 00:00:00.000");
  EXPECT_EQ(SqlTimeText(-1), "1969-12-31 23:59:59.999");
  EXPECT_EQ(SqlTimeText(1'709'294'706'042), "2024-03-01 12:05:06.042");
  ManualClock clock(1'709'294'706'042);
  // SqlNow reads the installed clock, so the manual clock fixes its text.
  SetClock(&clock);
  EXPECT_EQ(SqlNow(), "2024-03-01 12:05:06.042");
  // The clock is cleared because this manual clock is destroyed when the test returns.
  SetClock(nullptr);
}

// PostTableSuffix takes "ModCom" and exactly two digits, ignoring case and trailing spaces. Module
// 03 is split by half-day: before noon it gives "03_01", from noon on "03_02". Any other form
// gives an empty suffix.
TEST(EmbeddedTime, ModuleTextGivesThePostTableSuffix) {
  EmbeddedDbs dbs;  // sets TZ to UTC
  // Two hours before 12:05:06.042 gives 10:05:06.042.
  const int64_t morning = 1'709'294'706'042 - 2 * 3600 * 1000;  // 10:05
  const int64_t noon = 1'709'294'400'000;                       // 12:00:00.000
  // The last millisecond before noon still falls in the morning half, so "ModCom03" gives "03_01"
  // at this time.
  const int64_t before_noon = noon - 1;
  struct Case {
    const char* modcom;
    int64_t at;
    const char* suffix;
  } cases[] = {
      {"ModCom01", morning, "01"},   {"modcom07", morning, "07"},   {"MODCOM99  ", noon, "99"},
      {"ModCom03", before_noon, "03_01"}, {"ModCom03", noon, "03_02"}, {"ModCom1", noon, ""},
      {"ModCom123", noon, ""},       {"Mod01", noon, ""},           {"ModComAB", noon, ""},
      {"", noon, ""},
  };
  // Each failing case reports its module text.
  for (const Case& c : cases) EXPECT_EQ(PostTableSuffix(c.modcom, c.at), c.suffix) << c.modcom;
}

}  // namespace
