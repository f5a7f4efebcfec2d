/*
 * Fills each registered template with its sample values through its own printf-style parser, then
 * runs it over CSQL on the embedded databases. One connection per database name is opened on first
 * use. A FalhaCorpus is collected for every template that cannot be filled, cannot connect or
 * fails. Templates run in registration order on shared connections, so one template's effects are
 * visible to later ones.
 */
#include "common/sql/statement_corpus.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "common/sql/estatistica.h"

namespace {

// Formats one conversion (e.g. "%2.2d", "%-20s") with one value.
template <class T>
void Append(std::string* out, const std::string& conversion, T value) {
  // Measures first with a null buffer, then writes into room that includes the terminating NUL and
  // trims it off. A zero or negative length appends nothing.
  int n = std::snprintf(nullptr, 0, conversion.c_str(), value);
  if (n <= 0) return;
  size_t at = out->size();
  out->resize(at + static_cast<size_t>(n) + 1);
  std::snprintf(out->data() + at, static_cast<size_t>(n) + 1, conversion.c_str(), value);
  out->resize(at + static_cast<size_t>(n));
}

std::string Describe(const SqlErrors& errors) {
  std::string text;
  for (const SqlError& e : errors) {
    char hr[16];
    std::snprintf(hr, sizeof hr, "0x%08x", static_cast<unsigned>(e.hresult));
    if (!text.empty()) text += "; ";
    text += std::string(hr) + " " + e.description;
  }
  // An empty error list still yields text, so a failure report is never blank.
  return text.empty() ? "failed without error records" : text;
}

// Opens a query with the record's number of columns, as CSQLConsulta<R> would.
class ConsultaDoCorpus : public CSQLConsultaBase {
 public:
  bool Abre(CSQL& csql, std::string_view sql, int colunas) { return AbreComColunas(csql, sql, colunas); }
  bool Proxima() { return Avanca(); }
};

}  // namespace

bool FormataSql(const char* formato, const std::vector<SqlArg>& args, std::string* sql, std::string* erro) {
  sql->clear();
  size_t next = 0;
  const char* p = formato;
  while (*p) {
    if (*p != '%') {
      sql->push_back(*p++);
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      sql->push_back('%');
      ++p;
      continue;
    }
    std::string conversion = "%";
    while (*p && std::strchr("-+ #0", *p)) conversion.push_back(*p++);
    while (*p >= '0' && *p <= '9') conversion.push_back(*p++);
    if (*p == '.') {
      conversion.push_back(*p++);
      while (*p >= '0' && *p <= '9') conversion.push_back(*p++);
    }
    while (*p && std::strchr("hlLqjzt", *p)) ++p;  // the value's own width decides
    char conv = *p;
    // Anything outside this set, including a lone '%' at the end, stops formatting and quotes the
    // conversion in the error.
    if (conv == '\0' || !std::strchr("diuxXocsfeEgG", conv)) {
      *erro = "unsupported conversion \"" + std::string(start, p + (conv ? 1 : 0)) + "\"";
      return false;
    }
    ++p;
    if (next >= args.size()) {
      *erro = "more conversions than sample values";
      return false;
    }
    const SqlArg& a = args[next++];
    bool integer_conv = std::strchr("diuxXoc", conv) != nullptr;
    bool real_conv = std::strchr("feEgG", conv) != nullptr;
    // Kinds must match exactly: "%d" with a text sample or "%f" with an integer sample fails,
    // naming the one-based sample number.
    if ((integer_conv && a.kind != SqlArg::Kind::Integer) || (real_conv && a.kind != SqlArg::Kind::Real) ||
        (conv == 's' && a.kind != SqlArg::Kind::Text)) {
      *erro = "sample value " + std::to_string(next) + " does not suit \"" + std::string(start, p) + "\"";
      return false;
    }
    // %c is given an int, the type that conversion expects.
    if (conv == 'c') {
      Append(sql, conversion + conv, static_cast<int>(a.integer));
    } else if (conv == 'd' || conv == 'i') {
      Append(sql, conversion + "ll" + conv, static_cast<long long>(a.integer));
    } else if (integer_conv) {
      // %u %x %X %o reinterpret the value as unsigned 64-bit, so -1 with "%x" prints
      // ffffffffffffffff.
      Append(sql, conversion + "ll" + conv, static_cast<unsigned long long>(a.integer));
    } else if (real_conv) {
      Append(sql, conversion + conv, a.real);
    } else {
      Append(sql, conversion + conv, a.text.c_str());
    }
  }
  if (next != args.size()) {
    *erro = "more sample values than conversions";
    return false;
  }
  return true;
}

std::vector<FalhaCorpus> ExecutaCorpus(const StatementCorpus& corpus, const std::string& data_dir) {
  DatabaseSettings settings;
  settings.data_dir = data_dir;
  std::map<std::string, std::unique_ptr<CSQL>> conexoes;
  std::vector<FalhaCorpus> falhas;

  for (const SqlTemplate& t : corpus.Templates()) {
    FalhaCorpus falha{t.nome, {}, {}};
    if (!FormataSql(t.texto, t.args, &falha.sql, &falha.erro)) {
      falhas.push_back(std::move(falha));
      continue;
    }
    // Connections are kept per database name for the whole run; a failed connect is reset so the
    // next template for that database tries again.
    std::unique_ptr<CSQL>& csql = conexoes[t.banco];
    if (!csql) {
      csql = std::make_unique<CSQL>(SqlProgram::Gateway, settings);
      if (!csql->Conecta(t.banco, "", "", "")) {
        falha.erro = "cannot connect to " + std::string(t.banco) + ": " + Describe(csql->UltimosErros());
        falhas.push_back(std::move(falha));
        csql.reset();
        continue;
      }
    }
    bool ok = true;
    switch (t.uso) {
      case SqlUso::Cmd:
        ok = csql->ExecSqlCmd(falha.sql);
        break;
      case SqlUso::RetLong:
        csql->ExecSqlRetLong(falha.sql);
        // The returned value is ignored; success means no error records afterwards.
        ok = csql->UltimosErros().empty();
        break;
      case SqlUso::Consulta: {
        ConsultaDoCorpus consulta;
        ok = consulta.Abre(*csql, falha.sql, t.colunas);
        // Every row is read, so errors raised while stepping count as well as those raised on
        // opening.
        while (ok && consulta.Proxima()) {
        }
        break;
      }
      case SqlUso::TextoLongo:
        ok = ExecSqlTextoLongo(*csql, falha.sql, t.valores) == ResultadoTextoLongo::Ok;
        break;
    }
    if (!ok) {
      falha.erro = Describe(csql->UltimosErros());
      falhas.push_back(std::move(falha));
    }
  }
  return falhas;
}

void RegisterCommonStatements(StatementCorpus& corpus) {
  // The database layer itself issues no templates; each service of common/ that talks to
  // the databases adds its list here.
  RegisterEstatisticaStatements(corpus);
}
