#pragma once
// The gateway without a screen: the main window is a HeadlessWindow (level-1 lines on
// standard output), a close request comes from SIGTERM/SIGINT or from the failure policy,
// and a message box goes to standard error and the log.
#include <cstdio>

#include "common/headless_window.h"
#include "gateway/app/shell.h"

class ShellHeadless : public IShellGateway {
 public:
  // Takes over SIGTERM and SIGINT at once, so a signal during start-up is not lost: it
  // ends the message loop as soon as it is reached.
  explicit ShellHeadless(std::FILE* saida = stdout, std::FILE* erros = stderr);

  IWindowSink* CriaJanelaPrincipal() override { return &janela_; }
  void LoopDeMensagens() override;
  void MostraMensagem(const char* texto) override;
  void RemoveIconeBandeja() override {}

  HeadlessWindow& Janela() { return janela_; }

 private:
  HeadlessWindow janela_;
  std::FILE* erros_;
};
