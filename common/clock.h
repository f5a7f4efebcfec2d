#pragma once
// Time as the system sees it: wall time in seconds (and milliseconds) since 1970,
// and the 32-bit wrapping millisecond tick count that time-outs are measured in.
// Everything reads time through CurrentClock(), so a test can set the time (the
// half-day table switch, noon suffixes, time-outs) without waiting.
#include <cstdint>
#include <atomic>
#include <ctime>

class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t NowMs() const = 0;      // wall time, milliseconds since 1970 (UTC)
  virtual uint32_t TickMs() const = 0;    // monotonic milliseconds, wrapping at 2^32
  time_t Now() const { return static_cast<time_t>(NowMs() / 1000); }
};

// The process clock: the system clock unless a test installed another.
const Clock& CurrentClock();
// Installs a clock (nullptr restores the system clock). The caller keeps it alive.
void SetClock(const Clock* clock);

inline time_t NowSeconds() { return CurrentClock().Now(); }
inline uint32_t TickCount() { return CurrentClock().TickMs(); }

// A clock that moves only when told to.
class ManualClock : public Clock {
 public:
  explicit ManualClock(int64_t now_ms = 0, uint32_t tick_ms = 0) : now_ms_(now_ms), tick_ms_(tick_ms) {}
  int64_t NowMs() const override;
  uint32_t TickMs() const override;
  void SetNowMs(int64_t ms);
  void SetNow(time_t seconds) { SetNowMs(static_cast<int64_t>(seconds) * 1000); }
  void SetTickMs(uint32_t ms);
  void Advance(int64_t ms);  // moves wall time and tick count together

 private:
  std::atomic<int64_t> now_ms_;
  std::atomic<uint32_t> tick_ms_;
};
