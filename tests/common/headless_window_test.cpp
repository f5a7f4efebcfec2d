/*
 * Exercises the window that runs without a display. Texts whose first character is '0' are printed
 * to its file as lines without that character, and all other texts are dropped. A close request,
 * made directly or by SIGTERM or SIGINT after CloseOnSignals, wakes WaitForClose and stays set.
 */
#include "common/headless_window.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <string>
#include <thread>

namespace {

// Flushes before rewinding so that whatever the window buffered is read back.
std::string Contents(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  for (int c; (c = std::fgetc(f)) != EOF;) s.push_back(static_cast<char>(c));
  return s;
}

TEST(HeadlessWindow, PrintsOnlyLogLinesWithoutTheChannel) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  {
    HeadlessWindow window(out);
    window.SendText("0[07/03/12 14:05:09]INICIANDO");
    window.SendText("1");
    window.SendText("30000000000100000000002");
    // The empty text prints nothing, while the bare "0" after it prints an empty line.
    window.SendText("");
    window.SendText("0");
    window.SendText("412");
    window.SendText("0second");
  }
  EXPECT_EQ(Contents(out), "[07/03/12 14:05:09]INICIANDO\n\nsecond\n");
  std::fclose(out);
}

TEST(HeadlessWindow, CloseRequestWakesTheWaiter) {
  HeadlessWindow window(nullptr);
  EXPECT_FALSE(window.WaitForClose(0));
  EXPECT_FALSE(window.WaitForClose(20));
  std::thread closer([&] { window.RequestClose(); });
  EXPECT_TRUE(window.WaitForClose(60000));
  closer.join();
  EXPECT_TRUE(window.close_requested());
  EXPECT_TRUE(window.WaitForClose(0));  // stays requested
  for (int i = 0; i < 100000; ++i) window.RequestClose();  // a full pipe does not block
}

TEST(HeadlessWindow, TerminationSignalsRequestCloseUntilTheWindowGoes) {
  struct sigaction before = {};
  // Saved so the end can show that each window puts the earlier SIGTERM handler back once it is
  // destroyed.
  sigaction(SIGTERM, nullptr, &before);
  for (int sig : {SIGTERM, SIGINT}) {
    HeadlessWindow window(nullptr);
    window.CloseOnSignals();
    EXPECT_FALSE(window.WaitForClose(0));
    raise(sig);
    EXPECT_TRUE(window.WaitForClose(60000));
  }
  struct sigaction after = {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
