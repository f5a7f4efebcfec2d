#pragma once
// Database access: CSQL (one object per connection), the forward-only cursor
// CSQLConsulta that reads rows into a caller's record, and ExecSqlTextoLongo for
// statements with "?" markers.
//
// A failed database call is not something for the caller to recover from: CSQL logs the
// driver's error records and asks the whole program to stop (stop event set, close
// request to the main window). Only cursor reads and prepared statements leave the
// decision to the caller. A CSQL and its cursors belong to one thread.
//
// Statements are T-SQL as the programs write them; the driver translates them for its
// database, and the log shows them as written.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/sql/database_settings.h"
#include "common/sql/sql_driver.h"

// How ExecSqlTextoLongo ended. The caller logs its own "Erro create" / "Erro prerare"
// messages for the first two.
enum class ResultadoTextoLongo {
  Ok,
  ErroCreate,    // the statement was refused as written
  ErroPrepare,   // it could not be prepared, or the values do not match its markers
  ErroExecucao,  // it ran and failed: logged at level 1 with the error records
};

class CSQL {
 public:
  // Capacity of the server, database, user and password fields, terminating zero
  // included: a longer value is refused.
  static constexpr size_t kTamTexto = 50;

  // Settings ([BancoDados] of the program's INI file in `workdir`, empty: the current
  // directory) are read when connecting.
  explicit CSQL(SqlProgram programa = SqlProgram::Gateway, std::string workdir = "");
  // Uses `settings` instead of reading the INI file.
  CSQL(SqlProgram programa, const DatabaseSettings& settings);
  virtual ~CSQL();
  CSQL(const CSQL&) = delete;
  CSQL& operator=(const CSQL&) = delete;

  // Note the order: database first, server last. Connecting again first releases the
  // previous connection. With the embedded driver the server name is not used.
  bool Conecta(std::string_view database, std::string_view user, std::string_view password,
               std::string_view server);
  // Releases the connection; harmless when never connected or called twice.
  void Desconecta();

  // A statement that returns no rows (insert, update, delete, truncate, exec).
  bool ExecSqlCmd(std::string_view sql);
  // The first column of the first row as a 32-bit integer; 0 when there is no row or
  // the call failed.
  int32_t ExecSqlRetLong(std::string_view sql);
  // As ExecSqlRetLong, but -1 instead of 0 (gateway only; the replication client
  // behaves as ExecSqlRetLong).
  int32_t ExecSqlRetLongOuMenos1(std::string_view sql);

  // The common error path: for a failed result, logs the error records of the last
  // call and requests the shutdown. Returns `hresult` unchanged.
  int32_t myHandleResult(int32_t hresult);

  bool Conectado() const { return fonte_aberta_ && sessao_aberta_; }
  SqlProgram Programa() const { return programa_; }
  const char* Server() const { return server_; }
  const char* Database() const { return database_; }
  const char* User() const { return user_; }
  // The error records of the last failed call on this connection (its cursors and
  // prepared statements included).
  const SqlErrors& UltimosErros() const { return erros_; }

 private:
  friend class CSQLConsultaBase;
  friend ResultadoTextoLongo ExecSqlTextoLongo(CSQL& csql, std::string_view sql,
                                               const std::vector<SqlParam>& valores);

  int32_t RetLong(std::string_view sql, int32_t padrao);
  void GravaRegistrosDeErro(int nivel, int32_t hresult) const;

  SqlProgram programa_;
  std::string workdir_;
  bool settings_fixos_ = false;
  DatabaseSettings settings_;

  char server_[kTamTexto] = {};
  char database_[kTamTexto] = {};
  char user_[kTamTexto] = {};
  char password_[kTamTexto] = {};

  std::unique_ptr<ISqlDriver> driver_;    // the data source
  std::unique_ptr<ISqlConnection> sessao_;
  bool fonte_aberta_ = false;
  bool sessao_aberta_ = false;
  SqlErrors erros_;
};

// `texto` with every single quote doubled, ready to sit between quotes in a statement:
// text from outside (posts, addresses, names) never changes the statement it goes into.
std::string DobraAspasSql(std::string_view texto);

// Runs a statement whose "?" markers are bound in order to `valores` (32-bit integers,
// short texts, one long text or byte value). A failure never requests the shutdown.
ResultadoTextoLongo ExecSqlTextoLongo(CSQL& csql, std::string_view sql,
                                      const std::vector<SqlParam>& valores);

// ---- Cursor --------------------------------------------------------------------------

// The fields of a cursor record, in column order:
//   struct LinhaVeiculo {
//     int32_t id;
//     char placa[16];
//     int64_t terminal;
//     static constexpr auto kCamposSql =
//         CamposSql(&LinhaVeiculo::id, &LinhaVeiculo::placa, &LinhaVeiculo::terminal);
//   };
// Each field is uint8_t, int16_t, uint16_t, int32_t, uint32_t, int64_t, or char[N] (a
// text of capacity N, terminating zero included; longer text is cut). A record declared
// inside a function (which cannot have static data) gives the list from a static member
// function instead: `static constexpr auto Campos() { return CamposSql(...); }`.
template <class... Membros>
constexpr std::tuple<Membros...> CamposSql(Membros... membros) {
  return std::tuple<Membros...>{membros...};
}

// The field list of a record type R.
template <class R>
constexpr auto CamposDoRegistro() {
  if constexpr (requires { R::kCamposSql; }) {
    return R::kCamposSql;
  } else {
    return R::Campos();
  }
}

// The number of fields of a record type R.
template <class R>
inline constexpr int NumeroDeCampos = static_cast<int>(std::tuple_size_v<decltype(CamposDoRegistro<R>())>);

class CSQLConsultaBase {
 public:
  virtual ~CSQLConsultaBase();
  CSQLConsultaBase(const CSQLConsultaBase&) = delete;
  CSQLConsultaBase& operator=(const CSQLConsultaBase&) = delete;

  // Releases the rows (also done on destruction and at the end of the rows).
  void Fecha();
  bool Aberta() const { return linhas_ != nullptr; }

 protected:
  CSQLConsultaBase() = default;

  // Runs the query; false when it fails or gives fewer than `colunas` columns. Never
  // requests the shutdown; the error records go to the CSQL.
  bool AbreComColunas(CSQL& csql, std::string_view sql, int colunas);
  // Moves to the next row; false at the end or when the row cannot be read.
  bool Avanca();
  int ColunasDoResultado() const;

  // The current row's column converted to a field; false for NULL or a value that does
  // not convert (not a number, out of the field's range).
  bool Le(int coluna, uint8_t* v) const;
  bool Le(int coluna, int16_t* v) const;
  bool Le(int coluna, uint16_t* v) const;
  bool Le(int coluna, int32_t* v) const;
  bool Le(int coluna, uint32_t* v) const;
  bool Le(int coluna, int64_t* v) const;
  // Text of capacity `capacidade` (>= 1): cut to capacidade - 1 bytes, zero-terminated.
  bool LeTexto(int coluna, char* texto, size_t capacidade) const;
  // The whole value as text; false for NULL.
  bool LeTexto(int coluna, std::string* texto) const;

 private:
  bool LeInteiro(int coluna, int64_t minimo, int64_t maximo, int64_t* v) const;
  template <class T>
  bool LeNumero(int coluna, T* v) const;

  CSQL* csql_ = nullptr;
  std::unique_ptr<ISqlRows> linhas_;
};

// A cursor that reads each row into a record of type R (see CamposSql).
template <class R>
class CSQLConsulta : public CSQLConsultaBase {
  static constexpr size_t kCampos = static_cast<size_t>(NumeroDeCampos<R>);
  static constexpr auto kLista = CamposDoRegistro<R>();

 public:
  CSQLConsulta() = default;

  bool Abre(CSQL& csql, std::string_view sql) {
    return AbreComColunas(csql, sql, static_cast<int>(kCampos));
  }

  // Fetches the next row into the record; false at the end of the rows, or when a
  // column is NULL or does not convert (which ends the read; the record keeps the last
  // row read).
  bool Proxima() {
    if (!Avanca()) return false;
    R novo = registro_;
    if (!LeRegistro(novo, std::make_index_sequence<kCampos>{})) {
      Fecha();
      return false;
    }
    registro_ = novo;
    return true;
  }

  const R& Registro() const { return registro_; }
  R& Registro() { return registro_; }

 private:
  template <size_t... I>
  bool LeRegistro(R& r, std::index_sequence<I...>) const {
    return (LeCampo(static_cast<int>(I), r.*std::get<I>(kLista)) && ...);
  }
  template <size_t N>
  bool LeCampo(int coluna, char (&texto)[N]) const {
    return LeTexto(coluna, texto, N);
  }
  template <class T>
  bool LeCampo(int coluna, T& v) const {
    static_assert(std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t> ||
                      std::is_same_v<T, uint16_t> || std::is_same_v<T, int32_t> ||
                      std::is_same_v<T, uint32_t> || std::is_same_v<T, int64_t>,
                  "a cursor field is uint8_t, int16_t, uint16_t, int32_t, uint32_t, int64_t or char[N]");
    return Le(coluna, &v);
  }

  R registro_{};
};

// A cursor that reads every column as text (the field tool, checks): NULL reads as
// "NULL", numbers in decimal, bytes in hexadecimal.
class CSQLConsultaTexto : public CSQLConsultaBase {
 public:
  bool Abre(CSQL& csql, std::string_view sql) { return AbreComColunas(csql, sql, 0); }
  bool Proxima();
  int Colunas() const { return static_cast<int>(linha_.size()); }
  const std::vector<std::string>& Linha() const { return linha_; }

 private:
  std::vector<std::string> linha_;
};
