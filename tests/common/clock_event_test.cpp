/*
 * Checks that a set manual-reset event frees every waiter and stays set until Reset, and that
 * SetClock routes the process time calls to a manual clock until it is given nullptr.
 */
#include <gtest/gtest.h>

#include <thread>

#include "common/clock.h"
#include "common/manual_reset_event.h"

TEST(ManualResetEvent, StaysSetUntilResetAndWakesAllWaiters) {
  ManualResetEvent ev;
  EXPECT_FALSE(ev.Wait(10));
  std::thread a([&] { ev.Wait(); });
  std::thread b([&] { EXPECT_TRUE(ev.Wait(60000)); });
  ev.Set();
  a.join();
  b.join();
  EXPECT_TRUE(ev.IsSet());
  EXPECT_TRUE(ev.Wait(0));
  ev.Reset();
  EXPECT_FALSE(ev.Wait(0));
}

TEST(ManualClock, ReplacesTheProcessClockAndWrapsTheTickCount) {
  ManualClock clock(1'000'000'000'000, 0xFFFFFF00u);
  SetClock(&clock);
  EXPECT_EQ(NowSeconds(), 1'000'000'000);
  // 0xFFFFFF00 + 0x200 leaves 0x100 in 32 bits, while NowMs grows by the full 512.
  clock.Advance(0x200);
  EXPECT_EQ(TickCount(), 0x100u);  // wrapped past 2^32
  EXPECT_EQ(CurrentClock().NowMs(), 1'000'000'000'512);
  SetClock(nullptr);
  EXPECT_GT(NowSeconds(), 1'700'000'000);
}
