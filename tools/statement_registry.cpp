#include "common/sql/statement_corpus.h"

// Every library's statement templates. A library that issues statements adds the call
// of its registration function here.
void RegisterAllStatements(StatementCorpus& corpus) {
  RegisterCommonStatements(corpus);
}
