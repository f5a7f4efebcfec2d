/*
 * Backs CurrentClock with the system clock unless SetClock installs another, and keeps
 * ManualClock's times in atomics; the release store in SetClock pairs with the acquire load in
 * CurrentClock.
 */
#include "common/clock.h"

#include <atomic>
#include <chrono>

namespace {

class SystemClock : public Clock {
 public:
  int64_t NowMs() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
  uint32_t TickMs() const override {
    using namespace std::chrono;
    // The cast keeps the low 32 bits, so the tick wraps every 2^32 ms, about 49.7 days.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
};

const SystemClock g_system_clock;
std::atomic<const Clock*> g_clock{nullptr};

}  // namespace

const Clock& CurrentClock() {
  const Clock* c = g_clock.load(std::memory_order_acquire);
  return c ? *c : g_system_clock;
}

void SetClock(const Clock* clock) { g_clock.store(clock, std::memory_order_release); }

int64_t ManualClock::NowMs() const { return now_ms_.load(); }
uint32_t ManualClock::TickMs() const { return tick_ms_.load(); }
void ManualClock::SetNowMs(int64_t ms) { now_ms_.store(ms); }
void ManualClock::SetTickMs(uint32_t ms) { tick_ms_.store(ms); }
void ManualClock::Advance(int64_t ms) {
  now_ms_.fetch_add(ms);
  // A negative ms casts to a large unsigned value, e.g. -1 adds 4294967295, which moves the tick
  // back by 1 modulo 2^32.
  tick_ms_.fetch_add(static_cast<uint32_t>(ms));  // wraps like the platform's tick count
}
