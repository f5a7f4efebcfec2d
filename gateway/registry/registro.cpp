/*
 * Loads the vehicle registry. MontaMatriz fills the inactive copy of the vehicle matrix from two
 * central queries, vehicles first and then transceivers, and switches copies while it holds the
 * matrix's load mutex. CarregaRegistro runs that load and then CargaReplicador, stores the counter
 * value, and flags a pending retry when either step is incomplete. VerificaCargaUmaVez uses the
 * counter and that flag to decide whether to load. VerificaCargaTerminais repeats that check on
 * its own two connections until the stop event is set.
 */
#include "gateway/registry/registro.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/log.h"
#include "common/process_context.h"
#include "common/profile.h"
#include "common/sql/csql.h"
#include "gateway/registry/cursor_linhas.h"
#include "gateway/registry/registry_sql.h"

// Formats into a 512-byte stack buffer first. vsnprintf returns the full length needed, so when
// that is 512 or more the arguments are walked a second time into a string of n+1 bytes, whose
// extra byte takes the terminator and is then dropped by resize. For example, a 700-character
// result allocates 701 and resizes to 700. A format error (negative n) yields an empty string.
std::string FormataSqlRegistro(const char* formato, ...) {
  char buffer[512];
  va_list args;
  va_start(args, formato);
  const int n = std::vsnprintf(buffer, sizeof buffer, formato, args);
  va_end(args);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
  std::string longo(static_cast<size_t>(n) + 1, '\0');
  va_start(args, formato);
  std::vsnprintf(longo.data(), longo.size(), formato, args);
  va_end(args);
  longo.resize(static_cast<size_t>(n));
  return longo;
}

// matriz is declared before workdir_, so it is built first and reads the capacity from the
// parameter before the parameter is moved into workdir_. Reversing that order would hand it a
// moved-from string.
CRegistro::CRegistro(std::string workdir)
    : matriz(CMatrizVeiculos::CapacidadeConfigurada(workdir)), workdir_(std::move(workdir)) {}

std::string CRegistro::Ini() const {
  // An empty workdir gives the bare file name, which resolves against the current directory.
  return workdir_.empty() ? std::string(kIniBMorvanta) : workdir_ + "/" + kIniBMorvanta;
}

namespace {

// One row of the vehicle query, in its column order (text capacities include the zero).
struct LinhaVeiculo {
  int32_t IdTerminal;
  int32_t TipoComunicacao;
  char DadosCnx1[31];
  uint8_t PrioridadeCSD;
  uint8_t PrioridadeSMS;
  uint8_t PrioridadeIP;
  uint8_t OperadoraCEL;
  char DDD[6];
  char StrAdic[21];
  char ControlStationID[11];
  char Password[11];
  int16_t DestinationAddress;
  char TerminalID[16];
  uint8_t CentralPrincipal;
  uint8_t OperadoraSatelite;
  uint16_t Rastreador;
  char Versao[11];
  uint8_t TipoConsole;
  // The member order must match the select list of kSqlVeiculos, which has 18 columns; adding or
  // reordering a column means changing both together.
  static constexpr auto kCamposSql = CamposSql(
      &LinhaVeiculo::IdTerminal, &LinhaVeiculo::TipoComunicacao, &LinhaVeiculo::DadosCnx1,
      &LinhaVeiculo::PrioridadeCSD, &LinhaVeiculo::PrioridadeSMS, &LinhaVeiculo::PrioridadeIP,
      &LinhaVeiculo::OperadoraCEL, &LinhaVeiculo::DDD, &LinhaVeiculo::StrAdic, &LinhaVeiculo::ControlStationID,
      &LinhaVeiculo::Password, &LinhaVeiculo::DestinationAddress, &LinhaVeiculo::TerminalID,
      &LinhaVeiculo::CentralPrincipal, &LinhaVeiculo::OperadoraSatelite, &LinhaVeiculo::Rastreador,
      &LinhaVeiculo::Versao, &LinhaVeiculo::TipoConsole);
};

// One row of kSqlTransceivers. The bigint TID arrives as text (up to 23 characters plus the zero)
// and is parsed in CarregaTransceivers.
struct LinhaTransceiver {
  int32_t idTerminal;
  char TID[24];
  static constexpr auto kCamposSql = CamposSql(&LinhaTransceiver::idTerminal, &LinhaTransceiver::TID);
};

// The communication class of a unit model: 2 and 3 cellular, 4 satellite; 0 for a model
// the gateway does not serve.
int32_t ClasseDoRastreador(int rastreador) {
  // A model that is not listed returns 0, and CarregaVeiculos then drops that row without a log
  // line.
  switch (rastreador) {
    case 454: case 1450: case 1454: case 1550: case 1630: case 1640: case 3450: case 4050: case 4454: case 5400:
      return 2;
    case 310: case 1410: case 2000: case 3000:
      return 3;
    case 1460: case 1464: case 1480: case 1484: case 1560: case 4464: case 4484:
      return 4;
    default:
      return 0;
  }
}

// The first word of a column: fixed-width columns come padded with blanks, and some hold
// a remark after the value ("11 9999-0000 recado" keeps "11").
std::string_view PrimeiraPalavra(const char* texto) {
  // Example: for "  11 9999", inicio is 2 and the view ends at the next blank, giving "11". An
  // empty or all-blank column gives an empty view. The view points into `texto`.
  std::string_view t(texto);
  const size_t inicio = t.find_first_not_of(' ');
  if (inicio == std::string_view::npos) return {};
  t.remove_prefix(inicio);
  return t.substr(0, t.find(' '));
}

// Step 3-4: the vehicles into copy `copia`. False when the rows could not be read in full.
bool CarregaVeiculos(CSQL& central, CMatrizVeiculos& matriz, int copia) {
  CursorLinhas<LinhaVeiculo> cursor;
  if (!cursor.Abre(central, kSqlVeiculos)) {
    Log().Grava(5, "[CBMorvantaApp][MontaMatriz]Erro 1");
    return false;
  }
  int32_t alem_da_capacidade = 0;
  // The loop runs until Fim. A row in state Invalida is still delivered so it can be logged and
  // skipped, and a read that broke off is checked only after the loop, through Quebrada.
  for (EstadoLinha estado; (estado = cursor.Proxima()) != EstadoLinha::Fim;) {
    const LinhaVeiculo& r = cursor.Registro();
    Log().Grava(5, "[CBMorvantaApp][MontaMatriz]IdTerminal=%ld", static_cast<long>(r.IdTerminal));
    // Lido(0) concerns column 0, IdTerminal.
    if (estado == EstadoLinha::Invalida || !cursor.Lido(0)) {
      // A column that does not fit the row (a priority above 255, a model number that is
      // no number): this vehicle is not loaded, the others are.
      Log().Grava(5, "[CBMorvantaApp][MontaMatriz]Erro inserindo veiculo %d. Verifique o cadastro.", r.IdTerminal);
      continue;
    }
    const int32_t classe = ClasseDoRastreador(r.Rastreador);
    if (classe == 0) continue;

    // Holds the operator number as decimal text, taken from the satellite column for class 4 and
    // from the cellular column otherwise.
    char operadora[CVeiculo::kTamOperadora];
    NovoVeiculo v;
    v.IdTerminal = r.IdTerminal;
    v.Rastreador = r.Rastreador;
    v.Versao = r.Versao;
    v.ModCom = "ModCom01";
    v.TerminalID = PrimeiraPalavra(r.TerminalID);
    v.Reservado = 0;
    v.Modo = classe;
    v.DDD = PrimeiraPalavra(r.DDD);
    v.DadosCnx1 = PrimeiraPalavra(r.DadosCnx1);
    v.CSD = r.PrioridadeCSD;
    v.SMS = r.PrioridadeSMS;
    v.TipoConsole = r.TipoConsole;
    // Class 4 copies the satellite columns from the row. Classes 2 and 3 get fixed values for
    // them, whatever the row holds.
    if (classe == 4) {
      std::snprintf(operadora, sizeof operadora, "%d", r.OperadoraSatelite);
      Log().Grava(5, "[CBMorvantaApp][MontaMatriz]Vai chamar InsereVeiculo 2 IdTerminal=%d", r.IdTerminal);
      v.TCP = 1;
      v.MeioSat = 2;
      v.ControlStationID = PrimeiraPalavra(r.ControlStationID);
      v.Password = PrimeiraPalavra(r.Password);
      v.DestinationAddress = r.DestinationAddress;
      v.CentralPrincipal = r.CentralPrincipal;
    } else {
      std::snprintf(operadora, sizeof operadora, "%d", r.OperadoraCEL);
      Log().Grava(5, "[CBMorvantaApp][MontaMatriz]Vai chamar InsereVeiculo 1 IdTerminal=%ld",
                  static_cast<long>(r.IdTerminal));
      v.TCP = r.PrioridadeIP;
      v.MeioSat = 0;
      v.ControlStationID = "";
      v.Password = "0";
      v.DestinationAddress = 0;
      v.CentralPrincipal = 9;
    }
    v.Operadora = operadora;
    // A negative result from InsereVeiculo is counted as a row past capacity. These rows are
    // reported in one line after the loop and do not make the load incomplete.
    if (matriz.InsereVeiculo(v, copia) < 0) ++alem_da_capacidade;
  }
  if (alem_da_capacidade > 0) {
    Log().Grava(1, "[CBMorvantaApp][MontaMatriz]%d veiculos nao carregados: qtMaxVeiculos=%d", alem_da_capacidade,
                matriz.Capacidade());
  }
  // Rows read before a break are already in the copy; the load is still reported as incomplete.
  if (cursor.Quebrada()) {
    Log().Grava(5, "[CBMorvantaApp][MontaMatriz]Erro 2");
    return false;
  }
  return true;
}

// Step 6: the transceivers into copy `copia`. False when the rows could not be read in full.
bool CarregaTransceivers(CSQL& central, CMatrizVeiculos& matriz, int copia) {
  Log().Grava(5, "[CBMorvantaApp][MontaMatriz] %s", kSqlTransceivers);
  CursorLinhas<LinhaTransceiver> cursor;
  if (!cursor.Abre(central, kSqlTransceivers)) {
    Log().Grava(5, "[CBMorvantaApp][MontaMatriz]Erro 3");
    return false;
  }
  while (cursor.Proxima() != EstadoLinha::Fim) {
    const LinhaTransceiver& r = cursor.Registro();
    Log().Grava(5, "[CBMorvantaApp][MontaMatriz]Vai chamar InsereTransceiver IdTransceiver=%s IdTerminal=%d, Matirz=%d",
                r.TID, r.idTerminal, copia);
    // TID must parse whole as a signed 64-bit decimal: "123" passes, while "123x" fails on ate !=
    // fim and "" fails in from_chars.
    const char* fim = r.TID + std::strlen(r.TID);
    int64_t numero = 0;
    const auto [ate, erro] = std::from_chars(r.TID, fim, numero);
    if (!cursor.Lido(0) || erro != std::errc() || ate != fim) {
      Log().Grava(5, "[CBMorvantaApp][MontaMatriz]Transceiver ignorado: IdTransceiver=%s IdTerminal=%d", r.TID,
                  r.idTerminal);
      continue;
    }
    // Splits the number into its low and high 32-bit halves. For example, 4294967297 (2^32+1)
    // gives low 1 and high 1.
    const auto terminal = static_cast<uint64_t>(numero);
    matriz.InsereTransceiver(static_cast<uint32_t>(terminal), static_cast<uint32_t>(terminal >> 32), r.idTerminal,
                             copia);
  }
  if (cursor.Quebrada()) {
    Log().Grava(5, "[CBMorvantaApp][MontaMatriz]Erro 4");
    return false;
  }
  return true;
}

}  // namespace

bool MontaMatriz(CSQL& central, CMatrizVeiculos& matriz) {
  // Held for the whole build, so concurrent calls cannot fill the same inactive copy at once.
  std::lock_guard<std::mutex> carga(matriz.CargaMutex());
  Log().Grava(1, "Inicio da carga de terminais");
  // Only the copy not in use is cleared and written; the active copy is untouched until
  // TrocaMatrizAtiva.
  const int copia = matriz.MatrizInativa();
  matriz.LimpaMatriz(copia);

  bool completa = CarregaVeiculos(central, matriz, copia);
  // completa stays on the right of &&, so transceivers are loaded even after the vehicle query
  // failed.
  completa = CarregaTransceivers(central, matriz, copia) && completa;

  // A partial matrix replaces an empty or partial one, never a complete one: the next
  // load is tried again by the caller.
  if (completa || !matriz.CargaCompleta(matriz.MatrizAtiva())) {
    matriz.TrocaMatrizAtiva(completa);
  } else {
    Log().Grava(1, "[CBMorvantaApp][MontaMatriz]Carga incompleta: mantida a matriz %d", matriz.MatrizAtiva());
  }
  Log().Grava(5, "[CBMorvantaApp][MontaMatriz]MatrizAtiva=%d", matriz.MatrizAtiva());
  Log().Grava(1, "Fim da carga de terminais");
  return completa;
}

void CarregaRegistro(CRegistro& registro, CSQL& base, CSQL& central, int32_t carga) {
  bool completa = MontaMatriz(central, registro.matriz);
  const int32_t id_base_tabela = profile::ReadInt(registro.Ini(), "Config", "IdBaseTabelaTBase", 600);
  // CargaReplicador runs even when the matrix load failed, again because completa is on the right
  // of &&.
  completa = CargaReplicador(base, central, id_base_tabela) && completa;
  // The counter value is stored even after a failed load, and carga_pendente then forces the next
  // pass to load although the counter is unchanged.
  registro.ultima_carga_term.store(carga);
  registro.carga_pendente.store(!completa);
  if (!completa) {
    Log().Grava(1, "[BMorvanta][VerificaCargaTerminais]Carga incompleta: sera repetida na proxima verificacao");
  }
}

bool VerificaCargaUmaVez(CRegistro& registro, CSQL& base, CSQL& central) {
  // At the first pass ultima_carga_term is 0, so any other counter value triggers a load.
  const int32_t carga = central.ExecSqlRetLong(kSqlLeCargaTerm);
  // A failed read has already asked the program to stop: no load from a broken connection.
  const bool carregar = !Process().stop_event.IsSet() &&
                        (carga != registro.ultima_carga_term.load() || registro.carga_pendente.load());
  if (carregar) CarregaRegistro(registro, base, central, carga);
  // The log levels are re-read on every pass, whether or not a load ran.
  Log().RelerNiveis();
  return carregar;
}

int VerificaCargaTerminais(CRegistro& registro, uint32_t intervalo_ms) {
  Log().Grava(1, "Iniciando Thread VerificaCargaTerminais");
  const std::string ini = registro.Ini();
  CSQL central(SqlProgram::Gateway, registro.Workdir());
  CSQL base(SqlProgram::Gateway, registro.Workdir());
  const std::string servidor_mr = profile::ReadText(ini, "Config", "ServidorMR", "127.0.0.1", CSQL::kTamTexto);
  // A failed connection is only logged, and the loop starts anyway.
  if (!central.Conecta("dbQuintaro", "muzor", "muzor", servidor_mr)) {
    Log().Grava(1, "[BMorvanta][VerificaCargaTerminais] erro sql_princMR->Conecta");
  }
  const std::string servidor = profile::ReadText(ini, "Config", "Servidor", "127.0.0.1", CSQL::kTamTexto);
  if (!base.Conecta("dbBase", "bmorvanta", "kvt", servidor)) {
    Log().Grava(1, "[BMorvanta][VerificaCargaTerminais] erro sql_princ->Conecta");
  }

  while (!Process().stop_event.IsSet()) {
    VerificaCargaUmaVez(registro, base, central);
    // Wait returning true ends the loop at once instead of after a full interval. The first pass
    // runs before any wait.
    if (Process().stop_event.Wait(intervalo_ms)) break;
  }

  Log().Grava(1, "Finalizando Thread VerificaCargaTerminais");
  // The connections are closed only after the loop; they belong to this thread alone.
  central.Desconecta();
  base.Desconecta();
  Log().Grava(1, "Thread VerificaCargaTerminais Finalizada");
  return 0;
}
