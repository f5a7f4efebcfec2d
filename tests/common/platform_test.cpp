#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/calendar.h"
#include "common/files.h"
#include "common/process_context.h"
#include "tests/support/temp_dir.h"

namespace {

// ---- File names -------------------------------------------------------------------

TEST(Files, ResolveNoCaseFindsEachComponentAndKeepsWhatIsMissing) {
  TempDir dir;
  dir.Write("Bkp/DHSat01.log", "x");
  dir.Write("BMorvanta.ini", "x");
  struct Case {
    const char* written;
    std::string expected;
  } cases[] = {
      {"bkp\\dhsat01.LOG", dir / "Bkp/DHSat01.log"},
      {".\\BMORVANTA.ini", dir / "./BMorvanta.ini"},
      {"BMorvanta.ini", dir / "BMorvanta.ini"},
      {"BKP\\New\\LogB01.log", dir / "Bkp/New/LogB01.log"},  // missing parts kept as written
      {"nothing.ini", dir / "nothing.ini"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveNoCase(c.written, dir.path()), c.expected) << c.written;
  }
  // Absolute paths ignore the base.
  EXPECT_EQ(ResolveNoCase(dir.path() + "\\BKP\\dhsat01.log", "/elsewhere"), dir / "Bkp/DHSat01.log");
  EXPECT_TRUE(FileExistsNoCase("bmorvanta.INI", dir.path()));
  EXPECT_FALSE(FileExistsNoCase("bkp", dir.path()));  // a directory is not a file
  EXPECT_FALSE(FileExistsNoCase("wget.exe", dir.path()));
}

TEST(Files, ExactCaseWinsOverAnotherSpelling) {
  TempDir dir;
  dir.Write("config.ini", "lower");
  dir.Write("CONFIG.INI", "upper");
  EXPECT_EQ(ResolveNoCase("CONFIG.INI", dir.path()), dir / "CONFIG.INI");
  EXPECT_EQ(ResolveNoCase("config.ini", dir.path()), dir / "config.ini");
  // No exact match: the smallest name wins, whatever order the directory lists them in.
  EXPECT_EQ(ResolveNoCase("Config.Ini", dir.path()), dir / "CONFIG.INI");
}

TEST(Files, MakeDirectoriesUsesAnExistingSpellingAndSizesFiles) {
  TempDir dir;
  ASSERT_TRUE(MakeDirectories(dir / "a/b/c"));
  EXPECT_TRUE(MakeDirectories(dir / "a/b/c"));  // existing: no error
  ASSERT_TRUE(MakeDirectories(dir.path() + "\\Bkp"));
  EXPECT_TRUE(MakeDirectories(dir / "bkp"));
  EXPECT_FALSE(dir.Exists("bkp"));  // "Bkp" was taken as the same directory
  dir.Write("file", "12345");
  EXPECT_FALSE(MakeDirectories(dir / "file"));
  EXPECT_FALSE(MakeDirectories(dir / "file/sub"));
  EXPECT_EQ(FileSize(dir / "file"), 5);
  EXPECT_EQ(FileSize(dir / "none"), -1);
}

// ---- Calendar ---------------------------------------------------------------------

class CalendarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    had_tz_ = tz != nullptr;
    if (tz) saved_tz_ = tz;
  }
  void TearDown() override {
    if (had_tz_) {
      setenv("TZ", saved_tz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    ReloadTimeZone();
  }
  static void UseZone(const char* tz) {
    setenv("TZ", tz, 1);
    ReloadTimeZone();
  }

 private:
  bool had_tz_ = false;
  std::string saved_tz_;
};

TEST_F(CalendarTest, LocalTimeFollowsTheZoneAndItsHistoricDaylightSaving) {
  struct Case {
    const char* tz;
    time_t t;
    int year, month, day, hour, minute, dst;
  } cases[] = {
      {"UTC", 0, 1970, 1, 1, 0, 0, 0},
      {"UTC", 1700000000, 2023, 11, 14, 22, 13, 0},
      // Sao Paulo kept daylight saving until 2019: UTC-2 in summer, UTC-3 otherwise.
      {"America/Sao_Paulo", 1514808000, 2018, 1, 1, 10, 0, 1},   // 2018-01-01 12:00 UTC
      {"America/Sao_Paulo", 1530446400, 2018, 7, 1, 9, 0, 0},    // 2018-07-01 12:00 UTC
      {"America/Sao_Paulo", 1704110400, 2024, 1, 1, 9, 0, 0},    // no DST any more
  };
  for (const Case& c : cases) {
    UseZone(c.tz);
    CalendarTime l = ToLocal(c.t);
    EXPECT_EQ(l.year, c.year) << c.tz << " " << c.t;
    EXPECT_EQ(l.month, c.month) << c.tz << " " << c.t;
    EXPECT_EQ(l.day, c.day) << c.tz << " " << c.t;
    EXPECT_EQ(l.hour, c.hour) << c.tz << " " << c.t;
    EXPECT_EQ(l.minute, c.minute) << c.tz << " " << c.t;
    EXPECT_EQ(l.dst > 0 ? 1 : 0, c.dst) << c.tz << " " << c.t;
    EXPECT_EQ(FromLocal(l), c.t) << c.tz << " " << c.t;  // round trip
  }
}

TEST_F(CalendarTest, UtcConversionsIgnoreTheZoneAndNormaliseFields) {
  UseZone("America/Sao_Paulo");
  CalendarTime u = ToUtc(1514808000);
  EXPECT_EQ(u.hour, 12);
  EXPECT_EQ(u.weekday, 1);  // Monday
  EXPECT_EQ(u.yearday, 0);
  EXPECT_EQ(FromUtc(u), 1514808000);

  CalendarTime overflow;  // 2019-12-31 24:60:60 -> 2020-01-01 01:01:00
  overflow.year = 2019;
  overflow.month = 12;
  overflow.day = 31;
  overflow.hour = 24;
  overflow.minute = 60;
  overflow.second = 60;
  EXPECT_EQ(FromUtc(overflow), 1577840460);
  // Local: the same wall time falls 3 hours later in UTC (no DST in 2020).
  overflow.dst = -1;
  EXPECT_EQ(FromLocal(overflow), 1577840460 + 3 * 3600);
}

// ---- Process context --------------------------------------------------------------

class RecordingWindow : public IWindowSink {
 public:
  void SendText(std::string_view text) override {
    if (throw_on_send) throw std::runtime_error("window gone");
    texts.emplace_back(text);
  }
  void RequestClose() override {
    ++close_requests;
    if (throw_on_close) throw std::runtime_error("window gone");
  }
  std::vector<std::string> texts;
  int close_requests = 0;
  bool throw_on_send = false;
  bool throw_on_close = false;
};

class ProcessContextTest : public ::testing::Test {
 protected:
  void TearDown() override { Process().ResetForTest(); }
};

TEST_F(ProcessContextTest, EchoReachesTheWindowOnlyWhenItIsReady) {
  RecordingWindow window;
  Process().SendToWindow("0before window");
  Process().SetWindow(&window);
  Process().SendToWindow("0not ready");
  Process().SetWindowReady(true);
  Process().SendToWindow("0shown");
  window.throw_on_send = true;
  Process().SendToWindow("0lost quietly");
  Process().SetWindowReady(false);
  window.throw_on_send = false;
  Process().SendToWindow("0closed");
  EXPECT_EQ(window.texts, std::vector<std::string>{"0shown"});
}

TEST_F(ProcessContextTest, ShutdownSetsTheStopEventAndAsksTheWindowToClose) {
  Process().RequestShutdown();  // no window yet: only the event
  EXPECT_TRUE(Process().stop_event.IsSet());

  RecordingWindow window;
  window.throw_on_close = true;
  Process().SetWindow(&window);
  Process().RequestShutdown();  // asked even when not ready; a failure is ignored
  EXPECT_EQ(window.close_requests, 1);

  Process().processing_gate.Reset();
  Process().ResetForTest();
  EXPECT_FALSE(Process().stop_event.IsSet());
  EXPECT_TRUE(Process().processing_gate.IsSet());
  EXPECT_EQ(Process().window(), nullptr);
  EXPECT_FALSE(Process().window_ready());
}

}  // namespace
