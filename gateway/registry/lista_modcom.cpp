/*
 * Loads the module list from tModRas into a fresh ListaModCom and publishes it with one locked
 * assignment, so Lista callers copy either the previous list or the complete new one. A failed
 * open or a broken cursor leaves the old list in place and returns -1.
 */
#include "gateway/registry/lista_modcom.h"

#include "common/log.h"
#include "gateway/registry/cursor_linhas.h"

namespace {

struct LinhaModRas {
  int32_t idBase;
  int32_t ModCom;
  char Descr[12];
  int32_t CCRO;
  static constexpr auto kCamposSql =
      CamposSql(&LinhaModRas::idBase, &LinhaModRas::ModCom, &LinhaModRas::Descr, &LinhaModRas::CCRO);
};

}  // namespace

int32_t CListaModCom::Carrega(CSQL& base) {
  CursorLinhas<LinhaModRas> cursor;
  if (!cursor.Abre(base, kSqlModRas)) {
    Log().Grava(1, "[CBMorvantaApp][CarregaModCom]Erro lendo tModRas: lista de ModCom mantida");
    return -1;
  }
  ListaModCom nova;
  while (cursor.Proxima() != EstadoLinha::Fim) {
    const LinhaModRas& linha = cursor.Registro();
    if (!cursor.Lido(1)) {  // no module number
      Log().Grava(1, "[CBMorvantaApp][CarregaModCom]Linha de tModRas ignorada: ModCom=%d idBase=%d", linha.ModCom,
                  linha.idBase);
      continue;
    }
    // Once kMax modules are held, further rows are logged and dropped, and quantidade stays at
    // kMax.
    if (nova.quantidade == ListaModCom::kMax) {
      Log().Grava(1, "[CBMorvantaApp][CarregaModCom]ModCom %d ignorado: a lista guarda %d ModCom", linha.ModCom,
                  ListaModCom::kMax);
      continue;
    }
    nova.modcom[nova.quantidade] = linha.ModCom;
    // Several rows with CCRO 1 overwrite each other, so the last one read wins.
    if (linha.CCRO == 1) nova.ccro = linha.ModCom;
    ++nova.quantidade;
  }
  if (cursor.Quebrada()) {
    Log().Grava(1, "[CBMorvantaApp][CarregaModCom]Erro lendo tModRas: lista de ModCom mantida");
    return -1;
  }
  Define(nova);
  return nova.quantidade;
}

ListaModCom CListaModCom::Lista() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lista_;
}

void CListaModCom::Define(const ListaModCom& lista) {
  std::lock_guard<std::mutex> lock(mutex_);
  lista_ = lista;
}
