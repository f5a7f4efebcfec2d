/*
 * Implements the double-buffered vehicle registry: two Copia objects each hold sorted key arrays
 * beside their vehicle and transceiver records. A load marks the inactive copy as being written
 * (ParaEscrita), clears and fills it, then TrocaMatrizAtiva opens it and makes it active. Searches
 * and reads pin a copy through Fixa or FixaAtiva, which a Consulta holds for its lifetime and
 * Solta releases, so a load never changes arrays under a reader. Per-search statistics are kept in
 * relaxed atomics shared by all searches.
 */
#include "gateway/registry/matriz_veiculos.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "common/clock.h"
#include "common/debug_output.h"
#include "common/log.h"
#include "common/profile.h"

// One copy: the vehicles and transceivers with their keys in separate arrays, so that a
// search walks a compact array of numbers. Every array is reserved at full capacity
// once, when the matrix is created.
struct CMatrizVeiculos::Copia {
  // Reserving capacidade entries up front means inserts, which are refused once size reaches
  // capacidade_, never reallocate; BytesReservados reports these capacities.
  explicit Copia(int32_t capacidade) {
    const auto n = static_cast<size_t>(capacidade);
    chaves.reserve(n);
    veiculos.reserve(n);
    chaves_tr.reserve(n);
    transceivers.reserve(n);
  }

  std::vector<int32_t> chaves;  // IdTerminal of veiculos[i]
  std::vector<CVeiculo> veiculos;
  std::vector<uint64_t> chaves_tr;  // terminal number of transceivers[i]
  std::vector<CIdTransceiver> transceivers;

  // Counts for other threads (the arrays themselves are read only by users of the copy).
  std::atomic<int32_t> qt_veiculos{0};
  std::atomic<int32_t> qt_transceivers{0};
  // Set only by TrocaMatrizAtiva and cleared by LimpaMatriz.
  std::atomic<bool> completa{false};

  // Searches and reads in progress on this copy, and the mark of a load writing it. A
  // user adds itself and then checks the mark; a load sets the mark and then waits for
  // the users to go: with sequentially consistent operations one of the two always sees
  // the other.
  mutable std::atomic<int32_t> usuarios{0};
  std::atomic<bool> em_escrita{false};
};

namespace {

// Copies at most `maximo` characters of `origem` (and never more than the field holds).
template <size_t N>
void CopiaTexto(char (&destino)[N], std::string_view origem, size_t maximo = N - 1) {
  // The length is the smallest of the source size, the requested maximum and the field room: with
  // N = 6 and maximo 5, a 9-character source yields 5 characters plus the terminator.
  const size_t n = std::min({origem.size(), maximo, N - 1});
  if (n > 0) std::memcpy(destino, origem.data(), n);
  destino[n] = '\0';
}

template <size_t N>
void CopiaTexto(char (&destino)[N], const char* origem, size_t maximo = N - 1) {
  // strnlen stops at maximo, so the source need not be terminated within that many bytes; the view
  // overload then applies the field limit again.
  CopiaTexto(destino, std::string_view(origem, strnlen(origem, maximo)), maximo);
}

// The halving search of the registry over `n` sorted keys: at each step the entries at
// mid, lo and hi are compared; the range shrinks to [lo, mid] or [mid, hi] and ends
// without a match when it holds one or two entries. `passo` is called once per step.
template <class K, class Passo>
int BuscaBinaria(const K* chaves, int n, K chave, int32_t* passos, Passo&& passo) {
  // An empty array gives -1 without calling passo or counting a step.
  if (n <= 0) return -1;
  int lo = 0;
  int hi = n - 1;
  for (;;) {
    ++*passos;
    const int mid = (lo + hi) / 2;
    passo(lo, hi, mid);
    if (chaves[mid] == chave) return mid;
    if (chaves[lo] == chave) return lo;
    if (chaves[hi] == chave) return hi;
    // Example with keys 10,20,30,40,50 and key 35: step 1 checks 30, 10 and 50 and moves to [2,4];
    // step 2 checks 40, 30 and 50 and moves to [2,3]; step 3 finds two entries left and returns -1
    // with passos 3.
    if (lo == hi || lo == hi - 1) return -1;
    // Without a branch: which half holds the key is what a branch predictor cannot guess.
    const bool acima = chave > chaves[mid];
    // Keeping mid inside the new range still shrinks it, because a range of one or two entries has
    // already returned, so mid lies strictly between lo and hi.
    lo = acima ? mid : lo;
    hi = acima ? hi : mid;
  }
}

}  // namespace

int32_t CMatrizVeiculos::CapacidadeConfigurada(const std::string& workdir) {
  const std::string ini = workdir.empty() ? std::string(kIniBMorvanta) : workdir + "/" + kIniBMorvanta;
  return profile::ReadInt(ini, "Config", "qtMaxVeiculos", kCapacidadePadrao);
}

CMatrizVeiculos::CMatrizVeiculos() : CMatrizVeiculos(CapacidadeConfigurada()) {}

CMatrizVeiculos::CMatrizVeiculos(int32_t capacidade)
    : capacidade_(std::clamp(capacidade, int32_t{0}, kCapacidadeMaxima)) {
  if (capacidade_ != capacidade) {
    Log().Grava(1, "[CMatrizVeiculos][CMatrizVeiculos]qtMaxVeiculos=%d fora do limite: usando %d", capacidade,
                capacidade_);
  }
  copias_[0] = std::make_unique<Copia>(capacidade_);
  copias_[1] = std::make_unique<Copia>(capacidade_);
}

CMatrizVeiculos::~CMatrizVeiculos() = default;

CMatrizVeiculos::Copia* CMatrizVeiculos::CopiaPorNumero(int matriz) const {
  // Any number but 1 or 2 gives nullptr, which the counters turn into 0 and the reads and writes
  // into a refusal.
  return matriz == 1 || matriz == 2 ? copias_[matriz - 1].get() : nullptr;
}

int32_t CMatrizVeiculos::QtVeiculos(int matriz) const {
  const Copia* c = CopiaPorNumero(matriz);
  return c ? c->qt_veiculos.load() : 0;
}

int32_t CMatrizVeiculos::QtTransceivers(int matriz) const {
  const Copia* c = CopiaPorNumero(matriz);
  return c ? c->qt_transceivers.load() : 0;
}

bool CMatrizVeiculos::CargaCompleta(int matriz) const {
  const Copia* c = CopiaPorNumero(matriz);
  return c && c->completa.load();
}

size_t CMatrizVeiculos::BytesReservados() const {
  size_t total = 0;
  for (const auto& c : copias_) {
    total += c->chaves.capacity() * sizeof(int32_t) + c->veiculos.capacity() * sizeof(CVeiculo) +
             c->chaves_tr.capacity() * sizeof(uint64_t) + c->transceivers.capacity() * sizeof(CIdTransceiver);
  }
  return total;
}

// ---- Users of a copy -------------------------------------------------------------------

const CMatrizVeiculos::Copia* CMatrizVeiculos::Fixa(int matriz) const {
  const Copia* c = CopiaPorNumero(matriz);
  if (!c) return nullptr;
  // The increment must come before the mark check; reversed, a load could see zero users while
  // this thread goes on to read a copy being cleared.
  c->usuarios.fetch_add(1);
  if (c->em_escrita.load()) {
    c->usuarios.fetch_sub(1);
    return nullptr;
  }
  return c;
}

void CMatrizVeiculos::Solta(const Copia* copia) {
  if (copia) copia->usuarios.fetch_sub(1);
}

const CMatrizVeiculos::Copia* CMatrizVeiculos::FixaAtiva(int* matriz) const {
  for (;;) {
    const int m = ativa_.load();
    *matriz = m;
    if (const Copia* c = Fixa(m)) return c;
    // The copy read as active was taken by a load: either a switch happened meanwhile
    // (read again) or the active copy itself is being written (nothing to read).
    if (ativa_.load() == m) return nullptr;
  }
}

CMatrizVeiculos::Copia* CMatrizVeiculos::ParaEscrita(int matriz, const char* operacao) {
  Copia* c = CopiaPorNumero(matriz);
  // Writes to the active copy are refused so searches never wait on a load; an invalid number is
  // refused the same way.
  if (!c || matriz == ativa_.load()) {
    Log().Grava(1, "[CMatrizVeiculos][%s]Matriz %d recusada (MatrizAtiva=%d)", operacao, matriz, ativa_.load());
    return nullptr;
  }
  // A copy already marked by an earlier step of the same load keeps its mark and cannot gain new
  // users, so the wait is skipped.
  if (!c->em_escrita.load()) {
    c->em_escrita.store(true);
    while (c->usuarios.load() != 0) std::this_thread::yield();
  }
  return c;
}

// ---- Load ------------------------------------------------------------------------------

void CMatrizVeiculos::LimpaMatriz(int matriz) {
  Copia* c = ParaEscrita(matriz, "LimpaMatriz");
  if (!c) return;
  // completa is cleared first, so CargaCompleta, which reads it without pinning, reports the copy
  // as incomplete from this point on.
  c->completa.store(false);
  c->qt_veiculos.store(0);
  c->qt_transceivers.store(0);
  c->chaves.clear();
  c->veiculos.clear();
  c->chaves_tr.clear();
  c->transceivers.clear();
}

int32_t CMatrizVeiculos::InsereVeiculo(const NovoVeiculo& v, int matriz) {
  Copia* c = ParaEscrita(matriz, "InsereVeiculo");
  if (!c) return -1;
  DebugOutput("CSD=%d SMS=%d TCP=%d MeioSat=%d", v.CSD, v.SMS, v.TCP, v.MeioSat);

  // lower_bound gives both the sorted insertion place and, when present, the existing entry with
  // this IdTerminal.
  const auto onde = std::lower_bound(c->chaves.begin(), c->chaves.end(), v.IdTerminal);
  const auto pos = onde - c->chaves.begin();
  if (onde != c->chaves.end() && *onde == v.IdTerminal) {
    // The same vehicle again (one row per communication module): its names grow.
    char* nomes = c->veiculos[static_cast<size_t>(pos)].ModCom;
    const size_t usado = std::strlen(nomes);
    // The field holds at most 40 characters in total: with "ModCom01" stored (8) and 8 more
    // arriving, 8 are appended and returned; with 36 already used only 4 fit; a full field appends
    // 0.
    const size_t n = std::min(v.ModCom.size(), CVeiculo::kTamModCom - 1 - usado);
    if (n > 0) std::memcpy(nomes + usado, v.ModCom.data(), n);
    nomes[usado + n] = '\0';
    return static_cast<int32_t>(n);
  }
  // The capacity check comes after the duplicate test, so a full copy still accepts more ModCom
  // names for vehicles it already holds.
  if (static_cast<int32_t>(c->veiculos.size()) >= capacidade_) {
    Log().Grava(5, "[CMatrizVeiculos][InsereVeiculo]Matriz %d cheia (qtMaxVeiculos=%d): veiculo %d ignorado", matriz,
                capacidade_, v.IdTerminal);
    return -1;
  }

  CVeiculo novo;
  novo.IdTerminal = v.IdTerminal;
  novo.Rastreador = v.Rastreador;
  CopiaTexto(novo.Versao, v.Versao);
  CopiaTexto(novo.ModCom, v.ModCom);
  CopiaTexto(novo.TerminalID, v.TerminalID);
  novo.Reservado = v.Reservado;
  novo.Modo = v.Modo;
  CopiaTexto(novo.DDD, v.DDD);
  CopiaTexto(novo.DadosCnx1, v.DadosCnx1);
  CopiaTexto(novo.Operadora, v.Operadora);
  novo.CSD = v.CSD;
  novo.SMS = v.SMS;
  novo.TCP = v.TCP;
  novo.MeioSat = v.MeioSat;
  CopiaTexto(novo.ControlStationID, v.ControlStationID);
  CopiaTexto(novo.Password, v.Password);
  novo.DestinationAddress = v.DestinationAddress;
  novo.CentralPrincipal = v.CentralPrincipal;
  novo.TipoConsole = v.TipoConsole;

  // Keys and records are inserted at the same position so chaves[i] stays the key of veiculos[i];
  // inserting at the end, the usual case for an ordered load, moves nothing.
  c->chaves.insert(onde, v.IdTerminal);
  c->veiculos.insert(c->veiculos.begin() + pos, novo);
  const auto qt = static_cast<int32_t>(c->veiculos.size());
  // The count is published only after both arrays have grown, for threads that read QtVeiculos
  // without pinning.
  c->qt_veiculos.store(qt);
  return qt;
}

bool CMatrizVeiculos::InsereTransceiver(uint32_t low, uint32_t high, int32_t id_terminal, int matriz) {
  Copia* c = ParaEscrita(matriz, "InsereTransceiver");
  if (!c) return false;
  if (static_cast<int32_t>(c->transceivers.size()) >= capacidade_) {
    Log().Grava(5, "[CMatrizVeiculos][InsereTransceiver]Matriz %d cheia (qtMaxVeiculos=%d): transceiver do veiculo %d ignorado",
                matriz, capacidade_, id_terminal);
    return false;
  }
  // The halves form one 64-bit key: high 1 and low 5 give 4294967301.
  const uint64_t terminal = (static_cast<uint64_t>(high) << 32) | low;
  // upper_bound places a repeated terminal number after its equals, so duplicates keep their
  // insertion order.
  const auto onde = std::upper_bound(c->chaves_tr.begin(), c->chaves_tr.end(), terminal);
  const auto pos = onde - c->chaves_tr.begin();
  CIdTransceiver novo;
  novo.IdTerminal = id_terminal;
  novo.Terminal = terminal;
  c->chaves_tr.insert(onde, terminal);
  c->transceivers.insert(c->transceivers.begin() + pos, novo);
  c->qt_transceivers.store(static_cast<int32_t>(c->transceivers.size()));
  return true;
}

int CMatrizVeiculos::TrocaMatrizAtiva(bool carga_completa) {
  const int nova = ativa_.load() == 1 ? 2 : 1;
  Copia* c = CopiaPorNumero(nova);
  // completa is stored while the copy is still marked, so the first user able to pin it already
  // sees the final value.
  c->completa.store(carga_completa);
  c->em_escrita.store(false);  // open to users before any of them can find it active
  ativa_.store(nova);
  return nova;
}

// ---- Search ------------------------------------------------------------------------------

int CMatrizVeiculos::BuscaVeiculoEm(const Copia& copia, int32_t id_terminal) const {
  // mede_tempos_ is read once, so both tick stores follow the same setting even if MedeTempos
  // changes mid-search.
  const bool mede = mede_tempos_.load(std::memory_order_relaxed);
  if (mede) tempo_inicio_.store(TickCount(), std::memory_order_relaxed);
  int32_t passos = 0;
  // The empty callback adds no per-step work to vehicle searches, unlike transceiver searches,
  // which log every step.
  const int pos = BuscaBinaria(copia.chaves.data(), static_cast<int>(copia.chaves.size()), id_terminal, &passos,
                               [](int, int, int) {});
  // Concurrent searches overwrite passos_ and the tick counts, so they describe whichever search
  // stored last.
  passos_.store(passos, std::memory_order_relaxed);
  if (mede) tempo_fim_.store(TickCount(), std::memory_order_relaxed);
  return pos;
}

int CMatrizVeiculos::BuscaTransceiverEm(const Copia& copia, int matriz, uint64_t terminal) const {
  const auto numero = static_cast<long long>(terminal);
  // QtTransceivers reads both copies' counts without pinning them; the values serve only this log
  // line.
  Log().Grava(5, "[CMatrizVeiculos][BuscaTransceiver]idTransceiver=%lld MatrizAtiva=%d, qt3=%d, qt4=%d", numero,
              matriz, QtTransceivers(1), QtTransceivers(2));
  const bool mede = mede_tempos_.load(std::memory_order_relaxed);
  if (mede) tempo_inicio_.store(TickCount(), std::memory_order_relaxed);
  const uint64_t* chaves = copia.chaves_tr.data();
  const bool segunda = matriz == 2;
  int32_t passos = 0;
  const int pos = BuscaBinaria(chaves, static_cast<int>(copia.chaves_tr.size()), terminal, &passos,
                               [&](int lo, int hi, int mid) {
                                 Log().Grava(5, "[CMatrizVeiculos][BuscaBinaria]i=%d j=%d idTransceiver=%lld ", lo, hi,
                                             numero);
                                 Log().Grava(5, segunda ? "[CMatrizVeiculos][BuscaBinaria]idTransceiver2=%lld "
                                                        : "[CMatrizVeiculos][BuscaBinaria]idTransceiver=%lld ",
                                             static_cast<long long>(chaves[mid]));
                                 Log().Grava(5, segunda ? "[CMatrizVeiculos][BuscaBinaria]idTransceiverI2=%lld "
                                                        : "[CMatrizVeiculos][BuscaBinaria]idTransceiverI=%lld ",
                                             static_cast<long long>(chaves[lo]));
                                 Log().Grava(5, segunda ? "[CMatrizVeiculos][BuscaBinaria]idTransceiverJ2=%lld "
                                                        : "[CMatrizVeiculos][BuscaBinaria]idTransceiverJ=%lld ",
                                             static_cast<long long>(chaves[hi]));
                               });
  passos_.store(passos, std::memory_order_relaxed);
  if (mede) tempo_fim_.store(TickCount(), std::memory_order_relaxed);
  Log().Grava(5, "[CMatrizVeiculos][BuscaTransceiver]pos=%d", pos);
  return pos;
}

int CMatrizVeiculos::BuscaVeiculo(int32_t id_terminal, int* matriz) const {
  // Non-positive numbers return before any pin, yet still report the active copy through matriz.
  if (id_terminal <= 0) {
    *matriz = ativa_.load();
    return -1;
  }
  // The Consulta pins the active copy for both the search and the copy number it reports, and
  // releases it on return.
  const Consulta c(*this);
  *matriz = c.Matriz();
  return c.BuscaVeiculo(id_terminal);
}

int CMatrizVeiculos::BuscaTransceiver(uint32_t low, uint32_t high, int* matriz) const {
  const Consulta c(*this);
  *matriz = c.Matriz();
  // Builds the same 64-bit key as InsereTransceiver, so a search with the halves used at insert
  // matches.
  return c.BuscaTransceiver((static_cast<uint64_t>(high) << 32) | low);
}

// ---- Reads -------------------------------------------------------------------------------

int32_t CMatrizVeiculos::CopiaVeiculo(const CVeiculo& v, DadosVeiculo* d) {
  d->IdTerminal = v.IdTerminal;
  d->Rastreador = v.Rastreador;
  CopiaTexto(d->Versao, v.Versao);
  CopiaTexto(d->ModCom, v.ModCom);
  // Explicit limits cut text to the sizes DadosVeiculo declares: a 23-character TerminalID leaves
  // 20 characters.
  CopiaTexto(d->TerminalID, v.TerminalID, 20);
  d->Reservado = v.Reservado;
  d->Modo = v.Modo;
  CopiaTexto(d->DDD, v.DDD, 5);
  CopiaTexto(d->DadosCnx1, v.DadosCnx1, 20);
  CopiaTexto(d->Operadora, v.Operadora, 5);
  CopiaTexto(d->Reserva, v.Reserva, 20);
  d->CSD = v.CSD;
  d->SMS = v.SMS;
  d->TCP = v.TCP;
  d->MeioSat = v.MeioSat;
  CopiaTexto(d->ControlStationID, v.ControlStationID, 10);
  CopiaTexto(d->Password, v.Password, 10);
  d->DestinationAddress = v.DestinationAddress;
  d->CentralPrincipal = v.CentralPrincipal;
  d->TipoConsole = v.TipoConsole;
  // Comunic packs the four priorities: CSD 1, SMS 2, TCP 3 and MeioSat 0 give 1 + 16 + 192 = 209.
  d->Comunic = v.Comunic();
  DebugOutput("CSD=%d SMS=%d TCP=%d MeioSat=%d Modo=%d", v.CSD, v.SMS, v.TCP, v.MeioSat, v.Modo);
  DebugOutput("CSD=%d SMS=%d TCP=%d MeioSat=%d Mod= %d Comunic=%d", v.CSD, v.SMS, v.TCP, v.MeioSat, v.Modo,
              d->Comunic);
  // Returning IdTerminal lets a caller holding only a position check that it still names the
  // vehicle it searched.
  return v.IdTerminal;
}

int32_t CMatrizVeiculos::LeVeiculo(int pos, int matriz, DadosVeiculo* dados) const {
  // A temporary Consulta pins the given copy, active or not, only for this call, and the read
  // gives 0 when a load is writing that copy.
  return Consulta(*this, matriz).LeVeiculo(pos, dados);
}

uint64_t CMatrizVeiculos::LeTransceiver(int pos, int matriz, int32_t* id_terminal) const {
  return Consulta(*this, matriz).LeTransceiver(pos, id_terminal);
}

int32_t CMatrizVeiculos::LeModCom(int pos, int matriz, char (&texto)[CVeiculo::kTamModCom]) const {
  return Consulta(*this, matriz).LeModCom(pos, texto);
}

int32_t CMatrizVeiculos::LeRastreador(int pos, int matriz) const {
  return Consulta(*this, matriz).LeRastreador(pos);
}

// ---- Consulta ------------------------------------------------------------------------------

CMatrizVeiculos::Consulta::Consulta(const CMatrizVeiculos& matriz) : dono_(matriz), matriz_(1), copia_(nullptr) {
  // matriz_ starts at 1 and is overwritten by FixaAtiva with the copy it tried, even when the pin
  // fails.
  copia_ = dono_.FixaAtiva(&matriz_);
}

CMatrizVeiculos::Consulta::Consulta(const CMatrizVeiculos& matriz, int copia)
    : dono_(matriz), matriz_(copia), copia_(matriz.Fixa(copia)) {}

// Solta ignores nullptr, so a failed pin releases nothing.
CMatrizVeiculos::Consulta::~Consulta() { Solta(copia_); }

int CMatrizVeiculos::Consulta::BuscaVeiculo(int32_t id_terminal) const {
  if (id_terminal <= 0 || !copia_) return -1;
  return dono_.BuscaVeiculoEm(*copia_, id_terminal);
}

int CMatrizVeiculos::Consulta::BuscaTransceiver(uint64_t terminal) const {
  return copia_ ? dono_.BuscaTransceiverEm(*copia_, matriz_, terminal) : -1;
}

const CVeiculo* CMatrizVeiculos::Consulta::Veiculo(int pos) const {
  // Positions are checked against the pinned copy's size, so a position left over from an earlier
  // load gives nullptr, not an out-of-range read.
  if (!copia_ || pos < 0 || static_cast<size_t>(pos) >= copia_->veiculos.size()) return nullptr;
  return &copia_->veiculos[static_cast<size_t>(pos)];
}

int32_t CMatrizVeiculos::Consulta::LeVeiculo(int pos, DadosVeiculo* dados) const {
  const CVeiculo* v = Veiculo(pos);
  return v ? CopiaVeiculo(*v, dados) : 0;
}

uint64_t CMatrizVeiculos::Consulta::LeTransceiver(int pos, int32_t* id_terminal) const {
  // An out-of-range position returns 0 and leaves id_terminal untouched.
  if (!copia_ || pos < 0 || static_cast<size_t>(pos) >= copia_->transceivers.size()) return 0;
  const CIdTransceiver& t = copia_->transceivers[static_cast<size_t>(pos)];
  *id_terminal = t.IdTerminal;
  return t.Terminal;
}

int32_t CMatrizVeiculos::Consulta::LeModCom(int pos, char (&texto)[CVeiculo::kTamModCom]) const {
  const CVeiculo* v = Veiculo(pos);
  if (!v) return 0;
  // ModCom is copied whole: up to 40 characters plus the terminator.
  CopiaTexto(texto, v->ModCom);
  return v->IdTerminal;
}

int32_t CMatrizVeiculos::Consulta::LeRastreador(int pos) const {
  const CVeiculo* v = Veiculo(pos);
  return v ? v->Rastreador : 0;
}
