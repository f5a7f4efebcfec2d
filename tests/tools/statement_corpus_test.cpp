// Every statement template the programs issue, filled with its sample values, runs
// without error on a fresh embedded installation.
#include "common/sql/statement_corpus.h"

#include <gtest/gtest.h>

#include "common/process_context.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(AllStatementsTest, EveryRegisteredTemplateRunsOnAFreshInstallation) {
  TempDir dir;
  StatementCorpus corpus;
  RegisterAllStatements(corpus);
  Process().ResetForTest();
  for (const FalhaCorpus& f : ExecutaCorpus(corpus, dir / "dados")) {
    ADD_FAILURE() << f.nome << ": " << f.sql << "\n  " << f.erro;
  }
  EXPECT_FALSE(Process().stop_event.IsSet());
  Process().ResetForTest();
}

}  // namespace
