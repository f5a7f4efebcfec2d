#pragma once
// The main window of a program that runs without a screen: log lines echoed to the
// window (channel '0') are printed to a stream, one per line, without the channel
// character; the other channels (status and statistics counters, backup mode) are
// dropped. A close request wakes the program's main loop waiting in WaitForClose.
//
// Close requests travel through a pipe owned by the window: RequestClose writes one
// byte to it and WaitForClose sleeps in poll() on its other end, so the main loop wakes
// at once and needs no polling period. Writing to a pipe and storing a lock-free atomic
// are both async-signal-safe, so the same path serves SIGTERM/SIGINT (CloseOnSignals).
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "common/window_sink.h"

class HeadlessWindow : public IWindowSink {
 public:
  // `out` receives the log lines (default stdout); the caller keeps it open.
  explicit HeadlessWindow(std::FILE* out = stdout);
  ~HeadlessWindow() override;
  HeadlessWindow(const HeadlessWindow&) = delete;
  HeadlessWindow& operator=(const HeadlessWindow&) = delete;

  void SendText(std::string_view text) override;
  // Async-signal-safe: may be called from any thread or from a signal handler.
  void RequestClose() override;

  // True once a close was requested; false when `timeout_ms` passed first (or a signal
  // interrupted the wait without asking to close).
  bool WaitForClose(uint32_t timeout_ms);
  bool close_requested() const { return close_requested_.load(); }

  // Makes SIGTERM and SIGINT request the close of this window (one window per process
  // at a time). The previous handlers come back when the window goes away.
  void CloseOnSignals();

 private:
  static void OnSignal(int signal);
  void RestoreSignals();

  std::FILE* out_;
  std::mutex out_mutex_;  // keeps each printed line whole
  std::atomic<bool> close_requested_{false};
  int wake_read_ = -1;
  int wake_write_ = -1;
  bool signals_installed_ = false;
};
