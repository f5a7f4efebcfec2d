#pragma once
// What the gateway's threads share, created by start-up and alive until the process
// ends: the settings read once at start-up, the registry (vehicle matrix, ModCom list,
// last terminal load), the process-wide statistics and the reader partition counter.
// The stop event, the processing gate and the window are in Process().
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/sql/diagnostico.h"
#include "common/sql/estatistica.h"
#include "gateway/registry/registro.h"

struct ContextoGateway {
  explicit ContextoGateway(std::string dir) : workdir(std::move(dir)), registro(workdir) {}

  // Directory of BMorvanta.ini and ARQSEQ.ini (empty: the current directory).
  const std::string workdir;

  int32_t id_base = 0;                // [CCom] IdBase
  int32_t id_base_tabela_tbase = 600;  // [Config] IdBaseTabelaTBase
  int16_t insere20_evt = 0;           // [Config] Insere20Evt
  int16_t insere_eventos_mr = 0;      // [Config] InsereEventosMR
  int16_t data_center = 0;            // [Config] DataCenter
  int32_t qt_threads_cc = 1;          // readers started: [Config] qtThreadsCC, at most 5

  // Order number handed to each new event reader, taken under `particao_lock`.
  int16_t particao = 0;
  std::mutex particao_lock;

  CRegistro registro;
  // Created at start-up before the main window; its rates are read by the status thread.
  std::unique_ptr<CEstatistica> estatistica;
  // This program's heartbeat row (program code 2, tolerance 5 s): bound to the main
  // central connection at start-up, then to the status thread's own.
  std::unique_ptr<CDiagnostico> diagnostico;
};
