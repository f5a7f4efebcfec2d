/*
 * Runs the second-generation decoder with an SQL-backed store on the embedded database. It checks
 * that segmented texts wait in tEvtMacro until their last part, how each text family stores its
 * hash, and that a remote-operation error takes its operation from tComandoPralto. Decode returns
 * an empty string when Bin2Post gives no post, and that is how a stored, waiting part shows.
 */
#include "gateway/events/decoder_store_sql.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gateway/events/controller_message.h"
#include "gateway/events/raster_evt2.h"
#include "tests/gateway/events/tele_event_fixture.h"

namespace {

using namespace teletest;

// The decoder over the real embedded dbBase of the test's working directory.
class DecoderStoreSqlTest : public EmbeddedDbTest<DecoderFixture> {
 protected:
  std::string Decode(const Bytes& bin) {
    ChamadaTeleEvento c;
    c.veiculo = 123456;
    c.veiculo_conhecido = 123456;
    c.meio = kMeioTcpIp;
    const char* post = decoder_.Bin2Post(c, bin.data(), bin.size(), &codigo_, &operacao_);
    // A null post, which happens when a part is stored and nothing is sent, becomes the empty
    // string.
    return post ? post : "";
  }
  long Linhas() { return sql_.ExecSqlRetLong("select count(*) from tEvtMacro where idVeiculo=123456"); }
  std::string Token(int t) const {
    const char* v = decoder_.tokens().GetToken(t);
    // "<empty>" stands for a null token, so it differs from an empty value.
    return v ? v : "<empty>";
  }

  CSqlDecoderStore store_{sql_};
  CRasterEvt2 decoder_{&store_, dir_.path()};
  long codigo_ = 0;
  long operacao_ = 0;
};

TEST_F(DecoderStoreSqlTest, SegmentedTextsWaitInTheTableUntilTheirLastPart) {
  // Quotes, statement punctuation, carriage returns and bytes above 0x7F must survive
  // the round trip through the table unchanged.
  const std::string primeira = "D'Avila; --\r\xC7\xB6" "0";
  // Single quotes come out doubled in token 38 and the carriage return as '^'; the binary family
  // renders the joined parts as hex.
  struct Case {
    const char* name;
    Bytes primeira;
    Bytes ultima;
    const char* codigo;
    std::string t38;
    std::string t203;
  } cases[] = {
      {"macro", EventoMacro(1, primeira), EventoMacro(2, "03' fim"), "A2",
       "D''Avila; --^\xC7" "___'' fim", "  ABCDEF"},
      {"free text", EventoTextoLivre(0x39, 1, primeira), EventoTextoLivre(0x39, 2, "#2"), "97",
       "D''Avila; --^\xC7\xB6" "0\x01" "2", "<empty>"},
      {"binary text", EventoTextoLivre(0x40, 1, std::string("\x00\x01", 2)), EventoTextoLivre(0x40, 2, "\xFF"), "6C",
       "0001FF", "<empty>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.primeira), "");
    EXPECT_EQ(Linhas(), 1);
    // A repeated first part replaces the waiting one.
    EXPECT_EQ(Decode(c.primeira), "");
    EXPECT_EQ(Linhas(), 1);
    // The last part joins the waiting one, yields the post and deletes the row.
    PostLido p(Decode(c.ultima));
    EXPECT_EQ(p[5], c.codigo);
    EXPECT_EQ(Token(38), c.t38);
    EXPECT_EQ(Token(203), c.t203);
    EXPECT_EQ(Linhas(), 0);
  }
  EXPECT_EQ(sql_.ExecSqlRetLong("select count(*) from tEvtMacro"), 0);
}

TEST_F(DecoderStoreSqlTest, StoredHashesAsEachFamilyWritesThem) {
  ASSERT_EQ(Decode(EventoMacro(1, "a", 0x1F)), "");
  CSQLConsultaTexto linha;
  ASSERT_TRUE(linha.Abre(sql_, "select Msg, Hash from tEvtMacro where idVeiculo = 123456"));
  ASSERT_TRUE(linha.Proxima());
  EXPECT_EQ(linha.Linha()[0], "a");
  // The macro hash 0x1F is stored as hex, right-aligned in eight characters; the free-text family
  // stores eight zeros.
  EXPECT_EQ(linha.Linha()[1], "      1F");
  linha.Fecha();

  ASSERT_EQ(Decode(EventoTextoLivre(0x39, 1, "b")), "");
  ASSERT_TRUE(linha.Abre(sql_, "select Msg, Hash from tEvtMacro where idVeiculo = 123456"));
  ASSERT_TRUE(linha.Proxima());
  EXPECT_EQ(linha.Linha()[0], "b");
  EXPECT_EQ(linha.Linha()[1], "00000000");
  // Only one row is left: the free-text first part replaced the waiting macro part of the same
  // vehicle.
  EXPECT_FALSE(linha.Proxima());
}

TEST_F(DecoderStoreSqlTest, RemoteOperationErrorTakesThePendingOperationFromTheTable) {
  Fixa2 f;
  f.codigo = 0x2D;
  Bytes payload = {0x01};
  // -21 travels as its 32-bit two's-complement form.
  Poe32(payload, 1, static_cast<uint32_t>(-21));
  const Bytes bin = Evento2(f, payload);

  ASSERT_FALSE(Decode(bin).empty());
  EXPECT_EQ(operacao_, -21);  // nothing pending: the identification stays

  ASSERT_TRUE(sql_.ExecSqlCmd("insert into tComandoPralto (idVeiculo, idOperacao) values (123456, 88)"));
  ASSERT_FALSE(Decode(bin).empty());
  // A pending row for the vehicle replaces the error's operation with its own, which also reaches
  // token 101.
  EXPECT_EQ(operacao_, 88);
  EXPECT_EQ(Token(101), "88");
}

}  // namespace
