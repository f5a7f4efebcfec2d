// Runs build/bin/morvanta-tool as a program, as a technician would.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

struct Result {
  int exit_code = -1;
  std::string out;
  std::string err;
};

std::string ReadAll(int fd) {
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, n);
  close(fd);
  return text;
}

// Runs the tool with `args` in the directory `cwd`; stdout and stderr go to files there.
Result RunTool(const std::vector<std::string>& args, const TempDir& cwd) {
  const std::string tool = std::string(MORVANTA_BIN_DIR) + "/morvanta-tool";
  std::vector<char*> argv{const_cast<char*>(tool.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string out_path = cwd / "stdout.txt", err_path = cwd / "stderr.txt";
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || chdir(cwd.path().c_str()) != 0) _exit(126);
    dup2(out, 1);
    dup2(err, 2);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  Result r;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    r.exit_code = WEXITSTATUS(status);
  r.out = ReadAll(open(out_path.c_str(), O_RDONLY));
  r.err = ReadAll(open(err_path.c_str(), O_RDONLY));
  return r;
}

constexpr const char* kZeroKey = "000000000000";
// "00003abc900150983cd24fb0d6963f7d28e17f72" in hex, then scrambled with 13579BDF2468.
constexpr const char* kAbcPlain =
    "30303030336162633930303135303938336364323466623064363936336637643238653137663732";
constexpr const char* kAbcKeyed =
    "2367ABEF17097134A2EF14592667A2E7170B7765AFB946587761A2E9170E2433A9E741592431ACED";
// The same with one digest character changed ('1' -> '0' at frame byte 10).
constexpr const char* kAbcKeyedBadDigest =
    "2367ABEF17097134A2EF15592667A2E7170B7765AFB946587761A2E9170E2433A9E741592431ACED";

TEST(EnvelopeCommandsTest, Commands) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out;  // the one stdout line, without its line feed; empty: no output
  } cases[] = {
      {{"compress", "6162"}, 0, "02000000309880"},
      {{"compress", ""}, 0, "00000000"},
      {{"compress", "6G"}, 1, ""},
      {{"compress", "616"}, 1, ""},
      {{"compress"}, 1, ""},
      {{"decompress", "02000000309880"}, 0, "6162"},
      {{"decompress", "0200000030"}, 1, ""},
      {{"decompress", "FFFFFFFF00"}, 1, ""},
      {{"pack", "--key", kZeroKey, "abc"}, 0, kAbcPlain},
      {{"pack", "--key", "13579bdf2468", "abc"}, 0, kAbcKeyed},
      {{"pack", "--key", "13579BDF246", "abc"}, 1, ""},
      {{"pack", "--zip", "abc"}, 1, ""},
      {{"pack", "--key", kZeroKey}, 1, ""},
      {{"pack", std::string(10000, 'a')}, 1, ""},
      {{"unpack", "--key", "13579BDF2468", kAbcKeyed}, 0, "abc"},
      {{"unpack", "--key", "13579BDF2468", kAbcKeyedBadDigest}, 2, "-2"},
      {{"unpack", "--key", kZeroKey, "3030303033616263"}, 2, "-1"},
      {{"unpack", "--key", kZeroKey, kAbcKeyed}, 2, "-1"},
      {{"unpack", "--key", kZeroKey, "XYZ"}, 1, ""},
      {{"unpack", "--compress", kAbcPlain}, 1, ""},
  };
  TempDir dir;
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += " " + a.substr(0, 40);
    const Result r = RunTool(c.args, dir);
    EXPECT_EQ(r.exit_code, c.exit_code) << line << "\n" << r.err;
    EXPECT_EQ(r.out, c.out.empty() ? "" : c.out + "\n") << line;
    if (c.exit_code != 0) {
      EXPECT_FALSE(r.err.empty()) << line << ": no message on stderr";
    }
  }
}

// pack --compress and unpack meet; without --key both take Skelvane.ini's key.
TEST(EnvelopeCommandsTest, PackUnpackRoundTripWithConfiguredKey) {
  TempDir dir;
  dir.Write("Skelvane.ini", "[Config]\nChaveEmbaralhamento=13579BDF2468\n");
  EXPECT_EQ(RunTool({"pack", "abc"}, dir).out, std::string(kAbcKeyed) + "\n");

  const std::string text = "1001" + std::string(200, '7') + "#5,4,1001";
  const Result packed = RunTool({"pack", "--compress", text}, dir);
  ASSERT_EQ(packed.exit_code, 0) << packed.err;
  ASSERT_FALSE(packed.out.empty());
  const std::string hex = packed.out.substr(0, packed.out.size() - 1);
  EXPECT_LT(hex.size(), 2 * (text.size() + 37));  // it did compress

  const Result unpacked = RunTool({"unpack", hex}, dir);
  EXPECT_EQ(unpacked.exit_code, 0) << unpacked.err;
  EXPECT_EQ(unpacked.out, text + "\n");
  EXPECT_EQ(RunTool({"unpack", "--key", "13579BDF2468", hex}, dir).out, text + "\n");
  EXPECT_EQ(RunTool({"unpack", "--key", kZeroKey, hex}, dir).exit_code, 2);
}

}  // namespace
