/*
 * Tests the statement corpus in two parts. FormataSql expands a printf-style template against a
 * typed argument list, or refuses it with an error. ExecutaCorpus runs each registered template
 * against a database created under a temporary directory and returns one FalhaCorpus per template
 * that fails. The process context is reset around each run so that state left by one run does not
 * reach the next test.
 */
#include "common/sql/statement_corpus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/process_context.h"
#include "tests/support/temp_dir.h"

namespace {

// Each case pairs a template and its arguments with the expected text, or with nullptr when
// FormataSql must return false and fill the error. Refusals cover text given for %d, an integer
// given for %s or %f, too few or too many arguments, the * width, %n and a lone trailing percent
// sign. Flags and widths are honoured, so "%-6s" of "ab" gives "ab" plus four spaces and "%%"
// gives one percent sign.
TEST(StatementCorpusTest, FormataSqlFillsEachConversionWithAMatchingValue) {
  struct Case {
    const char* format;
    std::vector<SqlArg> args;
    const char* expected;  // nullptr: refused
  } cases[] = {
      {"exec spCCInserePost %d, %d, 'C', '%s', %d, %d", {600, 17, "02AB", 1234, 41},
       "exec spCCInserePost 600, 17, 'C', '02AB', 1234, 41"},
      {"select * from tIpVeic%2.2d where idThread=%c", {1, '7'}, "select * from tIpVeic01 where idThread=7"},
      {"%ld,%u,%x,%X,%5.1f", {int64_t{5000000000}, 7u, 255, 255, 2.25}, "5000000000,7,ff,FF,  2.2"},
      {"like '#1,%d,%d%%' [%-6s]", {3, 42, "ab"}, "like '#1,3,42%' [ab    ]"},
      {"no conversions", {}, "no conversions"},
      {"%d", {"text"}, nullptr},
      {"%s", {5}, nullptr},
      {"%f", {5}, nullptr},
      {"%d %d", {1}, nullptr},
      {"%d", {1, 2}, nullptr},
      {"%*d", {1, 2}, nullptr},
      {"%n", {1}, nullptr},
      {"trailing %", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::string sql, error;
    bool ok = FormataSql(c.format, c.args, &sql, &error);
    // The error is streamed so that a failed expectation shows why FormataSql refused.
    EXPECT_EQ(ok, c.expected != nullptr) << error;
    if (c.expected) {
      EXPECT_EQ(sql, c.expected);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

struct Linha {
  int32_t id;
  char texto[10];
  // Linha has two fields, so NumeroDeCampos<Linha> tells the corpus to expect two columns;
  // "consulta" selects two and passes, while "consulta.colunas" selects one and is expected to
  // fail.
  static constexpr auto kCamposSql = CamposSql(&Linha::id, &Linha::texto);
};

TEST(StatementCorpusTest, RunReportsEveryTemplateThatFailsAndOnlyThose) {
  TempDir dir;
  StatementCorpus corpus;
  // Good ones, of every kind; the failures between them do not stop the run.
  corpus.Add({"cmd", "insert into tEvt01 (Post) values ('%s')", kDbBase, SqlUso::Cmd, {"0A"}});
  // Expected to fail; failures[0].sql below checks that a failure reports the template after its
  // arguments were filled in.
  corpus.Add({"cmd.bad", "insert into tEvt01 (Nada) values (%d)", kDbBase, SqlUso::Cmd, {1}});
  corpus.Add({"retlong", "select count(*) from tVeiculo where IdTerminal=%d", kDbQuintaro, SqlUso::RetLong, {5}});
  // A RetLong query that matches no row does not count as a failure, since it is absent from the
  // expected list.
  corpus.Add({"retlong.empty", "select NrSeq from tEvt01 where NrSeq=%d", kDbBase, SqlUso::RetLong, {-1}});
  corpus.Add({"retlong.bad", "select count(*) from tNada", kDbBase, SqlUso::RetLong});
  corpus.Add({"args.bad", "select %d", kDbBase, SqlUso::RetLong, {"x"}});
  corpus.Add({"consulta", "select NrSeq, Post from tEvt01 (nolock)", kDbBase, SqlUso::Consulta, {}, {},
              NumeroDeCampos<Linha>});
  corpus.Add({"consulta.colunas", "select NrSeq from tEvt01", kDbBase, SqlUso::Consulta, {}, {},
              NumeroDeCampos<Linha>});
  corpus.Add({"preparado", "insert into tView (Versao, Tamanho, Buffer) values (%d, ?, ?)", kDbBase,
              SqlUso::TextoLongo, {1}, {SqlParam::Int(3), SqlParam::LongStr("abc")}});
  corpus.Add({"preparado.bad", "insert into tView (Buffer) values (?)", kDbBase, SqlUso::TextoLongo, {}, {}});

  // The context is reset before the run and after it, so the run starts clean and leaves nothing
  // behind for later tests.
  Process().ResetForTest();
  std::vector<FalhaCorpus> failures = ExecutaCorpus(corpus, dir / "dados");
  Process().ResetForTest();

  std::vector<std::string> names;
  for (const FalhaCorpus& f : failures) {
    names.push_back(f.nome);
    EXPECT_FALSE(f.erro.empty()) << f.nome;
  }
  // Failures come back in the order of registration, one per failing template, and the run carries
  // on past each of them.
  EXPECT_EQ(names, (std::vector<std::string>{"cmd.bad", "retlong.bad", "args.bad", "consulta.colunas",
                                             "preparado.bad"}));
  ASSERT_FALSE(failures.empty());
  EXPECT_EQ(failures[0].sql, "insert into tEvt01 (Nada) values (1)");
}

// Each statement registered by RegisterCommonStatements must run on a freshly created database;
// each failure is reported with its name, expanded SQL and error.
TEST(StatementCorpusTest, CommonTemplatesRunOnAFreshInstallation) {
  TempDir dir;
  StatementCorpus corpus;
  RegisterCommonStatements(corpus);
  for (const FalhaCorpus& f : ExecutaCorpus(corpus, dir / "dados")) {
    ADD_FAILURE() << f.nome << ": " << f.sql << "\n  " << f.erro;
  }
  Process().ResetForTest();
}

}  // namespace
