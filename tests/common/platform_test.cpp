/*
 * Tests the platform helpers: path names resolved without regard to case, calendar conversions
 * under a changing TZ, the process context's window echo and shutdown, a per-name lock that keeps
 * a second process out, programs started detached and counted by name, and debug lines on stderr
 * behind an environment switch. Tests that change process-wide state put it back in TearDown or at
 * their end.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/calendar.h"
#include "common/debug_output.h"
#include "common/files.h"
#include "common/process_context.h"
#include "common/processes.h"
#include "common/single_instance.h"
#include "tests/support/temp_dir.h"

namespace {

// ---- File names -------------------------------------------------------------------

TEST(Files, ResolveNoCaseFindsEachComponentAndKeepsWhatIsMissing) {
  TempDir dir;
  // Each component is matched without regard to case, and backslashes act as separators. The part
  // that does not exist keeps the caller's spelling, as "New" does below, while "BKP" before it
  // still resolves to "Bkp".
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
  // Both spellings can coexist only on a case-sensitive file system, which this test needs.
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
  // A regular file in the way, as the last component or an earlier one, makes it fail. FileSize
  // gives -1 for a missing file.
  EXPECT_FALSE(MakeDirectories(dir / "file"));
  EXPECT_FALSE(MakeDirectories(dir / "file/sub"));
  EXPECT_EQ(FileSize(dir / "file"), 5);
  EXPECT_EQ(FileSize(dir / "none"), -1);
}

// ---- Calendar ---------------------------------------------------------------------

class CalendarTest : public ::testing::Test {
 protected:
  // TZ is saved here and restored in TearDown, each time followed by ReloadTimeZone, so the zones
  // set by UseZone do not reach later tests.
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
  // UTC 1700000000 is 2023-11-14 22:13:20. Each local result must also convert back to the same
  // instant.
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
  // ToUtc ignores the Sao Paulo zone: 12:00 on a Monday, day 0 of 2018, with weekdays counted from
  // Sunday as 0.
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
  // 2020-01-01 00:00 UTC is 1577836800. Hour 24 rolls into the next day, and the extra minute and
  // second add 3600 + 60 = 3660 seconds.
  EXPECT_EQ(FromUtc(overflow), 1577840460);
  // Local: the same wall time falls 3 hours later in UTC (no DST in 2020).
  overflow.dst = -1;
  EXPECT_EQ(FromLocal(overflow), 1577840460 + 3 * 3600);
}

// ---- Process context --------------------------------------------------------------

class RecordingWindow : public IWindowSink {
 public:
  // Throws on demand to show that the context absorbs window failures; close requests are counted.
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
  // Process() is shared by the whole test program and these windows are locals, so the context is
  // cleared after each test to drop the pointer.
  void TearDown() override { Process().ResetForTest(); }
};

TEST_F(ProcessContextTest, EchoReachesTheWindowOnlyWhenItIsReady) {
  RecordingWindow window;
  // The text is sent with no window, then to a window that is not ready, then to a throwing one,
  // then to one marked not ready again. Only "0shown" is delivered, and the exception does not
  // escape.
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

  // The gate is cleared first so that the checks below show ResetForTest setting it again, as well
  // as clearing the stop event and the window.
  Process().processing_gate.Reset();
  Process().ResetForTest();
  EXPECT_FALSE(Process().stop_event.IsSet());
  EXPECT_TRUE(Process().processing_gate.IsSet());
  EXPECT_EQ(Process().window(), nullptr);
  EXPECT_FALSE(Process().window_ready());
}

// ---- Single instance --------------------------------------------------------------

// Runs `body` in a forked child and gives its exit status.
int InChild(const std::function<int()>& body) {
  pid_t pid = fork();
  // _exit ends the child without running the parent's exit handlers in it. A child ended by a
  // signal yields -1.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SingleInstance, SecondProcessIsRefusedAndAKilledHolderReleasesTheLock) {
  TempDir dir;
  const char* name = "@@@ BMorvanta @@@";
  // The child exits with status 1 when its lock finds the name held.
  auto child_sees_running = [&] { return SingleInstanceLock(name, dir.path()).already_running() ? 1 : 0; };
  {
    SingleInstanceLock first(name, dir.path());
    ASSERT_FALSE(first.already_running()) << first.error();
    EXPECT_EQ(InChild(child_sees_running), 1);
  }
  EXPECT_EQ(InChild(child_sees_running), 0);  // released with its holder

  // A holder that is killed, not ended cleanly.
  int ready[2];
  // The pipe makes the parent wait until the holder has the lock before testing it.
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  if (holder == 0) {
    SingleInstanceLock lock(name, dir.path());
    char ok = lock.already_running() ? 'n' : 'y';
    (void)!write(ready[1], &ok, 1);
    // Waits for the SIGKILL, so no destructor ever releases the lock.
    pause();
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  EXPECT_TRUE(SingleInstanceLock(name, dir.path()).already_running());
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  // The killed holder's lock is gone, although no destructor ran.
  EXPECT_FALSE(SingleInstanceLock(name, dir.path()).already_running());
  close(ready[0]);
  close(ready[1]);
}

TEST(SingleInstance, NameStaysInsideTheLockDirectory) {
  TempDir dir;
  // Parent-directory components in the name do not move the lock file out of dir; it is created
  // directly inside it.
  SingleInstanceLock lock("../../x/@@@ Skelvane @@@", dir.path());
  EXPECT_FALSE(lock.already_running());
  EXPECT_EQ(std::filesystem::path(lock.path()).parent_path(), std::filesystem::path(dir.path()));
  EXPECT_TRUE(std::filesystem::exists(lock.path()));
}

// ---- Processes ----------------------------------------------------------------------

// Polls `condition` for up to five seconds.
bool Eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// The processes whose executable is `exe` (to end exactly what a test started).
std::vector<pid_t> PidsRunning(const std::string& exe) {
  std::vector<pid_t> pids;
  DIR* proc = opendir("/proc");
  // readlink fails on non-numeric entries and on processes it may not inspect, and n <= 0 skips
  // them. The link is not NUL-terminated, so n gives its length.
  while (const dirent* e = readdir(proc)) {
    char link[4096];
    ssize_t n = readlink((std::string("/proc/") + e->d_name + "/exe").c_str(), link, sizeof link);
    if (n > 0 && std::string(link, static_cast<size_t>(n)) == exe) pids.push_back(atoi(e->d_name));
  }
  closedir(proc);
  return pids;
}

void KillAll(const std::string& exe) {
  for (pid_t pid : PidsRunning(exe)) kill(pid, SIGKILL);
}

class ProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A copy of sleep under a name no other process has.
    tag_ = "MvP" + std::to_string(getpid());
    sleeper_ = dir_ / (tag_ + "Slp");
    std::filesystem::copy_file("/bin/sleep", sleeper_);
  }
  void TearDown() override {
    // Ends whatever sleepers a test left and waits until they are gone.
    KillAll(sleeper_);
    Eventually([&] { return PidsRunning(sleeper_).empty(); });
  }
  TempDir dir_;
  std::string tag_;
  std::string sleeper_;
};

TEST_F(ProcessesTest, StartedProgramsAreCountedAndLeaveNoChildBehind) {
  EXPECT_EQ(CountProcessesNamed(tag_), 0);
  ASSERT_TRUE(StartDetached(sleeper_, {"30"}));
  // Found in another case and through a backslashed path.
  ASSERT_TRUE(StartDetached(dir_.path() + "\\" + ToLowerAscii(tag_) + "SLP", {"30"}, dir_.path()));
  // The counts show that CountProcessesNamed ignores case and takes names that begin with the
  // given text: tag_ matches the file named tag_ + "Slp".
  EXPECT_TRUE(Eventually([&] { return CountProcessesNamed(ToLowerAscii(tag_)) == 2; }));

  // Nothing is left for the caller to wait for, and the programs are not its children.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  for (pid_t pid : PidsRunning(sleeper_)) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_text, comm, state;
    pid_t parent = 0;
    // The first four fields of /proc/<pid>/stat are pid, name, state and parent pid. The name has
    // no spaces here, so >> reads them apart.
    stat >> pid_text >> comm >> state >> parent;
    EXPECT_NE(parent, getpid());
    EXPECT_NE(getsid(pid), getsid(0));  // not in the caller's session
  }
  KillAll(sleeper_);
  EXPECT_TRUE(Eventually([&] { return CountProcessesNamed(tag_) == 0; }));
}

TEST_F(ProcessesTest, ScriptIsCountedByItsOwnName) {
  const std::string script = dir_ / (tag_ + ".exe");  // like AtzTolvenic.exe
  // The script runs the sleeper in the foreground, so the shell stays alive while it sleeps.
  dir_.Write(tag_ + ".exe", "#!/bin/sh\nexec 2>/dev/null\n\"" + sleeper_ + "\" 30\nexit 0\n");
  chmod(script.c_str(), 0755);
  ASSERT_TRUE(StartDetached(script, {}, dir_.path()));
  // The shell running the script and the sleeper it started.
  EXPECT_TRUE(Eventually([&] { return CountProcessesNamed(tag_ + ".EXE") == 1; }));
  EXPECT_TRUE(Eventually([&] { return CountProcessesNamed(tag_) == 2; }));
  KillAll(sleeper_);
}

TEST_F(ProcessesTest, ProgramGetsItsDirectoryNullInputAndNoOtherDescriptors) {
  // Opened without O_CLOEXEC, so only StartDetached can keep it from the program.
  int leaked = open(sleeper_.c_str(), O_RDONLY);  // deliberately inheritable
  ASSERT_GE(leaked, 0);
  dir_.Write("sub/.keep", "");
  // The shell reports its working directory, where its standard input points, and its open
  // descriptors. Writing out.tmp and then renaming it makes out.txt appear only when complete.
  ASSERT_TRUE(StartDetached("sh", {"-c", "pwd > out.tmp; readlink /proc/$$/fd/0 >> out.tmp; "
                                         "ls /proc/$$/fd | tr '\\n' ' ' >> out.tmp; mv out.tmp out.txt"},
                            dir_ / "SUB"));
  close(leaked);
  ASSERT_TRUE(Eventually([&] { return dir_.Exists("sub/out.txt"); }));
  const std::string sub = std::filesystem::canonical(dir_ / "sub").string();
  // "SUB" resolved to the existing sub, input is /dev/null, and only descriptors 0 to 2 are open.
  EXPECT_EQ(dir_.Read("sub/out.txt"), sub + "\n/dev/null\n0 1 2 ");
}

TEST_F(ProcessesTest, FailureToStartIsReported) {
  dir_.Write("not-executable", "#!/bin/sh\n");
  // A missing file, a file without execute permission, a name not on PATH and a missing working
  // directory each give false, and nothing is left running.
  EXPECT_FALSE(StartDetached(dir_ / "missing"));
  EXPECT_FALSE(StartDetached(dir_ / "not-executable"));
  EXPECT_FALSE(StartDetached("no-such-program-on-the-path"));
  EXPECT_FALSE(StartDetached(sleeper_, {"30"}, dir_ / "no-such-dir"));
  EXPECT_EQ(CountProcessesNamed(tag_), 0);
}

TEST_F(ProcessesTest, StartedProgramDoesNotInheritTheSingleInstanceLock) {
  {
    SingleInstanceLock lock("inherit-test", dir_.path());
    ASSERT_FALSE(lock.already_running());
    // Started while the lock is held, so a lock passed on to the program would keep the name taken
    // below.
    ASSERT_TRUE(StartDetached(sleeper_, {"30"}));
    ASSERT_TRUE(Eventually([&] { return CountProcessesNamed(tag_) == 1; }));
  }
  // The program still runs, yet the lock went with its holder.
  EXPECT_FALSE(SingleInstanceLock("inherit-test", dir_.path()).already_running());
}

// ---- Debug output -------------------------------------------------------------------

TEST(DebugOutput, WritesOneLineToStderrOnlyWhenSwitchedOn) {
  struct Case {
    const char* value;  // nullptr: unset
    bool on;
  } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
  // Only a value that is set, non-empty and not "0" turns the output on.
  for (const Case& c : cases) {
    if (c.value) {
      setenv("MORVANTA_DEBUG", c.value, 1);
    } else {
      unsetenv("MORVANTA_DEBUG");
    }
    EXPECT_EQ(DebugOutputEnabled(), c.on) << (c.value ? c.value : "unset");
    ::testing::internal::CaptureStderr();
    DebugOutput("[CPostCC] token %d=%s", 7, "abc");
    DebugOutput("[CPostCC] Token:0x02%X\r\n", 0xB);
    // Each call gives one line: a newline is added, and a trailing CR LF in the format becomes a
    // single "\n".
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.on ? "[CPostCC] token 7=abc\n[CPostCC] Token:0x02B\n" : "");
  }
  unsetenv("MORVANTA_DEBUG");
}

}  // namespace
