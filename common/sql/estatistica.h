#pragma once
// Statistics of a program: events and commands counted in one-minute periods. The
// period ends with the first count made after it has lasted a minute; that count works
// out the rates of the period, shows them in the main window and writes the period's
// totals into tEstatistica of the base database. A period with no count does not end on
// its own: the next count ends it, with the seconds of the whole time since the last end.
//
// Switched on by [Estatistica] Habilita; when off, the object does nothing at all (no
// connection, no counting, no rows).
//
// The gateway's object has a connection of its own to dbBase and writes rows of types 3
// (events and commands) and 4 (the two spare counters); it keeps the rates of the last
// period, which the status thread reads without taking the lock. The replication
// client's object writes through the program's connection, rows of types 5 and 6, and
// keeps no rates.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

class CSQL;
class StatementCorpus;

inline constexpr const char* kSqlInsereEstatistica =
    "insert into tEstatistica (idBase, tpEstatistica, qtEventos, qtComandos, Periodo, DHEntrada) "
    "values (%d, %d, %d, %d, %d, getDate())";

class CEstatistica {
 public:
  static constexpr int32_t kDuracaoPeriodo = 60;      // seconds
  static constexpr uint32_t kEsperaConexaoMs = 10000;  // between two connection attempts

  // The gateway's object: reads [Estatistica] Habilita and [Config] IdBaseTabelaTBase of
  // BMorvanta.ini in `workdir` (empty: the current directory). When enabled it connects to
  // dbBase and, while that fails, tries again every 10 s; the process stop event ends the
  // attempts (the object then counts but writes no rows).
  explicit CEstatistica(const std::string& workdir = "");

  // The replication client's object: `habilita` as read by its program, rows written
  // through `conexao` (which must outlive this object) with the base number `base`.
  CEstatistica(CSQL& conexao, int32_t base, int16_t habilita);

  virtual ~CEstatistica();
  CEstatistica(const CEstatistica&) = delete;
  CEstatistica& operator=(const CEstatistica&) = delete;

  // One event (the gateway's readers, the replication client's receiver).
  void ContaEvento();
  // One command (the gateway's central command reader; the replication client's senders,
  // whose count goes into the type-6 row).
  void ContaComando();

  // Closes the object's own connection; later periods are still counted and shown but
  // no longer written. Counts of the unfinished period are never written. Safe to call
  // while other threads count, and more than once.
  void DesconectaBanco();

  bool Habilitado() const { return habilita_ != 0; }
  int32_t BaseNumero() const { return base_; }
  // Rates of the last finished period (gateway only; 0 for the replication client).
  // Readable from any thread without the lock.
  int32_t EventosPorSegundo() const { return eventos_por_segundo_.load(std::memory_order_relaxed); }
  int32_t ComandosPorSegundo() const { return comandos_por_segundo_.load(std::memory_order_relaxed); }

 private:
  enum class Contador { Eventos, Comandos };
  void Conta(Contador qual);
  void FechaPeriodo(time_t agora);  // under lock_
  void GravaTotais();               // under lock_

  const bool replicador_;
  int32_t periodo_segundos_ = 0;
  const int32_t duracao_periodo_ = kDuracaoPeriodo;
  int32_t eventos_ = 0;
  int32_t comandos_ = 0;
  int32_t reserva1_ = 0;
  int32_t reserva2_ = 0;
  int16_t habilita_ = 0;
  time_t inicio_periodo_ = 0;
  int32_t base_ = 600;
  std::atomic<int32_t> comandos_por_segundo_{0};
  std::atomic<int32_t> eventos_por_segundo_{0};
  std::unique_ptr<CSQL> propria_;  // the gateway's own connection
  CSQL* conexao_ = nullptr;        // where the rows go; nullptr once closed
  std::mutex lock_;
};

// The statements of the statistics and diagnostics, with sample values.
void RegisterEstatisticaStatements(StatementCorpus& corpus);
