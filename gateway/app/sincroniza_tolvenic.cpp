/*
 * Starts the external synchronisation program on a timer. SincronizaTolvenic reads the interval
 * from BMorvanta.ini once, then wakes each time the wait on the stop event times out. On each wake
 * it counts the running processes whose names match, and starts a new copy through CExecWGet when
 * none is found. CExecWGet builds the program path from its directory, or from the current one,
 * and starts the program detached. An exception thrown during one run is logged, and the loop goes
 * on to the next run.
 */
#include "gateway/app/sincroniza_tolvenic.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <exception>

#include "common/log.h"
#include "common/process_context.h"
#include "common/processes.h"
#include "common/profile.h"

namespace {

// Falls back to "." when getcwd fails, for instance when the path does not fit in PATH_MAX bytes.
std::string DiretorioAtual() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

}  // namespace

bool CExecWGet::Executa() const {
  const std::string diretorio = diretorio_.empty() ? DiretorioAtual() : diretorio_;
  const std::string programa = diretorio + "/AtzTolvenic.exe";
  Log().Grava(5, "%s", programa.c_str());
  return StartDetached(programa, {}, diretorio);
}

int SincronizaTolvenic(const std::string& workdir) {
  const std::string ini = workdir.empty() ? std::string(kIniBMorvanta) : workdir + "/" + kIniBMorvanta;
  // A negative count is raised to the minimum pause as well. For example, the default of 2 minutes
  // gives 120000 ms, and 0 gives kPausaMinimaTolvenicMs.
  const int64_t minutos = profile::ReadInt(ini, "Config", "TimeoutTolvenic", 2);
  // A run per minute count; 0 would rescan the process list without pause, so a short
  // pause stays between two runs.
  const uint32_t intervalo = static_cast<uint32_t>(
      std::clamp<int64_t>(minutos * 60000, kPausaMinimaTolvenicMs, UINT32_MAX - 1));
  Log().Grava(5, "[BMorvanta][SincronizaTolvenic] Inicio");
  while (!Process().stop_event.Wait(intervalo)) {
    try {
      Log().Grava(5, "[BMorvanta][SincronizaTolvenic] Vai chamar atzTolvenic");
      if (CountProcessesNamed(kNomeProcessoTolvenic) >= 1) {
        Log().Grava(1, "AtzTolvenic ja esta no ar...");
      } else {
        CExecWGet(workdir).Executa();
      }
    } catch (const std::exception&) {
      Log().Grava(1, "[BMorvanta][SincronizaTolvenic] Erro Sincronizando");
    }
  }
  Log().Grava(5, "Thread de Sincronismo Tolvenic Finalizada");
  return 0;
}
