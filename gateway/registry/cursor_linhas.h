#pragma once
// A cursor for the registry's loads that tells, row by row, what a column held, instead
// of ending the read at the first column it cannot take: a NULL column reads as 0 or an
// empty text and marks the row ComNulo; a value that does not fit its field (not a
// number, out of range) reads as 0 and marks the row Invalida. The loads decide per row
// what to do with those, so one odd row of a registration never hides the rows after it.
#include <cstdint>
#include <string>
#include <utility>

#include "common/sql/csql.h"

enum class EstadoLinha {
  Fim,       // no more rows (or the read broke: see Quebrada)
  Ok,        // every column read
  ComNulo,   // some column was NULL
  Invalida,  // some column did not fit its field
};

template <class R>
class CursorLinhas : public CSQLConsultaBase {
  static constexpr size_t kCampos = static_cast<size_t>(NumeroDeCampos<R>);
  static constexpr auto kLista = CamposDoRegistro<R>();

 public:
  bool Abre(CSQL& csql, std::string_view sql) {
    csql_ = &csql;
    return AbreComColunas(csql, sql, static_cast<int>(kCampos));
  }

  EstadoLinha Proxima() {
    if (!Avanca()) return EstadoLinha::Fim;
    registro_ = R{};
    nulos_ = 0;
    invalidos_ = 0;
    LeRegistro(std::make_index_sequence<kCampos>{});
    return invalidos_ ? EstadoLinha::Invalida : nulos_ ? EstadoLinha::ComNulo : EstadoLinha::Ok;
  }

  // Whether column `coluna` (from 0) of the current row was NULL, or did not fit.
  bool Nulo(int coluna) const { return (nulos_ >> coluna) & 1u; }
  bool Invalido(int coluna) const { return (invalidos_ >> coluna) & 1u; }
  // Neither.
  bool Lido(int coluna) const { return !Nulo(coluna) && !Invalido(coluna); }

  // After Fim: true when the rows ended on an error rather than at their end.
  bool Quebrada() const { return csql_ && !csql_->UltimosErros().empty(); }

  const R& Registro() const { return registro_; }

 private:
  static_assert(kCampos <= 32, "a row of at most 32 columns");

  template <size_t... I>
  void LeRegistro(std::index_sequence<I...>) {
    (LeCampo(static_cast<int>(I), registro_.*std::get<I>(kLista)), ...);
  }
  template <size_t N>
  void LeCampo(int coluna, char (&texto)[N]) {
    if (!LeTexto(coluna, texto, N)) {
      texto[0] = '\0';
      nulos_ |= 1u << coluna;
    }
  }
  template <class T>
  void LeCampo(int coluna, T& v) {
    if (Le(coluna, &v)) return;
    v = 0;
    std::string texto;
    (LeTexto(coluna, &texto) ? invalidos_ : nulos_) |= 1u << coluna;
  }

  CSQL* csql_ = nullptr;
  uint32_t nulos_ = 0;
  uint32_t invalidos_ = 0;
  R registro_{};
};
