#pragma once
// A manual-reset event: stays set until reset, wakes every waiter.
// Used for the process stop event and the processing gate.
#include <condition_variable>
#include <cstdint>
#include <mutex>

class ManualResetEvent {
 public:
  explicit ManualResetEvent(bool initially_set = false) : set_(initially_set) {}
  ManualResetEvent(const ManualResetEvent&) = delete;
  ManualResetEvent& operator=(const ManualResetEvent&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;
  // Waits until the event is set or timeout_ms passes; true when it is set.
  bool Wait(uint32_t timeout_ms) const;
  // Waits without a time limit.
  void Wait() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  bool set_;
};
