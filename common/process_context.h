#pragma once
// What every thread of a program shares: the stop event, the processing gate, the
// main window (through its sink) and the window-ready flag.
#include <atomic>

#include "common/manual_reset_event.h"
#include "common/window_sink.h"

class ProcessContext {
 public:
  // Set once, at shutdown or by any database failure; every worker polls it.
  ManualResetEvent stop_event{false};
  // Cleared by the stop-processing command, set again by resume (or by a reader
  // whose wait on it timed out).
  ManualResetEvent processing_gate{true};

  // The window, or nullptr before it exists.
  void SetWindow(IWindowSink* window) { window_.store(window); }
  IWindowSink* window() const { return window_.load(); }

  // Gates every echo to the window.
  void SetWindowReady(bool ready) { window_ready_.store(ready); }
  bool window_ready() const { return window_ready_.load(); }

  // Sends a text to the window when it is ready; failures are ignored.
  void SendToWindow(const char* text) const;

  // The failure policy's last step: set the stop event and ask the window to close.
  void RequestShutdown();

  // Back to the initial state (tests only).
  void ResetForTest();

 private:
  std::atomic<IWindowSink*> window_{nullptr};
  std::atomic<bool> window_ready_{false};
};

// The process-wide context.
ProcessContext& Process();
