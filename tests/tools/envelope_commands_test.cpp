// Runs build/bin/morvanta-tool as a program, as a technician would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/tool_runner.h"

namespace {

using Result = ProgramRun;

// Puts the arguments first so each case reads like a command line, then forwards to the RunTool
// overload that takes the directory first.
Result RunTool(const std::vector<std::string>& args, const TempDir& cwd) { return RunTool(cwd, args); }

// Twelve hex digits, as every accepted key here has; the eleven-digit "13579BDF246" is expected to
// fail with exit 1.
constexpr const char* kZeroKey = "000000000000";
// "00003abc900150983cd24fb0d6963f7d28e17f72" in hex, then scrambled with 13579BDF2468.
constexpr const char* kAbcPlain =
    "30303030336162633930303135303938336364323466623064363936336637643238653137663732";
// Packed with the key written in lowercase, yet unpacked with the uppercase form, so the key's
// letter case must not change the result.
constexpr const char* kAbcKeyed =
    "2367ABEF17097134A2EF14592667A2E7170B7765AFB946587761A2E9170E2433A9E741592431ACED";
// The same with one digest character changed ('1' -> '0' at frame byte 10).
constexpr const char* kAbcKeyedBadDigest =
    "2367ABEF17097134A2EF15592667A2E7170B7765AFB946587761A2E9170E2433A9E741592431ACED";

// A case expects exit 1 and no stdout for a bad command line or bad hex, and exit 2 with one
// stdout line for an unpack refusal: "-2" after a digest character changed, "-1" for the wrong key
// or the short frame "3030303033616263".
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
    // Each argument is cut to 40 characters for failure messages, so the 10000-character case does
    // not flood the log.
    for (const std::string& a : c.args) line += " " + a.substr(0, 40);
    const Result r = RunTool(c.args, dir);
    EXPECT_EQ(r.code, c.exit_code) << line << "\n" << r.err;
    EXPECT_EQ(r.out, c.out.empty() ? "" : c.out + "\n") << line;
    // A failing case, whether exit 1 or exit 2, must also explain itself on stderr.
    if (c.exit_code != 0) {
      EXPECT_FALSE(r.err.empty()) << line << ": no message on stderr";
    }
  }
}

// pack --compress and unpack meet; without --key both take Skelvane.ini's key.
TEST(EnvelopeCommandsTest, PackUnpackRoundTripWithConfiguredKey) {
  TempDir dir;
  // This key matches the one behind kAbcKeyed, so pack without --key must print exactly kAbcKeyed.
  dir.Write("Skelvane.ini", "[Config]\nChaveEmbaralhamento=13579BDF2468\n");
  EXPECT_EQ(RunTool({"pack", "abc"}, dir).out, std::string(kAbcKeyed) + "\n");

  // The run of 200 sevens gives the compressor something to shrink; the text is 4 + 200 + 9 = 213
  // characters.
  const std::string text = "1001" + std::string(200, '7') + "#5,4,1001";
  const Result packed = RunTool({"pack", "--compress", text}, dir);
  ASSERT_EQ(packed.code, 0) << packed.err;
  ASSERT_FALSE(packed.out.empty());
  // Drops the trailing line feed so the hex can be passed back as an argument.
  const std::string hex = packed.out.substr(0, packed.out.size() - 1);
  // "abc" packs to 80 hex digits, 2 * (3 + 37), so 37 framing bytes are added; for 213 characters
  // that bound is 500 digits, and staying below it shows compression took place.
  EXPECT_LT(hex.size(), 2 * (text.size() + 37));  // it did compress

  const Result unpacked = RunTool({"unpack", hex}, dir);
  EXPECT_EQ(unpacked.code, 0) << unpacked.err;
  EXPECT_EQ(unpacked.out, text + "\n");
  EXPECT_EQ(RunTool({"unpack", "--key", "13579BDF2468", hex}, dir).out, text + "\n");
  // A wrong key on a compressed frame is refused with the same status 2 as on a plain one.
  EXPECT_EQ(RunTool({"unpack", "--key", kZeroKey, hex}, dir).code, 2);
}

}  // namespace
