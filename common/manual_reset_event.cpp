/*
 * Keeps the flag under a mutex with a condition variable; waiters test it under the lock, so a Set
 * made before a Wait is never missed.
 */
#include "common/manual_reset_event.h"

#include <chrono>

void ManualResetEvent::Set() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
  }
  cv_.notify_all();
}

void ManualResetEvent::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = false;
}

bool ManualResetEvent::IsSet() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return set_;
}

bool ManualResetEvent::Wait(uint32_t timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate absorbs spurious wakeups; the result is the flag at return.
  return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return set_; });
}

void ManualResetEvent::Wait() const {
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [this] { return set_; });
}
