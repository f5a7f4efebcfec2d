/*
 * Tests CPost, a list of string tokens that parses posts made of #token,length,value items and
 * builds answer posts with Monta. Unlike CPostCC, a fresh list already holds four default tokens,
 * and missing or non-numeric integers read as 0. Monta's output also ends without CR LF. Parsing
 * is lenient: malformed pieces are skipped and the call still returns 1. The answer tests pin the
 * clock with ManualClock and check that receiver and sender swap, that token 6 carries the clock's
 * time, and that token 33 goes out in hex.
 */
#include "gateway/events/post.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/clock.h"
#include "tests/gateway/events/post_items.h"

using posttest::Concat;
using posttest::Tokens;

namespace {

// The non-empty tokens of a list.
std::map<int, std::string> Cheios(const CPost& p) {
  std::map<int, std::string> m;
  // Only non-empty tokens enter the map, so a value parsed as empty cannot be told apart from one
  // never set.
  for (int t = 0; t < CPost::kTokens; ++t) {
    if (!p.GetToken(t).empty()) m[t] = p.GetToken(t);
  }
  return m;
}

// The four tokens every fresh CPost holds; each parse expectation adds them unless a case replaces
// one.
const std::map<int, std::string> kPadroes = {{45, "2"}, {48, "1"}, {50, "255"}, {53, "255"}};

}  // namespace

TEST(CPost, StartsWithItsDefaultsAndIgnoresTokensOutsideTheList) {
  CPost p;
  EXPECT_EQ(Cheios(p), kPadroes);
  // 256 is refused and 255 accepted, so the list runs from 0 to 255; refused writes leave the
  // defaults untouched.
  EXPECT_EQ(p.SetToken(256, "x"), 0);
  EXPECT_EQ(p.SetToken(-1, "x"), 0);
  EXPECT_EQ(p.GetToken(256), "");
  EXPECT_EQ(p.GetTokenInt(300), 0);
  EXPECT_EQ(Cheios(p), kPadroes);
  EXPECT_EQ(p.SetToken(255, "y"), 1);
  EXPECT_EQ(p.SetTokenInt(39, -12), 1);
  EXPECT_EQ(p.GetToken(39), "-12");
  EXPECT_EQ(p.GetTokenInt(39), -12);
  p.SetToken(5, "6E");
  EXPECT_EQ(p.GetTokenInt(5, 16), 0x6E);
  // An absent token and a non-numeric one both read as 0, where CPostCC returns -1.
  EXPECT_EQ(p.GetTokenInt(38), 0);  // absent
  p.SetToken(38, "abc");
  EXPECT_EQ(p.GetTokenInt(38), 0);  // not a number
}

TEST(CPost, ParsesWellFormedAndMalformedPosts) {
  struct Case {
    const char* name;
    std::string post;
    std::map<int, std::string> tokens;  // non-empty tokens besides the defaults
  };
  // Token 2 with a dot splits into 2 and 242 at the dot, unless the dot comes first; a non-numeric
  // sub-address becomes 0. Token 0x21 (33) is read as hex and stored in decimal, so 1F becomes 31
  // and FFFFFFFF becomes -1. A value ends at its declared length or at a #, and parsing stops at a
  // carriage return. A short value is kept, except under token 0x44, where it is dropped.
  const std::vector<Case> cases = {
      {"sub-address and hexadecimal vehicle", "#2,5,12.34#21,2,1F", {{2, "12"}, {242, "34"}, {33, "31"}}},
      {"command post up to the carriage return",
       "#1,3,123#5,2,6E#6,19,01/02/2024 10:20:30\r\n#7,1,9",
       {{1, "123"}, {5, "6E"}, {6, "01/02/2024 10:20:30"}}},
      {"two-digit token numbers", "#01,1,7#3,8,ModCom01", {{1, "7"}, {3, "ModCom01"}}},
      {"empty value", "#1,0,#3,1,x", {{3, "x"}}},
      {"truncated item keeps what is there", "#26,10,abc", {{38, "abc"}}},
      {"value longer than its length is cut", "#3,2,abcd", {{3, "ab"}}},
      {"token 0x44 needs its whole length", "#44,5,ab#3,1,c", {{3, "c"}}},
      {"token 0x44 with its whole length", "#44,2,abc", {{68, "ab"}}},
      {"bad hexadecimal token skipped", "#ZZ,1,a#3,1,b#1G,1,c", {{3, "b"}}},
      {"piece without a comma skipped", "#5#3,1,b", {{3, "b"}}},
      {"piece without a length skipped", "#5,x#3,1,b", {{3, "b"}}},
      {"negative length skipped", "#3,-1,x", {}},
      {"token beyond the list ignored", "#100,1,x#FF,1,y", {{255, "y"}}},
      {"bad hexadecimal vehicle skipped", "#21,2,ZZ", {}},
      {"vehicle with all bits set", "#21,8,FFFFFFFF", {{33, "-1"}}},
      {"lower-case vehicle", "#21,2,1f", {{33, "31"}}},
      {"a '#' inside a value ends it", "#26,5,a#b#3,1,c", {{38, "a"}, {3, "c"}}},
      {"leading text before the first item", "xx#3,1,b", {{3, "b"}}},
      {"a first piece without '#' still counts", "X3,1,b", {{3, "b"}}},
      {"dot in first position is no sub-address", "#2,2,.5", {{2, ".5"}}},
      {"sub-address that is not a number", "#2,4,AB.C", {{2, "AB"}, {242, "0"}}},
      {"defaults can be replaced", "#2D,1,7", {{45, "7"}}},
      {"empty text", "", {}},
      {"lone hash", "#", {}},
  };
  for (const Case& c : cases) {
    CPost p;
    // Every input, including the empty text and a lone #, returns 1, so the tokens are the only
    // sign of what was accepted.
    EXPECT_EQ(p.Parse(c.post), 1);
    std::map<int, std::string> expected = c.tokens;
    for (const auto& [t, v] : kPadroes) expected.emplace(t, v);
    EXPECT_EQ(Cheios(p), expected) << c.name;
  }
}

TEST(CPost, ItemsAndSubAddressedItems) {
  CPost p;
  // The comma inside a,b survives because items are cut by length, not by comma.
  p.Parse("#2,5,12.34#21,2,1F#26,3,a,b");
  // Item rebuilds token 33 from the stored decimal 31, giving 1F again.
  EXPECT_EQ(p.Item(33), "#21,2,1F");
  EXPECT_EQ(p.Item(38), "#26,3,a,b");
  EXPECT_EQ(p.Item(3), "#3,0,");
  // ItemSubEndereco(a, b) joins token a, a dot and token 242 under token b's number: 12 and 34
  // give #3,5,12.34; an empty token 3 still gives .34; with 242 empty the dot is dropped.
  EXPECT_EQ(p.ItemSubEndereco(2, 3), "#3,5,12.34");
  EXPECT_EQ(p.ItemSubEndereco(3, 2), "#2,3,.34");
  p.SetTokenInt(33, -1);
  // -1 in token 33 goes out as its 32-bit hex form, FFFFFFFF.
  EXPECT_EQ(p.Item(33), "#21,8,FFFFFFFF");
  p.SetToken(242, "");
  EXPECT_EQ(p.ItemSubEndereco(2, 3), "#3,2,12");
}

TEST(CPost, BuildsEveryAnswerCode) {
  ManualClock clock(1717243506000);  // 01/06/2024 12:05:06 UTC
  // SetClock installs the fixed clock for the test and is cleared with SetClock(nullptr) at the
  // end, so other tests don't see it.
  SetClock(&clock);
  const std::vector<int> header = {1, 2, 3, 4, 5, 6, 7, 252};
  const std::vector<int> position = {122, 121, 176, 177, 33, 46, 47, 48, 49, 50, 53, 35, 45, 51, 52};
  struct Case {
    long code;
    const char* code_text;
    std::vector<int> body;
  };
  // Each answer code maps to a fixed body; 0x0C, 0 and 0x1FF send the header alone. Token 5 shows
  // the code in hex with two digits, except that 0 shows as 0.
  const std::vector<Case> cases = {
      {0x02, "02", {61, 62}},
      {0x0E, "0E", {33, 87, 88, 89}},
      {0x11, "11", {33}},
      {0x80, "80", {42, 43, 44}},
      {0x81, "81", {39, 40, 164, 122, 121, 176, 177, 222, 223, 227}},
      {0x82, "82", {34, 40, 85}},
      {0x83, "83", {33}},
      {0x84, "84", {83}},
      {0x85, "85", {81, 84}},
      {0x86, "86", {85}},
      {0x87, "87", {81, 86}},
      {0x88, "88", {82}},
      {0x89, "89", {33, 93, 94, 95, 96}},
      {0x8B, "8B", {33, 164, 122, 121, 125, 126, 127, 128, 124, 132, 133, 134, 130, 129}},
      {0x8C, "8C", {39, 164, 178, 179}},
      {0x8D, "8D", {33, 164, 122, 121, 169}},
      {0x91, "91", position},
      {0x92, "92", position},
      {0x9F, "9F", position},
      {0x93, "93", Concat({position, {54, 91}})},
      {0x94, "94", Concat({position, {55}})},
      {0x95, "95", Concat({position, {56, 57, 58}})},
      {0x97, "97", Concat({position, {37, 66, 72, 38}})},
      {0x9A, "9A", {109, 101}},
      {0xD2, "D2", {34, 40, 85}},
      {0xD4, "D4", {81, 84}},
      {0xD5, "D5", {224, 33}},
      {0xE1, "E1", {34, 40, 85}},
      {0xE2, "E2", {34, 40, 85}},
      {0x0C, "0C", {}},
      {0x00, "0", {}},
      {0x1FF, "1FF", {}},
  };
  CPost p;
  for (int t = 0; t < CPost::kTokens; ++t) p.SetToken(t, "v" + std::to_string(t));
  // Every token holds its own text so swaps are visible, and token 33 gets a decimal number so its
  // hex form can be checked: 12345 is 3039.
  p.SetToken(33, "12345");
  for (const Case& c : cases) {
    std::string post = p.Monta(c.code);
    std::string rest;
    std::vector<posttest::Item> items = posttest::Itens(post, &rest);
    EXPECT_EQ(rest, "") << c.code;  // no line end
    EXPECT_EQ(Tokens(items), Concat({header, c.body})) << c.code;
    ASSERT_GE(items.size(), 8u);
    EXPECT_EQ(items[1].value, "v3.v242");  // receiver and sender swapped
    EXPECT_EQ(items[2].value, "v2.v242");
    EXPECT_EQ(items[4].value, c.code_text);
    EXPECT_EQ(items[5].value, "01/06/2024 12:05:06");
    for (const auto& item : items) {
      if (item.token == 33) {
        EXPECT_EQ(item.value, "3039");
      }
    }
  }
  SetClock(nullptr);
}

TEST(CPost, AnswersTheSenderOfAParsedPost) {
  ManualClock clock(1717243506000);
  SetClock(&clock);
  CPost p;
  p.Parse("#2,5,12.34#21,2,1F");
  // Tokens never parsed go out as empty items of length 0, so every body item is present. The swap
  // puts 12 plus sub-address 34 into token 3 as 12.34 and leaves token 2 with .34.
  EXPECT_EQ(p.Monta(0x81),
            "#1,0,#2,3,.34#3,5,12.34#4,0,#5,2,81#6,19,01/06/2024 12:05:06#7,0,#FC,0,"
            "#27,0,#28,0,#A4,0,#7A,0,#79,0,#B0,0,#B1,0,#DE,0,#DF,0,#E3,0,");
  EXPECT_EQ(p.Monta(0x0C), "#1,0,#2,3,.34#3,5,12.34#4,0,#5,2,0C#6,19,01/06/2024 12:05:06#7,0,#FC,0,");
  SetClock(nullptr);

  // Built and parsed again: the vehicle survives the hexadecimal trip; the swapped
  // addresses come back whole (only token 2 splits off a sub-address).
  CPost q;
  q.Parse(p.Monta(0x91));
  EXPECT_EQ(q.GetToken(33), "31");
  EXPECT_EQ(q.GetToken(2), ".34");
  EXPECT_EQ(q.GetToken(3), "12.34");
  EXPECT_EQ(q.GetToken(5), "91");
  // 242 stays empty because .34 starts with a dot, so no sub-address is split off.
  EXPECT_EQ(q.GetToken(242), "");
}
