#pragma once
// The in-memory vehicle registry of the gateway: for every tracked vehicle, the data
// needed to route its events and commands (unit model, communication module, phone and
// satellite terminal data, priorities of the communication means).
//
// CMatrizVeiculos holds two complete copies, matrix 1 and matrix 2. One is active and
// searched by the worker threads; a load (MontaMatriz) clears and fills the other one and
// then makes it the active one, so a reload never blocks a search. Each copy holds two
// arrays sorted ascending: vehicles (searched by IdTerminal) and satellite transceivers
// (searched by the 64-bit terminal number, giving the vehicle number).
//
// Concurrency. Any number of threads search and read; one thread at a time loads (the
// load mutex, CargaMutex(), serialises whole loads). A search or read pins the copy it
// works on with a per-copy count of users; a load that starts writing a copy first marks
// it as being written and waits until its users are gone, and a search never pins a copy
// marked that way. Searches take no lock. Writes to the active copy are refused.
//
// Two ways to read:
//  - Consulta: pins the active copy for as long as it lives, so a search and the reads
//    that follow it always see the same, intact data. Readers should use this.
//  - BuscaVeiculo(id, &matriz) followed by LeVeiculo(pos, matriz, ...): each call pins
//    the copy only while it runs. A position stays valid until the second load after the
//    search; the reads return the IdTerminal of the entry they read (0 for a position
//    the copy no longer holds), so a caller can check it is still the vehicle it searched.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// One vehicle of a copy.
class CVeiculo {
 public:
  // Text capacities, terminating zero included.
  static constexpr size_t kTamVersao = 11;
  static constexpr size_t kTamModCom = 41;  // the ModCom names: at most 40 characters
  static constexpr size_t kTamTerminalID = 24;
  static constexpr size_t kTamDDD = 11;
  static constexpr size_t kTamDadosCnx1 = 21;
  static constexpr size_t kTamOperadora = 6;
  static constexpr size_t kTamReserva = 20;
  static constexpr size_t kTamControlStationID = 11;
  static constexpr size_t kTamPassword = 13;

  virtual ~CVeiculo() = default;

  // CSD + SMS * 8 + TCP * 64 + MeioSat * 512: four 3-bit fields, CSD in the lowest bits.
  // Tells the command encoder which means a unit supports and in which order.
  int32_t Comunic() const { return CSD + SMS * 8 + TCP * 64 + MeioSat * 512; }

  int32_t IdTerminal = 0;
  int32_t Rastreador = 0;  // unit model code
  char Versao[kTamVersao] = {};
  char ModCom[kTamModCom] = {};  // "ModCom01"; a repeated insert appends its name here
  char TerminalID[kTamTerminalID] = {};
  int32_t Reservado = 0;  // always 0
  int32_t Modo = 0;       // communication class 2, 3 or 4 (4: satellite)
  char DDD[kTamDDD] = {};
  char DadosCnx1[kTamDadosCnx1] = {};
  char Operadora[kTamOperadora] = {};  // decimal number of the cellular or satellite operator
  char Reserva[kTamReserva] = {};      // always empty
  int32_t CSD = 0;
  int32_t SMS = 0;
  int32_t TCP = 0;
  int32_t MeioSat = 0;
  char ControlStationID[kTamControlStationID] = {};
  char Password[kTamPassword] = {};
  int32_t DestinationAddress = 0;
  int32_t CentralPrincipal = 0;
  int32_t TipoConsole = 0;
};

// One satellite transceiver of a copy.
class CIdTransceiver {
 public:
  virtual ~CIdTransceiver() = default;

  int32_t IdTerminal = 0;
  uint64_t Terminal = 0;  // the satellite terminal number
};

// What InsereVeiculo stores. Texts longer than the vehicle's field are cut.
struct NovoVeiculo {
  int32_t IdTerminal = 0;
  int32_t Rastreador = 0;
  std::string_view Versao;
  std::string_view ModCom;
  std::string_view TerminalID;
  int32_t Reservado = 0;
  int32_t Modo = 0;
  std::string_view DDD;
  std::string_view DadosCnx1;
  std::string_view Operadora;
  std::string_view Reserva;  // not stored: the spare text is always empty
  int32_t CSD = 0;
  int32_t SMS = 0;
  int32_t TCP = 0;
  int32_t MeioSat = 0;
  std::string_view ControlStationID;
  std::string_view Password;
  int32_t DestinationAddress = 0;
  int32_t CentralPrincipal = 0;
  int32_t TipoConsole = 0;
};

// What LeVeiculo copies out: every field plus Comunic. Texts are copied with these
// limits (characters): DDD 5, DadosCnx1 20, Operadora 5, Reserva 20, ControlStationID 10,
// Password 10, TerminalID 20; Versao and the ModCom names whole.
struct DadosVeiculo {
  int32_t IdTerminal = 0;
  int32_t Rastreador = 0;
  char Versao[CVeiculo::kTamVersao] = {};
  char ModCom[CVeiculo::kTamModCom] = {};
  char TerminalID[21] = {};
  int32_t Reservado = 0;
  int32_t Modo = 0;
  char DDD[6] = {};
  char DadosCnx1[21] = {};
  char Operadora[6] = {};
  char Reserva[21] = {};
  int32_t CSD = 0;
  int32_t SMS = 0;
  int32_t TCP = 0;
  int32_t MeioSat = 0;
  char ControlStationID[11] = {};
  char Password[11] = {};
  int32_t DestinationAddress = 0;
  int32_t CentralPrincipal = 0;
  int32_t TipoConsole = 0;
  int32_t Comunic = 0;
};

class CMatrizVeiculos {
  struct Copia;

 public:
  static constexpr int32_t kCapacidadePadrao = 10000;  // [Config] qtMaxVeiculos
  // A larger qtMaxVeiculos is taken as this many (the arrays are reserved up front).
  static constexpr int32_t kCapacidadeMaxima = 5000000;

  // Capacity from [Config] qtMaxVeiculos of BMorvanta.ini in `workdir` (empty: the
  // current directory), default 10000; negative values count as 0.
  static int32_t CapacidadeConfigurada(const std::string& workdir = "");

  // Reads qtMaxVeiculos from the working directory's BMorvanta.ini.
  CMatrizVeiculos();
  explicit CMatrizVeiculos(int32_t capacidade);
  virtual ~CMatrizVeiculos();
  CMatrizVeiculos(const CMatrizVeiculos&) = delete;
  CMatrizVeiculos& operator=(const CMatrizVeiculos&) = delete;

  int32_t Capacidade() const { return capacidade_; }
  // 1 or 2: the copy searches use (1 at creation).
  int MatrizAtiva() const { return ativa_.load(); }
  // The copy a load fills: 2 when 1 is active, else 1.
  int MatrizInativa() const { return MatrizAtiva() == 1 ? 2 : 1; }
  // Counts of a copy (0 for a copy number other than 1 or 2).
  int32_t QtVeiculos(int matriz) const;
  int32_t QtTransceivers(int matriz) const;

  // ---- Load (one thread at a time; never the active copy) ----------------------------

  // Held by a load from its first write to its switch.
  std::mutex& CargaMutex() { return carga_; }
  // Destroys every vehicle and transceiver of the copy and sets its counts to 0; waits
  // for searches and reads still on it. Refused (logged) for the active copy.
  void LimpaMatriz(int matriz);
  // Adds a vehicle to the copy. The load inserts in ascending IdTerminal order, so this
  // appends; an entry that arrives out of order is put in its sorted place. When the copy
  // already holds the vehicle, appends v.ModCom to its ModCom names (cut at 40
  // characters) and changes nothing else. Result: the copy's new count, or the number
  // of characters appended for a vehicle already there, or -1 when refused (a copy
  // number other than 1 or 2, the active copy, or a full copy: logged).
  int32_t InsereVeiculo(const NovoVeiculo& v, int matriz);
  // Adds a transceiver (terminal number as low and high 32-bit halves), appended like a
  // vehicle (in order: in its sorted place); repeated numbers are kept. False when
  // refused as InsereVeiculo refuses.
  bool InsereTransceiver(uint32_t low, uint32_t high, int32_t id_terminal, int matriz);
  // Makes the other copy active (1 becomes 2, anything else 1) and returns it.
  // `carga_completa` records whether that copy holds a complete load.
  int TrocaMatrizAtiva(bool carga_completa = true);
  // Whether the copy was made active by a complete load (false after LimpaMatriz).
  bool CargaCompleta(int matriz) const;

  // ---- Search and read ------------------------------------------------------------------

  // Keeps one copy, the active one at construction, for as long as it lives. Cheap to
  // make; do not keep it across a wait (a load waits for it before it clears that copy).
  class Consulta {
   public:
    explicit Consulta(const CMatrizVeiculos& matriz);
    ~Consulta();
    Consulta(const Consulta&) = delete;
    Consulta& operator=(const Consulta&) = delete;

    int Matriz() const { return matriz_; }  // the copy kept (1 or 2)
    // Position of the vehicle (or transceiver), or -1.
    int BuscaVeiculo(int32_t id_terminal) const;
    int BuscaTransceiver(uint64_t terminal) const;
    // As CMatrizVeiculos's reads, on the kept copy.
    int32_t LeVeiculo(int pos, DadosVeiculo* dados) const;
    uint64_t LeTransceiver(int pos, int32_t* id_terminal) const;
    int32_t LeModCom(int pos, char (&texto)[CVeiculo::kTamModCom]) const;
    int32_t LeRastreador(int pos) const;
    // The vehicle at `pos`, or nullptr; valid while this Consulta lives.
    const CVeiculo* Veiculo(int pos) const;

   private:
    friend class CMatrizVeiculos;
    // Keeps copy `matriz` (active or not), unless a load is writing it.
    Consulta(const CMatrizVeiculos& matriz, int copia);

    const CMatrizVeiculos& dono_;
    int matriz_;
    const Copia* copia_;  // nullptr when no copy could be kept
  };

  // Position of the vehicle in the active copy, or -1 (also for 0 or a negative number,
  // without looking). `matriz` receives the copy searched.
  int BuscaVeiculo(int32_t id_terminal, int* matriz) const;
  // Position of the transceiver in the active copy, or -1; `matriz` receives the copy.
  int BuscaTransceiver(uint32_t low, uint32_t high, int* matriz) const;

  // Reads of the entry at `pos` of copy `matriz` (as given by a search). Each returns
  // the entry's IdTerminal (LeTransceiver: the terminal number; LeRastreador: Rastreador),
  // or 0 with nothing copied when the copy does not hold that position.
  int32_t LeVeiculo(int pos, int matriz, DadosVeiculo* dados) const;
  uint64_t LeTransceiver(int pos, int matriz, int32_t* id_terminal) const;
  int32_t LeModCom(int pos, int matriz, char (&texto)[CVeiculo::kTamModCom]) const;
  int32_t LeRastreador(int pos, int matriz) const;

  // Statistics of the last search (written without ordering, for display only): the
  // halving steps always; the tick counts before and after it only while MedeTempos is
  // on (off at creation: reading the clock twice costs more than the search itself).
  void MedeTempos(bool ligado) { mede_tempos_.store(ligado, std::memory_order_relaxed); }
  int32_t Passos() const { return passos_.load(std::memory_order_relaxed); }
  uint32_t TempoInicio() const { return tempo_inicio_.load(std::memory_order_relaxed); }
  uint32_t TempoFim() const { return tempo_fim_.load(std::memory_order_relaxed); }

  // Bytes held by both copies at their full capacity (for sizing).
  size_t BytesReservados() const;

 private:
  Copia* CopiaPorNumero(int matriz) const;
  // Pins copy `matriz`; nullptr (nothing pinned) when it is being written.
  const Copia* Fixa(int matriz) const;
  static void Solta(const Copia* copia);
  // Pins the active copy; nullptr when the active copy is being written.
  const Copia* FixaAtiva(int* matriz) const;
  // Marks a copy as being written and waits for its users; nullptr when refused.
  Copia* ParaEscrita(int matriz, const char* operacao);

  int BuscaVeiculoEm(const Copia& copia, int32_t id_terminal) const;
  int BuscaTransceiverEm(const Copia& copia, int matriz, uint64_t terminal) const;
  static int32_t CopiaVeiculo(const CVeiculo& v, DadosVeiculo* dados);

  int32_t capacidade_;
  std::unique_ptr<Copia> copias_[2];
  std::atomic<int> ativa_{1};
  std::mutex carga_;

  std::atomic<bool> mede_tempos_{false};
  mutable std::atomic<int32_t> passos_{0};
  mutable std::atomic<uint32_t> tempo_inicio_{0};
  mutable std::atomic<uint32_t> tempo_fim_{0};
};
