#pragma once
// The statement corpus: every statement template the programs issue, with sample
// values, so that a test can run them all on a fresh embedded installation and catch a
// statement the database does not accept before a program meets it.
//
// Each template is a named constant beside the code that issues it. Each library lists
// its templates in one function, `Register<Library>Statements(StatementCorpus&)`, next
// to its code; RegisterAllStatements (tools/statement_registry.cpp, where every library
// is linked) calls them all. An explicit call survives static linking, where a
// registration object nobody refers to would be dropped.
//
//   constexpr const char* kSqlLeNroSeq =
//       "select NroSeq from tNroSeq (nolock) where idTabela=%d and idThread=%c";
//   ...
//   void RegisterEventStatements(StatementCorpus& c) {
//     c.Add({"CLeEvtControlador.LeNroSeq", kSqlLeNroSeq, kDbBase, SqlUso::RetLong, {1, '1'}});
//   }
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "common/sql/csql.h"
#include "common/sql/embedded.h"

// How the code issues a template.
enum class SqlUso {
  Cmd,         // CSQL::ExecSqlCmd
  RetLong,     // CSQL::ExecSqlRetLong (or its -1 variant)
  Consulta,    // CSQLConsulta
  TextoLongo,  // ExecSqlTextoLongo
};

// A sample value for one printf conversion of a template: integers (and characters) for
// %d %i %u %x %X %o %c, text for %s, real numbers for %f %e %g.
struct SqlArg {
  enum class Kind { Integer, Real, Text } kind;
  int64_t integer = 0;
  double real = 0;
  std::string text;

  template <class T>
    requires std::is_integral_v<T>
  SqlArg(T v) : kind(Kind::Integer), integer(static_cast<int64_t>(v)) {}
  SqlArg(double v) : kind(Kind::Real), real(v) {}
  SqlArg(const char* v) : kind(Kind::Text), text(v) {}
  SqlArg(std::string v) : kind(Kind::Text), text(std::move(v)) {}
};

struct SqlTemplate {
  const char* nome;   // where it is issued, e.g. "CGravaControlador.MarcaEmTratamento"
  const char* texto;  // the printf format, exactly as the code uses it
  const char* banco;  // kDbBase or kDbQuintaro: the connection it runs on
  SqlUso uso = SqlUso::Cmd;
  std::vector<SqlArg> args = {};        // sample values of the conversions, in order
  std::vector<SqlParam> valores = {};   // TextoLongo: sample values of the "?" markers
  int colunas = 0;                      // Consulta: fields of the record (NumeroDeCampos<R>)
};

class StatementCorpus {
 public:
  void Add(SqlTemplate t) { templates_.push_back(std::move(t)); }
  const std::vector<SqlTemplate>& Templates() const { return templates_; }

 private:
  std::vector<SqlTemplate> templates_;
};

// Fills `formato` with `args`, one conversion at a time; false (with the reason) when a
// conversion and its value do not match, or their numbers differ.
bool FormataSql(const char* formato, const std::vector<SqlArg>& args, std::string* sql, std::string* erro);

struct FalhaCorpus {
  std::string nome;
  std::string sql;   // the filled statement
  std::string erro;  // the error records, or what did not match
};

// Runs every template, filled with its sample values, through CSQL on the embedded
// databases of `data_dir` (created when missing), in the order they were added. A
// failing template is a failed database call like any other: it is logged and it
// requests the shutdown. Returns the failures.
std::vector<FalhaCorpus> ExecutaCorpus(const StatementCorpus& corpus, const std::string& data_dir);

// The templates of common/ (the database layer and the services on it).
void RegisterCommonStatements(StatementCorpus& corpus);

// Every library's templates (defined where every library is linked: tools/).
void RegisterAllStatements(StatementCorpus& corpus);
