// Controller records and frames against bytes worked out by hand from their layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/commands/controller_record.h"
#include "gateway/events/codec_primitives.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& hex) {
  std::string b;
  EXPECT_TRUE(codec::DeHex(hex, b)) << hex;
  return {b.begin(), b.end()};
}

std::string Hex(const std::vector<uint8_t>& v) { return codec::ParaHex(v.data(), v.size()); }

}  // namespace

TEST(ControllerRecord, CellularAndSatelliteFormsByteForByte) {
  const std::vector<uint8_t> msg = {0xF8, 0x10, 0x02};
  controlador::DadosRegistro d;
  d.id_msg_cc = 0x01020304;
  d.veiculo = 4660;
  d.operadora = 5;
  d.cmd_csd = "ATD";
  d.ddd = "11";
  d.fone = "5551234";
  d.id_base = 7;
  d.comunic = 1105;  // bits 0, 4, 6 and 10: the means field is 10384 (0x2890)
  d.mensagem = msg;
  d.meio = 0;

  std::vector<uint8_t> rec;
  ASSERT_TRUE(controlador::Registro(d, rec));
  EXPECT_EQ(rec.size(), 77u + msg.size());
  EXPECT_EQ(Hex(rec),
            "61"                                          // 'a'
            "04030201"                                    // idMsgCC
            "34120000"                                    // vehicle
            "05"                                          // operator
            "4154440000000000000000000000000000000000"    // CmdCSD
            "3131"                                        // DDD
            "3535353132333400000000000000000000000000"    // Fone
            "07000000"                                    // IdBase
            "9028"                                        // means field
            "0000"
            "0300"                                        // L
            "F81002"                                      // message
            "000000000000000000000000000000");            // 15 zeros

  const std::vector<uint8_t> um = {0x80};
  controlador::DadosRegistro s;
  s.id_msg_cc = -2;
  s.veiculo = 4660;
  s.cstation = "LES1";
  s.password = "PW";
  s.terminal_id = "T0123456789012345678901";  // cut to its 20 characters
  s.daddress = 9;
  s.v = 1;
  s.meio = 3;
  s.operadora = 5;
  s.id_base = 600;
  s.comunic = 0;  // no means: the field is 0, not 16
  s.mensagem = um;
  ASSERT_TRUE(controlador::Registro(s, rec));
  EXPECT_EQ(rec.size(), 119u + um.size());
  EXPECT_EQ(Hex(rec),
            "68"
            "FEFFFFFF"
            "34120000"
            "4C455331000000000000"                        // CStation
            "50570000000000000000"                        // PassWord
            "5430313233343536373839303132333435363738"    // TerminalId, 20 characters
            "09" "01" "03" "05"                           // DAddress, V, M, operator
            "0000000000000000000000000000000000000000"    // CmdCSD
            "0000"                                        // DDD
            "0000000000000000000000000000000000000000"    // Fone
            "58020000"                                    // IdBase
            "0000" "0000" "0100"                          // means, zero, L
            "80"
            "0000000000000000000000000000");              // 14 zeros
}

TEST(ControllerRecord, MeansFieldAndTooLongMessage) {
  EXPECT_EQ(controlador::CampoMeio(0), 0);
  EXPECT_EQ(controlador::CampoMeio(1), 144);
  EXPECT_EQ(controlador::CampoMeio(1105), 10384);
  EXPECT_EQ(controlador::CampoMeio(512), 16);  // bit 9 and up fall out of 16 bits

  // The record's 16-bit length field cannot describe a longer message.
  std::vector<uint8_t> enorme(controlador::kMaxMensagem + 1, 0x55);
  controlador::DadosRegistro d;
  d.mensagem = enorme;
  std::vector<uint8_t> rec = {1, 2, 3};
  EXPECT_FALSE(controlador::RegistroCelular(d, rec));
  EXPECT_TRUE(rec.empty());
  d.meio = 2;
  EXPECT_FALSE(controlador::Registro(d, rec));
  d.mensagem = std::span<const uint8_t>(enorme.data(), controlador::kMaxMensagem);
  ASSERT_TRUE(controlador::Registro(d, rec));
  EXPECT_EQ(rec.size(), controlador::kTamFixoSatelite + controlador::kMaxMensagem);
  EXPECT_EQ(rec[103], 0xFF);
  EXPECT_EQ(rec[104], 0xFF);
}

TEST(ControllerRecord, FramesEscapeControlBytesOfRecordAndCrc) {
  struct Case {
    const char* name;
    std::vector<uint8_t> registro;
    const char* quadro;
  };
  const Case cases[] = {
      // Cancel of message 0x203 of vehicle 16: 02, 03 and 10 in the record are escaped;
      // CRC 0x77D6 goes least significant byte first.
      {"cancel", controlador::RegistroCancela(0x203, 16), "02" "62" "1003" "1002" "0000" "1010" "000000" "D677" "03"},
      // CRC 0x0272: its high byte 02 is escaped too.
      {"crc escaped", Bytes("62010000000D000000"), "02" "62010000000D000000" "72" "1002" "03"},
      {"empty record", {}, "02" "0000" "03"},
      {"DLE in message", Bytes("10"), "02" "1010" "01CC" "03"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(controlador::QuadroHex(c.registro), c.quadro) << c.name;
  }
  EXPECT_EQ(Hex(controlador::RegistroCancela(0x203, 16)), "620302000010000000");
}
