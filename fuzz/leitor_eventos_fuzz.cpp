// The controller event readers with arbitrary controller rows: the row's text is turned
// into a message, unescaped and handed to the handler of its kind by a normal reader
// (current half-day table) and by the synchronism reader (previous table), on the
// embedded base database. Nothing may read past the message or the buffer, and no
// statement built on the way may fail.
//
// Input: byte 0 bit 0 set: the rest is the message, written into the row as the
// controller does (hexadecimal, every 0x10 escaped); clear: the rest is the row's text
// as it stands.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "common/process_context.h"
#include "common/sql/csql.h"
#include "common/sql/embedded.h"
#include "gateway/events/codec_primitives.h"
#include "gateway/events/le_evt_controlador.h"
#include "gateway/events/sinc_evt_controlador.h"
#include "gateway/registry/registro.h"
#include "fuzz/fuzz_workdir.h"

namespace {

struct Ambiente {
  std::string dir;
  CSQL sql;
  CRegistro registro;
  int16_t particao = 0;
  std::mutex lock;
  RecursosLeitor recursos;
  CLeEvtControlador leitor;
  CSincEvtControlador sinc;

  explicit Ambiente(const std::string& d)
      : dir(d),
        sql(SqlProgram::Gateway, DatabaseSettings{"sqlite", d + "/dados", 30000}),
        registro(d),
        recursos{d, registro, nullptr, ChavesEnviaDados{}, 0, 0, 1, &particao, &lock},
        leitor(sql, recursos, kTodosDigitos),
        sinc(sql, recursos) {
    if (!sql.Conecta(kDbBase, "bMorvanta", "kvt", "127.0.0.1")) std::abort();
  }
};

Ambiente& Global() {
  static Ambiente* a = new Ambiente(FuzzWorkDir());
  return *a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Ambiente& a = Global();
  std::string texto;
  if (data[0] & 1) {
    std::string escapada;
    for (size_t i = 1; i < size; ++i) {
      if (data[i] == 0x10) escapada.push_back(0x10);
      escapada.push_back(static_cast<char>(data[i]));
    }
    texto = codec::ParaHex(reinterpret_cast<const uint8_t*>(escapada.data()), escapada.size());
  } else {
    texto.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }

  a.sql.ExecSqlCmd("delete from tEvt01");
  a.sql.ExecSqlCmd("delete from tEvt02");
  a.sql.ExecSqlCmd("update tNroSeq set NroSeq=0");
  for (const char* insere : {"insert into tEvt01 (NrSeq, Post) values (7, ?)",
                             "insert into tEvt02 (NrSeq, Post) values (7, ?)"}) {
    ExecSqlTextoLongo(a.sql, insere, {SqlParam::LongStr(texto)});
  }
  a.leitor.LerTeleEventos();
  a.sinc.LerTeleEventos();
  if (Process().stop_event.IsSet()) std::abort();  // a statement failed
  return 0;
}
