/*
 * Tests CLog, which stamps each line as "0[dd/mm/yy hh:mm:ss]text", appends it with CR LF to a
 * numbered file that rotates by size, and echoes level-1 lines to the process window. The fixture
 * fixes the clock at SampleTime, gives the ProcessContext a ready RecordingWindow, and keeps the
 * ini files and logs in a temporary directory. Levels and limits come from the Debug section of
 * each program's ini file. Further tests cover the critical log, the satellite journal,
 * window-only texts, failing windows, concurrent writers and the process-wide Log().
 */
#include "common/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/calendar.h"
#include "common/clock.h"
#include "common/process_context.h"
#include "common/profile.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Records what the log sends to the window; can be told to throw instead.
class RecordingWindow : public IWindowSink {
 public:
  // The hook runs before the lock is taken, so a hook that logs again can re-enter SendText
  // without deadlocking on the mutex. The lock itself serves the concurrent writers.
  void SendText(std::string_view text) override {
    if (on_text) on_text();
    if (fail) throw std::runtime_error("window gone");
    std::lock_guard<std::mutex> lock(mutex);
    texts.emplace_back(text);
  }
  void RequestClose() override {}

  std::mutex mutex;
  std::vector<std::string> texts;
  bool fail = false;
  std::function<void()> on_text;
};

// Splits the content at each CR LF. Bytes after the last one fail the test, and empty content
// gives no lines.
std::vector<std::string> Lines(const std::string& content) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(content.substr(start, end - start));
  }
  EXPECT_EQ(start, content.size()) << "content does not end with CR LF";
  return lines;
}

// 7 March 2012 14:05:09, local time.
time_t SampleTime() {
  // dst = -1 lets FromLocal decide whether daylight saving applies on that date.
  return FromLocal(CalendarTime{.year = 2012, .month = 3, .day = 7, .hour = 14, .minute = 5, .second = 9, .dst = -1});
}

// Both the file line and the echoed text start with this: '0', then the day, month, two-digit year
// and time of SampleTime.
constexpr const char* kStamp = "0[07/03/12 14:05:09]";

class LogTest : public ::testing::Test {
 protected:
  // The clock is installed before any CLog is built so that every stamp reads SampleTime. The
  // window is marked ready so that echoes reach it.
  void SetUp() override {
    clock_.SetNow(SampleTime());
    SetClock(&clock_);
    context_.SetWindow(&window_);
    context_.SetWindowReady(true);
  }
  // Restores the real clock so it does not stay installed for later tests.
  void TearDown() override { SetClock(nullptr); }

  // A CLog reads its levels when built, so keys such as NivelLog that are set after Make take
  // effect only through RelerNiveis.
  std::unique_ptr<CLog> Make(LogProgram program = LogProgram::Gateway) {
    return std::make_unique<CLog>(program, dir_.path(), &context_);
  }
  std::string Ini(LogProgram program = LogProgram::Gateway) const {
    return dir_ / (program == LogProgram::Gateway ? kIniBMorvanta : kIniSkelvane);
  }
  void SetKey(const char* key, long value, LogProgram program = LogProgram::Gateway) {
    ASSERT_TRUE(profile::WriteInt(Ini(program), "Debug", key, value));
  }
  int ReadKey(const char* key) const { return profile::ReadInt(Ini(), "Debug", key, -99); }

  TempDir dir_;
  ManualClock clock_;
  ProcessContext context_;
  RecordingWindow window_;
};

TEST_F(LogTest, WritesStampedLinesAndEchoesThemForBothPrograms) {
  struct Case {
    LogProgram program;
    const char* file;
  } cases[] = {{LogProgram::Gateway, "bkp/LogB01.log"}, {LogProgram::Skelvane, "bkp/LogSK01.log"}};
  // The Gateway writes bkp/LogB01.log and the Skelvane program writes bkp/LogSK01.log. The window
  // gets the same stamped text without CR LF.
  for (const Case& c : cases) {
    window_.texts.clear();
    auto log = Make(c.program);
    log->Grava(1, "Looping de %s %d", "mensagens", 7);
    EXPECT_EQ(dir_.Read(c.file), std::string(kStamp) + "Looping de mensagens 7\r\n");
    EXPECT_EQ(log->current_path(), dir_ / c.file);
    ASSERT_EQ(window_.texts.size(), 1u);
    EXPECT_EQ(window_.texts[0], std::string(kStamp) + "Looping de mensagens 7");
  }
}

TEST_F(LogTest, LevelsDecideBetweenFileAndWindow) {
  struct Case {
    const char* name;
    LogProgram program;
    int grava_ln01;  // -99: key absent
    int nivel_log;
    bool window_ready;
    int level;
    bool to_file;
    bool to_window;
  } cases[] = {
      {"defaults, level 1", LogProgram::Gateway, -99, -99, true, 1, true, true},
      {"defaults, level 3", LogProgram::Gateway, -99, -99, true, 3, false, false},
      {"defaults, window not ready", LogProgram::Gateway, -99, -99, false, 1, true, false},
      {"all levels to 3, level 3", LogProgram::Gateway, 1, 3, true, 3, true, false},
      {"all levels to 3, level 5", LogProgram::Gateway, 1, 3, true, 5, false, false},
      {"all levels to 3, level 1", LogProgram::Gateway, 1, 3, true, 1, true, true},
      {"level 0 echoes only", LogProgram::Gateway, -99, 0, true, 1, false, true},
      {"GravaLN01 0 stops level 2 even with NivelLog 9", LogProgram::Gateway, 0, 9, true, 2, false, false},
      {"gateway compares unsigned: -1 writes all", LogProgram::Gateway, 1, -1, true, 5, true, false},
      {"skelvane compares 16-bit: -1 writes none", LogProgram::Skelvane, 1, -1, true, 1, false, true},
      {"skelvane level 2 at NivelLog 2", LogProgram::Skelvane, 1, 2, true, 2, true, false},
      {"skelvane 16-bit NivelLog 65535 is -1", LogProgram::Skelvane, 1, 65535, true, 1, false, true},
  };
  // Each case uses a fresh directory and log, since levels are read when the CLog is built. The
  // rows show that only level 1 is echoed, and only to a ready window. NivelLog 0 keeps level 1
  // out of the file. The Gateway compares NivelLog as unsigned, so -1 admits every level, while
  // the Skelvane program reads it as a signed 16-bit number, so both -1 and 65535 admit none.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string ini = dir / (c.program == LogProgram::Gateway ? kIniBMorvanta : kIniSkelvane);
    // Keys are written only when given, so the first rows run on the defaults.
    if (c.grava_ln01 != -99) profile::WriteInt(ini, "Debug", "GravaLN01", c.grava_ln01);
    if (c.nivel_log != -99) profile::WriteInt(ini, "Debug", "NivelLog", c.nivel_log);
    context_.SetWindowReady(c.window_ready);
    window_.texts.clear();
    {
      CLog log(c.program, dir.path(), &context_);
      log.Grava(c.level, "linha %d", c.level);
    }
    const std::string file = c.program == LogProgram::Gateway ? "bkp/LogB01.log" : "bkp/LogSK01.log";
    EXPECT_EQ(!dir.Read(file).empty(), c.to_file);
    EXPECT_EQ(!window_.texts.empty(), c.to_window);
  }
}

TEST_F(LogTest, RelerNiveisAppliesChangedLevels) {
  auto log = Make();
  log->Grava(3, "before");
  SetKey("GravaLN01", 1);
  SetKey("NivelLog", 3);
  // The keys changed on disk are not seen until RelerNiveis reads them again, so only "after"
  // reaches the file.
  log->Grava(3, "still filtered");
  log->RelerNiveis();
  log->Grava(3, "after");
  const auto lines = Lines(dir_.Read("bkp/LogB01.log"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], std::string(kStamp) + "after");
}

TEST_F(LogTest, LongMessagesAreCutAtTheLimits) {
  const std::string huge(CLog::kMaxMessage + 5000, 'x');
  auto log = Make();
  log->Grava(1, "%s", huge.c_str());
  log->EnviaPainel('3', "%s", huge.c_str());
  log->Grava(1, "next");
  // EnviaPainel goes only to the window, so the file holds two lines, with the first one cut to
  // kMaxMessage characters and nothing spilling into the next. The window's second text is the
  // channel '3' followed by the cut message.
  const auto lines = Lines(dir_.Read("bkp/LogB01.log"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], kStamp + huge.substr(0, CLog::kMaxMessage));
  EXPECT_EQ(lines[1], std::string(kStamp) + "next");
  ASSERT_EQ(window_.texts.size(), 3u);
  EXPECT_EQ(window_.texts[1], "3" + huge.substr(0, CLog::kMaxMessage));
}

TEST_F(LogTest, RotationMovesToTheNextEmptiedFileAndWritesTheIndexBack) {
  // Each line costs 20 stamp bytes, plus its text, plus CR LF. The first line is 20 + 30 + 2 = 52
  // bytes, under 60. The second brings the total to 52 + 32 = 84, so it is still written to
  // LogB01, and only then does the log move to LogB02, empty it and store index 2.
  SetKey("TamMaxLog", 60);
  dir_.Write("bkp/LogB02.log", "stale content of an older cycle\r\n");
  auto log = Make();
  log->Grava(1, "%s", std::string(30, 'a').c_str());  // 52 bytes: stays
  log->Grava(1, "%s", std::string(10, 'b').c_str());  // 84 bytes: exceeds, still written here
  EXPECT_EQ(ReadKey("IndiceLog"), 2);
  EXPECT_EQ(log->current_path(), dir_ / "bkp/LogB02.log");
  EXPECT_EQ(dir_.Read("bkp/LogB02.log"), "");
  log->Grava(1, "c");
  EXPECT_EQ(Lines(dir_.Read("bkp/LogB01.log")).size(), 2u);
  EXPECT_EQ(dir_.Read("bkp/LogB02.log"), std::string(kStamp) + "c\r\n");
}

TEST_F(LogTest, IndexWrapsAfterQtdMaxLog) {
  SetKey("TamMaxLog", 10);
  SetKey("IndiceLog", 5);
  dir_.Write("bkp/LogB01.log", "old\r\n");
  auto log = Make();
  // No LogB05 exists, so it is opened. Its 32-byte line passes 10, and with QtdMaxLog unset the
  // index wraps from 5 to 1, emptying the old LogB01. The next line then fills LogB01 and moves on
  // to index 2.
  log->Grava(1, "fills five");
  EXPECT_EQ(ReadKey("IndiceLog"), 1);
  EXPECT_EQ(dir_.Read("bkp/LogB01.log"), "");
  log->Grava(1, "fills one");
  EXPECT_EQ(ReadKey("IndiceLog"), 2);
  EXPECT_EQ(dir_.Read("bkp/LogB01.log"), std::string(kStamp) + "fills one\r\n");
}

TEST_F(LogTest, OpeningContinuesFromTheStoredIndex) {
  struct Case {
    const char* name;
    int stored_index;
    int existing_size;  // -1: no file
    const char* opened;
    int index_after;
    bool old_content_kept;
  } cases[] = {
      {"no file yet", 3, -1, "bkp/LogB03.log", 3, false},
      {"file below the limit is continued", 3, 99, "bkp/LogB03.log", 3, true},
      {"full file moves on", 3, 100, "bkp/LogB04.log", 4, false},
      {"full last file wraps", 5, 150, "bkp/LogB01.log", 1, false},
  };
  // TamMaxLog is 100. A file below the limit is continued with its content kept. A file at or
  // above the limit sends the log to the next index, wrapping from 5 to 1, and that file is
  // emptied first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string ini = dir / kIniBMorvanta;
    profile::WriteInt(ini, "Debug", "TamMaxLog", 100);
    profile::WriteInt(ini, "Debug", "IndiceLog", c.stored_index);
    const std::string old(c.existing_size > 0 ? c.existing_size : 0, 'o');
    // Plants text in the file expected to be opened. When that is the stored file, the next write
    // replaces the text; otherwise the log must empty it.
    if (c.existing_size >= 0) dir.Write(c.opened, "leftover");
    char name[32];
    std::snprintf(name, sizeof name, "bkp/LogB%02d.log", c.stored_index);
    if (c.existing_size >= 0) dir.Write(name, old);
    {
      CLog log(LogProgram::Gateway, dir.path(), &context_);
      EXPECT_EQ(log.current_path(), dir / c.opened);
      EXPECT_EQ(profile::ReadInt(ini, "Debug", "IndiceLog", -1), c.index_after);
      log.Grava(1, "x");
    }
    const std::string expected = (c.old_content_kept ? old : "") + kStamp + "x\r\n";
    EXPECT_EQ(dir.Read(c.opened), expected);
  }
}

TEST_F(LogTest, RestartAfterRotationKeepsWritingTheSameFile) {
  SetKey("TamMaxLog", 30);
  // The 44-byte line passes 30, so index 2 is stored, and a new log continues the empty LogB02
  // instead of moving on again.
  Make()->Grava(1, "first file is full now");
  EXPECT_EQ(ReadKey("IndiceLog"), 2);
  auto log = Make();
  EXPECT_EQ(log->current_path(), dir_ / "bkp/LogB02.log");
  log->Grava(1, "y");
  EXPECT_EQ(dir_.Read("bkp/LogB02.log"), std::string(kStamp) + "y\r\n");
}

TEST_F(LogTest, DirectoryIsFoundWithoutRegardToCaseOrCreated) {
  // An existing "BKP" is taken as the default log directory.
  fs::create_directories(dir_ / "BKP");
  Make()->Grava(1, "a");
  EXPECT_EQ(dir_.Read("BKP/LogB01.log"), std::string(kStamp) + "a\r\n");
  EXPECT_FALSE(fs::exists(dir_ / "bkp"));

  TempDir fresh;
  // A backslash-separated NomeDiretorioLog is created below the base directory as nested
  // directories.
  profile::WriteText(fresh / kIniBMorvanta, "Debug", "NomeDiretorioLog", "logs\\base");
  CLog log(LogProgram::Gateway, fresh.path(), &context_);
  log.Grava(1, "b");
  EXPECT_EQ(fresh.Read("logs/base/LogB01.log"), std::string(kStamp) + "b\r\n");
}

TEST_F(LogTest, FileThatCouldNotBeOpenedIsRetriedAfterAWhile) {
  // A plain file named bkp keeps the directory from being made, so the first two lines never reach
  // a file.
  dir_.Write("bkp", "a plain file where the directory should be");
  auto log = Make();
  log->Grava(1, "lost");
  clock_.Advance(4000);
  log->Grava(1, "lost too");
  fs::remove(dir_ / "bkp");
  // Five seconds after the failed open, with the obstacle gone, the file is opened; the stamp
  // shows 14:05:14.
  clock_.Advance(1000);
  log->Grava(1, "kept");
  EXPECT_EQ(dir_.Read("bkp/LogB01.log"), "0[07/03/12 14:05:14]kept\r\n");
  EXPECT_EQ(window_.texts.size(), 3u);  // the window saw every line
}

TEST_F(LogTest, CriticalLogCyclesThroughFiveFilesWhateverQtdMaxLog) {
  SetKey("QtdMaxLog", 3);
  SetKey("TamMaxLog", 10);
  auto log = Make();
  std::vector<int> indexes;
  for (int i = 1; i <= 7; ++i) {
    log->GravaCritico("critico %d", i);
    indexes.push_back(profile::ReadInt(Ini(), "Debug", "IndiceLogCritico", 1));
  }
  EXPECT_EQ(indexes, (std::vector<int>{1, 2, 3, 4, 5, 1, 2}));
  EXPECT_EQ(dir_.Read("LogBC01.log"), std::string(kStamp) + "critico 6\r\n");
  EXPECT_EQ(dir_.Read("LogBC05.log"), std::string(kStamp) + "critico 5\r\n");
  EXPECT_FALSE(dir_.Exists("LogBC06.log"));
  ASSERT_EQ(window_.texts.size(), 7u);
  EXPECT_EQ(window_.texts[0], std::string(kStamp) + "critico 1");
  EXPECT_EQ(dir_.Read("bkp/LogB01.log"), "");  // not in the ordinary log

  SetKey("TamMaxLog", 1000);  // read again at every call
  log->GravaCritico("a");
  log->GravaCritico("b");
  // LogBC02, holding only "critico 7", is now below the limit, so both new lines are appended to
  // it.
  EXPECT_EQ(Lines(dir_.Read("LogBC02.log")).size(), 3u);
}

TEST_F(LogTest, SatelliteJournalRotatesAboveThreeMebibytes) {
  // 3 MiB; the journal rotates only when it is larger than this.
  constexpr int64_t kLimit = 3145728;
  struct Case {
    int64_t size;
    bool rotates;
  } cases[] = {{kLimit, false}, {kLimit + 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    TempDir dir;
    dir.Write("bkp/DHSat00.log", std::string(static_cast<size_t>(c.size), 's'));
    dir.Write("bkp/DHSat01.log", "one");
    dir.Write("bkp/DHSat99.log", "ninety-nine");
    CLog log(LogProgram::Gateway, dir.path(), &context_);
    log.GravaDHSat("abc");
    EXPECT_FALSE(fs::exists(dir / "Bkp"));  // the existing lower-case directory is used
    // Above the limit, the journal is rotated before "abc" is written. Each DHSatNN moves up by
    // one, so 99 becomes the three-digit 100, and a new DHSat00 takes the raw bytes with no stamp
    // or line end.
    if (c.rotates) {
      log.GravaDHSat("def");
      EXPECT_EQ(dir.Read("bkp/DHSat00.log"), "abcdef");
      EXPECT_EQ(fs::file_size(dir / "bkp/DHSat01.log"), static_cast<uintmax_t>(c.size));
      EXPECT_EQ(dir.Read("bkp/DHSat02.log"), "one");
      EXPECT_EQ(dir.Read("bkp/DHSat100.log"), "ninety-nine");
      EXPECT_FALSE(dir.Exists("bkp/DHSat99.log"));
    } else {
      const std::string journal = dir.Read("bkp/DHSat00.log");
      EXPECT_EQ(journal.size(), static_cast<size_t>(c.size + 3));
      EXPECT_EQ(journal.substr(journal.size() - 4), "sabc");
      EXPECT_EQ(dir.Read("bkp/DHSat01.log"), "one");
    }
  }
}

TEST_F(LogTest, SatelliteJournalCanBeSwitchedOff) {
  TempDir dir;  // no log directory yet: the journal makes "Bkp" itself
  // NomeDiretorioLog moves the ordinary log to logs, yet the journal goes to Bkp below the base
  // directory and creates it in that spelling.
  dir.Write(kIniBMorvanta, "[Debug]\nNomeDiretorioLog=logs\n");
  CLog log(LogProgram::Gateway, dir.path(), &context_);
  log.GravaDHSat("t1");
  // The Config switch is read at each call, so turning it off after the log was built stops "t2".
  ASSERT_TRUE(profile::WriteInt(dir / kIniBMorvanta, "Config", "GravaDHSat", 0));
  log.GravaDHSat("t2");
  EXPECT_EQ(dir.Read("Bkp/DHSat00.log"), "t1");
}

TEST_F(LogTest, WindowOnlyTextsPerProgram) {
  struct Case {
    LogProgram program;
    bool ready;
    std::vector<std::string> expected;
  } cases[] = {
      {LogProgram::Gateway, true, {"3" "00000000001" "00000000002" "00000000003" "00000000004", "412", "5", "1", "2"}},
      {LogProgram::Gateway, false, {}},
      {LogProgram::Skelvane, true, {"412"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    context_.SetWindowReady(c.ready);
    window_.texts.clear();
    CLog log(c.program, dir.path(), &context_);
    // Each number is zero-padded to 11 digits, giving 44 digits after the channel.
    log.EnviaPainel('3', "%11.11d%11.11d%11.11d%11.11d", 1, 2, 3, 4);
    log.EnviaPainel('4', "%d", 12);
    log.EnviaPainel('5', "%s", "");
    log.SinalizaBackup(true);
    log.SinalizaBackup(false);
    log.GravaCritico("skelvane has no critical log");
    log.GravaDHSat("nor a journal");
    // The Skelvane program passes on only the channel '4' text and has neither a critical log nor
    // a journal. The Gateway sends every channel text, including "5" with an empty message, then
    // "1" and "2" for SinalizaBackup; to a window that is not ready it sends nothing.
    if (c.program == LogProgram::Skelvane) {
      EXPECT_FALSE(dir.Exists("LogBC01.log"));
      EXPECT_FALSE(dir.Exists("Bkp/DHSat00.log"));
      EXPECT_EQ(window_.texts, c.expected);
    } else if (c.ready) {
      ASSERT_EQ(window_.texts.size(), 6u);  // the critical line is echoed as well
      window_.texts.pop_back();
      EXPECT_EQ(window_.texts, c.expected);
    } else {
      EXPECT_EQ(window_.texts, c.expected);
    }
  }
}

TEST_F(LogTest, WindowFailuresAndMissingWindowAreIgnored) {
  auto log = Make();
  // Exceptions from SendText and a null window are absorbed. Only the two Grava lines reach the
  // file, since EnviaPainel never writes to it.
  window_.fail = true;
  log->Grava(1, "still written");
  log->EnviaPainel('3', "x");
  context_.SetWindow(nullptr);
  log->Grava(1, "no window");
  EXPECT_EQ(Lines(dir_.Read("bkp/LogB01.log")).size(), 2u);
}

TEST_F(LogTest, WindowThatLogsWhileTakingALineDoesNotSpoilIt) {
  auto log = Make();
  int nested = 0;
  window_.on_text = [&] {
    // Logs once from inside the first echo, re-entering Grava.
    if (nested++ == 0) log->Grava(1, "from the window");
  };
  log->Grava(1, "outer");
  // The outer line is already in the file when its echo starts, and its text reaches the window
  // unchanged after the nested echo.
  const auto lines = Lines(dir_.Read("bkp/LogB01.log"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(kStamp) + "outer");
  EXPECT_EQ(lines[1], std::string(kStamp) + "from the window");
  ASSERT_EQ(window_.texts.size(), 2u);
  EXPECT_EQ(window_.texts[1], std::string(kStamp) + "outer");
}

TEST_F(LogTest, ConcurrentLinesSurviveRotation) {
  // Lines are 37 to 40 bytes, so a 700-byte file holds about 19 of them, and the 6000 lines spread
  // over a few hundred files.
  SetKey("TamMaxLog", 700);
  SetKey("QtdMaxLog", 2000);  // no file is reused during the run
  auto log = Make();
  constexpr int kThreads = 4;
  constexpr int kLines = 1500;
  std::atomic<bool> done{false};
  // Rereads the levels and the current path while the writers rotate files.
  std::thread reader([&] {
    while (!done.load()) {
      log->RelerNiveis();
      EXPECT_FALSE(log->current_path().empty());
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) log->Grava(1, "thread %d line %d", t, i);
    });
  }
  for (auto& w : writers) w.join();
  done = true;
  reader.join();
  log.reset();

  std::set<std::string> seen;
  size_t total = 0;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir_ / "bkp")) {
    ++files;
    for (const std::string& line : Lines(dir_.Read("bkp/" + entry.path().filename().string()))) {
      // Every line must be whole: stamped, ended by CR LF, unique, and none lost.
      ASSERT_EQ(line.rfind(kStamp, 0), 0u) << line;
      seen.insert(line.substr(std::string(kStamp).size()));
      ++total;
    }
  }
  EXPECT_EQ(total, static_cast<size_t>(kThreads * kLines));
  EXPECT_EQ(seen.size(), total);
  EXPECT_GT(files, 100);
  // Indexes started at 1 and never wrapped, so the stored index equals the number of files.
  EXPECT_EQ(ReadKey("IndiceLog"), files);
}

TEST(LogInstall, ProcessLogIsSilentUntilOneIsInstalled) {
  TempDir dir;
  ProcessContext context;
  // Until a log is installed, Log() is CLog::Silent(), and calls on it are taken without error.
  EXPECT_EQ(&Log(), &CLog::Silent());
  Log().Grava(1, "nowhere");
  Log().GravaCritico("nowhere");
  {
    CLog log(LogProgram::Gateway, dir.path(), &context);
    InstallLog(&log);
    EXPECT_EQ(&Log(), &log);
    Log().Grava(1, "somewhere");
    InstallLog(nullptr);
  }
  EXPECT_EQ(&Log(), &CLog::Silent());
  EXPECT_NE(dir.Read("bkp/LogB01.log").find("somewhere"), std::string::npos);
}

}  // namespace
