#include "gateway/app/shell_headless.h"

#include "common/log.h"
#include "common/process_context.h"

ShellHeadless::ShellHeadless(std::FILE* saida, std::FILE* erros) : janela_(saida), erros_(erros) {
  janela_.CloseOnSignals();
}

void ShellHeadless::LoopDeMensagens() {
  // Every close request reaches the window; the stop event is looked at too, so a stop
  // requested before the window existed cannot leave the loop waiting.
  while (!janela_.WaitForClose(1000)) {
    if (Process().stop_event.IsSet()) break;
  }
}

void ShellHeadless::MostraMensagem(const char* texto) {
  std::fprintf(erros_, "%s\n", texto);
  std::fflush(erros_);
  Log().Grava(1, "%s", texto);
}
