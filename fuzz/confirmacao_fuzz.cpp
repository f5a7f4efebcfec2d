// The confirmation and link-state handlers with arbitrary controller messages and
// arbitrary queued command posts: every message is handled or refused without reading
// past its end, and no statement the handlers build from it fails.
//
// Input: byte 0 chooses the handler (low 3 bits) and whether the message's controller
// number and vehicle are made to match the queued command (bit 3); byte 1 is the length
// L of the command's post; the next L bytes are that post; the rest is the message.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/process_context.h"
#include "common/sql/csql.h"
#include "common/sql/embedded.h"
#include "gateway/events/envia_dados_mr.h"
#include "gateway/events/trata_confirmacao.h"
#include "gateway/registry/registro.h"
#include "fuzz/fuzz_workdir.h"

namespace {

constexpr int32_t kVeiculo = 123456;
constexpr int32_t kIdCC = 5000;

struct Ambiente {
  std::string dir;
  CSQL sql;
  CEnviaDadosMR escritor;
  CRegistro registro;
  AmbienteLeitor ambiente;
  CTrataConfirmacao trata;

  explicit Ambiente(const std::string& d)
      : dir(d),
        sql(SqlProgram::Gateway, DatabaseSettings{"sqlite", d + "/dados", 30000}),
        escritor(sql, ChavesEnviaDados{}, d),
        registro(d),
        ambiente{sql, escritor, registro, nullptr, d, 0, 600, 0, 5, false},
        trata(ambiente) {
    if (!sql.Conecta(kDbBase, "bMorvanta", "kvt", "127.0.0.1")) std::abort();
  }
};

Ambiente& Global() {
  static Ambiente* a = new Ambiente(FuzzWorkDir());
  return *a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  Ambiente& a = Global();
  const uint8_t escolha = data[0];
  const size_t tam_post = std::min<size_t>(data[1], size - 2);
  const std::string post(reinterpret_cast<const char*>(data + 2), tam_post);
  std::vector<uint8_t> mensagem(data + 2 + tam_post, data + size);

  a.sql.ExecSqlCmd("delete from tPost");
  ExecSqlTextoLongo(a.sql,
                    "insert into tPost (idBase, TipoPost, idVeic, idCC, Fila, Post, Tamanho) values "
                    "(600, 'C', ?, ?, 0, ?, 0)",
                    {SqlParam::Int(kVeiculo), SqlParam::Int(kIdCC), SqlParam::LongStr(post)});
  if ((escolha & 0x08) && mensagem.size() >= 10) {
    for (int i = 0; i < 4; ++i) {
      mensagem[2 + static_cast<size_t>(i)] = static_cast<uint8_t>(kIdCC >> (8 * i));
      mensagem[6 + static_cast<size_t>(i)] = static_cast<uint8_t>(kVeiculo >> (8 * i));
    }
  }
  // An exact-size copy, so that a read past the message's end is seen.
  uint8_t* m = mensagem.empty() ? nullptr : new uint8_t[mensagem.size()];
  std::copy(mensagem.begin(), mensagem.end(), m);
  switch (escolha & 0x07) {
    case 0:
      a.trata.GeraConfTeleComando(m, mensagem.size());
      break;
    case 1:
      a.trata.GeraConfDescarte(m, mensagem.size());
      break;
    case 2:
      a.trata.GeraCallProgress(m, mensagem.size(), mensagem.size() > 10 ? m[10] : 0);
      break;
    case 3:
      a.trata.GeraBaseInvalida(m, mensagem.size());
      break;
    default:
      a.trata.GeraAlertaSatelite(mensagem.empty() ? 214 : m[0]);
      break;
  }
  delete[] m;
  if (Process().stop_event.IsSet()) std::abort();  // a statement built from the input failed
  return 0;
}
