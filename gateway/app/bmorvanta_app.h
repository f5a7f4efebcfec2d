#pragma once
// CBMorvantaApp: the whole life of the gateway. Start-up refuses a second instance and a
// missing external program, opens the main window and the main thread's connections,
// recovers from a crash, publishes this base's identity, refuses to run beside another
// live base, loads the registry, starts the worker threads and runs the message loop;
// when the loop ends, the shutdown stops and joins the workers and closes the databases.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gateway/app/contexto_gateway.h"
#include "gateway/app/shell.h"

class CSQL;
class SingleInstanceLock;
class StatementCorpus;

// Version of the gateway: "14.32.002", and "14.32.002c" in tDiagnostico.
inline constexpr int kVersaoMaior = 14;
inline constexpr int kVersaoMenor = 32;
inline constexpr int kVersaoCompilacao = 2;

// Names the single-instance tests look for.
inline constexpr const char* kNomeProcessoGateway = "BMorvanta";
inline constexpr const char* kMutexGateway = "@@@ BMorvanta @@@";

// Exit codes of the program.
inline constexpr int kSaidaNormal = 0;   // ran and shut down (also after a failed connection)
inline constexpr int kSaidaRecusa = 1;   // refused to start: another instance, a missing
                                          // external program, another live base

// One worker thread: its name and body. `vezes` tells how many are started.
struct EntradaThread {
  enum class Vezes {
    Uma,       // one thread
    Leitores,  // [Config] qtThreadsCC threads (at most 5), 500 ms apart
  };
  const char* nome;
  int (*corpo)(ContextoGateway&);
  Vezes vezes = Vezes::Uma;
  // Started only when this returns true (nullptr: always).
  bool (*ativa)(const ContextoGateway&) = nullptr;
};

// The worker threads in their start order.
const std::vector<EntradaThread>& ThreadsDoGateway();

// qtThreadsCC as start-up takes it: above 5 counts as 5, 0 or less starts no reader.
int32_t QuantidadeLeitores(int32_t configurado);

class CBMorvantaApp {
 public:
  // How long the shutdown waits for the workers to finish their pass.
  static constexpr uint32_t kEsperaThreadsMs = 10000;

  // `workdir`: the directory of the INI files, the external programs and the data (empty:
  // the current directory). `shell` gives the window; it outlives the application.
  CBMorvantaApp(IShellGateway& shell, std::string workdir = "");
  virtual ~CBMorvantaApp();
  CBMorvantaApp(const CBMorvantaApp&) = delete;
  CBMorvantaApp& operator=(const CBMorvantaApp&) = delete;

  // Start-up, message loop and shutdown; returns the exit code. When a worker does not
  // finish within kEsperaThreadsMs of the stop, the process ends here (exit code 0).
  int InitInstance();

  ContextoGateway& Contexto() { return contexto_; }

 private:
  struct ThreadRodando;

  bool VerificaArquivo(const char* nome, const char* mensagem);
  void IniciaThreads();
  void IniciaThread(const EntradaThread& entrada);
  void Finaliza();
  int FimDoProcesso();
  std::string Diretorio() const;
  std::string Ini() const;

  IShellGateway& shell_;
  ContextoGateway contexto_;
  std::unique_ptr<SingleInstanceLock> mutex_;
  std::unique_ptr<CSQL> sql_princ_;
  std::unique_ptr<CSQL> sql_princ_mr_;
  std::vector<std::unique_ptr<ThreadRodando>> threads_;
  std::mutex fim_mutex_;  // guards ativas_
  std::condition_variable fim_cv_;
  int ativas_ = 0;
};

// The gateway's statement templates, for the statement corpus (those of the statistics
// and diagnostics included).
void RegisterAppStatements(StatementCorpus& corpus);
