#pragma once
// controller-sim: stands in for the event side of the controller program. It writes the
// rows the controller stores for the gateway's event readers (tEvt01 from 00:00 to
// 15:59 local time, tEvt02 from 16:00 on) for a fleet of vehicles: tele-events of both
// unit generations over every medium (satellite ones as hybrid reports), link alerts,
// controller states, connection summaries and, on request, invalid-base reports and
// events the gateway must refuse. It keeps the tNroSeq rows the readers need.
//
// The messages depend only on the seed, the fleet, the mix and the clock, so a run with
// --now is the same every time.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/controller_messages.h"

class CSQL;

namespace controlador {

// What a message of the mix is.
enum class Categoria {
  SegundaGeracao,   // "gen2": second-generation tele-events, versions 1, 3 and 4, media 0-2
  PrimeiraGeracao,  // "gen1": first-generation tele-events, media 0-2
  Hibrido,          // "hybrid": satellite reports (medium 3), rewritten to version 5
  Alerta,           // "alert": link alerts 0x83-0x87
  Estado,           // "state": controller state 0x70
  Resumo,           // "summary": connection summary 0x81
  BaseInvalida,     // "invalid-base": 0x82
  Recusado,         // "refused": tele-events the gateway refuses (versions 0, 2, 5 over a
                    // terrestrial medium, photos, positive longitudes, empty telemetry)
};
const char* NomeCategoria(Categoria c);

struct PesoCategoria {
  Categoria categoria;
  int peso;
};

// The mix when none is given: gen2:6,gen1:2,hybrid:2,alert:1,state:1,summary:1.
std::vector<PesoCategoria> MisturaPadrao();

struct OpcoesSimulador {
  bool tem_dir = false;
  std::string dir;                     // data directory of the embedded databases
  long quantidade = 100;               // rows to write
  double ritmo = 0;                    // rows per second; 0: as fast as possible
  uint64_t semente = 1;
  std::vector<int32_t> veiculos;       // the fleet (default 1001-1010)
  std::vector<PesoCategoria> mistura;  // default MisturaPadrao()
  int tabela = 0;                      // 1 or 2 forces the table; 0: the half-day's table
                                       // as the gateway's readers choose it
  bool simulado = false;               // --dry-run: print the rows instead of writing them
  bool tem_agora = false;              // --now: the clock starts there and moves by the pace
  int64_t agora = 0;
};

// Reads the program's arguments. False with a message for an unknown option, a missing
// or malformed value, or --help (message empty).
bool LeOpcoesSimulador(const std::vector<std::string>& args, OpcoesSimulador* opcoes, std::string* erro);
// "1001,1005-1010": numbers and inclusive ranges, positive, at most 1,000,000 vehicles.
bool LeVeiculos(std::string_view texto, std::vector<int32_t>* veiculos, std::string* erro);
// "gen2,hybrid:3": category names, each with an optional weight (default 1).
bool LeMistura(std::string_view texto, std::vector<PesoCategoria>* mistura, std::string* erro);
extern const char* const kUsoSimulador;

// The transceiver number a vehicle's satellite reports carry when the registry names
// none: 700000000000 plus the vehicle number.
std::string TransceiverDerivado(int32_t veiculo);

// One generated message.
struct MensagemSimulada {
  Categoria categoria = Categoria::SegundaGeracao;
  std::string rotulo;         // e.g. "gen2 v3 0x26 m2", "hybrid c2 x4 s6", "alert 0x85"
  Bytes mensagem;             // the binary message, before escaping
  int32_t veiculo = 0;
  bool primeira_parte = false;  // first part of a segmented text: the gateway stores it
                                // and posts it with the next row
};

// Deterministic source of messages.
class GeradorControlador {
 public:
  GeradorControlador(uint64_t semente, std::vector<int32_t> veiculos, std::vector<PesoCategoria> mistura);
  virtual ~GeradorControlador();
  GeradorControlador(const GeradorControlador&) = delete;
  GeradorControlador& operator=(const GeradorControlador&) = delete;

  // The transceiver of a vehicle, as the registry has it.
  void DefineTransceiver(int32_t veiculo, std::string transceiver);
  std::string Transceiver(int32_t veiculo) const;

  // The next message, made at the clock's current time. `restantes` is how many rows may
  // still be written: a segmented text comes as two rows only when both fit; its second
  // part is the next message.
  MensagemSimulada Proxima(long restantes);

 private:
  uint64_t Sorteia();                    // next 64 random bits
  uint32_t Ate(uint32_t n);              // uniform-ish in [0, n)
  int32_t Entre(int32_t lo, int32_t hi); // [lo, hi]
  template <class T>
  const T& Escolhe(const std::vector<T>& v) { return v[Ate(static_cast<uint32_t>(v.size()))]; }
  std::string Frase();
  Bytes Aleatorios(size_t n);
  TeleEvento Registro(int32_t veiculo, uint8_t meio);

  MensagemSimulada SegundaGeracao(long restantes);
  MensagemSimulada PrimeiraGeracao();
  MensagemSimulada Hibrido();
  MensagemSimulada Recusado();
  ParteFixa2 Fixa(int versao, uint8_t codigo);
  Bytes PayloadDe(uint8_t codigo, size_t tamanho_fixa, int32_t hora, uint8_t flag);

  uint64_t estado_;
  std::vector<int32_t> veiculos_;
  std::vector<PesoCategoria> mistura_;
  int peso_total_ = 0;
  int32_t numero_ = 0;  // controller message number
  std::map<int32_t, std::string> transceivers_;
  std::vector<MensagemSimulada> pendentes_;
};

// Where the rows go.
class ISaidaLinhas {
 public:
  virtual ~ISaidaLinhas();
  // Writes one row into tEvt0<tabela>; false when it could not.
  virtual bool Grava(int tabela, const std::string& linha, const MensagemSimulada& m) = 0;
};

// Rows into the base database through CSQL.
class SaidaBase : public ISaidaLinhas {
 public:
  explicit SaidaBase(CSQL& base) : base_(base) {}
  bool Grava(int tabela, const std::string& linha, const MensagemSimulada& m) override;

 private:
  CSQL& base_;
};

// Rows as text lines: table, label and row text, tab-separated.
class SaidaTexto : public ISaidaLinhas {
 public:
  explicit SaidaTexto(std::FILE* out) : out_(out) {}
  bool Grava(int tabela, const std::string& linha, const MensagemSimulada& m) override;

 private:
  std::FILE* out_;
};

// Makes sure tNroSeq has a row (NroSeq 0) for both tables and every digit. Returns the
// rows added, or -1 when the database failed.
int GaranteNroSeq(CSQL& base);
// Gives the generator the registered transceivers of the fleet (tVeicDPLUS of the
// central database). Returns how many vehicles have one, -1 when they cannot be read.
int LeTransceivers(CSQL& base, GeradorControlador& gerador, const std::vector<int32_t>& veiculos);

struct ResultadoSimulacao {
  long linhas = 0;
  long linhas_com_escape = 0;  // rows whose message holds a 0x10
  int64_t ms = 0;              // clock time from the first to the last row
  bool falhou = false;         // a row could not be written
  bool interrompido = false;
  std::map<int, long> por_tabela;
  std::map<std::string, long> por_categoria;
  std::map<int, long> por_tipo;  // message kind (byte 1)
};

// Writes `opcoes.quantidade` rows, paced to `opcoes.ritmo` rows per second by `espera`
// (given the milliseconds to wait), stopping early when `parar` becomes true.
ResultadoSimulacao Simula(const OpcoesSimulador& opcoes, GeradorControlador& gerador, ISaidaLinhas& saida,
                          const std::function<void(uint32_t)>& espera, const std::atomic<bool>* parar = nullptr);

// Count, tables, time, rate and the rows per category and kind.
void ImprimeResumo(std::FILE* out, const OpcoesSimulador& opcoes, const ResultadoSimulacao& r);

// The whole program: options, database, run, summary. Returns the exit code.
int RunControllerSim(const std::vector<std::string>& args);

}  // namespace controlador
