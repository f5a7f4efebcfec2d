/*
 * Runs statements and reads rows for the programs over the driver interfaces ISqlDriver,
 * ISqlConnection and ISqlRows. Conecta copies the credentials into fixed fields, builds a driver
 * from the settings and opens a session, which ExecSqlCmd and RetLong then use. Their failures go
 * through myHandleResult, which logs the records gathered in erros_ and requests the shutdown.
 * Cursors write into the same erros_ through the friend access: AbreComColunas opens the rows,
 * Avanca steps through them, and Le and LeTexto convert the current row with LeInteiro and
 * ColumnText. ExecSqlTextoLongo runs prepared statements and leaves any failure to its caller.
 */
#include "common/sql/csql.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "common/log.h"
#include "common/process_context.h"

namespace {

int Len(std::string_view s) { return static_cast<int>(s.size()); }

// Reinterprets the signed result as unsigned so that %08x prints its bit pattern; -1 prints as
// ffffffff.
unsigned Hex32(int32_t hr) { return static_cast<unsigned>(hr); }

// A decimal integer with optional blanks around it and an optional sign; anything else
// does not convert.
bool ParseInteger(std::string_view s, int64_t* out) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  size_t first_digit = i;
  uint64_t magnitude = 0;
  // A negative value may reach 2^63 so that "-9223372036854775808" converts, while a positive one
  // stops at 2^63 - 1.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    unsigned d = static_cast<unsigned>(s[i] - '0');
    // This tests whether magnitude * 10 + d would pass the limit without overflowing. For the
    // positive limit, which ends in 807, magnitude 922337203685477580 with d = 8 gives (limit - 8)
    // / 10 = 922337203685477579, which is smaller, so the text is refused.
    if (magnitude > (limit - d) / 10) return false;
    magnitude = magnitude * 10 + d;
  }
  // No digits, as in "-" or "  ", does not convert.
  if (i == first_digit) return false;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  // Anything after the trailing blanks, as in "12a", does not convert.
  if (i != s.size()) return false;
  *out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

// The value of a column as text, as the programs have always read non-text columns
// into text fields. False for NULL.
bool ColumnText(const ISqlRows& rows, int column, std::string* out) {
  // This holds any %lld value (at most 20 characters) and any %.15g value.
  char buffer[64];
  switch (rows.Type(column)) {
    case SqlValueType::Null:
      return false;
    case SqlValueType::Integer:
      std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(rows.Integer(column)));
      *out = buffer;
      return true;
    case SqlValueType::Real:
      std::snprintf(buffer, sizeof buffer, "%.15g", rows.Real(column));
      *out = buffer;
      return true;
    case SqlValueType::Text:
      *out = rows.Text(column);
      return true;
    // Each byte becomes two upper-case hex digits, so the bytes 0x0A 0xFF read as "0AFF".
    case SqlValueType::Bytes: {
      static constexpr char kDigits[] = "0123456789ABCDEF";
      std::string_view bytes = rows.Text(column);
      out->clear();
      out->reserve(bytes.size() * 2);
      for (unsigned char b : bytes) {
        out->push_back(kDigits[b >> 4]);
        out->push_back(kDigits[b & 0xF]);
      }
      return true;
    }
  }
  // Reached only for a type value outside the enumeration.
  return false;
}

// Copies `value` into a field of `N` bytes; false (field untouched) when too long.
template <size_t N>
bool CopyField(std::string_view value, char (&field)[N]) {
  // The field needs room for the terminating zero, so in char[50] the longest value is 49 bytes.
  if (value.size() >= N) return false;
  std::memcpy(field, value.data(), value.size());
  field[value.size()] = '\0';
  return true;
}

}  // namespace

// ---- CSQL ----------------------------------------------------------------------------

CSQL::CSQL(SqlProgram programa, std::string workdir) : programa_(programa), workdir_(std::move(workdir)) {}

// With fixed settings, Conecta never rereads the INI file.
CSQL::CSQL(SqlProgram programa, const DatabaseSettings& settings)
    : programa_(programa), settings_fixos_(true), settings_(settings) {}

CSQL::~CSQL() { Desconecta(); }

bool CSQL::Conecta(std::string_view database, std::string_view user, std::string_view password,
                   std::string_view server) {
  erros_.clear();
  // Each text must fit its field of 50 bytes; a longer one is refused before anything
  // is copied.
  if (server.size() >= kTamTexto || database.size() >= kTamTexto || user.size() >= kTamTexto ||
      password.size() >= kTamTexto) {
    return false;
  }
  // The lengths were checked above, so these copies cannot fail.
  CopyField(server, server_);
  CopyField(database, database_);
  CopyField(user, user_);
  CopyField(password, password_);

  // Releases any earlier connection, but only once the new texts have been accepted; a refused
  // text leaves the old connection and fields as they were.
  Desconecta();
  if (!settings_fixos_) settings_ = ReadDatabaseSettings(programa_, workdir_);
  driver_ = MakeSqlDriver(settings_, &erros_);
  ConnectStage stage = ConnectStage::DataSource;
  // hr starts as a failure, and stage defaults to DataSource, so when no driver can be made the
  // attempt is still handled and logged as a failed connection.
  int32_t hr = sqlres::kFail;
  if (driver_) {
    SqlConnectParams params{database_, user_, password_, server_};
    sessao_ = driver_->Connect(params, &stage, &hr, &erros_);
  }
  if (!sessao_) {
    myHandleResult(hr);
    if (stage == ConnectStage::Session) {
      Log().Grava(1, "Erro ao Conectar DB (Sessao)");
    } else {
      Log().Grava(1, "Erro ao Conectar DB");
    }
    // Dropping the driver keeps Conectado false after a failed attempt.
    driver_.reset();
    return false;
  }
  fonte_aberta_ = true;
  sessao_aberta_ = true;
  return true;
}

// The session is released before its driver. An exception during release is swallowed, and the
// resets that follow leave both pointers empty and both flags false in every case.
void CSQL::Desconecta() {
  try {
    if (sessao_aberta_) sessao_.reset();
    if (fonte_aberta_) driver_.reset();
  } catch (...) {
  }
  sessao_.reset();
  driver_.reset();
  sessao_aberta_ = false;
  fonte_aberta_ = false;
}

// A successful result comes back untouched. A failed one logs its records and requests the
// shutdown, whichever program is running.
int32_t CSQL::myHandleResult(int32_t hresult) {
  if (!sqlres::Failed(hresult)) return hresult;
  if (programa_ == SqlProgram::Gateway) Log().Grava(1, "[CSQL][myHandleResult] Erro executando sql");
  if (erros_.empty()) {
    Log().Grava(1, "No Error Info posted; HResult: 0x%08x\n", Hex32(hresult));
  } else {
    GravaRegistrosDeErro(1, hresult);
  }
  Process().RequestShutdown();
  return hresult;
}

void CSQL::GravaRegistrosDeErro(int nivel, int32_t hresult) const {
  for (const SqlError& e : erros_) {
    Log().Grava(nivel, "\nErrorInfo:  HResult: 0x%08x\n", Hex32(hresult));
    Log().Grava(nivel, "\nErrorInfo:  Description: %s\n", e.description.c_str());
  }
}

bool CSQL::ExecSqlCmd(std::string_view sql) {
  erros_.clear();
  const bool gateway = programa_ == SqlProgram::Gateway;
  if (gateway) {
    Log().Grava(3, " ExecSqlCmd INICIO [%.*s]", Len(sql), sql.data());
  } else {
    Log().Grava(6, "ExecSqlCmd INICIO");
  }
  // Without a session the result is sqlres::kUnexpected, and it goes through the same path as a
  // result from the driver.
  int32_t hr = Conectado() ? sessao_->Execute(sql, &erros_) : sqlres::kUnexpected;
  if (!gateway) Log().Grava(5, " ExecSqlCmd [%.*s]", Len(sql), sql.data());
  bool ok = !sqlres::Failed(hr);
  if (!ok) {
    myHandleResult(hr);
    Log().Grava(1, "ExecSqlCmd - Erro executando sql");
  }
  Log().Grava(gateway ? 3 : 6, "ExecSqlCmd FINAL");
  return ok;
}

int32_t CSQL::ExecSqlRetLong(std::string_view sql) { return RetLong(sql, 0); }

int32_t CSQL::ExecSqlRetLongOuMenos1(std::string_view sql) {
  return RetLong(sql, programa_ == SqlProgram::Gateway ? -1 : 0);
}

// padrao is returned when there is no session, no row or a value that does not convert; only a
// value read from the row replaces it.
int32_t CSQL::RetLong(std::string_view sql, int32_t padrao) {
  erros_.clear();
  const bool gateway = programa_ == SqlProgram::Gateway;
  if (gateway) {
    Log().Grava(3, "ExecSqlRetLong INICIO %.*s", Len(sql), sql.data());
  } else {
    Log().Grava(5, "ExecSqlRetLong %.*s", Len(sql), sql.data());
  }
  int32_t ret = padrao;
  int32_t hr = sqlres::kUnexpected;
  std::unique_ptr<ISqlRows> rows;
  if (Conectado()) rows = sessao_->Query(sql, 1, &hr, &erros_);
  if (rows && rows->ColumnCount() < 1) {
    // Column 1 cannot be bound: the statement gives no result set.
    hr = sqlres::kBadBinding;
    erros_.push_back({hr, "the statement returns no column to read"});
    rows.reset();
  }
  if (!rows) {
    // The replication client logs the failure but neither reports the error records
    // nor stops.
    if (gateway) myHandleResult(hr);
    Log().Grava(1, "ExecSqlRetLong - Erro executando procedure");
  } else {
    SqlErrors fetch_errors;
    int64_t value = 0;
    // Errors from fetching are kept apart, so they never reach erros_ or the log.
    bool read = rows->Next(&fetch_errors);
    if (read) {
      switch (rows->Type(0)) {
        case SqlValueType::Integer:
          value = rows->Integer(0);
          break;
        case SqlValueType::Real: {
          double d = rows->Real(0);
          // The bounds keep truncation toward zero inside int32: -2147483648.7 gives -2147483648
          // and 2147483647.9 gives 2147483647, while 2147483648.0 is refused.
          read = std::isfinite(d) && d > -2147483649.0 && d < 2147483648.0;
          if (read) value = static_cast<int64_t>(d);
          break;
        }
        case SqlValueType::Text:
          read = ParseInteger(rows->Text(0), &value);
          break;
        default:
          read = false;
      }
      // Integer and text values are range-checked here: "3000000000" parses but is refused, so
      // padrao is returned.
      read = read && value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
    }
    if (read) {
      ret = static_cast<int32_t>(value);
    } else if (gateway) {
      Log().Grava(5, "ExecSqlRetLong - Sem nada a retornar");
    } else {
      Log().Grava(5, "ExecSqlRetLong - Erro 2 executando procedure");
    }
  }
  Log().Grava(gateway ? 3 : 6, "ExecSqlRetLong ret=%d FINAL", ret);
  return ret;
}

// Unlike CSQL's own calls, this never calls myHandleResult, so a failure never stops the program.
ResultadoTextoLongo ExecSqlTextoLongo(CSQL& csql, std::string_view sql, const std::vector<SqlParam>& valores) {
  csql.erros_.clear();
  if (!csql.Conectado()) {
    csql.erros_.push_back({sqlres::kUnexpected, "not connected"});
    return ResultadoTextoLongo::ErroCreate;
  }
  int32_t hr = sqlres::kOk;
  PreparedStage stage = csql.sessao_->ExecutePrepared(sql, valores, &hr, &csql.erros_);
  switch (stage) {
    case PreparedStage::Done:
      return ResultadoTextoLongo::Ok;
    case PreparedStage::Create:
      csql.GravaRegistrosDeErro(5, hr);
      return ResultadoTextoLongo::ErroCreate;
    case PreparedStage::Prepare:
      csql.GravaRegistrosDeErro(5, hr);
      return ResultadoTextoLongo::ErroPrepare;
    case PreparedStage::Execute:
      // Only a failure at the execute stage is logged at level 1; the earlier stages log at level
      // 5 and leave the message to the caller.
      break;
  }
  // The row was not written: say so, with the reason, but leave the decision to the
  // caller (no shutdown).
  Log().Grava(1, "ExecSqlTextoLongo - Erro executando sql [%.*s]", Len(sql), sql.data());
  csql.GravaRegistrosDeErro(1, hr);
  return ResultadoTextoLongo::ErroExecucao;
}

// ---- Cursors -------------------------------------------------------------------------

CSQLConsultaBase::~CSQLConsultaBase() = default;

void CSQLConsultaBase::Fecha() { linhas_.reset(); }

// csql_ is kept so that Avanca can put fetch errors into the same erros_.
bool CSQLConsultaBase::AbreComColunas(CSQL& csql, std::string_view sql, int colunas) {
  Fecha();
  csql_ = &csql;
  csql.erros_.clear();
  if (!csql.Conectado()) {
    csql.erros_.push_back({sqlres::kUnexpected, "not connected"});
    return false;
  }
  int32_t hr = sqlres::kOk;
  linhas_ = csql.sessao_->Query(sql, 0, &hr, &csql.erros_);
  // Extra columns are allowed and fewer are refused; colunas = 0, as the text cursor passes,
  // accepts any result.
  if (linhas_ && linhas_->ColumnCount() < colunas) {
    csql.erros_.push_back({sqlres::kBadBinding, "the query returns " + std::to_string(linhas_->ColumnCount()) +
                                                    " columns for " + std::to_string(colunas) + " fields"});
    linhas_.reset();
  }
  return linhas_ != nullptr;
}

bool CSQLConsultaBase::Avanca() {
  if (!linhas_) return false;
  if (linhas_->Next(&csql_->erros_)) return true;
  // At the end of the rows the cursor closes itself, so Aberta turns false.
  Fecha();
  return false;
}

int CSQLConsultaBase::ColunasDoResultado() const { return linhas_ ? linhas_->ColumnCount() : 0; }

// Requires a current row (Avanca returned true); NULL and byte columns fall to the default case
// and are refused.
bool CSQLConsultaBase::LeInteiro(int coluna, int64_t minimo, int64_t maximo, int64_t* v) const {
  int64_t value = 0;
  switch (linhas_->Type(coluna)) {
    case SqlValueType::Integer:
      value = linhas_->Integer(coluna);
      break;
    case SqlValueType::Real: {
      double d = linhas_->Real(coluna);
      // The bounds allow truncation toward zero: for uint8_t (0 to 255), 255.9 reads as 255 and
      // -0.5 as 0, but -1.0 and 256.0 are refused.
      if (!std::isfinite(d) || d <= static_cast<double>(minimo) - 1.0 || d >= static_cast<double>(maximo) + 1.0) {
        return false;
      }
      value = static_cast<int64_t>(d);
      break;
    }
    case SqlValueType::Text:
      if (!ParseInteger(linhas_->Text(coluna), &value)) return false;
      break;
    default:
      return false;
  }
  if (value < minimo || value > maximo) return false;
  *v = value;
  return true;
}

template <class T>
bool CSQLConsultaBase::LeNumero(int coluna, T* v) const {
  int64_t value = 0;
  // For unsigned types min() is 0, and uint32_t's maximum fits in int64_t, so every listed type
  // maps onto the int64_t range check.
  if (!LeInteiro(coluna, std::numeric_limits<T>::min(), static_cast<int64_t>(std::numeric_limits<T>::max()),
                 &value)) {
    return false;
  }
  *v = static_cast<T>(value);
  return true;
}

bool CSQLConsultaBase::Le(int coluna, uint8_t* v) const { return LeNumero(coluna, v); }
bool CSQLConsultaBase::Le(int coluna, int16_t* v) const { return LeNumero(coluna, v); }
bool CSQLConsultaBase::Le(int coluna, uint16_t* v) const { return LeNumero(coluna, v); }
bool CSQLConsultaBase::Le(int coluna, int32_t* v) const { return LeNumero(coluna, v); }
bool CSQLConsultaBase::Le(int coluna, uint32_t* v) const { return LeNumero(coluna, v); }
bool CSQLConsultaBase::Le(int coluna, int64_t* v) const { return LeNumero(coluna, v); }

bool CSQLConsultaBase::LeTexto(int coluna, std::string* texto) const {
  return ColumnText(*linhas_, coluna, texto);
}

// A capacity of 0 is refused. Otherwise the text is cut: with capacity 4, "ABCDEF" becomes "ABC".
bool CSQLConsultaBase::LeTexto(int coluna, char* texto, size_t capacidade) const {
  std::string value;
  if (capacidade == 0 || !ColumnText(*linhas_, coluna, &value)) return false;
  size_t n = std::min(value.size(), capacidade - 1);
  std::memcpy(texto, value.data(), n);
  texto[n] = '\0';
  return true;
}

bool CSQLConsultaTexto::Proxima() {
  if (!Avanca()) return false;
  int n = ColunasDoResultado();
  linha_.assign(static_cast<size_t>(n), std::string());
  for (int i = 0; i < n; ++i) {
    // ColumnText fails for NULL, which is stored as the text "NULL", so a NULL cannot be told
    // apart from that text.
    if (!LeTexto(i, &linha_[static_cast<size_t>(i)])) linha_[static_cast<size_t>(i)] = "NULL";
  }
  return true;
}

// "O'Neil" becomes "O''Neil"; the reserve is only the minimum, since every quote adds a character.
std::string DobraAspasSql(std::string_view texto) {
  std::string saida;
  saida.reserve(texto.size());
  for (char c : texto) {
    saida += c;
    if (c == '\'') saida += '\'';
  }
  return saida;
}
