#pragma once
// What start-up needs of the program's shell: the main window (known to the rest of the
// program only as an IWindowSink), its message loop, message boxes and the tray icon.
// The headless shell (shell_headless.h) runs without a screen.
#include "common/window_sink.h"

class IShellGateway {
 public:
  virtual ~IShellGateway() = default;
  // Creates and shows the main window; nullptr when it could not be created.
  virtual IWindowSink* CriaJanelaPrincipal() = 0;
  // Runs until the main window closes (the operator, a signal or a close request).
  virtual void LoopDeMensagens() = 0;
  // A message box with `texto`.
  virtual void MostraMensagem(const char* texto) = 0;
  virtual void RemoveIconeBandeja() = 0;
};
