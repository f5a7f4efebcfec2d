#include "common/process_context.h"

void ProcessContext::SendToWindow(const char* text) const {
  if (!text || !window_ready_.load()) return;
  IWindowSink* window = window_.load();
  if (!window) return;
  // The echo is a courtesy: a window that fails to take a text never stops the sender.
  try {
    window->SendText(text);
  } catch (...) {
  }
}

void ProcessContext::RequestShutdown() {
  stop_event.Set();
  IWindowSink* window = window_.load();
  if (!window) return;
  try {
    window->RequestClose();
  } catch (...) {
  }
}

void ProcessContext::ResetForTest() {
  stop_event.Reset();
  processing_gate.Set();
  window_.store(nullptr);
  window_ready_.store(false);
}

ProcessContext& Process() {
  static ProcessContext context;
  return context;
}
