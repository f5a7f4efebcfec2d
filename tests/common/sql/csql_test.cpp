/*
 * Checks CSQL, the CSQLConsulta cursor and ExecSqlTextoLongo against the SQLite database files
 * kept under the data directory named in the INI files. Each test runs in CsqlTest, which writes
 * both INI files, resets the process context and installs a TestWindow. A test can then see the
 * close requests and stop event that failed calls raise, and read the log file that UseLog starts
 * at a chosen level. The cases cover single-value queries, cursor field conversion, prepared
 * inserts with long text and bytes, connection limits, and writers in several threads or
 * processes, including lock waits.
 */
#include "common/sql/csql.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/log.h"
#include "common/process_context.h"
#include "common/profile.h"
#include "common/sql/embedded.h"
#include "common/sql/sqlite_driver.h"
#include "tests/support/temp_dir.h"

namespace {

// Records each text sent to the window under a mutex, because connections in other threads may
// send. It counts close requests in an atomic that tests reset and read directly.
class TestWindow : public IWindowSink {
 public:
  void SendText(std::string_view text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.emplace_back(text);
  }
  void RequestClose() override { ++closes; }
  // Returns a copy taken under the lock, so the caller can inspect it while senders keep
  // appending.
  std::vector<std::string> texts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
  }
  std::atomic<int> closes{0};

 private:
  std::mutex mutex_;
  std::vector<std::string> texts_;
};

// A working directory with BMorvanta.ini and Skelvane.ini, the process log writing
// into it at the chosen level, and a window that counts close requests.
class CsqlTest : public ::testing::Test {
 protected:
  // The INI files are written before the context is reset and given the window. DiretorioDados
  // "dados" makes dir_/dados the directory that DataFile points into.
  void SetUp() override {
    for (const char* ini : {kIniBMorvanta, kIniSkelvane}) {
      profile::WriteInt(dir_ / ini, "Debug", "NivelLog", 9);
      profile::WriteInt(dir_ / ini, "Debug", "GravaLN01", 1);
      profile::WriteText(dir_ / ini, "BancoDados", "DiretorioDados", "dados");
    }
    Process().ResetForTest();
    Process().SetWindow(&window_);
    Process().SetWindowReady(true);
  }
  // The log is uninstalled while log_ still owns it, since fixture members are destroyed only
  // after TearDown returns.
  void TearDown() override {
    InstallLog(nullptr);
    Process().ResetForTest();
  }

  // (Re)starts the log of `program` at `level`.
  void UseLog(LogProgram program, int level) {
    // The old log is uninstalled first, so none is active while the level is rewritten. The new
    // CLog is built only once the INI holds the new level.
    InstallLog(nullptr);
    const char* ini = program == LogProgram::Gateway ? kIniBMorvanta : kIniSkelvane;
    profile::WriteInt(dir_ / ini, "Debug", "NivelLog", level);
    log_ = std::make_unique<CLog>(program, dir_.path());
    InstallLog(log_.get());
  }

  std::string LogText() const {
    // Binary mode keeps the CRLF line ends that the expected log lines end with.
    std::ifstream in(log_->current_path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  bool ShutdownRequested() const { return Process().stop_event.IsSet(); }

  // EXPECT rather than ASSERT, since a gtest ASSERT cannot return a value from this helper. A
  // failed connect still hands back the CSQL.
  std::unique_ptr<CSQL> Connect(const char* database, SqlProgram program = SqlProgram::Gateway) {
    auto csql = std::make_unique<CSQL>(program, dir_.path());
    EXPECT_TRUE(csql->Conecta(database, "bMorvanta", "senha", "servidor"));
    return csql;
  }

  std::string DataFile(const char* database) const { return EmbeddedDatabasePath(dir_ / "dados", database); }

  TempDir dir_;
  TestWindow window_;
  std::unique_ptr<CLog> log_;
};

// Each case goes through both functions, and the context and close count are reset before every
// call, so shutdown and closes reflect that call alone. Where no usable value comes back,
// ExecSqlRetLong gives 0 and ExecSqlRetLongOuMenos1 gives -1. Only a failed query, or a statement
// with no column to read, sets the stop event and sends one close request.
TEST_F(CsqlTest, RetLongResultsAndFailurePolicy) {
  UseLog(LogProgram::Gateway, 9);
  auto csql = Connect(kDbBase);
  // This single tEvt01 row gets NrSeq 1, which the count case and the 'a1' case rely on.
  ASSERT_TRUE(csql->ExecSqlCmd("insert into tEvt01 (Post) values ('A1')"));
  struct Case {
    const char* sql;
    int32_t value;          // ExecSqlRetLong
    int32_t value_variant;  // ExecSqlRetLongOuMenos1
    bool shutdown;
  } cases[] = {
      {"select count(*) from tEvt02", 0, 0, false},                  // empty table: a row with 0
      {"select NrSeq from tEvt01 where NrSeq = -5", 0, -1, false},    // no row
      {"select max(NrSeq) from tEvt02", 0, -1, false},                // NULL ends the read
      {"select 'abc'", 0, -1, false},                                 // does not convert
      {"select 5000000000", 0, -1, false},                            // out of 32 bits
      {"select count(*) + 41 from tEvt01", 42, 42, false},
      {"select ' -7 '", -7, -7, false},                               // text holding a number
      {"select NrSeq from tEvt01 where Post = 'a1'", 1, 1, false},    // case-insensitive text
      {"select count(*) from tNaoExiste", 0, -1, true},               // failed query
      {"insert into tEvt02 (Post) values ('x')", 0, -1, true},        // no column to read
  };
  for (const Case& c : cases) {
    for (bool variant : {false, true}) {
      SCOPED_TRACE(std::string(c.sql) + (variant ? " (OuMenos1)" : ""));
      Process().ResetForTest();
      Process().SetWindow(&window_);
      window_.closes = 0;
      int32_t got = variant ? csql->ExecSqlRetLongOuMenos1(c.sql) : csql->ExecSqlRetLong(c.sql);
      EXPECT_EQ(got, variant ? c.value_variant : c.value);
      EXPECT_EQ(ShutdownRequested(), c.shutdown);
      EXPECT_EQ(window_.closes.load(), c.shutdown ? 1 : 0);
    }
  }
}

// At level 4, a missing row leaves no trace in the log. At level 5, ExecSqlRetLong logs its start
// with the statement, the no-row note and the value it returns.
TEST_F(CsqlTest, NoRowIsLoggedAtLevelFiveOnly) {
  const char* kNoRow = "select NrSeq from tEvt01 where NrSeq = -5";
  UseLog(LogProgram::Gateway, 4);
  auto csql = Connect(kDbBase);
  EXPECT_EQ(csql->ExecSqlRetLongOuMenos1(kNoRow), -1);
  EXPECT_EQ(LogText().find("Sem nada a retornar"), std::string::npos);
  EXPECT_EQ(LogText().find("Erro"), std::string::npos);
  EXPECT_TRUE(window_.texts().empty());  // nothing at level 1

  // The log restarts at level 5 while the same connection stays open.
  UseLog(LogProgram::Gateway, 5);
  EXPECT_EQ(csql->ExecSqlRetLong(kNoRow), 0);
  std::string log = LogText();
  EXPECT_NE(log.find("]ExecSqlRetLong INICIO select NrSeq from tEvt01 where NrSeq = -5\r\n"), std::string::npos);
  EXPECT_NE(log.find("]ExecSqlRetLong - Sem nada a retornar\r\n"), std::string::npos);
  EXPECT_NE(log.find("]ExecSqlRetLong ret=0 FINAL\r\n"), std::string::npos);
  EXPECT_FALSE(ShutdownRequested());
}

// At level 3, a failed ExecSqlCmd returns false, requests one close and leaves exactly one error
// record.
TEST_F(CsqlTest, SyntaxErrorLogsErrorRecordsAndClosesTheProgram) {
  UseLog(LogProgram::Gateway, 3);
  auto csql = Connect(kDbBase);
  EXPECT_FALSE(csql->ExecSqlCmd("updte tPost set Fila = 0"));
  EXPECT_TRUE(ShutdownRequested());
  EXPECT_EQ(window_.closes.load(), 1);
  std::string log = LogText();
  // In this order, the statement shown as the caller wrote it.
  const char* expected[] = {
      "] ExecSqlCmd INICIO [updte tPost set Fila = 0]\r\n",
      "][CSQL][myHandleResult] Erro executando sql\r\n",
      "]\nErrorInfo:  HResult: 0x80040e14\n\r\n",
      "]\nErrorInfo:  Description: ",
      "]ExecSqlCmd - Erro executando sql\r\n",
      "]ExecSqlCmd FINAL\r\n",
  };
  // at moves to each match, so every line must come at or after the previous one. A missing line
  // leaves at unchanged, so the remaining lines are still checked.
  size_t at = 0;
  for (const char* line : expected) {
    size_t found = log.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << "\nin:\n" << log;
    if (found != std::string::npos) at = found;
  }
  ASSERT_EQ(csql->UltimosErros().size(), 1u);
  EXPECT_FALSE(csql->UltimosErros()[0].description.empty());
}

TEST_F(CsqlTest, ReplicationClientDifferences) {
  UseLog(LogProgram::Skelvane, 9);
  // Built as SqlProgram::Skelvane with the Skelvane log, the client whose failure handling this
  // test contrasts with the gateway's.
  auto csql = Connect(kDbBase, SqlProgram::Skelvane);

  // A failed query: logged, 0, no error records, no shutdown; no -1 variant.
  EXPECT_EQ(csql->ExecSqlRetLong("select count(*) from tNaoExiste"), 0);
  EXPECT_EQ(csql->ExecSqlRetLongOuMenos1("select NrSeq from tEvt01 where NrSeq = -5"), 0);
  EXPECT_FALSE(ShutdownRequested());
  std::string log = LogText();
  EXPECT_NE(log.find("]ExecSqlRetLong select count(*) from tNaoExiste\r\n"), std::string::npos);
  EXPECT_NE(log.find("]ExecSqlRetLong - Erro executando procedure\r\n"), std::string::npos);
  EXPECT_NE(log.find("]ExecSqlRetLong - Erro 2 executando procedure\r\n"), std::string::npos);
  EXPECT_EQ(log.find("ErrorInfo"), std::string::npos);

  // A failed statement: error records without the "[CSQL][myHandleResult]" line, shutdown.
  EXPECT_TRUE(csql->ExecSqlCmd("delete from tPost"));
  EXPECT_FALSE(csql->ExecSqlCmd("delete from tNaoExiste"));
  EXPECT_TRUE(ShutdownRequested());
  log = LogText();
  // This client logs INICIO on its own line and the statement on a later line. The gateway puts
  // both on one line.
  EXPECT_NE(log.find("]ExecSqlCmd INICIO\r\n"), std::string::npos);
  EXPECT_NE(log.find("] ExecSqlCmd [delete from tPost]\r\n"), std::string::npos);
  EXPECT_NE(log.find("ErrorInfo:  HResult: 0x80040e14"), std::string::npos);
  EXPECT_EQ(log.find("[CSQL][myHandleResult]"), std::string::npos);
}

// Covers every integer width the cursor fills plus a six-byte text field. Row names its fields
// through a static kCamposSql, whereas the structs further down use a Campos() function, and
// CSQLConsulta is built over both.
struct Row {
  uint8_t u8;
  int16_t i16;
  uint16_t u16;
  int32_t i32;
  uint32_t u32;
  int64_t i64;
  char texto[6];
  static constexpr auto kCamposSql =
      CamposSql(&Row::u8, &Row::i16, &Row::u16, &Row::i32, &Row::u32, &Row::i64, &Row::texto);
};

TEST_F(CsqlTest, CursorConvertsEachFieldAndStopsAtTheFirstBadRow) {
  UseLog(LogProgram::Gateway, 1);
  auto csql = Connect(kDbQuintaro);
  // Every value in range, text cut to the field; numbers from text and into text.
  const char* kGood =
      "select 255, -32768, 65535, -2147483648, 4294967295, 9223372036854775807, 'abcdefgh' "
      "union all select '7', 0, 0, ' 12 ', 0, -1, 123";
  // texto holds five characters plus the terminator, so 'abcdefgh' reads as 'abcde'. The second
  // row turns '7' and ' 12 ' into numbers and 123 into text.
  CSQLConsulta<Row> c;
  ASSERT_TRUE(c.Abre(*csql, kGood));
  ASSERT_TRUE(c.Proxima());
  EXPECT_EQ(c.Registro().u8, 255);
  EXPECT_EQ(c.Registro().i16, -32768);
  EXPECT_EQ(c.Registro().u16, 65535);
  EXPECT_EQ(c.Registro().i32, INT32_MIN);
  EXPECT_EQ(c.Registro().u32, 4294967295u);
  EXPECT_EQ(c.Registro().i64, INT64_MAX);
  EXPECT_STREQ(c.Registro().texto, "abcde");
  ASSERT_TRUE(c.Proxima());
  EXPECT_EQ(c.Registro().u8, 7);
  EXPECT_EQ(c.Registro().i32, 12);
  EXPECT_EQ(c.Registro().i64, -1);
  EXPECT_STREQ(c.Registro().texto, "123");
  EXPECT_FALSE(c.Proxima());

  // Values that do not fit or do not convert end the read at their row.
  const char* kBad[] = {
      "select 256, 0, 0, 0, 0, 0, ''",       "select 0, 32768, 0, 0, 0, 0, ''",
      "select 0, 0, -1, 0, 0, 0, ''",        "select 0, 0, 0, 2147483648, 0, 0, ''",
      "select 0, 0, 0, 0, -1, 0, ''",        "select 0, 0, 0, 0, 0, '12abc', ''",
      "select 0, 0, 0, 0, 0, 0, NULL",       "select 0, 0, 0, 0, 0, 9223372036854775808, ''",
  };
  for (const char* sql : kBad) {
    SCOPED_TRACE(sql);
    CSQLConsulta<Row> bad;
    // A good row comes first, so the first Proxima succeeds. The bad row then ends the read, and
    // any further Proxima stays false.
    ASSERT_TRUE(bad.Abre(*csql, std::string("select 1, 1, 1, 1, 1, 1, 'ok' union all ") + sql));
    EXPECT_TRUE(bad.Proxima());
    EXPECT_FALSE(bad.Proxima());
    EXPECT_STREQ(bad.Registro().texto, "ok");  // the last good row stays
    EXPECT_FALSE(bad.Proxima());
  }
  EXPECT_FALSE(ShutdownRequested());
}

TEST_F(CsqlTest, CursorOverANullInTheThirdRowYieldsTwoRows) {
  UseLog(LogProgram::Gateway, 1);
  auto csql = Connect(kDbBase);
  for (const char* post : {"'A'", "'B'", "NULL", "'D'"}) {
    ASSERT_TRUE(csql->ExecSqlCmd(std::string("insert into tEvt01 (Post) values (") + post + ")"));
  }
  struct Evento {
    int32_t nr_seq;
    char post[16];
    static constexpr auto Campos() { return CamposSql(&Evento::nr_seq, &Evento::post); }
  };
  CSQLConsulta<Evento> c;
  // The NULL Post of the third row ends the read there. 'D' is never reached, and the cursor ends
  // up closed.
  ASSERT_TRUE(c.Abre(*csql, "select NrSeq, Post from tEvt01 (nolock) order by NrSeq"));
  std::vector<std::string> read;
  while (c.Proxima()) read.push_back(c.Registro().post);
  EXPECT_EQ(read, (std::vector<std::string>{"A", "B"}));
  EXPECT_FALSE(c.Aberta());
  EXPECT_FALSE(ShutdownRequested());
}

TEST_F(CsqlTest, WritesOnTheCursorsConnectionBetweenFetches) {
  // The readers handle each row, writing on the same connection, while other
  // connections keep writing too.
  UseLog(LogProgram::Gateway, 1);
  auto reader = Connect(kDbBase);
  auto other = Connect(kDbBase);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(reader->ExecSqlCmd("insert into tEvt01 (Post) values ('E')"));
  struct Evento {
    int32_t nr_seq;
    static constexpr auto Campos() { return CamposSql(&Evento::nr_seq); }
  };
  CSQLConsulta<Evento> c;
  // Every fetch is followed by writes on both connections. The cursor must still yield exactly the
  // three tEvt01 rows, and the three tDupPost rows written through the reader must be visible to
  // the other connection.
  ASSERT_TRUE(c.Abre(*reader, "select NrSeq from tEvt01 order by NrSeq"));
  int rows = 0;
  while (c.Proxima()) {
    ++rows;
    ASSERT_TRUE(other->ExecSqlCmd("insert into tEvt02 (Post) values ('outro')"));
    ASSERT_TRUE(reader->ExecSqlCmd("exec spZeraSequencia 1"));
    ASSERT_TRUE(reader->ExecSqlCmd("insert into tDupPost (Post) values ('tratado')"));
  }
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(other->ExecSqlRetLong("select count(*) from tDupPost"), 3);
  EXPECT_FALSE(ShutdownRequested());
}

TEST_F(CsqlTest, CursorThatCannotOpenReturnsFalseWithoutShutdown) {
  UseLog(LogProgram::Gateway, 1);
  auto csql = Connect(kDbBase);
  struct Dois {
    int32_t a;
    int32_t b;
    static constexpr auto Campos() { return CamposSql(&Dois::a, &Dois::b); }
  };
  // Three kinds of failure: a missing table, one column for two fields, and a syntax error. Each
  // leaves an error record but sets no stop event, unlike a failed ExecSqlCmd.
  for (const char* sql : {"select * from tNaoExiste", "select 1", "selec 1, 2"}) {
    SCOPED_TRACE(sql);
    CSQLConsulta<Dois> c;
    EXPECT_FALSE(c.Abre(*csql, sql));
    EXPECT_FALSE(c.Proxima());
    EXPECT_FALSE(csql->UltimosErros().empty());
  }
  // A CSQL that never connected cannot open a cursor either.
  CSQL never_connected(SqlProgram::Gateway, dir_.path());
  CSQLConsulta<Dois> c;
  EXPECT_FALSE(c.Abre(never_connected, "select 1, 2"));
  EXPECT_FALSE(ShutdownRequested());
}

TEST_F(CsqlTest, DisconnectAndCallsWithoutConnection) {
  UseLog(LogProgram::Gateway, 1);
  // Calling Desconecta twice on a CSQL that never connected leaves it unconnected and raises
  // nothing.
  CSQL csql(SqlProgram::Gateway, dir_.path());
  csql.Desconecta();
  csql.Desconecta();
  EXPECT_FALSE(csql.Conectado());
  EXPECT_FALSE(ShutdownRequested());

  // A call on a connection that is not there fails, and repeats the shutdown request.
  EXPECT_FALSE(csql.ExecSqlCmd("delete from tPost"));
  EXPECT_EQ(csql.ExecSqlRetLongOuMenos1("select 1"), -1);
  EXPECT_TRUE(ShutdownRequested());
  // Two failed calls give two close requests, and the log holds the "No Error Info posted" line.
  EXPECT_EQ(window_.closes.load(), 2);
  EXPECT_NE(LogText().find("No Error Info posted; HResult: 0x8000ffff\n"), std::string::npos);

  ASSERT_TRUE(csql.Conecta(kDbBase, "u", "p", "s"));
  EXPECT_TRUE(csql.Conectado());
  ASSERT_TRUE(csql.Conecta(kDbQuintaro, "u", "p", "s"));  // releases the first connection
  EXPECT_STREQ(csql.Database(), kDbQuintaro);
  // Disconnecting twice after a real connection is harmless too.
  csql.Desconecta();
  csql.Desconecta();
  EXPECT_FALSE(csql.Conectado());
}

// The limit is 49 characters for each of database, user, password and server. Any longer text
// fails Conecta without logging a connect error or requesting a shutdown, and Server() stays
// empty.
TEST_F(CsqlTest, ConnectionTextsLongerThan49CharactersAreRefused) {
  UseLog(LogProgram::Gateway, 9);
  const std::string ok49(49, 's');
  const std::string long50(50, 'x');
  const std::string huge(100000, 'y');
  struct Case {
    std::string database, user, password, server;
  } refused[] = {
      {long50, "u", "p", "s"}, {kDbBase, long50, "p", "s"}, {kDbBase, "u", long50, "s"},
      {kDbBase, "u", "p", long50}, {kDbBase, "u", "p", huge},
  };
  for (const Case& c : refused) {
    CSQL csql(SqlProgram::Gateway, dir_.path());
    EXPECT_FALSE(csql.Conecta(c.database, c.user, c.password, c.server));
    EXPECT_FALSE(csql.Conectado());
    EXPECT_STREQ(csql.Server(), "");
  }
  EXPECT_FALSE(ShutdownRequested());
  EXPECT_EQ(LogText().find("Erro ao Conectar DB"), std::string::npos);

  CSQL csql(SqlProgram::Gateway, dir_.path());
  EXPECT_TRUE(csql.Conecta(kDbBase, ok49, ok49, ok49));  // the server is not used
  EXPECT_STREQ(csql.Server(), ok49.c_str());
}

// Each case resets the context and rewrites Driver before building its CSQL, so the failure and
// its shutdown belong to that case. The cases are an unknown database under the sqlite driver and
// the odbc driver for a known database.
TEST_F(CsqlTest, ConnectFailuresFollowThePolicy) {
  UseLog(LogProgram::Gateway, 1);
  struct Case {
    const char* driver;
    const char* database;
  } cases[] = {{"sqlite", "dbOutro"}, {"odbc", kDbBase}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.driver) + " " + c.database);
    Process().ResetForTest();
    profile::WriteText(dir_ / kIniBMorvanta, "BancoDados", "Driver", c.driver);
    CSQL csql(SqlProgram::Gateway, dir_.path());
    EXPECT_FALSE(csql.Conecta(c.database, "u", "p", "s"));
    EXPECT_TRUE(ShutdownRequested());
    EXPECT_NE(LogText().find("]Erro ao Conectar DB\r\n"), std::string::npos);
  }
  // Database names compare without regard to case.
  profile::WriteText(dir_ / kIniBMorvanta, "BancoDados", "Driver", "SQLite");
  // The driver is spelled 'SQLite' here and the connect still succeeds.
  CSQL csql(SqlProgram::Gateway, dir_.path());
  EXPECT_TRUE(csql.Conecta("DBQUINTARO", "u", "p", "s"));
}

// Both connections reach tables of either database by plain name or by a dbquintaro.dbo or
// dbBase.dbo prefix. A write through one connection is seen by the other.
TEST_F(CsqlTest, BothDatabasesAreReachableFromEitherConnection) {
  UseLog(LogProgram::Gateway, 1);
  auto base = Connect(kDbBase);
  auto central = Connect(kDbQuintaro);
  ASSERT_TRUE(central->ExecSqlCmd("insert into tVeiculo (IdTerminal, Placas) values (77, 'ABC1234')"));
  EXPECT_EQ(base->ExecSqlRetLong("select count(*) from dbquintaro.dbo.tVeiculo (nolock)"), 1);
  // A name qualified with the connection's own database works too.
  EXPECT_EQ(central->ExecSqlRetLong("select count(*) from dbquintaro.dbo.tVeiculo (nolock)"), 1);
  EXPECT_EQ(base->ExecSqlRetLong("select count(*) from dbBase.dbo.tEvt02"), 0);
  // Unqualified tVeiculo on the base connection finds the row inserted through the other database,
  // and 'abc1234' matches 'ABC1234'.
  EXPECT_EQ(base->ExecSqlRetLong("select IdTerminal from tVeiculo where Placas = 'abc1234'"), 77);
  ASSERT_TRUE(base->ExecSqlCmd("insert into tEvt02 (Post) values ('FF')"));
  EXPECT_EQ(central->ExecSqlRetLong("select count(*) from tEvt02"), 1);
  EXPECT_FALSE(ShutdownRequested());
}

TEST_F(CsqlTest, SeveralStatementsRunAsOneUnit) {
  UseLog(LogProgram::Gateway, 1);
  auto csql = Connect(kDbBase);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(csql->ExecSqlCmd("insert into tDupPost (Post) values ('p')"));
  ASSERT_TRUE(csql->ExecSqlCmd("truncate table tDupPost"));
  EXPECT_EQ(csql->ExecSqlRetLong("select count(*) from tDupPost"), 0);
  ASSERT_TRUE(csql->ExecSqlCmd("insert into tDupPost (Post) values ('p')"));
  // A max of 1 after three earlier rows shows that the numbering restarted, not just that the rows
  // were deleted.
  EXPECT_EQ(csql->ExecSqlRetLong("select max(NroSeq) from tDupPost"), 1);  // identity restarted

  // The same for a table of the other database, reached from this connection.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(csql->ExecSqlCmd("insert into tCmdPost (Post) values ('p')"));
  ASSERT_TRUE(csql->ExecSqlCmd("truncate table dbquintaro.dbo.tCmdPost"));
  ASSERT_TRUE(csql->ExecSqlCmd("insert into tCmdPost (Post) values ('p')"));
  EXPECT_EQ(csql->ExecSqlRetLong("select max(NumSeq) from tCmdPost"), 1);
}

TEST_F(CsqlTest, ProceduresRunAsOneUnitAndUnknownOnesFail) {
  UseLog(LogProgram::Gateway, 1);
  auto csql = Connect(kDbBase);
  EXPECT_TRUE(csql->ExecSqlCmd("exec spZeraSequencia 1"));
  EXPECT_EQ(csql->ExecSqlRetLong("exec spCarregaModRas 600, 'ModCom07'"), 1);  // its value
  EXPECT_FALSE(ShutdownRequested());

  // The second event of the batch names no module: the first one is not kept either.
  std::string batch = "exec spCCInsere20EvtMR 600,'ModCom01','p1',5000,'Nada','p2',5000";
  // After idBase come two module, post and number triples. The 18 empty triples with -1 bring the
  // count to 20 events.
  for (int i = 0; i < 18; ++i) batch += ",'','',-1";
  EXPECT_FALSE(csql->ExecSqlCmd(batch));
  EXPECT_TRUE(ShutdownRequested());
  // Reset so the next shutdown check reflects only the unknown procedure.
  Process().ResetForTest();
  EXPECT_EQ(csql->ExecSqlRetLong("select count(*) from TEvtPostCtrl01"), 0);

  EXPECT_FALSE(csql->ExecSqlCmd("exec spNaoExiste 1, 'x'"));
  EXPECT_TRUE(ShutdownRequested());
  EXPECT_NE(LogText().find("spNaoExiste"), std::string::npos);
}

// The post text of at least 100000 characters carries quotes and CRLFs. They reach the table
// unchanged because they are bound to a ? parameter rather than placed in the SQL text.
TEST_F(CsqlTest, PreparedInsertWithLongTextAndBytes) {
  UseLog(LogProgram::Gateway, 1);
  auto csql = Connect(kDbBase);
  std::string post;
  for (int i = 0; post.size() < 100000; ++i) post += "#5,3,1" + std::to_string(i % 10) + "'s\r\n";
  EXPECT_EQ(ExecSqlTextoLongo(*csql,
                              "insert into [TEvtPostCtrl01] (idBase, ModCom, Post, DHEntrada ) "
                              "VALUES (?,?,?,GetDate())",
                              {SqlParam::Int(600), SqlParam::Str("ModCom01"), SqlParam::LongStr(post)}),
            ResultadoTextoLongo::Ok);
  const uint8_t bytes[16] = {0, 1, 2, 0x10, 0x27, 0x7f, 0x80, 0xff, 0, 0, 9, 8, 7, 6, 5, 0};
  EXPECT_EQ(ExecSqlTextoLongo(*csql, "insert into tView (Versao, Tamanho, Buffer) values (1, 16, ?)",
                              {SqlParam::Blob(bytes)}),
            ResultadoTextoLongo::Ok);

  // The stored values are read straight from the data file with sqlite3, bypassing CSQL. The post
  // is compared using its byte length, and the blob byte for byte, zero bytes included.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(DataFile(kDbBase).c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "select Post, (select Buffer from tView), idBase, ModCom from TEvtPostCtrl01", -1,
                               &st, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                        static_cast<size_t>(sqlite3_column_bytes(st, 0))),
            post);
  ASSERT_EQ(sqlite3_column_bytes(st, 1), 16);
  EXPECT_EQ(std::memcmp(sqlite3_column_blob(st, 1), bytes, 16), 0);
  EXPECT_EQ(sqlite3_column_int(st, 2), 600);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)), "ModCom01");
  sqlite3_finalize(st);
  sqlite3_close(db);

  struct Case {
    const char* sql;
    std::vector<SqlParam> values;
    ResultadoTextoLongo expected;
  } failures[] = {
      {"insert into tView (Buffer) values (?) top", {SqlParam::Int(1)}, ResultadoTextoLongo::ErroCreate},
      {"insert into tNaoExiste (a) values (?)", {SqlParam::Int(1)}, ResultadoTextoLongo::ErroPrepare},
      {"insert into tView (Versao, Tamanho) values (?, ?)", {SqlParam::Int(1)}, ResultadoTextoLongo::ErroPrepare},
      // tNroSeq rows of table 1 exist from the installation: the key is taken.
      {"insert into tNroSeq (idTabela, idThread, NroSeq) values (?, ?, 0)",
       {SqlParam::Int(1), SqlParam::Str("1")},
       ResultadoTextoLongo::ErroExecucao},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(ExecSqlTextoLongo(*csql, c.sql, c.values), c.expected);
    EXPECT_FALSE(csql->UltimosErros().empty());
  }
  EXPECT_FALSE(ShutdownRequested());
  EXPECT_NE(LogText().find("]ExecSqlTextoLongo - Erro executando sql [insert into tNroSeq"), std::string::npos);
  // Without a connection, building the statement fails first, so the result is ErroCreate.
  CSQL never_connected(SqlProgram::Gateway, dir_.path());
  EXPECT_EQ(ExecSqlTextoLongo(never_connected, "insert into tView (Buffer) values (?)", {SqlParam::Int(1)}),
            ResultadoTextoLongo::ErroCreate);
}

// Rows each writer inserts; the totals below expect exactly twice this.
constexpr int kRowsPerWriter = 400;

// Results are ignored here; the final count is what detects a lost insert.
void WriteRows(CSQL& csql, const char* tag) {
  for (int i = 0; i < kRowsPerWriter; ++i) {
    csql.ExecSqlCmd(std::string("insert into tEvt01 (Post) values ('") + tag + std::to_string(i) + "')");
  }
}

TEST_F(CsqlTest, TwoThreadsWithTheirOwnConnectionsLoseNothing) {
  UseLog(LogProgram::Gateway, 1);
  std::vector<std::thread> threads;
  for (const char* tag : {"a", "b"}) {
    threads.emplace_back([this, tag] {
      // Each thread builds and connects its own CSQL. A thread whose connect fails writes nothing,
      // and the count shows it.
      CSQL csql(SqlProgram::Gateway, dir_.path());
      if (csql.Conecta(kDbBase, "u", "p", "s")) WriteRows(csql, tag);
    });
  }
  for (std::thread& t : threads) t.join();
  auto csql = Connect(kDbBase);
  EXPECT_EQ(csql->ExecSqlRetLong("select count(*) from tEvt01"), 2 * kRowsPerWriter);
  EXPECT_FALSE(ShutdownRequested());
}

TEST_F(CsqlTest, TwoProcessesCreatingAndWritingAtOnceLoseNothing) {
  UseLog(LogProgram::Gateway, 1);
  // Both start on a data directory that does not exist yet.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CSQL csql(SqlProgram::Gateway, dir_.path());
    bool ok = csql.Conecta(kDbBase, "u", "p", "s");
    if (ok) WriteRows(csql, "filho");
    _exit(ok && !Process().stop_event.IsSet() ? 0 : 1);
  }
  {
    CSQL csql(SqlProgram::Gateway, dir_.path());
    ASSERT_TRUE(csql.Conecta(kDbBase, "u", "p", "s"));
    WriteRows(csql, "pai");
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  auto csql = Connect(kDbBase);
  EXPECT_EQ(csql->ExecSqlRetLong("select count(*) from tEvt01"), 2 * kRowsPerWriter);
  EXPECT_EQ(csql->ExecSqlRetLong("select count(*) from tVersaoEsquema"), 1);
  EXPECT_FALSE(ShutdownRequested());
}

TEST_F(CsqlTest, TransactionsFromBothDatabasesAtOnceDoNotDeadlock) {
  // Procedures and multi-statement texts lock both files; a connection to either
  // database must take them in the same order.
  UseLog(LogProgram::Gateway, 1);
  // The 3000 ms wait is written before any connection in this test is built.
  profile::WriteInt(dir_ / kIniBMorvanta, "BancoDados", "EsperaOcupadoMs", 3000);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  struct Writer {
    const char* database;
    const char* sql;
  } writers[] = {{kDbBase, "truncate table tDupPost"},
                 {kDbQuintaro, "truncate table tCmdPost"},
                 {kDbBase, "exec spZeraSequencia 2"},
                 {kDbQuintaro, "truncate table dbBase.dbo.tComandoReplicador"}};
  for (const Writer& w : writers) {
    // Each thread connects to its own database and repeats one statement that locks both files 150
    // times. Connect failures and call failures both count.
    threads.emplace_back([this, w, &failures] {
      CSQL csql(SqlProgram::Gateway, dir_.path());
      if (!csql.Conecta(w.database, "u", "p", "s")) {
        ++failures;
        return;
      }
      for (int i = 0; i < 150; ++i) {
        if (!csql.ExecSqlCmd(w.sql)) ++failures;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_FALSE(ShutdownRequested());
}

TEST_F(CsqlTest, LockHeldBeyondTheBusyTimeOutIsAFailedCall) {
  UseLog(LogProgram::Gateway, 1);
  // The 300 ms busy wait is written before Connect, so this connection is built after it is in
  // place.
  profile::WriteInt(dir_ / kIniBMorvanta, "BancoDados", "EsperaOcupadoMs", 300);
  auto csql = Connect(kDbBase);

  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(DataFile(kDbBase).c_str(), &holder), SQLITE_OK);
  // BEGIN IMMEDIATE on a separate sqlite3 handle takes the write lock that CSQL's insert has to
  // wait for.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  // Released within the time-out: the call waits and succeeds.
  std::thread release([holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
  });
  EXPECT_TRUE(csql->ExecSqlCmd("insert into tEvt01 (Post) values ('espera')"));
  release.join();
  EXPECT_FALSE(ShutdownRequested());

  // Held beyond it: the call fails after waiting, with the failure policy.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(csql->ExecSqlCmd("insert into tEvt01 (Post) values ('desiste')"));
  EXPECT_FALSE(csql->ExecSqlCmd("exec spZeraSequencia 1"));
  auto waited = std::chrono::steady_clock::now() - start;
  // Both failed calls wait out the time-out. Checking against 250 ms each leaves slack below the
  // configured 300.
  EXPECT_GE(waited, std::chrono::milliseconds(2 * 250));
  EXPECT_TRUE(ShutdownRequested());
  // SQLite's own error text reaches the log.
  EXPECT_NE(LogText().find("database is locked"), std::string::npos);
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
}

}  // namespace
