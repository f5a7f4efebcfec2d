/*
 * Tests the embedded stored procedures against a freshly migrated database pair: lookup by name,
 * argument checking and conversion, and what each procedure writes or returns. Every test migrates
 * new files in SetUp and installs a manual clock at kMorning, so each timestamp a procedure stores
 * reads as that same instant. Procedures are called through Run, which wraps each call in a
 * savepoint and undoes failed calls. Their effects are then read back through the base connection
 * with Q. The last test first sends caller-formatted statement text through TranslateTsql, then
 * runs the procedure name and arguments it yields.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/clock.h"
#include "common/sql/embedded.h"
#include "common/sql/embedded_tables.h"
#include "common/sql/tsql_translate.h"
#include "tests/common/sql/embedded_fixture.h"

namespace {

// Short aliases keep the long argument lists below readable; each call builds one ProcArg.
constexpr auto I = IntArg;
constexpr auto T = TextArg;

// A default ProcArg is what the procedures report as a NULL argument, as the "argument 2 is NULL"
// case shows.
ProcArg Null() { return ProcArg{}; }

constexpr int64_t kMorning = 1'709'287'506'000;  // 2024-03-01 10:05:06 UTC
// Four hours (14,400,000 ms) after kMorning lands in the second half of the UTC day, which sends
// module 03's rows to its _02 half-day table.
constexpr int64_t kAfternoon = kMorning + 4 * 3600 * 1000;

class EmbeddedProcedures : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts from the full schema; a failed migration stops the test before any
    // procedure runs.
    ASSERT_TRUE(dbs_.Migrate());
    SetClock(&clock_);
  }
  // clock_ is destroyed with the fixture, so the global clock is reset here so that nothing keeps
  // a pointer to it after the test.
  void TearDown() override { SetClock(nullptr); }

  // Runs a procedure the way the driver does: inside a savepoint, rolled back on failure.
  ProcResult Run(const char* name, const std::vector<ProcArg>& args, sqlite3* db = nullptr) {
    // Calls default to the base connection; the central connection is passed explicitly only to
    // show that procedures still write the base file.
    if (db == nullptr) db = dbs_.base();
    EmbeddedProcedureFn fn = FindEmbeddedProcedure(name);
    if (fn == nullptr) {
      ADD_FAILURE() << "no procedure " << name;
      return ProcResult::Fail("missing");
    }
    EmbeddedDbs::Exec(db, "SAVEPOINT proc");
    ProcResult r = fn(db, args);
    // ROLLBACK TO undoes only the procedure's writes, and RELEASE always follows so no savepoint
    // is left open for the next call.
    if (!r.ok) EmbeddedDbs::Exec(db, "ROLLBACK TO proc");
    EmbeddedDbs::Exec(db, "RELEASE proc");
    return r;
  }

  // Reads always go through the base connection, with columns joined by '|' and rows by ';', so
  // "1|2;3|4" is two rows of two columns.
  std::string Q(const std::string& sql) { return EmbeddedDbs::Joined(EmbeddedDbs::Rows(dbs_.base(), sql), "|"); }
  void X(const std::string& sql) { ASSERT_TRUE(EmbeddedDbs::Exec(dbs_.base(), sql)); }

  // 20 triples, the given ones first and the empty ones after them.
  static std::vector<ProcArg> Batch(int64_t base, std::vector<std::vector<ProcArg>> triples,
                                    std::vector<ProcArg> empty) {
    std::vector<ProcArg> args = {I(base)};
    for (auto& t : triples) args.insert(args.end(), t.begin(), t.end());
    while (args.size() < 61) args.insert(args.end(), empty.begin(), empty.end());
    return args;
  }

  // Built before clock_. Its constructor sets TZ to UTC, so stored timestamps print in UTC.
  EmbeddedDbs dbs_;
  ManualClock clock_{kMorning};
};

TEST_F(EmbeddedProcedures, FoundByNameWithoutRegardToCase) {
  const std::vector<std::string_view> all = {
      "spCCInserePost",   "spcMarcaEmTratamento", "spCCInsere20EvtMR", "spCCInsere20EvtRepli",
      "spZeraSequencia",  "spZeraCopiaTabelas",   "spInsereIPVeic",    "spInsereIPVeicTC",
      "spInsereIPSeq",    "spCarregaModRas",      "spCTipoCelular",    "spEInserePostRep",
      "spInsereModRas"};
  // The list is compared in order, so adding a procedure means adding it here in registration
  // order.
  EXPECT_EQ(EmbeddedProcedureNames(), all);
  for (const char* name : {"SPCMARCAEMTRATAMENTO", "spcmarcaemtratamento", "SpCcInserePost"}) {
    EXPECT_NE(FindEmbeddedProcedure(name), nullptr) << name;
  }
  // The TC variant is a distinct body, not a prefix match of spInsereIPVeic.
  EXPECT_NE(FindEmbeddedProcedure("spInsereIPVeic"), FindEmbeddedProcedure("spInsereIPVeicTC"));
  // Lookup needs the whole name: a prefix of a real name, a name with a suffix added, the empty
  // string and unlisted names all return null.
  for (const char* name : {"", "spInsereIPVei", "spInsereIPVeicT", "spInsereIPVeicTCX", "xp_cmdshell"}) {
    EXPECT_EQ(FindEmbeddedProcedure(name), nullptr) << name;
  }
}

TEST_F(EmbeddedProcedures, ArgumentsOfTheWrongNumberOrKindAreRefused) {
  struct Case {
    const char* proc;
    std::vector<ProcArg> args;
    const char* error;
  };
  // An empty error string marks a case that must succeed; here, a batch whose vehicles are all -1
  // has nothing to store.
  const std::vector<Case> cases = {
      {"spCCInserePost", {I(600), I(1), T("C"), T("02AB03"), I(7)}, "expects 6 arguments, 5 given"},
      {"spcMarcaEmTratamento", {I(600), Null()}, "argument 2 is NULL"},
      {"spcMarcaEmTratamento", {I(600), T("12x")}, "argument 2 is not an integer"},
      {"spZeraSequencia", {}, "expects 1 arguments, 0 given"},
      {"spZeraCopiaTabelas", {I(3)}, "table set 3 does not exist"},
      {"spInsereIPVeic", {I(600), T("1.2.3.4"), I(7), I(9000), I(0)}, "table set 0"},
      {"spInsereIPSeq", {I(600), Null(), I(9000), I(1), I(1)}, "argument 2 is NULL, a text"},
      {"spCCInsere20EvtMR", {I(600), T("ModCom01"), T("p")}, "up to 20 triples, 3 arguments"},
      {"spCCInsere20EvtMR", Batch(600, {{T("ModCom1"), T("p"), I(7)}}, {T(""), T(""), I(-1)}),
       "argument 2 'ModCom1' is not a module"},
      {"spCCInsere20EvtRepli", Batch(600, {}, {T(""), I(-1), I(0)}), ""},  // nothing to store
      {"spCCInsere20EvtRepli", std::vector<ProcArg>(64, I(0)), "up to 20 triples, 64 arguments"},
      {"spCarregaModRas", {I(600)}, "expects 2 arguments"},
      {"spEInserePostRep", {I(600), T("E"), I(7), I(0), I(1), T("p"), T("ip"), I(1)}, "expects 9"},
      {"spInsereModRas", {I(1), I(100), I(0)}, "module 100 is out of range"},
  };
  // For a failure, the message must begin with the procedure's name and contain the expected
  // fragment anywhere after it.
  for (const Case& c : cases) {
    const ProcResult r = Run(c.proc, c.args);
    if (*c.error == '\0') {
      EXPECT_TRUE(r.ok) << c.proc << ": " << r.error;
      continue;
    }
    EXPECT_FALSE(r.ok) << c.proc;
    EXPECT_EQ(r.error.rfind(c.proc, 0), 0u) << r.error;
    EXPECT_NE(r.error.find(c.error), std::string::npos) << c.proc << ": " << r.error;
  }
  // None of the refused calls left a row behind, including the MR batch that failed on its module
  // name.
  EXPECT_EQ(Q("SELECT count(*) FROM TEvtPostCtrl01"), "0");
}

TEST_F(EmbeddedProcedures, NumbersGivenAsTextAndTextGivenAsNumbersAreConverted) {
  // The text " 001" and "02" are read as integers 1 and 2, and the description is built as
  // "ModCom" plus the module in two digits.
  ASSERT_TRUE(Run("spInsereModRas", {T(" 001"), T("02"), I(1)}).ok);
  // The integer 5 in the text position is stored as Tipo, read back as "5".
  ASSERT_TRUE(Run("spEInserePostRep", {I(600), I(5), I(7), I(0), I(1), T("p"), T("ip"), I(1), I(0)}).ok);
  EXPECT_EQ(Q("SELECT idBase, ModCom, Descr, CCRO FROM tModRas"), "1|2|ModCom02|1");
  EXPECT_EQ(Q("SELECT Tipo FROM tPostReplicado"), "5");
}

TEST_F(EmbeddedProcedures, InserePostQueuesTheFrameForTheController) {
  const ProcResult r =
      Run("spCCInserePost", {I(600), I(4711), T("C"), T("02613F10100310"), I(123456), I(200)});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(r.has_value);
  EXPECT_EQ(Q("SELECT NroSeq, idBase, idCC, Tipo, Frame, idVeiculo, CodComando, DHEntrada, Consumido, "
              "DHConsumo FROM tFilaControlador"),
            "1|600|4711|C|02613F10100310|123456|200|2024-03-01 10:05:06.000|0|NULL");
}

TEST_F(EmbeddedProcedures, MarcaEmTratamentoTakesTheCommandOutOfTheWritersSelection) {
  X("INSERT INTO tPost (idBase, idVeic, TipoPost, ModCom, Fila, Post) VALUES "
    "(600, 7, 'C', 255, 0, 'a'), (600, 8, 'C', 255, 0, 'b'), (601, 9, 'C', 255, 0, 'c')");
  // The writer's own selection of the next command for base 600; a command whose Fila is no longer
  // 0 drops out of it.
  const char* selection =
      "SELECT NroSeq FROM tPost AS a WHERE (idBase = 600) AND (TipoPost = 'C') AND (ModCom = 255) "
      "AND (Fila = 0) AND (idVeic NOT IN (SELECT DISTINCT idVeiculo FROM tComandoPralto)) "
      "ORDER BY NroSeq LIMIT 1";
  EXPECT_EQ(Q(selection), "1");
  // Marking row 1 sets its Fila to 1 and stamps DHUpdate, so the selection moves on to row 2.
  ASSERT_TRUE(Run("spcMarcaEmTratamento", {I(600), I(1)}).ok);
  EXPECT_EQ(Q(selection), "2");
  ASSERT_TRUE(Run("spcMarcaEmTratamento", {I(600), I(3)}).ok);  // another base's row: untouched
  EXPECT_EQ(Q("SELECT NroSeq, Fila, DHUpdate FROM tPost ORDER BY NroSeq"),
            "1|1|2024-03-01 10:05:06.000;2|0|NULL;3|0|NULL");
}

TEST_F(EmbeddedProcedures, Insere20EvtMRWritesEachRealTripleToItsModulesControlTable) {
  // Apostrophes, commas and CR LF must be stored verbatim, which shows the text is bound rather
  // than spliced into SQL.
  const std::string quoted = "#0,3,1#5,2,9A#26,9,it's 'ok'\r\n";
  // CodMsg is the third value divided by 1000: 154000 gives 154 and 146003 gives 146. A triple
  // with -1 is skipped, so ModCom02 gets no row.
  ProcResult r = Run("spCCInsere20EvtMR",
                     Batch(600,
                           {{T("ModCom01"), T(quoted), I(154000)},
                            {T("ModCom02"), T("skipped"), I(-1)},
                            {T("ModCom07"), T("#5,2,92"), I(146003)},
                            {T("ModCom03"), T("morning"), I(7)}},
                           {T(""), T(""), I(-1)}));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(Q("SELECT NroSeq, idBase, ModCom, Post, DHEntrada, CodMsg FROM TEvtPostCtrl01"),
            "1|600|ModCom01|" + quoted + "|2024-03-01 10:05:06.000|154");
  EXPECT_EQ(Q("SELECT count(*) FROM TEvtPostCtrl02"), "0");
  // Module 07 had no tables: they were created.
  EXPECT_EQ(Q("SELECT ModCom, Post, CodMsg FROM TEvtPostCtrl07"), "ModCom07|#5,2,92|146");
  EXPECT_EQ(Q("SELECT count(*) FROM TEvtPost07"), "0");
  // Module 03 goes to its half-day table.
  EXPECT_EQ(Q("SELECT Post FROM TEvtPostCtrl03_01"), "morning");
  clock_.SetNowMs(kAfternoon);
  // The module name matches without regard to case.
  ASSERT_TRUE(Run("spCCInsere20EvtMR", Batch(600, {{T("modcom03"), T("afternoon"), I(7)}},
                                             {T(""), T(""), I(-1)}))
                  .ok);
  EXPECT_EQ(Q("SELECT Post FROM TEvtPostCtrl03_02"), "afternoon");
  EXPECT_EQ(Q("SELECT count(*) FROM TEvtPostCtrl03"), "0");
}

// The first triple is valid, but the bad module name in the second fails the whole call, and Run's
// rollback removes the row already written for ModCom01.
TEST_F(EmbeddedProcedures, Insere20EvtMRFailsWholeOnAnUnknownModule) {
  const ProcResult r = Run("spCCInsere20EvtMR", Batch(600,
                                                      {{T("ModCom01"), T("kept?"), I(1000)},
                                                       {T("'); DROP TABLE tPost; --"), T("x"), I(2000)}},
                                                      {T(""), T(""), I(-1)}));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(Q("SELECT count(*) FROM TEvtPostCtrl01"), "0");  // rolled back with the failure
  // The module name containing SQL text is only refused as a name; tPost is left intact.
  EXPECT_EQ(Q("SELECT count(*) FROM tPost"), "0");
}

TEST_F(EmbeddedProcedures, Insere20EvtRepliStoresTriplesWithAVehicleForReplication) {
  // A triple with vehicle -1 is skipped. Comando is the code divided by 1000 (154000 to 154,
  // 145001 to 145), and each row gets TipoPost 'E' and TipoComando 0.
  const ProcResult r = Run("spCCInsere20EvtRepli", Batch(600,
                                                         {{T("#5,2,9A'x"), I(77), I(154000)},
                                                          {T("ignored"), I(-1), I(154000)},
                                                          {T("second"), I(78), I(145001)}},
                                                         {T(""), I(-1), I(0)}));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(Q("SELECT idBase, idVeic, Post, DHEntrada, TipoPost, Comando, TipoComando FROM tDupPost "
              "ORDER BY NroSeq"),
            "600|77|#5,2,9A'x|2024-03-01 10:05:06.000|E|154|0;"
            "600|78|second|2024-03-01 10:05:06.000|E|145|0");
}

TEST_F(EmbeddedProcedures, ZeraSequenciaRestartsOnlyThatTablesMarks) {
  // Every mark is set to 40. Afterwards, table 1's sum of 400 means its ten marks are left alone,
  // and only table 2's are zeroed.
  X("UPDATE tNroSeq SET NroSeq = 40");
  ASSERT_TRUE(Run("spZeraSequencia", {I(2)}).ok);
  EXPECT_EQ(Q("SELECT idTabela, sum(NroSeq) FROM tNroSeq GROUP BY idTabela"), "1|400;2|0");
}

TEST_F(EmbeddedProcedures, ZeraCopiaTabelasEmptiesTheTableKeepingACopy) {
  X("INSERT INTO tEvt01 (Post) VALUES ('old')");
  // Emptying an earlier period first shows that its copy ('old') is replaced, not added to.
  ASSERT_TRUE(Run("spZeraCopiaTabelas", {I(1)}).ok);  // an earlier period
  X("INSERT INTO tEvt01 (Post) VALUES ('70AA'), ('70BB')");
  X("INSERT INTO tEvt02 (Post) VALUES ('70CC')");
  X("UPDATE tNroSeq SET NroSeq = 9");
  ASSERT_TRUE(Run("spZeraCopiaTabelas", {I(1)}).ok);
  EXPECT_EQ(Q("SELECT count(*) FROM tEvt01"), "0");
  // Only table 1's marks are zeroed; table 2 keeps its ten marks at 9, summing to 90.
  EXPECT_EQ(Q("SELECT idTabela, sum(NroSeq) FROM tNroSeq GROUP BY idTabela"), "1|0;2|90");
  // The copy holds the last emptied period only.
  EXPECT_EQ(Q("SELECT idTabela, NrSeq, Post, DHCopia FROM tEvtHistorico ORDER BY NrSeq"),
            "1|1|70AA|2024-03-01 10:05:06.000;1|2|70BB|2024-03-01 10:05:06.000");
  EXPECT_EQ(Q("SELECT Post FROM tEvt02"), "70CC");
  // The controller's numbering of the emptied table starts again.
  X("INSERT INTO tEvt01 (Post) VALUES ('70DD')");
  // The emptied table's NrSeq restarts at 1, as the copy's rows 1 and 2 already showed after the
  // first empty.
  EXPECT_EQ(Q("SELECT NrSeq FROM tEvt01"), "1");
}

TEST_F(EmbeddedProcedures, InsereIPVeicBuildsRoutingAndSequenceRows) {
  // Set 01 is active and holds the sequence Skelvane reached for vehicle 7.
  X("INSERT INTO tIpVeicSeq01 (idVeic, IP, Porta, NroSeq) VALUES (7, '10.0.0.1', 9000, 345)");
  // Trailing spaces in the IP are trimmed, so this call and the next describe the same vehicle,
  // address and port; the repeat adds no row.
  ASSERT_TRUE(Run("spInsereIPVeic", {I(600), T("10.0.0.1   "), I(7), I(9000), I(2)}).ok);
  ASSERT_TRUE(Run("spInsereIPVeic", {I(600), T("10.0.0.1"), I(7), I(9000), I(2)}).ok);  // again
  ASSERT_TRUE(Run("spInsereIPVeicTC", {I(600), T("10.0.0.2"), I(7), I(9100), I(2)}).ok);
  ASSERT_TRUE(Run("spInsereIPVeic", {I(600), T("10.0.0.1"), I(8), I(9000), I(2)}).ok);
  // Set 02 receives the rows. The TC variant stores Tipo 2 and the plain one Tipo 1, in call
  // order.
  EXPECT_EQ(Q("SELECT idBase, IP, idVeic, Porta, Tipo FROM tIpVeic02 ORDER BY rowid"),
            "600|10.0.0.1|7|9000|1;600|10.0.0.2|7|9100|2;600|10.0.0.1|8|9000|1");
  EXPECT_EQ(Q("SELECT idVeic, IP, Porta, NroSeq, dtAlteracao FROM tIpVeicSeq02 ORDER BY rowid"),
            "7|10.0.0.1|9000|345|2024-03-01 10:05:06.000;"
            "7|10.0.0.2|9100|0|2024-03-01 10:05:06.000;"
            "8|10.0.0.1|9000|0|2024-03-01 10:05:06.000");
  // The inactive set 01 is neither cleared nor given new routing rows.
  EXPECT_EQ(Q("SELECT count(*) FROM tIpVeic01"), "0");
  EXPECT_EQ(Q("SELECT count(*) FROM tIpVeicSeq01"), "1");
}

TEST_F(EmbeddedProcedures, InsereIPSeqKeepsTheSequenceOfAKnownCentral) {
  // The last argument selects the set (1 for tIpSeq01, 2 for tIpSeq02) and is stored as IdTabela.
  ASSERT_TRUE(Run("spInsereIPSeq", {I(600), T("10.0.0.1"), I(9000), I(1), I(1)}).ok);
  // Stands in for a sequence advanced outside the procedure, which later calls must keep.
  X("UPDATE tIpSeq01 SET NroSeq = 917 WHERE IP = '10.0.0.1'");  // Skelvane's progress
  // Rebuilds: the same central with a new port and type keeps its row and sequence...
  ASSERT_TRUE(Run("spInsereIPSeq", {I(601), T("10.0.0.1 "), I(9100), I(0), I(1)}).ok);
  // ...and its first row in the other set continues from that sequence.
  ASSERT_TRUE(Run("spInsereIPSeq", {I(600), T("10.0.0.1"), I(9100), I(1), I(2)}).ok);
  // A central not seen before starts its sequence at 0.
  ASSERT_TRUE(Run("spInsereIPSeq", {I(600), T("10.0.0.9"), I(9000), I(0), I(2)}).ok);
  EXPECT_EQ(Q("SELECT idBase, IP, Porta, NroSeq, IdTabela, Tipo FROM tIpSeq01"),
            "601|10.0.0.1|9100|917|1|0");
  EXPECT_EQ(Q("SELECT idBase, IP, Porta, NroSeq, IdTabela, Tipo FROM tIpSeq02 ORDER BY IP"),
            "600|10.0.0.1|9100|917|2|1;600|10.0.0.9|9000|0|2|0");
}

TEST_F(EmbeddedProcedures, CarregaModRasAnswersZeroForAKnownModule) {
  X("INSERT INTO tModRas (idBase, ModCom, Descr, CCRO) VALUES (1, 2, 'ModCom02', 0), "
    "(1, 4, 'Satelite', 1)");
  const struct {
    const char* module;
    int64_t expected;
  } cases[] = {{"ModCom02", 0}, {"modcom02", 0}, {"02", 0},       {"Satelite", 0},
               {"ModCom09", 1}, {"", 1},         {"ModCom", 1},   {"x' OR 1=1 --", 1}};
  for (const auto& c : cases) {
    const ProcResult r = Run("spCarregaModRas", {I(600), T(c.module)});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.has_value) << c.module;
    EXPECT_EQ(r.value, c.expected) << c.module;
  }
}

TEST_F(EmbeddedProcedures, CTipoCelularGivesTheQueuedCommandsCellularType) {
  // The number is the third field of the "#1,length,number" item, so 123 and 1234 match different
  // rows.
  X("INSERT INTO tPost (idBase, TipoPost, Post, TipoCel) VALUES (600, 'C', '#1,3,123#5,2,40', 2), "
    "(600, 'C', '#1,4,1234#5,2,40', 4), (600, 'C', '#1,2,77#5,2,40', NULL)");
  const struct {
    int64_t number;
    int64_t expected;
  } cases[] = {{123, 2}, {1234, 4}, {12, 0}, {77, 0}, {999, 0}, {0, 0}, {-5, 0}};
  for (const auto& c : cases) {
    const ProcResult r = Run("spCTipoCelular", {I(600), I(c.number)});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.has_value) << c.number;
    EXPECT_EQ(r.value, c.expected) << c.number;
  }
}

TEST_F(EmbeddedProcedures, EInserePostRepStoresTheReceivedPost) {
  const std::string post = "#5,2,9A#26,4,d'Or#65,1,7\n";
  const ProcResult r = Run("spEInserePostRep", {I(600), T("E"), I(7), I(0), I(917), T(post),
                                                T("10.0.0.1"), I(9000), I(0)});
  ASSERT_TRUE(r.ok) << r.error;
  // The procedure answers 0 and stores the post verbatim, apostrophe and newline included.
  EXPECT_TRUE(r.has_value);
  EXPECT_EQ(r.value, 0);
  EXPECT_EQ(Q("SELECT idBase, Tipo, idVeic, Reserva1, NrUltSeq, Post, IP, Porta, Reserva2, DHEntrada "
              "FROM tPostReplicado"),
            "600|E|7|0|917|" + post + "|10.0.0.1|9000|0|2024-03-01 10:05:06.000");
}

TEST_F(EmbeddedProcedures, InsereModRasAddsOrUpdatesTheModuleAndItsPostTables) {
  ASSERT_TRUE(Run("spInsereModRas", {I(1), I(8), I(0)}).ok);
  // The same base and module update CCRO in place instead of adding a row; a second base gets its
  // own row.
  ASSERT_TRUE(Run("spInsereModRas", {I(1), I(8), I(1)}).ok);
  ASSERT_TRUE(Run("spInsereModRas", {I(2), I(8), I(0)}).ok);
  EXPECT_EQ(Q("SELECT idBase, ModCom, Descr, CCRO FROM tModRas ORDER BY idBase"),
            "1|8|ModCom08|1;2|8|ModCom08|0");
  // The module's post tables are created in the base connection's main file.
  EXPECT_EQ(Q("SELECT count(*) FROM main.sqlite_master WHERE name IN ('TEvtPost08', 'TEvtPostCtrl08')"),
            "2");
}

TEST_F(EmbeddedProcedures, RunFromTheCentralsConnectionTheyStillWriteTheBaseDatabase) {
  // From the central connection the base file is only attached, yet the new module's table appears
  // in the base's main.
  ASSERT_TRUE(Run("spCCInsere20EvtMR", Batch(600, {{T("ModCom31"), T("p"), I(1000)}}, {T(""), T(""), I(-1)}),
                  dbs_.central())
                  .ok);
  X("INSERT INTO tEvt02 (Post) VALUES ('70')");
  ASSERT_TRUE(Run("spZeraCopiaTabelas", {I(2)}, dbs_.central()).ok);
  X("INSERT INTO tEvt02 (Post) VALUES ('71')");
  // Emptying table 2 from the central connection also restarted its numbering: the next row gets
  // NrSeq 1.
  EXPECT_EQ(Q("SELECT NrSeq, Post FROM tEvt02"), "1|71");
  EXPECT_EQ(Q("SELECT Post FROM main.TEvtPostCtrl31"), "p");
}

// The statement texts exactly as the callers format them, through the translator, reach
// the bodies with the arguments in the right places.
TEST_F(EmbeddedProcedures, CallersStatementTextsReachTheBodies) {
  // The doubled quote is SQL escaping for a single apostrophe, and the CR LF are real characters
  // inside the quoted text.
  std::string mr = "exec spCCInsere20EvtMR 600,'ModCom01','#5,2,9A it''s\r\n',154000";
  std::string repli = "exec spCCInsere20EvtRepli 600,'#5,2,9A',77,154000";
  // The 19 padding triples bring each statement to the full 20 triples the batch procedures
  // expect.
  for (int i = 0; i < 19; ++i) {
    mr += ",'','',-1";
    repli += ",'',-1,0";
  }
  // Gives spcMarcaEmTratamento row 1 to mark and spCTipoCelular number 123 with TipoCel 3.
  X("INSERT INTO tPost (idBase, TipoPost, ModCom, Fila, Post, TipoCel) VALUES "
    "(600, 'C', 255, 0, '#1,3,123#5,2,40', 3)");
  const struct {
    std::string statement;
    int64_t value;  // -1: no value expected
  } cases[] = {
      {"exec spCCInserePost 600, 4711, 'C', '02AB03', 7, 200", -1},
      {"exec spcMarcaEmTratamento 600, 1", -1},
      {mr, -1},
      {repli, -1},
      {"exec spZeraSequencia 2", -1},
      {"exec spZeraCopiaTabelas 1", -1},
      {"exec spInsereIPVeicTC 600, '10.0.0.2', 7, 9100, 2", -1},
      {"exec spInsereIPVeic 600, '10.0.0.1', 7, 9000, 2", -1},
      {"exec spInsereIPSeq 600, '10.0.0.1', 9000, 1, 2", -1},
      {"exec spInsereModRas 001, 02, 1", -1},
      {"exec spCarregaModRas 600, 'ModCom02'", 0},
      {"exec spCTipoCelular 600, 123 ", 3},
      {"exec spEInserePostRep 600, 'E', 7, 0, 917, '#5,2,9A d''Or\n', '10.0.0.1', 9000, 0", 0},
  };
  for (const auto& c : cases) {
    TranslatedStatement t;
    std::string error;
    ASSERT_TRUE(TranslateTsql(c.statement, &t, &error)) << c.statement << ": " << error;
    ASSERT_EQ(t.kind, TranslatedStatement::Kind::Procedure) << c.statement;
    // Runs through the same savepoint path as the direct calls, so only the translation differs
    // from the tests above.
    const ProcResult r = Run(t.procedure.c_str(), t.args);
    ASSERT_TRUE(r.ok) << c.statement << ": " << r.error;
    // Procedures that store rows return no value, and the three query-style ones must return one.
    EXPECT_EQ(r.has_value, c.value >= 0) << c.statement;
    if (c.value >= 0) {
      EXPECT_EQ(r.value, c.value) << c.statement;
    }
  }
  EXPECT_EQ(Q("SELECT idCC, Frame, idVeiculo, CodComando FROM tFilaControlador"), "4711|02AB03|7|200");
  // Fila is 1 because spcMarcaEmTratamento marked the inserted command.
  EXPECT_EQ(Q("SELECT Fila FROM tPost"), "1");
  EXPECT_EQ(Q("SELECT Post, CodMsg FROM TEvtPostCtrl01"), "#5,2,9A it's\r\n|154");
  EXPECT_EQ(Q("SELECT idVeic, Post FROM tDupPost"), "77|#5,2,9A");
  // The TC call ran first, yet ordering by Tipo lists the plain route (Tipo 1) first.
  EXPECT_EQ(Q("SELECT Tipo, IP, Porta FROM tIpVeic02 ORDER BY Tipo"), "1|10.0.0.1|9000;2|10.0.0.2|9100");
  EXPECT_EQ(Q("SELECT IP, Porta, IdTabela, Tipo FROM tIpSeq02"), "10.0.0.1|9000|2|1");
  EXPECT_EQ(Q("SELECT idBase, ModCom, CCRO FROM tModRas"), "1|2|1");
  EXPECT_EQ(Q("SELECT Post FROM tPostReplicado"), "#5,2,9A d'Or\n");
}

}  // namespace
