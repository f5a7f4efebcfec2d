/*
 * Tests TranslateTsql, which turns one T-SQL statement into SQLite SQL or into a procedure call
 * with parsed arguments, and the TsqlTranslator cache in front of it. Text tests compare the exact
 * rewritten SQL, and refusal tests require an error for each construct that is not carried over.
 * The TranslatedSql fixture runs translations on an in-memory SQLite database with the emulation
 * functions, a fixed clock and a fixed time zone, so GetDate and date arithmetic give known
 * values. Cache tests check sharing of results, least-recently-used eviction by count and by text
 * size, that long statements are not kept, and use from several threads.
 */
#include "common/sql/tsql_translate.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/calendar.h"
#include "common/clock.h"
#include "common/sql/tsql_functions.h"

namespace {

// 2024-03-10 23:59:30.250 local time in the zone "BRT3" (UTC-3, no daylight saving).
constexpr int64_t kNowUtcMs = 1710125970250;  // 2024-03-11 02:59:30.250 UTC

// An in-memory base database with the central one attached, the statement functions
// registered, a fixed clock and a fixed time zone.
class TranslatedSql : public ::testing::Test {
 protected:
  // The zone is set and reloaded before the clock is installed, so kNowUtcMs reads as the local
  // time given above. The central database is attached before the tables qualified with its name
  // are created.
  void SetUp() override {
    // The last argument 1 overwrites any TZ already in the environment.
    setenv("TZ", "BRT3", 1);
    ReloadTimeZone();
    clock_.SetNowMs(kNowUtcMs);
    SetClock(&clock_);
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    ASSERT_TRUE(RegisterTsqlFunctions(db_));
    // Translation drops database qualifiers (dbquintaro..tCmdPost becomes tCmdPost). SQLite then
    // looks up an unqualified table in main and the attached databases, so tcontador and
    // tVeicDPLUS are found in the attached one.
    Raw("ATTACH ':memory:' AS dbQuintaro");
    // The NOCASE columns make equality and LIKE ignore case, which the counter and LIKE tests
    // below depend on; NroSeq and NumSeq number rows from 1.
    Raw(R"(
      CREATE TABLE tPost (NroSeq INTEGER PRIMARY KEY AUTOINCREMENT, idBase INTEGER, idVeic INTEGER,
                          TipoPost TEXT COLLATE NOCASE, Post TEXT COLLATE NOCASE, DHEntrada TEXT,
                          DHUpdate TEXT, Fila INTEGER, idCC INTEGER, Fone TEXT COLLATE NOCASE);
      CREATE TABLE tEvt01 (NrSeq INTEGER PRIMARY KEY, Post TEXT);
      CREATE TABLE tNroSeq (idTabela INTEGER, idThread TEXT, NroSeq INTEGER);
      CREATE TABLE tComandoPralto (idBase INTEGER, NroSeq INTEGER, idVeiculo INTEGER,
                                   idOperacao INTEGER, DHEntrada TEXT);
      CREATE TABLE tModRas (idBase INTEGER, ModCom INTEGER, Descr TEXT, CCRO INTEGER);
      CREATE TABLE tDiagnostico (CodigoPrograma INTEGER, DataHoraUltimaAtualizacao TEXT);
      CREATE TABLE dbQuintaro.tcontador (NomeCont TEXT COLLATE NOCASE, Valor INTEGER);
      CREATE TABLE dbQuintaro.tVeiculo (IdTerminal INTEGER, Placas TEXT);
      CREATE TABLE dbQuintaro.tVeicDPLUS (IdTerminal INTEGER, TerminalID TEXT);
      CREATE TABLE dbQuintaro.tCmdPost (NumSeq INTEGER PRIMARY KEY AUTOINCREMENT, idBase INTEGER,
                                        Post TEXT);
    )");
  }

  // The global clock is cleared before clock_, a member, is destroyed.
  void TearDown() override {
    sqlite3_close(db_);
    SetClock(nullptr);
  }

  void Raw(const std::string& sql) {
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  }

  // Translates `tsql` and runs every statement of the result. Returns the rows of the
  // last statement, each as its columns joined by '|' (NULL written as "NULL"); on a
  // failure returns {"error: <reason>"}.
  std::vector<std::string> Run(std::string_view tsql) {
    // Runs every statement of the translation. Each failure comes back as a one-element vector, so
    // callers can compare it like any result.
    TranslatedStatement t;
    std::string error;
    if (!TranslateTsql(tsql, &t, &error)) return {"error: " + error};
    if (t.kind != TranslatedStatement::Kind::Sql) return {"error: procedure"};
    std::vector<std::string> rows;
    // sqlite3_prepare_v2 moves tail to the start of the next statement, so a translation made of
    // several statements runs them in order. The rows are cleared for each statement, so only the
    // last statement's rows survive.
    const char* tail = t.sql.c_str();
    while (*tail) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db_, tail, -1, &st, &tail) != SQLITE_OK) {
        return {std::string("error: ") + sqlite3_errmsg(db_) + " in " + t.sql};
      }
      // st is null when the remaining text holds no statement, for example only whitespace.
      if (!st) break;
      rows.clear();
      int rc;
      while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
          if (c) row += '|';
          const auto* text = sqlite3_column_text(st, c);
          row += text ? reinterpret_cast<const char*>(text) : "NULL";
        }
        rows.push_back(row);
      }
      sqlite3_finalize(st);
      // Any code other than SQLITE_DONE means a step failed, such as an emulation function raising
      // a SQL Server-style error.
      if (rc != SQLITE_DONE) return {std::string("error: ") + sqlite3_errmsg(db_)};
    }
    return rows;
  }

  // The single value of a one-row, one-column result (or the error).
  std::string One(std::string_view tsql) {
    // A result with other than one row comes back as "rows: N", so a test can expect "rows: 0" for
    // no match.
    const std::vector<std::string> rows = Run(tsql);
    return rows.size() == 1 ? rows[0] : "rows: " + std::to_string(rows.size());
  }

  ManualClock clock_;
  sqlite3* db_ = nullptr;
};

using Rows = std::vector<std::string>;

// ---- The text of the translation, for the rewrites whose form matters -------------------

TEST(TsqlTranslate, RewritesTheStatementShapesOfThePrograms) {
  // TOP n becomes LIMIT n at the end of its own select, inside a subquery too. nolock hints are
  // dropped in both the with(...) and bare forms, and database and dbo qualifiers are removed.
  // Spacing around operators and commas is normalised. Functions map to tsql_ forms, and /, + and
  // date-minus-text go through tsql_div, tsql_add and tsql_date_minus. TRUNCATE becomes DELETE,
  // and !< and != become >= and <>. Comments and the N prefix go. A bracketed name with ]] becomes
  // backquoted, limit is bracketed, 0x0AB is padded to X'00AB', and a bare delete gains from.
  struct Case {
    const char* tsql;
    const char* sql;
  } cases[] = {
      {"Select top 1 BackupAtivado from tEstadoSistema",
       "Select BackupAtivado from tEstadoSistema LIMIT 1"},
      {"Select top 25 NumSeq, Post From tCmdPost  with (nolock) Where (idBase=7)",
       "Select NumSeq, Post From tCmdPost Where (idBase = 7) LIMIT 25"},
      {"select count(*)  from tDiagnostico (nolock)", "select count(*) from tDiagnostico"},
      {"select count(*) from tVeiculo a (nolock) where a.x=1",
       "select count(*) from tVeiculo a where a.x = 1"},
      {"select IP, Porta, NroSeq, IdTabela from tIpSeq01 as a where idBase=7 and IP in "
       "(select top 1 IP from tipveicseq01 where IP=a.IP) order by IP",
       "select IP, Porta, NroSeq, IdTabela from tIpSeq01 as a where idBase = 7 and IP in "
       "(select IP from tipveicseq01 where IP = a.IP LIMIT 1) order by IP"},
      {"select isnull((select top 1 TerminalID from dbquintaro.dbo.tveicdplus(nolock)  where "
       "IDTerminal=a.idTerminal),0) as TerminalID from tVeiculo a (nolock)",
       "select ifnull((select TerminalID from tveicdplus where IDTerminal = a.idTerminal "
       "LIMIT 1), 0) as TerminalID from tVeiculo a"},
      {"insert into [TEvtPost01_02] (idBase, ModCom, Post, DHEntrada ) VALUES (?,?,?,GetDate())",
       "insert into [TEvtPost01_02] (idBase, ModCom, Post, DHEntrada) VALUES (?, ?, ?, "
       "tsql_getdate())"},
      {"select a from t where IsNumeric (x) = 1union select b from u order by v.a",
       "select a from t where tsql_isnumeric(x) = 1 union select b from u order by v.a"},
      {"Select NrSeq as idMsg, Len(RTrim(Cast(Post As VarChar(5120)))) as Tam from tEvt01",
       "Select NrSeq as idMsg, tsql_len(rtrim(tsql_cast_varchar(Post, 5120))) as Tam from tEvt01"},
      {"select x from t where (NrSeq -((NrSeq / 10) * 10) in (1,6))",
       "select x from t where (NrSeq - ((tsql_div(NrSeq, 10)) * 10) in (1, 6))"},
      {"update tcontador set  Valor=Valor+1 where NomeCont='IdCargaTerm' ",
       "update tcontador set Valor = tsql_add(Valor, 1) where NomeCont = 'IdCargaTerm'"},
      {"select 1 from t where d <= GetDate()-'00:05:00'",
       "select 1 from t where d <= tsql_date_minus(tsql_getdate(), '00:05:00')"},
      {"delete from t where DATEDIFF(MI,DHEntrada,getdate()) > 5",
       "delete from t where tsql_datediff('minute', DHEntrada, tsql_getdate()) > 5"},
      {"truncate table tIpVeic02 ", "DELETE FROM tIpVeic02"},
      {"truncate table dbquintaro..tCmdPost", "DELETE FROM tCmdPost"},
      {"select a from t where b !< 2 and c != 'it''s' -- note\n and d = N'x'",
       "select a from t where b >= 2 and c <> 'it''s' and d = 'x'"},
      {"select [limit], [a]]b] from t /* outer /* inner */ still */ where limit = 0x0AB",
       "select [limit], `a]b` from t where [limit] = X'00AB'"},
      {"delete tPost where NroSeq=5", "delete from tPost where NroSeq = 5"},
  };
  for (const Case& c : cases) {
    TranslatedStatement t;
    std::string error;
    ASSERT_TRUE(TranslateTsql(c.tsql, &t, &error)) << c.tsql << ": " << error;
    EXPECT_EQ(t.kind, TranslatedStatement::Kind::Sql);
    EXPECT_EQ(t.sql, c.sql) << c.tsql;
  }
}

// Only ? markers outside string literals are counted, so the ? inside 'ModCom01?' gives a count of
// 1, not 2.
TEST(TsqlTranslate, CountsParameterMarkersOutsideStrings) {
  TranslatedStatement t;
  ASSERT_TRUE(TranslateTsql("insert into [TEvtPostCtrl01] (idBase, ModCom, Post, DHEntrada ) VALUES "
                            "(600,'ModCom01?',?,GetDate())",
                            &t, nullptr));
  EXPECT_EQ(t.parameter_count, 1);
  ASSERT_TRUE(TranslateTsql("insert into [TPost] (a, b, c) VALUES (?,'E',?)", &t, nullptr));
  EXPECT_EQ(t.parameter_count, 2);
}

// ---- EXEC ---------------------------------------------------------------------------------

std::string Describe(const ProcArg& a) {
  switch (a.kind) {
    case ProcArg::Kind::Null: return "null";
    case ProcArg::Kind::Integer: return "i" + std::to_string(a.integer);
    case ProcArg::Kind::Real: return "r" + std::to_string(a.real);
    case ProcArg::Kind::Text: return "t[" + a.text + "]";
  }
  return "?";
}

// Leading zeros still give integers (001 gives 1). Owner and database prefixes are dropped from
// the procedure name. Quoted text keeps CR, LF and spaces, with doubled quotes made single. NULL
// gives the null kind and N'x' gives text. A bare word, and an integer too large for 64 bits, are
// kept as text. A call with no arguments has an empty list.
TEST(TsqlTranslate, ExecBecomesAProcedureCallWithParsedArguments) {
  struct Case {
    const char* tsql;
    const char* procedure;
    std::vector<std::string> args;
  } cases[] = {
      {"exec spZeraSequencia 2", "spZeraSequencia", {"i2"}},
      {"exec spCTipoCelular 600, 17 ", "spCTipoCelular", {"i600", "i17"}},
      {"exec spInsereModRas 001, 02, 1", "spInsereModRas", {"i1", "i2", "i1"}},
      {"EXECUTE dbo.spCarregaModRas 7, 'ModCom02'", "spCarregaModRas", {"i7", "t[ModCom02]"}},
      {"exec spCCInsere20EvtRepli 600,'#5,2,10\r\n',-1,0,'',-1,0", "spCCInsere20EvtRepli",
       {"i600", "t[#5,2,10\r\n]", "i-1", "i0", "t[]", "i-1", "i0"}},
      {"exec spEInserePostRep 7, 'R', 12, 0, 3, 'it''s ''quoted''\n', '10.0.0.1', 9000, 0",
       "spEInserePostRep",
       {"i7", "t[R]", "i12", "i0", "i3", "t[it's 'quoted'\n]", "t[10.0.0.1]", "i9000", "i0"}},
      {"exec sp NULL, N'x', abc, -2.5, 99999999999999999999", "sp",
       {"null", "t[x]", "t[abc]", "r-2.500000", "t[99999999999999999999]"}},
      {"exec dbo.spX", "spX", {}},
      {"exec dbBase.dbo.spX", "spX", {}},
  };
  for (const Case& c : cases) {
    TranslatedStatement t;
    std::string error;
    ASSERT_TRUE(TranslateTsql(c.tsql, &t, &error)) << c.tsql << ": " << error;
    EXPECT_EQ(t.kind, TranslatedStatement::Kind::Procedure);
    EXPECT_EQ(t.procedure, c.procedure);
    std::vector<std::string> got;
    for (const ProcArg& a : t.args) got.push_back(Describe(a));
    EXPECT_EQ(got, c.args) << c.tsql;
  }
}

// ---- Refusals -----------------------------------------------------------------------------

TEST(TsqlTranslate, RefusesWhatItCannotTranslateFaithfully) {
  // Each case must be refused. The cases are empty input, several statements, unterminated
  // literals or comments, and unbalanced parentheses. They also include variables, temporary
  // tables, operators it does not accept, TOP other than a plain count in a lone select, lock
  // hints other than nolock, and unsupported functions or argument shapes. The rest are CASE, DDL,
  // CTEs, and EXEC with named, missing, extra, marker, default or dynamic arguments.
  const char* cases[] = {
      "",
      "  ;  ",
      "select 1; select 2",
      "select 'unterminated",
      "select [unterminated",
      "select a from t /* open",
      "select (a from t",
      "select a) from t",
      "declare @x int",
      "select a from t where b = @x",
      "select #t.a from #t",
      "select a from t where b = $5",
      "select a || b from t",
      "select a from t where b == 1",
      "select a & 1 from t",
      "select top 10 percent a from t",
      "select top ? a from t",
      "select top 1 a from t union select b from u",
      "update top (1) t set a = 1",
      "select a from t with (updlock)",
      "select a from t (holdlock)",
      "select convert(int, a) from t",
      "select substring(a, 1, 2) from t",
      "select left(a, 2) from t",
      "select isnull(a) from t",
      "select getdate(1)",
      "select datediff(week, a, b) from t",
      "select cast(a as datetime) from t",
      "select cast(a as varchar(0)) from t",
      "select case when a = 1 then 2 end from t",
      "select a from t where b is c",
      "select a from t where b like '[a-c]%'",
      "select Tam = len(x) from t",
      "select a from t order by a offset 5 rows",
      "select a from db1.dbo.t",
      "select a from dbBase.sales.t",
      "select a - 'x' from t",
      "select a from t where d < getdate() - b",
      "select a from t collate Latin1_General_CI_AS",
      "with x as (select 1) select * from x",
      "create table t (a int)",
      "exec",
      "exec sp @p = 1",
      "exec sp 1,",
      "exec sp 1 2",
      "exec sp -'x'",
      "exec sp ?",
      "exec sp default",
      "exec ('select 1')",
      "truncate t",
      "truncate table t where a = 1",
  };
  std::vector<std::string> statements(std::begin(cases), std::end(cases));
  // Parentheses nested beyond any real statement.
  statements.push_back("select a from t where b = " + std::string(70, '(') + "1" + std::string(70, ')'));
  // Both a false result and a non-empty error are required; t.sql is printed to show any text
  // produced before the refusal.
  for (const std::string& tsql : statements) {
    TranslatedStatement t;
    std::string error;
    EXPECT_FALSE(TranslateTsql(tsql, &t, &error)) << tsql << " -> " << t.sql;
    EXPECT_FALSE(error.empty()) << tsql;
  }
}

// ---- Behaviour on SQLite --------------------------------------------------------------------

TEST_F(TranslatedSql, TopTakesTheFirstRowsInTheRequestedOrder) {
  // NroSeq runs 1 to 5. idVeic is 11 for odd i and 10 for even i, so rows 1, 3 and 5 have 11 and
  // rows 2 and 4 have 10.
  for (int i = 1; i <= 5; ++i) {
    ASSERT_EQ(Run("insert into tPost (idBase, idVeic, TipoPost, Fila) values (600, " +
                  std::to_string(10 + i % 2) + ", 'C', 0)"),
              Rows{});
  }
  // LIMIT follows ORDER BY, so the first two rows in descending order are 5 and 4.
  EXPECT_EQ(Run("select top 2 NroSeq from tPost (nolock) order by NroSeq desc"), (Rows{"5", "4"}));
  EXPECT_EQ(Run("select top 3 NroSeq from tPost where idVeic = 11 order by NroSeq"),
            (Rows{"1", "3", "5"}));
  // The correlated TOP 1 picks the highest NroSeq for each vehicle: 4 for idVeic 10 and 5 for
  // idVeic 11.
  EXPECT_EQ(Run("select NroSeq from tPost as a where NroSeq in (select top 1 NroSeq from tPost "
                "where idVeic=a.idVeic order by NroSeq desc) order by NroSeq"),
            (Rows{"4", "5"}));
  EXPECT_EQ(Run("select distinct top 1 idVeic from tPost order by idVeic desc"), (Rows{"11"}));
}

TEST_F(TranslatedSql, GetDateIsTheLocalTimeOfTheProcessClock) {
  // GetDate is kNowUtcMs in BRT3, 23:59:30.250. Subtracting '23:59:30' leaves only the .250, and +
  // 1 adds one day.
  EXPECT_EQ(One("select GetDate()"), "2024-03-10 23:59:30.250");
  EXPECT_EQ(One("select getdate()-'01:00:00'"), "2024-03-10 22:59:30.250");
  EXPECT_EQ(One("select GETDATE()-'23:59:30'"), "2024-03-10 00:00:00.250");
  EXPECT_EQ(One("select getDate() + 1"), "2024-03-11 23:59:30.250");
  // An hour of 24 or more is no time of day: SQL Server fails the conversion.
  EXPECT_EQ(One("select GetDate()-'24:00:00'"),
            "error: Conversion failed when converting date and/or time from character string.");
}

TEST_F(TranslatedSql, OldRowsAreFoundByGetDateMinusATimeSpanAndByTheFixedOldDate) {
  // The first row is stamped three minutes before now, so it is the only stamped row at least two
  // minutes old: 23:56:30.250 is at or before 23:57:30.250.
  clock_.SetNowMs(kNowUtcMs - 3 * 60 * 1000);
  ASSERT_EQ(Run("insert into tComandoPralto values(600, 1, 10, 1, GetDate())"), Rows{});
  clock_.SetNowMs(kNowUtcMs);
  ASSERT_EQ(Run("insert into tComandoPralto values(600, 2, 20, 2, GetDate())"), Rows{});
  // The expected result needs this row, stored with '.000', to match the comparison text written
  // without milliseconds.
  Raw("insert into tComandoPralto values (600, 3, 30, 3, '2000-01-01 00:00:00.000')");
  EXPECT_EQ(Run("select idVeiculo, idOperacao from tComandoPralto where (DHEntrada <= "
                "GetDate()-'00:02:00') or (DHEntrada = '2000-01-01 00:00:00') order by idVeiculo"),
            (Rows{"10|1", "30|3"}));
}

TEST_F(TranslatedSql, GetDateIsOneValueWithinAStatementAndReadAgainOnEachExecution) {
  // A clock that moves on every reading.
  class Ticking : public Clock {
   public:
    int64_t NowMs() const override { return now_ += 7; }
    uint32_t TickMs() const override { return 0; }
    mutable int64_t now_ = kNowUtcMs;
  } ticking;
  SetClock(&ticking);
  TranslatedStatement t;
  ASSERT_TRUE(TranslateTsql("insert into tPost (DHEntrada, DHUpdate) values (GetDate(), GetDate())",
                            &t, nullptr));
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db_, t.sql.c_str(), -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
  sqlite3_reset(st);
  ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
  sqlite3_finalize(st);
  const Rows rows = Run("select DHEntrada, DHUpdate from tPost order by NroSeq");
  // The fixture clock is put back before the assertions, while ticking still exists.
  SetClock(&clock_);
  ASSERT_EQ(rows.size(), 2u);
  for (const std::string& row : rows) {
    // The first 23 characters are one timestamp; position 23 is the '|' separator, so substr(24)
    // is the second timestamp.
    EXPECT_EQ(row.substr(0, 23), row.substr(24)) << row;  // DHEntrada == DHUpdate
  }
  EXPECT_NE(rows[0], rows[1]);
}

// Only boundaries count. 23:59 to 00:01 the next day is one day, while a whole day within one date
// is zero. The count is negative when the first argument is later. An hour boundary across 1900
// counts too.
TEST_F(TranslatedSql, DateDiffCountsBoundariesCrossed) {
  struct Case {
    const char* unit;
    const char* a;
    const char* b;
    const char* expected;
  } cases[] = {
      {"DAY", "2024-03-09 23:59:00.000", "2024-03-10 00:01:00.000", "1"},
      {"DAY", "2024-03-10 00:00:00.000", "2024-03-10 23:59:59.997", "0"},
      {"MINUTE", "2024-03-10 10:00:59.000", "2024-03-10 10:01:00.000", "1"},
      {"MI", "2024-03-10 10:00:00.000", "2024-03-10 10:00:59.999", "0"},
      {"ss", "2024-03-10 10:00:00.900", "2024-03-10 10:00:01.100", "1"},
      {"second", "2024-03-10 10:00:01.100", "2024-03-10 10:00:00.900", "-1"},
      {"hh", "1899-12-31 23:30:00", "1900-01-01 00:10:00", "1"},
      {"month", "2024-01-31", "2024-02-01", "1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(One(std::string("select datediff(") + c.unit + ", '" + c.a + "', '" + c.b + "')"),
              c.expected)
        << c.unit << " " << c.a << " " << c.b;
  }
  // datediff of NULL is NULL, which isnull turns into 0.
  EXPECT_EQ(One("select isnull(datediff(ss,DataHoraUltimaAtualizacao,GetDate()),0) from "
                "(select NULL as DataHoraUltimaAtualizacao)"),
            "0");
  EXPECT_EQ(One("select datediff(DAY, '2024-03-10 00:00:00.000', GETDATE())"), "0");
  // Seconds from 1900 to 2024 come to about 3.9 billion, more than an int holds; only the start of
  // the message is compared.
  EXPECT_EQ(One("select datediff(ss, '1900-01-01', '2024-01-01')").substr(0, 28),
            "error: The datediff function");
  EXPECT_EQ(One("select datediff(ss, 'yesterday', GetDate())"),
            "error: Conversion failed when converting date and/or time from character string.");
}

TEST_F(TranslatedSql, DivisionByZeroFailsAndIntegerDivisionTruncates) {
  // The sum is 7 + 8 = 15, and 15/2 truncates to 7.
  Raw("insert into tNroSeq values (1, '1', 7), (1, '6', 8)");
  EXPECT_EQ(One("Select cast(sum(NroSeq)/2 as int) from tNroSeq"), "7");
  EXPECT_EQ(One("Select cast(sum(NroSeq)/0 as int) from tNroSeq"),
            "error: Divide by zero error encountered.");
  EXPECT_EQ(One("select 7 % 0"), "error: Divide by zero error encountered.");
  // Division truncates toward zero (-7/2 = -3), the remainder keeps the dividend's sign (-1), and
  // a real operand gives 3.5.
  EXPECT_EQ(One("select -7 / 2, -7 % 2, 7.0 / 2, 2 * 9 / 4"), "-3|-1|3.5|4");
  // On an empty table the sum is NULL, and NULL divided by zero is NULL, not an error.
  EXPECT_EQ(One("Select cast(sum(NroSeq)/0 as int) from tNroSeq where idTabela = 9"), "NULL");
  Raw("insert into tEvt01 values (125, 'a'), (-16, 'b'), (131, 'c')");
  // NrSeq - (NrSeq/10)*10 is the last digit with its sign: 125 gives 5 and 131 gives 1, but -16
  // gives -6, which is not in the list.
  EXPECT_EQ(Run("select NrSeq from tEvt01 where (NrSeq > -100) and (NrSeq -((NrSeq / 10) * 10) in "
                "(1,5,6)) order by NrSeq"),
            (Rows{"125", "131"}));
}

TEST_F(TranslatedSql, TextFunctionsFollowSqlServer) {
  Raw("insert into tEvt01 values (1, 'ABCDEF   ')");
  Raw("insert into tModRas values (1, 2, 'ModCom02', 0)");
  // VarChar(4) cuts 'ABCDEF   ' to 'ABCD', length 4; VarChar(5120) keeps it whole and RTrim
  // removes the trailing spaces.
  EXPECT_EQ(One("Select Len(RTrim(Cast(Post As VarChar(4)))) as Tam, RTrim(Cast(Post As VarChar(5120))) "
                "from tEvt01 Where (NrSeq = 1)"),
            "4|ABCDEF");
  // Len ignores trailing but not leading spaces, so '  x  ' measures 3; Len of NULL is NULL.
  EXPECT_EQ(One("select Len(Post), Len('  x  '), Len(NULL) from tEvt01"), "6|3|NULL");
  // char(12) pads the eight-character 'ModCom02' with four spaces.
  EXPECT_EQ(One("select '[' + CAST(Descr as char(12)) + ']', CAST(idBase as int) from tModRas"),
            "[ModCom02    ]|1");
  EXPECT_EQ(One("select replace('it''s', '''', ' ')"), "it s");
  // + joins two texts but adds when one side is a number, so 2 + '5' is 7; normal precedence and
  // unary minus are kept.
  EXPECT_EQ(One("select 'ab' + 'cd', 2 + '5', 1 + 2 * 3, -1 + 2"), "abcd|7|7|1");
  EXPECT_EQ(One("select 'x' + 1"),
            "error: Conversion failed when converting the varchar value 'x' to data type int.");
  EXPECT_EQ(One("select isnull(NULL, 'a'), isnull('b', 'a')"), "a|b");
}

// Casting to an integer trims spaces, turns empty text into 0 and truncates a real. It refuses
// decimal or non-numeric text, and reports overflow with the target type's name.
TEST_F(TranslatedSql, CastToIntegersRefusesWhatSqlServerRefuses) {
  struct Case {
    const char* expr;
    const char* expected;
  } cases[] = {
      {"cast(' 12 ' as int)", "12"},
      {"cast('-7' as int)", "-7"},
      {"cast('' as int)", "0"},
      {"cast(12.9 as int)", "12"},
      {"cast(NULL as int)", "NULL"},
      {"cast('12abc' as int)", "error: Conversion failed when converting the varchar value '12abc' to data type int."},
      {"cast('1.5' as bigint)", "error: Conversion failed when converting the varchar value '1.5' to data type bigint."},
      {"cast(3000000000 as int)", "error: Arithmetic overflow error converting expression to data type int."},
      {"cast('3000000000' as bigint)", "3000000000"},
      {"cast('99999999999999999999' as bigint)", "error: Arithmetic overflow error converting expression to data type bigint."},
      {"cast(300 as tinyint)", "error: Arithmetic overflow error converting expression to data type tinyint."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(One(std::string("select ") + c.expr), c.expected) << c.expr;
  }
}

TEST_F(TranslatedSql, IsNumericGuardsTheTransceiverCast) {
  Raw("insert into dbQuintaro.tVeicDPLUS values (1, '123456789012345'), (2, 'abc'), (3, ''), "
      "(4, NULL), (5, ' 42 ')");
  // ISNUMERIC removes the rows holding 'abc', '' and NULL. The cast then orders 42 before the long
  // number, and the lower-case table name still resolves.
  EXPECT_EQ(Run("select distinct idTerminal, cast(TerminalID as bigint) as TID from tveicDPLUS  where "
                "ISNUMERIC(TerminalID)=1 order by TID"),
            (Rows{"5|42", "1|123456789012345"}));
}

// The identity restart of TRUNCATE is the driver's part (it knows which databases the
// connection reaches); the translation names the table for it.
TEST_F(TranslatedSql, TruncateEmptiesTheTableAndNamesItForTheIdentityRestart) {
  // The table is emptied in main and in the attached database through a qualified name.
  // identity_table carries the bare name without qualifier or brackets, and a plain DELETE leaves
  // it empty.
  ASSERT_EQ(Run("insert into tPost (idBase) values (1)"), Rows{});
  ASSERT_EQ(Run("truncate table tpost"), Rows{});
  EXPECT_EQ(Run("select count(*) from tPost"), (Rows{"0"}));

  ASSERT_EQ(Run("insert into dbQuintaro.dbo.tCmdPost (idBase, Post) values (1, 'x')"), Rows{});
  ASSERT_EQ(Run("truncate table dbquintaro.dbo.tcmdpost"), Rows{});
  EXPECT_EQ(Run("select count(*) from dbquintaro.dbo.tCmdPost"), (Rows{"0"}));

  TranslatedStatement t;
  ASSERT_TRUE(TranslateTsql("truncate table dbquintaro.dbo.[tCmdPost]", &t, nullptr));
  EXPECT_EQ(t.identity_table, "tCmdPost");
  ASSERT_TRUE(TranslateTsql("delete from tCmdPost", &t, nullptr));
  EXPECT_EQ(t.identity_table, "");
}

TEST_F(TranslatedSql, CountersAndCaseInsensitiveNamesOfTheCentralDatabase) {
  Raw("insert into dbQuintaro.tcontador values ('IdCargaTerm', 4)");
  // Valor+1 goes through tsql_add, and the NOCASE column matches 'IDCARGATERM' to 'IdCargaTerm',
  // so 4 becomes 5.
  ASSERT_EQ(Run("update tcontador set  Valor=Valor+1 where NomeCont='IDCARGATERM' "), Rows{});
  EXPECT_EQ(One("select Valor from DBQUINTARO.dbo.TCONTADOR where NomeCont='IdCargaTerm'"), "5");
}

TEST_F(TranslatedSql, LikePatternsWithPercentAndParentheses) {
  // Row 1 has TipoPost 'C' and contains '#DC,1,1'. Row 2 has 'c' and Fila 3; NOCASE makes 'c'
  // equal 'C'.
  Raw("insert into tPost (idBase, TipoPost, Post, Fila) values (600, 'C', '#1,2,17#DC,1,1', 0), "
      "(600, 'c', '#1,2,18', 3)");
  // Only row 2 starts with '#1,2,18'.
  EXPECT_EQ(One("select top 1 NroSeq from tPost where Post like '#1,2,18%'"), "2");
  // The lower-case 'dc' still matches row 1, so row 1 is excluded; Fila != 3 removes row 2.
  EXPECT_EQ(One("select top 1 NroSeq from tPost where idBase=600 and TipoPost='C' and Fila != 3 and "
                "Post not like ('%#dc,1,1%')"),
            "rows: 0");
  EXPECT_EQ(One("select count(*) from tPost where TipoPost='C' and Post like ('%#DC,1,1%')"), "1");
}

// ---- The cache ------------------------------------------------------------------------------

TEST(TsqlTranslatorCache, RepeatedStatementsShareOneTranslationAndTheCacheStaysBounded) {
  // Judging by the expectations below, the limits are at most 3 entries, at most 1 MiB of text in
  // all, and no statement kept above 64 characters.
  TsqlTranslator translator(TsqlTranslator::Limits{3, 1 << 20, 64});
  const auto first = translator.Translate("select top 1 a from t");
  // Equality compares the shared results themselves, so a cache hit returns the very same object.
  EXPECT_EQ(translator.Translate("select top 1 a from t"), first);
  EXPECT_TRUE(first->ok);

  // Failed translations are cached too, with their error.
  const auto bad = translator.Translate("select @x");
  EXPECT_FALSE(bad->ok);
  EXPECT_FALSE(bad->error.empty());
  EXPECT_EQ(translator.Translate("select @x"), bad);

  // Least recently used goes first: "select top 1 a from t" was used after "select @x".
  EXPECT_EQ(translator.Translate("select top 1 a from t"), first);
  translator.Translate("select 1");
  translator.Translate("select 2");
  EXPECT_EQ(translator.size(), 3u);
  EXPECT_NE(translator.Translate("select @x"), bad);  // evicted, translated anew
  EXPECT_EQ(translator.size(), 3u);

  // Long statements are not kept.
  const std::string long_statement = "select '" + std::string(100, 'x') + "'";
  // At 108 characters this statement is over 64, so each call returns a new result and the size
  // stays at 3.
  EXPECT_NE(translator.Translate(long_statement), translator.Translate(long_statement));
  EXPECT_EQ(translator.size(), 3u);

  TranslatedStatement out;
  std::string error;
  // This overload copies the result into out and error and returns whether the translation
  // succeeded.
  EXPECT_TRUE(translator.Translate("select 2", &out, &error));
  EXPECT_EQ(out.sql, "select 2");
  EXPECT_FALSE(translator.Translate("select $", &out, &error));
  EXPECT_FALSE(error.empty());
}

TEST(TsqlTranslatorCache, EvictsByTextSize) {
  TsqlTranslator translator(TsqlTranslator::Limits{100, 40, 64});
  // "select '" is 8 characters, plus 15 and a closing quote, gives 24. Two such statements make
  // 48, over the limit of 40, so only one stays.
  translator.Translate("select 'aaaaaaaaaaaaaaa'");  // 24 bytes
  translator.Translate("select 'bbbbbbbbbbbbbbb'");  // 48 in all: the first goes
  EXPECT_EQ(translator.size(), 1u);
}

TEST(TsqlTranslatorCache, LongProcedureCallsCarryValuesAndAreNotKept) {
  TsqlTranslator translator;
  const std::string short_call = "exec spZeraSequencia 2";
  EXPECT_EQ(translator.Translate(short_call), translator.Translate(short_call));
  // A post batch as the event writer sends it, well under the general length limit.
  std::string batch = "exec spCCInsere20EvtMR 600,'ModCom01','" + std::string(200, 'p') + "',37000";
  // The batch has 4 leading arguments plus 19 groups of 3, giving 61 values.
  for (int i = 0; i < 19; ++i) batch += ",'','',-1";
  const auto r = translator.Translate(batch);
  ASSERT_TRUE(r->ok);
  EXPECT_EQ(r->statement.args.size(), 61u);
  // The batch is not kept even under the length limit, so size stays 1 with only the short call
  // cached.
  EXPECT_NE(translator.Translate(batch), r);
  EXPECT_EQ(translator.size(), 1u);
}

TEST(TsqlTranslatorCache, ThreadsShareTheCache) {
  TsqlTranslator translator(TsqlTranslator::Limits{8, 1 << 20, 1024});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Four threads cycle through 20 distinct statements against a limit of 8, forcing eviction
    // while other threads are reading. Each result must be ok and contain LIMIT 1, and the size
    // must stay within 8 after the joins.
    threads.emplace_back([&translator, t] {
      for (int i = 0; i < 500; ++i) {
        const std::string sql = "select top 1 a from t where b = " + std::to_string((i * (t + 1)) % 20);
        const auto r = translator.Translate(sql);
        ASSERT_TRUE(r->ok);
        ASSERT_NE(r->statement.sql.find("LIMIT 1"), std::string::npos);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_LE(translator.size(), 8u);
}

}  // namespace
