#pragma once
// The records the command path hands to the controller program and the frame that
// carries each of them. All multi-byte numbers are least significant byte first; text
// fields are zero-filled and hold at most their width, without a terminator when full.
//
//   cellular 'a' (delivery means 0), 77 + L bytes:
//     'a' | idMsgCC:4 | vehicle:4 | operator:1 | CmdCSD:20 | DDD:2 | Fone:20 | IdBase:4 |
//     means word:2 | 0:2 | L:2 | message:L | 0:15
//   satellite 'h' (any other means), 119 + L bytes:
//     'h' | idMsgCC:4 | vehicle:4 | CStation:10 | PassWord:10 | TerminalId:20 | DAddress:1 |
//     V:1 | M:1 | operator:1 | CmdCSD:20 | DDD:2 | Fone:20 | IdBase:4 | means word:2 | 0:2 |
//     L:2 | message:L | 0:14
//   cancel 'b', 9 bytes: 'b' | idMsgCC to cancel:4 | vehicle:4
//
// Frame: STX (0x02), the record and its CRC-16/ARC (least significant byte first) with a
// DLE (0x10) before every 0x02, 0x03 or 0x10 among them, ETX (0x03). The stored procedure
// receives it as upper-case hexadecimal text.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace controlador {

inline constexpr uint8_t kTipoCelular = 'a';
inline constexpr uint8_t kTipoSatelite = 'h';
inline constexpr uint8_t kTipoCancela = 'b';
inline constexpr size_t kTamFixoCelular = 77;
inline constexpr size_t kTamFixoSatelite = 119;
inline constexpr size_t kTamCancela = 9;
// The record's 16-bit length field bounds the message.
inline constexpr size_t kMaxMensagem = 0xFFFF;

inline constexpr uint8_t kSTX = 0x02;
inline constexpr uint8_t kETX = 0x03;
inline constexpr uint8_t kDLE = 0x10;

// What a command record carries (the arguments of the writer's send).
struct DadosRegistro {
  int32_t id_msg_cc = 0;
  int32_t veiculo = 0;
  uint8_t operadora = 0;
  std::string_view cmd_csd;
  std::string_view ddd;
  std::string_view fone;
  int32_t id_base = 0;          // [CCom] IdBase
  uint16_t comunic = 0;         // the means word of the command
  std::span<const uint8_t> mensagem;
  uint8_t meio = 0;             // delivery means M: 0 cellular, otherwise satellite form
  std::string_view cstation;
  std::string_view password;
  std::string_view terminal_id;
  uint8_t daddress = 0;
  uint8_t v = 255;              // central flag byte
};

// The record's means field: (comunic * 128 + 16) modulo 65536, or 0 when comunic is 0.
uint16_t CampoMeio(uint16_t comunic);

// The cellular ('a') or satellite ('h') record into `out` (replacing it). False, with
// `out` empty, when the message is longer than kMaxMensagem.
bool RegistroCelular(const DadosRegistro& d, std::vector<uint8_t>& out);
bool RegistroSatelite(const DadosRegistro& d, std::vector<uint8_t>& out);
// The form the delivery means asks for: cellular when it is 0, satellite otherwise.
bool Registro(const DadosRegistro& d, std::vector<uint8_t>& out);
// The cancel ('b') record of a controller message.
std::vector<uint8_t> RegistroCancela(int32_t id_msg_cc, int32_t veiculo);

// The frame of a record, appended to `out`.
void Quadro(std::span<const uint8_t> registro, std::vector<uint8_t>& out);
// The frame as upper-case hexadecimal text.
std::string QuadroHex(std::span<const uint8_t> registro);

}  // namespace controlador
