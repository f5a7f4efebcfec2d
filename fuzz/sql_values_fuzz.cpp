// Values other programs stored in the databases, read back through the cursor and
// ExecSqlRetLong into every kind of record field: any bytes, as text or as bytes. The
// reads must stay inside their fields, and a number read from text must be the number
// the text holds. Input layout: first byte even = text, odd = bytes; the rest is the
// value.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/sql/csql.h"
#include "common/sql/embedded.h"
#include "fuzz/fuzz_workdir.h"

namespace {

struct Campos {
  uint8_t u8;
  int16_t i16;
  uint16_t u16;
  int32_t i32;
  uint32_t u32;
  int64_t i64;
  char t1[1];
  char t8[8];
  static constexpr auto kCamposSql = CamposSql(&Campos::u8, &Campos::i16, &Campos::u16, &Campos::i32,
                                               &Campos::u32, &Campos::i64, &Campos::t1, &Campos::t8);
};

// The one row's value read into every kind of field at once.
constexpr const char* kLeTodos = "select Buffer, Buffer, Buffer, Buffer, Buffer, Buffer, Buffer, Buffer from tView";

struct Ambiente {
  Ambiente() {
    DatabaseSettings settings;
    settings.data_dir = FuzzWorkDir();
    csql = std::make_unique<CSQL>(SqlProgram::Gateway, settings);
    // tView.Buffer keeps a value as it is given (no column affinity).
    if (!csql->Conecta(kDbBase, "", "", "") || !csql->ExecSqlCmd("delete from tView") ||
        !csql->ExecSqlCmd("insert into tView (Versao) values (1)")) {
      abort();
    }
  }
  std::unique_ptr<CSQL> csql;
};

// The number a text holds when it is only a decimal integer with blanks around it.
bool NumeroDoTexto(std::string_view s, long long* out) {
  size_t a = s.find_first_not_of(" \t");
  size_t b = s.find_last_not_of(" \t");
  if (a == std::string_view::npos) return false;
  std::string core(s.substr(a, b - a + 1));
  size_t digits = core[0] == '+' || core[0] == '-' ? 1 : 0;
  if (digits == core.size() || core.find_first_not_of("0123456789", digits) != std::string::npos) return false;
  errno = 0;
  char* end = nullptr;
  *out = std::strtoll(core.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Ambiente ambiente;
  if (size == 0) return 0;
  CSQL& csql = *ambiente.csql;
  const bool bytes = (data[0] & 1) != 0;
  std::string_view valor(reinterpret_cast<const char*>(data + 1), size - 1);
  SqlParam param = bytes ? SqlParam::Blob({data + 1, size - 1}) : SqlParam::LongStr(valor);
  if (ExecSqlTextoLongo(csql, "update tView set Buffer = ?", {param}) != ResultadoTextoLongo::Ok) abort();

  CSQLConsulta<Campos> todos;
  if (!todos.Abre(csql, kLeTodos)) abort();
  if (todos.Proxima()) {
    const Campos& r = todos.Registro();
    if (r.t1[0] != '\0' || std::memchr(r.t8, '\0', sizeof r.t8) == nullptr) abort();
    long long esperado = 0;
    if (bytes || !NumeroDoTexto(valor, &esperado) || r.i64 != esperado) abort();
  }
  if (todos.Proxima()) abort();  // one row only

  int32_t lido = csql.ExecSqlRetLong("select Buffer from tView");
  long long esperado = 0;
  if (!bytes && NumeroDoTexto(valor, &esperado) && esperado >= INT32_MIN && esperado <= INT32_MAX &&
      lido != esperado) {
    abort();
  }
  return 0;
}
