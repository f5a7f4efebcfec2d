/*
 * Tests CPostCC, a table of text slots numbered from 0 (559 is accepted, 560 refused) that formats
 * items of the form #token-in-hex,length,value and whole event posts. The slot tests use plain
 * tables. The post tests use PostCCTest, which gives each table a temporary directory whose
 * BMorvanta.ini holds the IdSeqMsg post counter. Posts are split back into items with the posttest
 * helpers and compared by token order: a fixed header, a body chosen by the event code, then a
 * fixed tail ending in CR LF. The counter tests check wrap-around, write-back, and that concurrent
 * tables sharing one directory never draw the same number.
 */
#include "gateway/events/post_cc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/profile.h"
#include "tests/gateway/events/post_items.h"
#include "tests/support/temp_dir.h"

namespace {

using posttest::Concat;
using posttest::Item;
using posttest::Tokens;

// The items of an event post, which must end with CR LF right after the last item.
std::vector<Item> Itens(const std::string& post) {
  std::string rest;
  std::vector<Item> items = posttest::Itens(post, &rest);
  // Anything left besides the final CR LF means an item's declared length disagreed with its text,
  // so the check fails and shows the whole post.
  EXPECT_EQ(rest, "\r\n") << post;
  return items;
}

// Token order of every event post: kCabecalho opens it and kCauda closes it. Codes that carry the
// fixed block put kBlocoInicio, then any version-dependent tokens, then kBlocoFim before their own
// body tokens.
const std::vector<int> kCabecalho = {1, 2, 3, 4, 5, 6, 7, 252};
const std::vector<int> kCauda = {223, 222, 225, 226, 227, 230, 117};
const std::vector<int> kBlocoInicio = {33, 154, 53, 49, 45, 48, 52, 51, 46, 47, 118, 35};
const std::vector<int> kBlocoFim = {164, 121, 122, 131, 176, 177, 166, 116, 165, 214, 208, 215};

// The fixed block for a given list of version tokens; the default empty list matches versions that
// add none, as the version test shows for 04 and 00.
std::vector<int> Bloco(std::vector<int> versao = {}) { return Concat({kBlocoInicio, versao, kBlocoFim}); }

// A table whose every slot holds a short text of its own.
void Preenche(CPostCC& p) {
  // Every slot gets its own text, such as v7 for slot 7, so a misplaced item shows which slot it
  // came from; 46 and 47 are then overwritten with signed numbers, which the formatting test shows
  // turned into coordinate texts.
  for (int t = 0; t < CPostCC::kSlots; ++t) p.SetToken(t, "v" + std::to_string(t));
  p.SetToken(46, "-567880");
  p.SetToken(47, "-1725420");
}

class PostCCTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string Ini() const { return dir / "BMorvanta.ini"; }
  // The default -7 lies outside the 1 to 99999 range the counter tests expect, so a missing key
  // fails the comparisons instead of matching by chance.
  long Contador() const { return profile::ReadInt(Ini(), "Post", "IdSeqMsg", -7); }
};

}  // namespace

TEST(CPostCC, SetAndGetTokens) {
  CPostCC p;
  // A fresh table has no text in any slot, so GetToken gives nullptr rather than an empty string.
  EXPECT_EQ(p.GetToken(5), nullptr);
  EXPECT_EQ(p.SetToken(5, "6E"), 1);
  EXPECT_STREQ(p.GetToken(5), "6E");
  EXPECT_EQ(p.GetTokenInt(5, 16), 0x6E);
  EXPECT_EQ(p.GetTokenInt(5, 10), 6);  // "%d" stops at the letter
  // Refusals leave the slot as it was.
  EXPECT_EQ(p.SetToken(5, ""), 0);
  EXPECT_STREQ(p.GetToken(5), "6E");
  // 560 lies past the last slot and -1 before the first; both writes are refused, and the slot
  // reads back as nullptr.
  EXPECT_EQ(p.SetToken(560, "x"), 0);
  EXPECT_EQ(p.SetToken(-1, "x"), 0);
  EXPECT_EQ(p.GetToken(560), nullptr);
  EXPECT_EQ(p.SetToken(559, std::string("ab\0cd", 5)), 1);  // a text ends at its zero
  EXPECT_STREQ(p.GetToken(559), "ab");

  std::string own = "copy";
  p.SetToken(38, own);
  // Changing the caller's string afterwards leaves the slot as it was, so SetToken keeps a copy of
  // its own.
  own[0] = 'X';
  EXPECT_STREQ(p.GetToken(38), "copy");

  struct Case {
    const char* value;
    int base;
    long expected;
  };
  // Leading spaces are skipped and reading stops at the first non-digit. FFFFFFFF in base 16 comes
  // back as -1, and a text with no digits, such as abc or a lone minus, also gives -1.
  const Case cases[] = {{"-567880", 10, -567880}, {" 42abc", 10, 42}, {"FFFFFFFF", 16, -1},
                        {"0x1f", 16, 31},         {"abc", 10, -1},    {"-", 10, -1}};
  for (const Case& c : cases) {
    p.SetToken(100, c.value);
    EXPECT_EQ(p.GetTokenInt(100, c.base), c.expected) << c.value;
  }
  // An empty slot reads as -1 here, while CPost's GetTokenInt gives 0 for the same case.
  EXPECT_EQ(p.GetTokenInt(101), -1);  // empty
  // SetTokenInt stores the decimal text, minus sign included.
  p.SetTokenInt(102, -42);
  EXPECT_STREQ(p.GetToken(102), "-42");
}

TEST(CPostCC, ClearEmptiesEverySlotAndSetsToken50) {
  CPostCC p;
  Preenche(p);
  p.cabecalho.Fone = "11999990000";
  p.cabecalho.idCC = 5;
  // Limpa empties every slot and then writes the text 0 into slot 50, so after a clear that one
  // slot is never empty.
  p.Limpa();
  for (int t = 0; t < CPostCC::kSlots; ++t) {
    if (t != 50) {
      EXPECT_EQ(p.GetToken(t), nullptr) << t;
    }
  }
  EXPECT_STREQ(p.GetToken(50), "0");
  EXPECT_TRUE(p.cabecalho.Fone.empty());
  EXPECT_EQ(p.cabecalho.idCC, 5);  // only the telephone is cleared
}

TEST(CPostCC, FormatsOneToken) {
  struct Case {
    int token;
    const char* value;  // nullptr: empty slot
    size_t capacity;
    const char* item;
  };
  // Empty slots differ by token: 58, 1 and 46 post the value 0 with length 1, while 121, 6 and
  // others post an empty value. The hex token field is padded to two digits for some tokens (#06,
  // #3A) and not for others (#5, #1F5). Slots 46 and 47 are split as tenths: 567880 = 15 × 36000 +
  // 46 × 600 + 28 × 10 + 0, giving 015_46_28_0. The letter is S or N by sign for 46 and W or E for
  // 47, and 567885 ends in _5_N.
  const Case cases[] = {
      {58, nullptr, 2056, "#3A,1,0"},
      {121, nullptr, 2056, "#79,0,"},
      {6, nullptr, 100, "#06,0,"},
      {49, nullptr, 100, "#31,0,"},
      {88, nullptr, 2056, "#58,0,"},
      {89, nullptr, 2056, "#59,0,"},
      {1, nullptr, 100, "#01,1,0"},
      {46, nullptr, 100, "#2E,1,0"},
      {47, "-1725420", 100, "#2F,13,047_55_42_0_W"},
      {46, "-567880", 100, "#2E,13,015_46_28_0_S"},
      {46, "567885", 100, "#2E,13,015_46_28_5_N"},
      {47, "0", 100, "#2F,13,000_00_00_0_E"},
      {46, "-2147483648", 100, "#2E,15,59652_19_24_8_S"},
      {5, "6E", 100, "#5,2,6E"},
      {0x1F5, "ABC", 2056, "#1F5,3,ABC"},
      // A value of length L needs L + digits(L) + 6 bytes.
      {38, "12345", 12, "#26,5,12345"},
      {38, "12345", 11, "#FF,4,FFFF"},
      {38, "1234567890", 18, "#26,10,1234567890"},
      {38, "1234567890", 17, "#FF,4,FFFF"},
  };
  // By the rule above, 12345 needs 5 + 1 + 6 = 12 bytes, so with capacity 11 the whole item
  // becomes the fixed item #FF,4,FFFF; a 10-character value needs 10 + 2 + 6 = 18.
  for (const Case& c : cases) {
    CPostCC p;
    // A fresh table per case, so only the slot under test holds a value.
    if (c.value) p.SetToken(c.token, c.value);
    EXPECT_EQ(p.Item(c.token, c.capacity), c.item) << c.token << " " << (c.value ? c.value : "(empty)");
  }
  std::string post = "#1,1,9";
  // FormataToken appends to the string it is given, so a post can be built by calling it once per
  // item.
  CPostCC().FormataToken(4, post, 100);
  EXPECT_EQ(post, "#1,1,9#04,1,0");  // appends
}

TEST_F(PostCCTest, EveryBodyOfTheEventPost) {
  struct Case {
    long code;
    std::vector<int> body;
  };
  const std::vector<int> none;
  // Body tokens by event code. Codes 131, 0 and 999 get only the header and tail.
  const std::vector<Case> cases = {
      {2, {61, 62}},
      {14, {33, 87, 88, 89}},
      {17, {33}},
      {104, Concat({Bloco(), {235, 240, 58}})},
      {108, Concat({Bloco(), {37, 38}})},
      {151, Concat({Bloco(), {37, 38}})},
      {128, {42, 43, 44}},
      {129, {39, 40}},
      {130, {34, 85}},
      {132, {83}},
      {133, {81, 84}},
      {134, {80}},
      {135, {81, 86}},
      {136, {82}},
      {137, {33, 93, 94, 95, 96}},
      {145, Bloco()},
      {146, Bloco()},
      {159, Bloco()},
      {147, Concat({Bloco(), {54, 114, 91}})},
      {148, Concat({Bloco(), {55, 119, 114, 167}})},
      {149, Concat({Bloco(), {56, 57, 58}})},
      {153, Concat({Bloco(), {41}})},
      {154, Concat({Bloco(), {101, 109}})},
      {158, Concat({Bloco(), {110}})},
      {162, Concat({Bloco(), {203, 38}})},
      {163, Concat({Bloco(), {207, 38}})},
      {164, Concat({Bloco(), {213}})},
      {229, Concat({Bloco(), {236, 237}})},
      {131, none},
      {0, none},
      {999, none},
  };
  // One table and one counter file serve all cases, so each FormataComandoPost call advances the
  // counter by one, and the final check expects it to equal the number of cases.
  CPostCC p(dir.path());
  Preenche(p);
  for (const Case& c : cases) {
    std::string post;
    p.FormataComandoPost(c.code, post, 0);
    std::vector<Item> items = Itens(post);
    EXPECT_EQ(Tokens(items), Concat({kCabecalho, c.body, kCauda})) << c.code;
    ASSERT_GE(items.size(), 5u);
    char code[16];
    // Item 4 is token 5 and carries the event code in hex with at least two digits: code 2 gives
    // 02, and 999 gives 3E7.
    std::snprintf(code, sizeof code, "%02lX", c.code);
    EXPECT_EQ(items[4].value, code);
  }
  EXPECT_EQ(Contador(), static_cast<long>(cases.size()));
}

TEST_F(PostCCTest, FixedBlockFollowsTheUnitVersion) {
  const std::vector<int> v2 = {111, 138, 137, 136, 135, 134, 133, 132, 146, 145, 144,
                               143, 142, 141, 140, 139, 151, 150, 149, 148, 147};
  // Version 3 differs from version 2 in one place: index 16 of the version 2 list (token 151)
  // becomes 180, and 196 is appended.
  std::vector<int> v3 = v2;
  v3[16] = 180;
  v3.push_back(196);
  struct Case {
    const char* version;
    std::vector<int> extra;
  };
  const Case cases[] = {{"01", {111}}, {"02", v2}, {"03", v3}, {"04", {}}, {"00", {}}};
  CPostCC p(dir.path());
  Preenche(p);
  for (const Case& c : cases) {
    // Token 154 holds the unit version text that selects the extra fixed-block tokens; code 145's
    // body is the fixed block alone.
    p.SetToken(154, c.version);
    std::string post;
    p.FormataComandoPost(145, post, 0);
    EXPECT_EQ(Tokens(Itens(post)), Concat({kCabecalho, Bloco(c.extra), kCauda})) << c.version;
  }
}

TEST_F(PostCCTest, UnknownTerminalPostsUnderItsOwnCode) {
  CPostCC p(dir.path());
  p.SetToken(2, "BASE1");
  p.SetToken(3, "ModCom01");
  p.SetToken(4, "1");
  p.SetToken(33, "3039");
  std::string post;
  // A nonzero third argument posts under code 83 with token 4 sent as 0 even though it was set to
  // 1, and moves the requested code 149 (hex 95) into token 90, right after the header. Token 33
  // goes out as set, 3039, with no base conversion.
  p.FormataComandoPost(149, post, 1);
  EXPECT_EQ(post.rfind("#1,1,1#2,5,BASE1#3,8,ModCom01#4,1,0#5,2,83#06,0,#07,1,0#FC,1,0#5A,2,95#21,4,3039", 0), 0u)
      << post;
  std::vector<Item> items = Itens(post);
  EXPECT_EQ(Tokens(items), Concat({kCabecalho, {90}, Bloco(), {56, 57, 58}, kCauda}));

  // A third argument of 2 gives code 8E, and 0x2A again goes to token 90. The reused string is
  // overwritten, not appended to, since its first item now holds the second counter value, 2.
  p.FormataComandoPost(0x2A, post, 2);
  items = Itens(post);
  EXPECT_EQ(items[0].value, "2");
  EXPECT_EQ(items[4].value, "8E");
  EXPECT_EQ(items[8].token, 90);
  EXPECT_EQ(items[8].value, "2A");
  EXPECT_EQ(post.back(), '\n');
}

TEST_F(PostCCTest, OverlongValueKeepsThePostWellFormed) {
  CPostCC p(dir.path());
  const std::string longo(200, 'A');
  // Token 33 needs 200 + 3 + 6 = 209 bytes against capacity 100, so it is replaced by #FF,4,FFFF
  // and the post still parses; token 38 fits in 2056 and goes out whole.
  p.SetToken(33, longo);  // fixed block: capacity 100
  p.SetToken(38, longo);  // body: capacity 2056
  std::string post;
  p.FormataComandoPost(151, post, 0);
  std::vector<Item> items = Itens(post);
  auto find = [&](int token) {
    return std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.token == token; });
  };
  EXPECT_EQ(find(33), items.end());
  EXPECT_NE(post.find("#FF,4,FFFF"), std::string::npos);
  ASSERT_NE(find(38), items.end());
  EXPECT_EQ(find(38)->value, longo);
}

TEST_F(PostCCTest, CounterWrapsAndIsWrittenBackBeforeUse) {
  struct Case {
    const char* file;  // nullptr: no file
    long next;
  };
  // With no file the counter starts at 1; 41 becomes 42 and 99998 becomes 99999, while 99999 and
  // anything above wrap to 1. The new value is written to the file and used as token 1.
  const Case cases[] = {{nullptr, 1}, {"[Post]\r\nIdSeqMsg=41\r\n", 42}, {"[Post]\r\nIdSeqMsg=99998\r\n", 99999},
                        {"[Post]\r\nIdSeqMsg=99999\r\n", 1}, {"[Post]\r\nIdSeqMsg=123456\r\n", 1}};
  for (const Case& c : cases) {
    TempDir d;
    if (c.file) d.Write("BMorvanta.ini", c.file);
    CPostCC p(d.path());
    std::string post;
    p.FormataComandoPost(145, post, 0);
    EXPECT_EQ(p.GetTokenInt(1), c.next) << (c.file ? c.file : "(none)");
    EXPECT_EQ(profile::ReadInt(d / "BMorvanta.ini", "Post", "IdSeqMsg", -1), c.next);
    // The post must open with #1,<digit count>,<number>, for example #1,5,99999 or #1,1,1.
    EXPECT_EQ(post.rfind("#1," + std::to_string(std::to_string(c.next).size()) + "," + std::to_string(c.next), 0),
              0u);
  }
}

TEST_F(PostCCTest, ThreadsNeverShareAPostNumber) {
  constexpr int kThreads = 4;
  constexpr int kPosts = 40;
  std::vector<std::vector<long>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Four threads post 40 times each through separate tables sharing one counter file. Getting
      // 160 distinct numbers running exactly from 1 to 160 rules out two tables reading the file
      // before either writes it back.
      CPostCC p(dir.path());  // each thread its own table, one counter file
      std::string post;
      for (int i = 0; i < kPosts; ++i) {
        p.FormataComandoPost(145, post, 0);
        got[static_cast<size_t>(t)].push_back(p.GetTokenInt(1));
      }
    });
  }
  for (auto& th : threads) th.join();
  std::set<long> all;
  for (const auto& v : got) all.insert(v.begin(), v.end());
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kPosts));
  EXPECT_EQ(*all.begin(), 1);
  EXPECT_EQ(*all.rbegin(), kThreads * kPosts);
  EXPECT_EQ(Contador(), kThreads * kPosts);
}
