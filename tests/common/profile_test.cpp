/*
 * Checks how the profile module reads and writes INI-style files, with every test building its
 * file in a fresh TempDir. Reads are checked for number parsing, trimming, capacity cuts, section,
 * key and file names matched without regard to case, and defaults when the file, section or key is
 * missing. Writes are checked for the exact bytes they leave behind and for refusing input that
 * would change the file's layout. They are also checked for keeping the file whole while other
 * threads, processes or readers use it at the same time.
 */
#include "common/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

// Lines end in CRLF. The file holds blanks around names and values, a section name padded inside
// its brackets, comment lines, an empty value, and a second [Config] section after [ iCom ], so
// each case below targets one of these shapes.
const char* const kSample =
    "; gateway settings\r\n"
    "[Config]\r\n"
    "Servidor = 10.0.0.7 \r\n"
    "qtThreadsCC=3\r\n"
    "Insere20Evt=12abc\r\n"
    "DataCenter=abc\r\n"
    "LatCentral=-567880\r\n"
    "LonCentral=  +42\r\n"
    "Overflow=4293241876\r\n"
    "Huge=99999999999999999999\r\n"
    "Empty=\r\n"
    "Spaced Key = value with  inner  blanks ; not a comment\r\n"
    "NomeBase=ABCDEFGHIJKLMNOPQRSTUVWXY\r\n"
    "; a comment line=ignored\r\n"
    "\r\n"
    "[ iCom ]\r\n"
    "PORT=6001\r\n"
    "[Config]\r\n"
    "Later=77\r\n";

// One ReadInt call: the default passed in and the value the call must return.
struct IntCase {
  const char* section;
  const char* key;
  int32_t def;
  int32_t expected;
};

// The two wrap cases are exact modulo 2^32: 4293241876 - 4294967296 = -1725420, and 10^20 - 1
// leaves 1661992959, which is below 2^31 and so stays positive.
TEST(ProfileRead, IntegersFollowTheAtoiStyleRules) {
  TempDir dir;
  dir.Write("BMorvanta.ini", kSample);
  const std::string file = dir / "BMorvanta.ini";
  const IntCase cases[] = {
      {"Config", "qtThreadsCC", 1, 3},
      {"config", "QTTHREADSCC", 1, 3},       // names without regard to case
      {"Config", "Insere20Evt", 5, 12},      // text after the digits ignored
      {"Config", "DataCenter", 5, 0},        // not a number
      {"Config", "LatCentral", 0, -567880},  // negative
      {"Config", "LonCentral", 0, 42},       // leading blanks and '+'
      {"Config", "Overflow", 0, -1725420},   // the unsigned 32-bit pattern reads as signed
      {"Config", "Huge", 0, 1661992959},     // longer numbers wrap modulo 2^32 too
      {"Config", "Empty", 9, 9},             // an empty value reads as the default
      {"Config", "Missing", 600, 600},       // missing key
      {"Nowhere", "qtThreadsCC", 1, 1},      // missing section
      {"iCom", "Port", 6000, 6001},          // blanks inside the brackets
      {"Config", "Later", 0, 77},            // a repeated section is searched too
      {"Config", "; a comment line", 4, 4},  // comment lines hold no keys
  };
  for (const IntCase& c : cases) {
    // The streamed section and key name the failing case in the test output.
    EXPECT_EQ(profile::ReadInt(file, c.section, c.key, c.def), c.expected) << c.section << "/" << c.key;
  }
}

// The capacity counts a terminating byte, so at most capacity - 1 characters come back: 19 keeps
// 18, while 1 and 0 both give an empty text. A missing key falls back to the default under the
// same cut, and a null default reads as an empty text.
TEST(ProfileRead, TextIsTrimmedAndCutToTheCapacity) {
  TempDir dir;
  dir.Write("BMorvanta.ini", kSample);
  const std::string file = dir / "BMorvanta.ini";
  struct TextCase {
    const char* key;
    const char* def;
    size_t capacity;
    std::string expected;
  } cases[] = {
      {"Servidor", "127.0.0.1", 100, "10.0.0.7"},
      {"spaced key", "", 100, "value with  inner  blanks ; not a comment"},
      {"NomeBase", "", 19, "ABCDEFGHIJKLMNOPQR"},  // 25 characters, 18 kept
      {"NomeBase", "", 1, ""},
      {"NomeBase", "", 0, ""},
      {"Empty", "x", 10, ""},  // a present but empty text is not the default
      {"Missing", "01:00:00", 10, "01:00:00"},
      {"Missing", "0123456789", 5, "0123"},  // the default is cut too
      {"Missing", nullptr, 5, ""},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(profile::ReadText(file, "Config", c.key, c.def, c.capacity), c.expected) << c.key;
  }
}

// Every spelling must reach the one file written as BMorvanta.ini. So must a path built with
// backslashes and a '.' component.
TEST(ProfileRead, FileNameIsFoundWithoutRegardToCaseAndWithBackslashes) {
  TempDir dir;
  dir.Write("BMorvanta.ini", "[Socket]\nPort=7001\n");
  const std::string spellings[] = {"BMorvanta.INI", "bmorvanta.ini", "BMorvanta.ini"};
  for (const std::string& name : spellings) {
    EXPECT_EQ(profile::ReadInt(dir / name, "Socket", "Port", 0), 7001) << name;
  }
  std::string backslashed = dir.path() + "\\.\\BMorvanta.ini";
  EXPECT_EQ(profile::ReadInt(backslashed, "Socket", "Port", 0), 7001);
}

// Reading never creates the file. A path through a directory that does not exist simply yields the
// default.
TEST(ProfileRead, MissingFileGivesDefaultsAndIsNotCreated) {
  TempDir dir;
  const std::string file = dir / "ARQSEQ.ini";
  EXPECT_EQ(profile::ReadInt(file, "Config", "NrUltSeqTratado", 0), 0);
  EXPECT_EQ(profile::ReadText(file, "Config", "Servidor", "127.0.0.1", 100), "127.0.0.1");
  EXPECT_FALSE(dir.Exists("ARQSEQ.ini"));
  EXPECT_EQ(profile::ReadInt(dir / "sub/none.ini", "A", "B", 5), 5);
}

// Each case runs in its own TempDir and compares the whole file afterwards. A new or empty file
// gets CRLF line ends, while an existing file keeps its LF or CRLF style, its section and key
// spellings and its comments. A replaced line loses the blanks around key and value. A new key
// goes after the section's last key line, ahead of any blank line. A new section follows a
// supplied line end and a blank line.
TEST(ProfileWrite, CreatesReplacesAndKeepsTheRestOfTheFile) {
  struct WriteCase {
    const char* name;
    const char* before;  // nullptr: no file
    const char* section;
    const char* key;
    const char* value;
    const char* after;
  } cases[] = {
      {"new file", nullptr, "Config", "NrUltSeqLido", "0", "[Config]\r\nNrUltSeqLido=0\r\n"},
      {"replace keeps spelling and comments", "; marks\n[config]\n  nrultseqlido = 5 \n;x\n", "Config",
       "NrUltSeqLido", "1234", "; marks\n[config]\nnrultseqlido=1234\n;x\n"},
      {"add key after the last line of the section", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", "a", "z", "3",
       "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"},
      {"add section to a file without a final line end", "[A]\nx=1", "B", "k", "v", "[A]\nx=1\n\n[B]\nk=v\n"},
      {"add key to a last section without a final line end", "[A]\nx=1", "A", "k", "v", "[A]\nx=1\nk=v\n"},
      {"empty file", "", "S", "k", "", "[S]\r\nk=\r\n"},
      {"byte-order mark kept", "\xEF\xBB\xBF", "S", "k", "1", "\xEF\xBB\xBF[S]\r\nk=1\r\n"},
      {"replace first of a repeated key", "[S]\nk=1\nk=2\n", "S", "k", "9", "[S]\nk=9\nk=2\n"},
      {"same length, overwritten in place", "[S]\r\nk=1234\r\n", "S", "k", "1235", "[S]\r\nk=1235\r\n"},
      {"value replaced by a longer one", "[S]\nk=1\n[T]\nk=1\n", "T", "K", "123456", "[S]\nk=1\n[T]\nk=123456\n"},
  };
  for (const WriteCase& c : cases) {
    TempDir dir;
    // A null before leaves the directory empty, so the write must create the file.
    if (c.before) dir.Write("f.ini", c.before);
    EXPECT_TRUE(profile::WriteText(dir / "f.ini", c.section, c.key, c.value)) << c.name;
    EXPECT_EQ(dir.Read("f.ini"), c.after) << c.name;
  }
}

// The blanks around '  Base Sul  ' are gone when it is read back. Negative numbers and names given
// in another case survive the round trip.
TEST(ProfileWrite, ReadsBackWhatItWrote) {
  TempDir dir;
  const std::string file = dir / "BMorvanta.ini";
  EXPECT_TRUE(profile::WriteInt(file, "Post", "IdSeqMsg", 99999));
  EXPECT_TRUE(profile::WriteInt(file, "Debug", "IndiceLog", -3));
  EXPECT_TRUE(profile::WriteText(file, "Config", "NomeBase", "  Base Sul  "));
  EXPECT_EQ(profile::ReadInt(file, "post", "idseqmsg", 0), 99999);
  EXPECT_EQ(profile::ReadInt(file, "Debug", "IndiceLog", 0), -3);
  EXPECT_EQ(profile::ReadText(file, "Config", "NomeBase", "", 19), "Base Sul");
}

// The write goes through a backslashed path in another case. It must land in the existing
// ARQSEQ.ini rather than create a second file, and the 0640 mode set beforehand must still be
// there after the rewrite.
TEST(ProfileWrite, UsesTheExistingFileWhateverCaseItIsNamedIn) {
  TempDir dir;
  dir.Write("ARQSEQ.ini", "[Config]\nNrUltSeqTratado=7\n");
  chmod((dir / "ARQSEQ.ini").c_str(), 0640);
  EXPECT_TRUE(profile::WriteInt(dir.path() + "\\arqseq.INI", "Config", "NrUltSeqTratado", 8));
  EXPECT_EQ(dir.Read("ARQSEQ.ini"), "[Config]\nNrUltSeqTratado=8\n");
  EXPECT_FALSE(dir.Exists("arqseq.INI"));
  struct stat st;
  ASSERT_EQ(stat((dir / "ARQSEQ.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // permissions survive the rewrite
}

// Every refused call returns false. That covers values carrying CR, LF or a NUL byte; sections
// that are empty, null, or hold ']' or a line end; and keys that are empty, null, hold '=' or
// start with '[' or ';'. The file is compared once, after all of them, so any one that wrote would
// show.
TEST(ProfileWrite, RefusesWhatWouldBreakTheFileAndLeavesItAlone) {
  TempDir dir;
  const std::string before = "[S]\nk=1\n";
  dir.Write("f.ini", before);
  const std::string file = dir / "f.ini";
  struct Refused {
    const char* section;
    const char* key;
    std::string value;
  } cases[] = {
      {"S", "k", "1\r\n[Other]\r\nx=2"}, {"S", "k", "a\nb"},   {"S", "k", std::string("a\0b", 3)},
      {"S]", "k", "1"},                  {"S", "k=x", "1"},    {"S", "", "1"},
      {"", "k", "1"},                    {"S\n", "k", "1"},    {nullptr, "k", "1"},
      {"S", nullptr, "1"},               {"S", "[k", "1"},     {"S", ";k", "1"},
  };
  for (const Refused& c : cases) {
    EXPECT_FALSE(profile::WriteText(file, c.section, c.key, c.value));
  }
  EXPECT_EQ(dir.Read("f.ini"), before);
  EXPECT_FALSE(profile::WriteText(dir / "no-such-dir/f.ini", "S", "k", "1"));
}

// Each writer increments its own key many times; with the file rewritten by every
// write, a lost update would show as a key behind its count.
void IncrementOwnKey(const std::string& file, const std::string& key, int times) {
  // Read and write are two separate calls. The final count proves no lost update only because no
  // two writers share a key, so a stale whole-file rewrite is the one way a key could fall back.
  for (int i = 0; i < times; ++i) {
    int32_t v = profile::ReadInt(file, "Config", key.c_str(), 0);
    profile::WriteInt(file, "Config", key.c_str(), v + 1);
  }
}

// Both children are forked before any thread starts, so neither inherits a running thread. Each
// child leaves with _exit, which skips the gtest teardown and atexit handlers it copied from the
// parent. All five writers must end at exactly 150.
TEST(ProfileConcurrency, WritersInThreadsAndProcessesLoseNoUpdate) {
  TempDir dir;
  const std::string file = dir / "ARQSEQ.ini";
  constexpr int kTimes = 150;
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      IncrementOwnKey(file, "proc" + std::to_string(p), kTimes);
      _exit(0);
    }
    children.push_back(pid);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back(IncrementOwnKey, file, "thread" + std::to_string(t), kTimes);
  }
  for (std::thread& t : threads) t.join();
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(profile::ReadInt(file, "Config", ("proc" + std::to_string(p)).c_str(), 0), kTimes);
  }
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(profile::ReadInt(file, "Config", ("thread" + std::to_string(t)).c_str(), 0), kTimes);
  }
}

// A file large enough that a rewrite would take several writes, and whose values
// show any mixture: the counter's digits are all equal (1111111, 2222222 ...), and the
// last section must always be there.
void TornFileProbe(int value_width) {
  TempDir dir;
  const std::string file = dir / "BMorvanta.ini";
  // std::max keeps the first Counter at least one digit wide even for width 0. The 400 filler
  // lines of about 50 bytes each make the file roughly 20 KB.
  std::string body = "[Config]\nCounter=" + std::string(static_cast<size_t>(std::max(value_width, 1)), '1') + "\n";
  for (int i = 0; i < 400; ++i) body += "Filler" + std::to_string(i) + "=" + std::string(40, 'x') + "\n";
  body += "[Tail]\nMark=1\n";
  dir.Write("BMorvanta.ini", body);

  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 300; ++i) {
      // Alternating widths force whole-file rewrites; a fixed width, overwrites in place.
      int width = value_width > 0 ? value_width : 1 + i % 7;
      profile::WriteText(file, "Config", "Counter", std::string(static_cast<size_t>(width), char('1' + i % 9)));
    }
    done = true;
  });
  int reads = 0;
  int torn = 0;
  // Every read here runs before the writer finishes. A read counts as torn if the Tail mark is
  // gone, the value is empty, or its characters differ. Capacity 20 exceeds the widest value of 7,
  // so a cut can never cause a mismatch.
  while (!done) {
    std::string v = profile::ReadText(file, "Config", "Counter", "", 20);
    if (profile::ReadInt(file, "Tail", "Mark", 0) != 1 || v.empty() ||
        v.find_first_not_of(v[0]) != std::string::npos) {
      ++torn;
    }
    ++reads;
  }
  writer.join();
  // At least one read must have run while the writer was still going, or the probe proved nothing.
  EXPECT_GT(reads, 0);
  EXPECT_EQ(torn, 0) << "value width " << value_width;
}

TEST(ProfileConcurrency, ReaderNeverSeesATornFile) {
  TornFileProbe(7);  // same length: overwritten in place
  TornFileProbe(0);  // changing length: new file renamed over the old
}

TEST(ProfileWrite, SameLengthChangeAcrossABlockBoundaryIsWrittenWhole) {
  TempDir dir;
  // The value starts 3 bytes before offset 512, so the change spans two blocks.
  std::string head = "[S]\n;" + std::string(512 - 3 - 4 - 1 - 2 - 1, 'c') + "\nk=";
  ASSERT_EQ(head.size(), 509u);
  dir.Write("f.ini", head + "111111\n");
  EXPECT_TRUE(profile::WriteText(dir / "f.ini", "S", "k", "222222"));
  // Old and new values have the same length, which is the in-place path. The whole six-digit value
  // must still appear even though it straddles offset 512.
  EXPECT_EQ(dir.Read("f.ini"), head + "222222\n");
}

}  // namespace
