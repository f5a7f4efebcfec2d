// The command text: built from a tPost row, parsed back into the token table and header.
#include <gtest/gtest.h>

#include <string>

#include "gateway/commands/command_text.h"

namespace {

// Every non-empty slot as "n=value;" in ascending order.
std::string Tokens(const CPostCC& p) {
  // Visits every slot from 0 to kSlots-1 and keeps only those where GetToken gives a non-null
  // text, so an empty slot is expected to come back as nullptr rather than "".
  std::string out;
  for (int t = 0; t < CPostCC::kSlots; ++t) {
    if (const char* v = p.GetToken(t)) out += std::to_string(t) + "=" + v + ";";
  }
  return out;
}

// Flattens the parsed header into one line so that a whole header can be compared in a single
// assertion; numbers go through to_string, texts are appended as they are.
std::string Cabecalho(const CPostCC& p) {
  const CabecalhoComando& c = p.cabecalho;
  return "Op=" + std::to_string(c.Operadora) + " Fone=" + c.Fone + " DDD=" + c.DDD + " Csd=" + c.CmdCSD +
         " idCC=" + std::to_string(c.idCC) + " Com=" + std::to_string(c.Comunic) + " CSt=" + c.CStation +
         " PW=" + c.PassWord + " DA=" + std::to_string(c.DAddress) + " TId=" + c.TerminalId +
         " TC=" + std::to_string(c.TCentral);
}

// A tPost row with every column filled; its Post uses hexadecimal token numbers, so "#21,3,4D2" is
// expected in slot 33.
LinhaTPost Linha() {
  LinhaTPost l;
  l.Fone = "5551234";
  l.Operadora = "21";
  l.CmdCsd = "ATDT";
  l.DDD = "11";
  l.Comunic = 1105;
  l.idCC = "4000";
  l.TipoCel = "2";
  l.CStation = "LES1";
  l.Password = "PW";
  l.DAddress = "7";
  l.TerminalID = "9001";
  l.TCentral = "2";
  l.Post = "#1,3,123#5,2,6E#21,3,4D2";
  return l;
}

}  // namespace

TEST(CommandText, BuildsTheTwelveLinesAndParsesThemBack) {
  std::string texto;
  // The text is twelve "@Label:value\n" lines in a fixed order, followed by Post copied unchanged.
  ASSERT_TRUE(MontaTextoComando(Linha(), texto));
  EXPECT_EQ(texto,
            "@Fone:5551234\n@Operadora:21\n@CmdCSD:ATDT\n@DDD:11\n@Comunic:1105\n@idCC:4000\n@TipoCel:2\n"
            "@CStation:LES1\n@PassWord:PW\n@DAddress:7\n@TerminalId:9001\n@TCentral:2\n#1,3,123#5,2,6E#21,3,4D2");
  CPostCC post;
  ParseTextoComando(texto, post);
  EXPECT_EQ(Cabecalho(post), "Op=21 Fone=5551234 DDD=11 Csd=ATDT idCC=4000 Com=1105 CSt=LES1 PW=PW DA=7 TId=9001 TC=2");
  // Token 21 is read as hexadecimal 0x21 = 33; slot 50 holds "0" after every parse in these tests.
  EXPECT_EQ(Tokens(post), "1=123;5=6E;33=4D2;50=0;");
  // Slot 5 holds "6E", and reading it in base 16 gives 110.
  EXPECT_EQ(post.GetTokenInt(5, 16), 0x6E);

  // Null columns come as empty texts: each value stays empty instead of taking the next
  // header line as its word; "X" is the empty dial command.
  LinhaTPost vazia;
  vazia.CmdCsd = "X";
  vazia.idCC = "12";
  vazia.Post = "#01,1,7";
  ASSERT_TRUE(MontaTextoComando(vazia, texto));
  // Reuses texto and post from the first half, so the expectations below also show that building
  // and parsing replace earlier contents.
  ParseTextoComando(texto, post);
  // The labels are present with empty values, so TC reads 0 here, while an absent @TCentral label
  // defaults to 1 in ParseRules.
  EXPECT_EQ(Cabecalho(post), "Op=0 Fone= DDD= Csd= idCC=12 Com=0 CSt= PW= DA=0 TId= TC=0");
  EXPECT_EQ(Tokens(post), "1=7;50=0;");  // the earlier tokens are gone
}

TEST(CommandText, RefusesATextThatWouldNotFitTheWritersBuffer) {
  LinhaTPost l = Linha();
  std::string texto;
  ASSERT_TRUE(MontaTextoComando(l, texto));
  // Post is appended verbatim after the header lines, so subtracting its size leaves exactly the
  // header's length.
  size_t cabecalho = texto.size() - l.Post.size();
  // Sizes Post so that the whole text is kTamMaxTextoComando - 1 bytes, the largest length
  // expected to be accepted.
  l.Post.assign(kTamMaxTextoComando - cabecalho - 1, '#');
  EXPECT_TRUE(MontaTextoComando(l, texto));
  EXPECT_EQ(texto.size(), kTamMaxTextoComando - 1);
  // One more byte reaches kTamMaxTextoComando, which must be refused with texto left empty.
  l.Post += '#';
  EXPECT_FALSE(MontaTextoComando(l, texto));
  EXPECT_TRUE(texto.empty());
}

TEST(CommandText, ParseRules) {
  // A minimal header that has @Fone and @idCC, the two labels whose absence stops the parse, per
  // the first two cases.
  const std::string h = "@Fone:1\n@Operadora:1\n@idCC:5\n";
  struct Case {
    const char* name;
    std::string texto;
    const char* cabecalho;
    const char* tokens;
  };
  const Case cases[] = {
      {"no @Fone: stops before idCC and the tokens",
       "@Operadora:3\n@DDD:11\n@CmdCSD:AT\n@idCC:9\n#1,1,1", "Op=3 Fone= DDD=11 Csd=AT idCC=0 Com=0 CSt= PW= DA=0 TId= TC=0",
       "50=0;"},
      {"no @idCC: stops", "@Fone:55\n@Comunic:4\n#1,1,1", "Op=0 Fone=55 DDD= Csd= idCC=0 Com=0 CSt= PW= DA=0 TId= TC=0",
       "50=0;"},
      {"absent labels take their defaults", "@Fone:55\n@idCC:-3\n#1,1,1",
       "Op=0 Fone=55 DDD= Csd= idCC=-3 Com=0 CSt= PW= DA=0 TId= TC=1", "1=1;50=0;"},
      {"numbers keep their low byte, words their width",
       "@Fone:123456789012345678901234\n@Operadora:261\n@DDD:123456\n@idCC: +77x\n@DAddress:-1\n@TCentral:abc\n"
       "@CStation:ABCDEFGHIJKL\n@PassWord:  one two\n@TerminalId:T\n",
       "Op=5 Fone=12345678901234567890 DDD=1234 Csd= idCC=77 Com=0 CSt=ABCDEFGHIJ PW=one DA=255 TId=T TC=0", "50=0;"},
      {"walk starts at #01, and reads hexadecimal token numbers", h + "junk#01,2,ab#1F,3,xyz#22F,1,q",
       "Op=1 Fone=1 DDD= Csd= idCC=5 Com=0 CSt= PW= DA=0 TId= TC=1", "1=ab;31=xyz;50=0;559=q;"},
      {"no start item: no tokens", h + "#5,2,6E", nullptr, "50=0;"},
      {"token 560 and above skipped, walk goes on", h + "#1,1,a#230,2,zz#FFFFFFFF,1,y#5,1,b", nullptr, "1=a;5=b;50=0;"},
      {"negative token numbers are large, skipped", h + "#1,1,a#-1,1,z#7,1,c", nullptr, "1=a;7=c;50=0;"},
      {"declared length past the end takes what exists", h + "#1,1,a#5,10,6E", nullptr, "1=a;5=6E;50=0;"},
      {"first unscannable item ends the walk", h + "#1,1,a#5,x,6E#7,1,c", nullptr, "1=a;50=0;"},
      {"negative length ends the walk", h + "#1,1,a#5,-2,6E#7,1,c", nullptr, "1=a;50=0;"},
      {"length whose separator is missing ends the walk", h + "#1, 03,abc#7,1,c", nullptr, "50=0;"},
      {"empty value keeps nothing", h + "#1,1,a#5,0,#7,1,c", nullptr, "1=a;7=c;50=0;"},
      {"value stops at a zero byte", h + std::string("#1,3,a\0b#7,1,c", 14), nullptr, "1=a;7=c;50=0;"},
      {"a post ending in CR LF", h + "#1,3,123#5,2,6E\r\n", nullptr, "1=123;5=6E;50=0;"},
  };
  // One CPostCC is shared by all cases, so each expectation also checks that a parse drops the
  // tokens of the case before it.
  CPostCC post;
  for (const Case& c : cases) {
    ParseTextoComando(c.texto, post);
    // Cases with a null header string only check their tokens.
    if (c.cabecalho) {
      EXPECT_EQ(Cabecalho(post), c.cabecalho) << c.name;
    }
    EXPECT_EQ(Tokens(post), c.tokens) << c.name;
  }
}
