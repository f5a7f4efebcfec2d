// The schema of the two embedded databases, step by step.
//
// Conventions of every table:
// - text columns compare without regard to case (COLLATE NOCASE), as the programs'
//   statements spell the same value in different cases;
// - datetime columns hold local time as text "YYYY-MM-DD HH:MM:SS.mmm" (SqlNow), so
//   that ordering and comparisons on the text follow time;
// - row numbers the system assigns (NrSeq, NroSeq, NumSeq, nroseq) are ascending
//   identities;
// - every statement of a step can run again on a database that already has it: tables
//   and indexes are created when missing, seed rows are inserted when missing.
#include <string>
#include <vector>

#include "common/sql/embedded.h"
#include "common/sql/embedded_tables.h"

namespace {

// ------------------------------------------------------------------------ dbBase
constexpr const char* kBaseTablesV1 = R"SQL(
-- Messages stored by the controller: tEvt01 from 00:00 to 15:59, tEvt02 from 16:00 on.
CREATE TABLE IF NOT EXISTS tEvt01 (NrSeq INTEGER PRIMARY KEY AUTOINCREMENT, Post TEXT COLLATE NOCASE);
CREATE TABLE IF NOT EXISTS tEvt02 (NrSeq INTEGER PRIMARY KEY AUTOINCREMENT, Post TEXT COLLATE NOCASE);

-- Last sequence handled per event table and reader (idThread = first digit of the
-- reader's digit list).
CREATE TABLE IF NOT EXISTS tNroSeq (
  idTabela INTEGER NOT NULL,
  idThread TEXT    NOT NULL COLLATE NOCASE,
  NroSeq   INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (idTabela, idThread)
);

-- The gateway's queue: tele-commands ('C') waiting for the controller command writer
-- (Fila 0 waiting, 1 taken by the writer, 3 parked) and event rows ('E').
CREATE TABLE IF NOT EXISTS tPost (
  NroSeq     INTEGER PRIMARY KEY AUTOINCREMENT,
  idBase     INTEGER,
  TeleCmd    INTEGER,
  idVeic     INTEGER,
  TipoPost   TEXT COLLATE NOCASE,
  ModCom     INTEGER,
  Post       TEXT COLLATE NOCASE,
  DHEntrada  TEXT,
  DHUpdate   TEXT,
  Fila       INTEGER,
  Status     INTEGER,
  Fone       TEXT COLLATE NOCASE,
  Operadora  TEXT COLLATE NOCASE,
  CmdCsd     TEXT COLLATE NOCASE,
  DDD        TEXT COLLATE NOCASE,
  Comunic    INTEGER,
  idCC       INTEGER,
  TipoCel    INTEGER,
  CStation   TEXT COLLATE NOCASE,
  Password   TEXT COLLATE NOCASE,
  TerminalID TEXT COLLATE NOCASE,
  DAddress   INTEGER,
  TCentral   INTEGER,
  Tamanho    INTEGER
);
CREATE INDEX IF NOT EXISTS ixPostFila ON tPost (idBase, TipoPost, Fila, NroSeq);
CREATE INDEX IF NOT EXISTS ixPostVeic ON tPost (idVeic, Fila);

-- Column order matters: both are written by inserts without a column list.
CREATE TABLE IF NOT EXISTS tComandoSegmentado (
  idBase INTEGER, NroSeq INTEGER, idVeiculo INTEGER, idMsgCC INTEGER
);
CREATE INDEX IF NOT EXISTS ixComandoSegmentado ON tComandoSegmentado (idVeiculo, idMsgCC);
CREATE TABLE IF NOT EXISTS tComandoPralto (
  idBase INTEGER, NroSeq INTEGER, idVeiculo INTEGER NOT NULL, idOperacao INTEGER, DHEntrada TEXT
);
CREATE INDEX IF NOT EXISTS ixComandoPralto ON tComandoPralto (idVeiculo);

-- Satellite message identifiers, written by the controller.
CREATE TABLE IF NOT EXISTS tMensagemSatelite (
  idMsg INTEGER, mi TEXT COLLATE NOCASE, ReceivedTime TEXT
);
CREATE INDEX IF NOT EXISTS ixMensagemSatelite ON tMensagemSatelite (idMsg);

-- First parts of segmented text messages, per vehicle.
CREATE TABLE IF NOT EXISTS tEvtMacro (
  idVeiculo INTEGER, Msg TEXT COLLATE NOCASE, Hash TEXT COLLATE NOCASE
);

CREATE TABLE IF NOT EXISTS tVeiculoDesconhecido (
  nroseq INTEGER PRIMARY KEY AUTOINCREMENT, dhEntrada TEXT, idVeiculo INTEGER
);

-- Communication modules served by this base; CCRO 1 marks the controller's module.
CREATE TABLE IF NOT EXISTS tModRas (
  idBase INTEGER, ModCom INTEGER, Descr TEXT COLLATE NOCASE, CCRO INTEGER
);

CREATE TABLE IF NOT EXISTS tEstatistica (
  idBase INTEGER, tpEstatistica INTEGER, qtEventos INTEGER, qtComandos INTEGER,
  Periodo INTEGER, DHEntrada TEXT
);

-- Rows for the replication client: command posts and data-set pieces ('C') and
-- replicated events ('E').
CREATE TABLE IF NOT EXISTS tDupPost (
  NroSeq      INTEGER PRIMARY KEY AUTOINCREMENT,
  idBase      INTEGER,
  idVeic      INTEGER,
  Post        TEXT COLLATE NOCASE,
  DHEntrada   TEXT,
  TipoPost    TEXT COLLATE NOCASE,
  Comando     INTEGER,
  TipoComando INTEGER
);
CREATE INDEX IF NOT EXISTS ixDupPost ON tDupPost (idBase, TipoPost, NroSeq);

CREATE TABLE IF NOT EXISTS tComandoReplicador (
  NroSeq      INTEGER PRIMARY KEY AUTOINCREMENT,
  IP          TEXT COLLATE NOCASE,
  Porta       INTEGER,
  TipoDestino INTEGER,
  Dados       TEXT COLLATE NOCASE,
  DHEntrada   TEXT,
  Tipo        INTEGER,
  TimeOut     INTEGER,
  CodCmd      INTEGER
);

-- Routing tables for the replication client: two sets, the active one named by the
-- row idx=1 of tIdTabela.
CREATE TABLE IF NOT EXISTS tIdTabela (idx INTEGER PRIMARY KEY, idTabela INTEGER);
CREATE TABLE IF NOT EXISTS tIpVeic01 (
  idBase INTEGER, IP TEXT COLLATE NOCASE, idVeic INTEGER, Porta INTEGER, Tipo INTEGER
);
CREATE TABLE IF NOT EXISTS tIpVeic02 (
  idBase INTEGER, IP TEXT COLLATE NOCASE, idVeic INTEGER, Porta INTEGER, Tipo INTEGER
);
CREATE TABLE IF NOT EXISTS tIpVeicSeq01 (
  idVeic INTEGER, IP TEXT COLLATE NOCASE, Porta INTEGER, NroSeq INTEGER, dtAlteracao TEXT
);
CREATE TABLE IF NOT EXISTS tIpVeicSeq02 (
  idVeic INTEGER, IP TEXT COLLATE NOCASE, Porta INTEGER, NroSeq INTEGER, dtAlteracao TEXT
);
CREATE INDEX IF NOT EXISTS ixIpVeicSeq01 ON tIpVeicSeq01 (idVeic, IP);
CREATE INDEX IF NOT EXISTS ixIpVeicSeq02 ON tIpVeicSeq02 (idVeic, IP);
CREATE TABLE IF NOT EXISTS tIpSeq01 (
  idBase INTEGER, IP TEXT COLLATE NOCASE, Porta INTEGER, NroSeq INTEGER, IdTabela INTEGER, Tipo INTEGER
);
CREATE TABLE IF NOT EXISTS tIpSeq02 (
  idBase INTEGER, IP TEXT COLLATE NOCASE, Porta INTEGER, NroSeq INTEGER, IdTabela INTEGER, Tipo INTEGER
);

CREATE TABLE IF NOT EXISTS tEstadoSistema (BackupAtivado INTEGER);

-- Status rows for an external viewer; Buffer takes bytes (and, for the invalid-event
-- row, a text).
CREATE TABLE IF NOT EXISTS tView (Versao INTEGER, Tamanho INTEGER, Buffer BLOB, DHAtualizacao TEXT);

-- Frames queued for the controller program by spCCInserePost. A controller takes the
-- rows with Consumido = 0 in NroSeq order, transmits the frame and sets Consumido = 1
-- and DHConsumo.
CREATE TABLE IF NOT EXISTS tFilaControlador (
  NroSeq     INTEGER PRIMARY KEY AUTOINCREMENT,
  idBase     INTEGER NOT NULL,
  idCC       INTEGER NOT NULL,
  Tipo       TEXT    NOT NULL COLLATE NOCASE DEFAULT 'C',
  Frame      TEXT    NOT NULL COLLATE NOCASE,
  idVeiculo  INTEGER NOT NULL,
  CodComando INTEGER NOT NULL,
  DHEntrada  TEXT    NOT NULL,
  Consumido  INTEGER NOT NULL DEFAULT 0,
  DHConsumo  TEXT
);
CREATE INDEX IF NOT EXISTS ixFilaControlador ON tFilaControlador (Consumido, NroSeq);

-- Controller event rows kept by spZeraCopiaTabelas before it empties a table.
CREATE TABLE IF NOT EXISTS tEvtHistorico (
  idTabela INTEGER, NrSeq INTEGER, Post TEXT COLLATE NOCASE, DHCopia TEXT
);

-- Posts received from peer centrals through spEInserePostRep.
CREATE TABLE IF NOT EXISTS tPostReplicado (
  NroSeq    INTEGER PRIMARY KEY AUTOINCREMENT,
  idBase    INTEGER,
  Tipo      TEXT COLLATE NOCASE,
  idVeic    INTEGER,
  Reserva1  INTEGER,
  NrUltSeq  INTEGER,
  Post      TEXT COLLATE NOCASE,
  IP        TEXT COLLATE NOCASE,
  Porta     INTEGER,
  Reserva2  INTEGER,
  DHEntrada TEXT
);
)SQL";

// Rows the programs only read or update.
constexpr const char* kBaseSeedsV1 = R"SQL(
INSERT OR IGNORE INTO tNroSeq (idTabela, idThread, NroSeq)
  WITH t(n) AS (VALUES (1), (2)),
       d(c) AS (VALUES ('0'), ('1'), ('2'), ('3'), ('4'), ('5'), ('6'), ('7'), ('8'), ('9'))
  SELECT n, c, 0 FROM t, d;
INSERT OR IGNORE INTO tIdTabela (idx, idTabela) VALUES (1, 1);
INSERT INTO tEstadoSistema (BackupAtivado)
  SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM tEstadoSistema);
)SQL";

// ------------------------------------------------------------------------ dbQuintaro
constexpr const char* kQuintaroTablesV1 = R"SQL(
-- Command posts written by the central application, read in NumSeq order.
CREATE TABLE IF NOT EXISTS tCmdPost (
  NumSeq INTEGER PRIMARY KEY AUTOINCREMENT, idBase INTEGER, Post TEXT COLLATE NOCASE
);

CREATE TABLE IF NOT EXISTS tContadorGenerico (NomeCont TEXT COLLATE NOCASE, Valor INTEGER);
CREATE TABLE IF NOT EXISTS tContadorGenericoString (NomeCont TEXT COLLATE NOCASE, Valor TEXT COLLATE NOCASE);
CREATE TABLE IF NOT EXISTS tcontador (NomeCont TEXT COLLATE NOCASE, Valor INTEGER);

-- Heartbeat rows: 2 the gateway, 5 the replication client, 99 the export marker.
CREATE TABLE IF NOT EXISTS tDiagnostico (
  CodigoPrograma            INTEGER,
  NomePrograma              TEXT COLLATE NOCASE,
  DataHoraCarga             TEXT,
  DataHoraUltimaAtualizacao TEXT,
  IntervaloAtualizacao      INTEGER,
  Ativo                     INTEGER,
  Versao                    TEXT COLLATE NOCASE,
  Maquina                   TEXT COLLATE NOCASE
);

CREATE TABLE IF NOT EXISTS tVeiculo (
  IdTerminal INTEGER PRIMARY KEY,
  IDTransp INTEGER, IDFrota INTEGER,
  Veiculo TEXT COLLATE NOCASE, Placas TEXT COLLATE NOCASE,
  TipoComunicacao INTEGER, DataCadastro TEXT, DataAlteracao TEXT,
  Console INTEGER, Bau INTEGER, Carreta INTEGER, Portas INTEGER, Carona INTEGER,
  BloqComb INTEGER, Sirene INTEGER, Pisca INTEGER, BotPanico INTEGER, Odometro INTEGER,
  Bateria INTEGER, IDUsuarioDono INTEGER, IDUsuarioAtual INTEGER, IDBase INTEGER,
  Versao TEXT COLLATE NOCASE, Rastreador INTEGER,
  CarretaId INTEGER, TravaBau INTEGER, TipoOdometro INTEGER, TipoBloqueador INTEGER,
  TipoTrava INTEGER, AlertaAudivel INTEGER, Termometro INTEGER,
  PrioridadeCSD INTEGER, PrioridadeSMS INTEGER, PrioridadeIP INTEGER, GRisco INTEGER,
  AcessoWeb INTEGER, TipoConsole INTEGER, MicrofoneOculto INTEGER,
  UsaIPPrinAlternativo INTEGER, UsaIPAuxAlternativo INTEGER, TravaQRoda INTEGER,
  UsaSiteAlternativo INTEGER, CentralPrincipal INTEGER, TipoTermometro INTEGER,
  UsaTelemetria INTEGER, UsaDataCenter INTEGER,
  OdometroParcial INTEGER, OdometroTotal INTEGER, flgIdTerminalAlterado INTEGER,
  OperadoraCel INTEGER, DDD TEXT COLLATE NOCASE, DadosCnx1 TEXT COLLATE NOCASE,
  OperadoraCel2 INTEGER, DDD2 TEXT COLLATE NOCASE, DadosCnx2 TEXT COLLATE NOCASE,
  Vorlak_Plano TEXT COLLATE NOCASE, StrAdic TEXT COLLATE NOCASE,
  observacao TEXT COLLATE NOCASE, Marca TEXT COLLATE NOCASE, Modelo TEXT COLLATE NOCASE,
  Tipo TEXT COLLATE NOCASE, Anotacoes TEXT COLLATE NOCASE
);

-- Satellite transceivers of vehicles.
CREATE TABLE IF NOT EXISTS tVeicDPLUS (
  IdTerminal         INTEGER NOT NULL,
  ControlStationID   TEXT COLLATE NOCASE,
  Password           TEXT COLLATE NOCASE,
  DestinationAddress INTEGER,
  TerminalID         TEXT COLLATE NOCASE,
  OperadoraSatelite  INTEGER,
  WorkstationID      INTEGER,
  WorkstationIDAux   INTEGER
);
CREATE INDEX IF NOT EXISTS ixVeicDPLUS ON tVeicDPLUS (IdTerminal);

CREATE TABLE IF NOT EXISTS tConfigCentral (
  IdTerminal INTEGER, IDOpcaoConfig INTEGER, IPCentralOrigem TEXT COLLATE NOCASE,
  Ativa INTEGER, PortCentralOrigem INTEGER, Proprietaria INTEGER
);
CREATE INDEX IF NOT EXISTS ixConfigCentral ON tConfigCentral (IdTerminal);
CREATE TABLE IF NOT EXISTS tCentralDestino (
  IdTerminal INTEGER, IPCentralDestino TEXT COLLATE NOCASE, PortCentralDestino INTEGER
);
CREATE TABLE IF NOT EXISTS tCentral (
  IP TEXT COLLATE NOCASE, Port INTEGER, CentralTipo INTEGER, Nome TEXT COLLATE NOCASE,
  flgPermissoesAlteradas INTEGER, EstaCentral INTEGER
);

CREATE TABLE IF NOT EXISTS tTeleEvento (
  idSequencia INTEGER, IDTerminal INTEGER, DataHoraRec TEXT, TecnologiaEvento INTEGER
);
CREATE INDEX IF NOT EXISTS ixTeleEvento ON tTeleEvento (IDTerminal, TecnologiaEvento, idSequencia);

CREATE TABLE IF NOT EXISTS tgridveiculos (idTerminal INTEGER);
CREATE TABLE IF NOT EXISTS tUsuarioVeiculo (
  IdUsuario INTEGER, IdTerminal INTEGER, DataHoraAssoc TEXT, AptJanelas INTEGER,
  IdUsuarioModificacao INTEGER
);
)SQL";

// Rows the programs only read or update. The heartbeat times stay empty until a
// program first writes them, so a fresh installation never looks like a running peer.
constexpr const char* kQuintaroSeedsV1 = R"SQL(
INSERT INTO tDiagnostico (CodigoPrograma, NomePrograma, IntervaloAtualizacao, Ativo, Versao, Maquina)
  SELECT 2, 'BMorvanta', 10, 0, '', ''
  WHERE NOT EXISTS (SELECT 1 FROM tDiagnostico WHERE CodigoPrograma = 2);
INSERT INTO tDiagnostico (CodigoPrograma, NomePrograma, IntervaloAtualizacao, Ativo, Versao, Maquina)
  SELECT 5, 'Skelvane', 10, 0, '', ''
  WHERE NOT EXISTS (SELECT 1 FROM tDiagnostico WHERE CodigoPrograma = 5);
INSERT INTO tcontador (NomeCont, Valor)
  SELECT 'IdCargaTerm', 0 WHERE NOT EXISTS (SELECT 1 FROM tcontador WHERE NomeCont = 'IdCargaTerm');
)SQL";

// The module post tables created with the installation: modules 01 to 05, and module
// 03 also in its half-day forms. Others are created when first needed.
constexpr const char* kInitialPostSuffixes[] = {"01", "02", "03", "03_01", "03_02", "04", "05"};

// Builds the step-1 script for the base database by plain concatenation, in an order the
// statements depend on: the version table, then every fixed table and index, then the module post
// tables, and the seed rows last, because those inserts need tNroSeq, tIdTabela and tEstadoSistema
// to exist already. EmbeddedMigrations builds the result once and keeps it for the life of the
// process.
std::string BaseSqlV1() {
  // kSchemaVersionTableSql ends without a semicolon, so the next line adds one and a line break;
  // without it the CREATE TABLE would run straight into the next CREATE of kBaseTablesV1 and the
  // script would be a syntax error.
  std::string sql = kSchemaVersionTableSql;
  sql += ";\n";
  // Every statement in kBaseTablesV1, the last one included, ends with a semicolon and a line
  // break, so the generated post-table statements can follow it directly.
  sql += kBaseTablesV1;
  // Each suffix adds two tables, TEvtPostCtrl<suffix> and TEvtPost<suffix>, so the seven suffixes
  // give fourteen tables; for "03_01" they are TEvtPostCtrl03_01 and TEvtPost03_01. The empty
  // schema prefix leaves the names unqualified, so they are created in whichever database the
  // script runs against, whereas EnsurePostTables names the base schema explicitly. Every literal
  // suffix here passes IsPostTableSuffix, as PostTablesSql requires.
  for (const char* suffix : kInitialPostSuffixes) sql += PostTablesSql("", suffix);
  // The seeds come last. tNroSeq gets the cross product of tables 1 and 2 with readers '0' to '9':
  // twenty rows at sequence 0, each skipped by INSERT OR IGNORE where its primary key already
  // exists. tIdTabela points at routing set 1. tEstadoSistema has no key, so it gets its single
  // row only while it is empty, and a rerun adds nothing.
  sql += kBaseSeedsV1;
  return sql;
}

// Builds the step-1 script for the Quintaro database the same way, with the version table first
// and the seeds last; this database has no module post tables, so nothing goes between the tables
// and the seeds.
std::string QuintaroSqlV1() {
  // Each database file keeps its own version table, so both scripts begin by creating it, and the
  // same missing-semicolon rule applies here.
  std::string sql = kSchemaVersionTableSql;
  sql += ";\n";
  sql += kQuintaroTablesV1;
  // tDiagnostico has no key, so each heartbeat row has its own NOT EXISTS guard on CodigoPrograma.
  // Programs 2 and 5 each get one row with Ativo 0 and an IntervaloAtualizacao of 10, and
  // tcontador gets IdCargaTerm at 0. Only these three rows are seeded; no row for the export
  // marker 99 is created here.
  sql += kQuintaroSeedsV1;
  return sql;
}

}  // namespace

// Returns the list of schema steps, which holds step 1 only. The list and both scripts are
// function-local statics, so they are built on the first call, C++ guarantees a single
// initialisation even when threads call at once, and every later call returns the same object.
const std::vector<SchemaMigration>& EmbeddedMigrations() {
  // Each migration entry keeps only c_str() pointers, so these strings must outlive the list. As
  // statics declared before `migrations`, they are built first and destroyed after it; since they
  // are never modified, the pointers stay valid for the whole run.
  static const std::string base_v1 = BaseSqlV1();
  static const std::string quintaro_v1 = QuintaroSqlV1();
  // One entry: step number 1, a description, and the base and Quintaro scripts in that order. The
  // strings any added entry points to need the same static lifetime as above.
  static const std::vector<SchemaMigration> migrations = {
      {1, "both databases: every table, the controller queue and the seed rows", base_v1.c_str(),
       quintaro_v1.c_str()},
  };
  // The reference stays valid after return because `migrations` is static.
  return migrations;
}
