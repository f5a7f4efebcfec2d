#pragma once
// The vehicle registry of the gateway and its loads:
//  - MontaMatriz builds the inactive copy of the vehicle matrix from tVeiculo and
//    tVeicDPLUS of the central database and makes it the active copy;
//  - CargaReplicador rebuilds the replication client's routing tables (tIpVeic%2.2d,
//    tIpVeicSeq%2.2d, tIpSeq%2.2d of the base database) in the set not in use and then
//    points tIdTabela at it;
//  - VerificaCargaTerminais, a worker thread body, polls the central counter IdCargaTerm
//    every 5 s and runs both loads whenever it changes.
//
// CRegistro owns what these share with the rest of the program: the matrix, the ModCom
// list, and the terminal-load number of the last load. The application creates one and
// hands it by reference to every thread that searches vehicles or reads the list.
#include <atomic>
#include <cstdint>
#include <string>

#include "gateway/registry/lista_modcom.h"
#include "gateway/registry/matriz_veiculos.h"

class CSQL;
class StatementCorpus;

class CRegistro {
 public:
  // `workdir`: the directory of BMorvanta.ini (empty: the current directory); the matrix
  // capacity is read from it now, the other settings when they are needed.
  explicit CRegistro(std::string workdir = "");
  virtual ~CRegistro() = default;
  CRegistro(const CRegistro&) = delete;
  CRegistro& operator=(const CRegistro&) = delete;

  const std::string& Workdir() const { return workdir_; }
  // BMorvanta.ini in the working directory.
  std::string Ini() const;

  CMatrizVeiculos matriz;
  CListaModCom modcom;
  // Value of IdCargaTerm at the last complete load.
  std::atomic<int32_t> ultima_carga_term{0};
  // Set when the last load did not complete: the watcher loads again at its next pass
  // even if IdCargaTerm has not changed.
  std::atomic<bool> carga_pendente{false};

 private:
  std::string workdir_;
};

// The statement that reads the terminal-load counter.
inline constexpr const char* kSqlLeCargaTerm = "select Valor from tcontador where NomeCont='IdCargaTerm'";

// Builds the inactive copy of `matriz` from the central database (`central`, a connection
// to dbQuintaro) and makes it active. True when both queries were read in full. An
// incomplete load is made active only when the active copy is not itself the result of a
// complete load (at start-up a partial matrix beats an empty one); otherwise the active
// copy is kept. Rows of unknown models are skipped; rows past the capacity are skipped
// and counted in one log line.
bool MontaMatriz(CSQL& central, CMatrizVeiculos& matriz);

// Rebuilds the routing tables in the base database (`base`, dbBase) from the central
// database (`central`, dbQuintaro) and switches tIdTabela to the new set (creating the
// row idx=1 when it is missing). True when every step completed; when one failed, the
// set in use stays in use (the new set is left partly filled and inactive).
bool CargaReplicador(CSQL& base, CSQL& central, int32_t id_base_tabela_tbase);

// One load of the registry, as start-up and the watcher run it: MontaMatriz, then
// CargaReplicador (IdBaseTabelaTBase from [Config] of BMorvanta.ini, default 600), then
// records `carga` (the IdCargaTerm value read before) as the last terminal-load number,
// and sets or clears carga_pendente by the outcome.
void CarregaRegistro(CRegistro& registro, CSQL& base, CSQL& central, int32_t carga);

// One pass of the watcher: reads IdCargaTerm through `central`; when it differs from the
// last terminal-load number, or the last load did not complete, runs CarregaRegistro;
// then re-reads the log levels. True when it loaded. A failed read of the counter (which
// has already asked the program to stop) loads nothing.
bool VerificaCargaUmaVez(CRegistro& registro, CSQL& base, CSQL& central);

// The terminal-load watcher thread body: opens its own connections to dbQuintaro
// ([Config] ServidorMR) and dbBase ([Config] Servidor), and until Process().stop_event is
// set, every `intervalo_ms` (the first pass at once): reads IdCargaTerm; when it differs
// from the last terminal-load number (or a load is pending), runs CarregaRegistro; then
// re-reads the log levels. Returns 0.
int VerificaCargaTerminais(CRegistro& registro, uint32_t intervalo_ms = 5000);

// The registry's statement templates, for the statement corpus.
void RegisterRegistryStatements(StatementCorpus& corpus);
