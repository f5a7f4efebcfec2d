#pragma once
// Builders of the messages the controller program stores for the gateway: one row of
// tEvt01/tEvt02 per message, as hexadecimal text of the binary message in which every
// byte 0x10 is preceded by the link's escape 0x10.
//
// Every message starts with the same eleven bytes: a leading byte, the kind (byte 1),
// the message number (bytes 2-5), the vehicle number (bytes 6-9) and the medium (byte
// 10); integers are little-endian. Kind 0x72 carries a unit binary (first or second
// generation) or, over the satellite medium, a hybrid report that the gateway rewrites
// into a second-generation binary. The builders lay out exactly what the gateway's
// reader and decoders read; they choose no values themselves.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace controlador {

using Bytes = std::vector<uint8_t>;

// Message kinds (byte 1).
inline constexpr uint8_t kEstadoControlador = 0x70;
inline constexpr uint8_t kConfirmacaoMensagem = 0x71;
inline constexpr uint8_t kTeleEvento = 0x72;
inline constexpr uint8_t kConfirmacaoComando = 0x74;
inline constexpr uint8_t kConfirmacaoDescarte = 0x75;
inline constexpr uint8_t kProgressoChamada = 0x80;
inline constexpr uint8_t kResumoConexao = 0x81;
inline constexpr uint8_t kBaseInvalida = 0x82;
inline constexpr uint8_t kPrimeiroAlerta = 0x83;  // 0x83 to 0x87: link alerts
inline constexpr uint8_t kUltimoAlerta = 0x87;

// The leading byte the controller writes (the gateway does not interpret it).
inline constexpr uint8_t kByteInicial = 0x02;
// The link's escape byte.
inline constexpr uint8_t kEscape = 0x10;
// Longest Post text a row may hold.
inline constexpr size_t kMaximoLinha = 5120;

// ---- Bytes -----------------------------------------------------------------------------

// Little-endian integers at `at`, growing the buffer when needed.
void Poe16(Bytes& b, size_t at, uint16_t v);
void Poe32(Bytes& b, size_t at, uint32_t v);
// `text` at `at`, cut to `width` bytes, the rest of the width zero.
void PoeTexto(Bytes& b, size_t at, std::string_view text, size_t width);

// The message as the link carries it: every 0x10 preceded by the escape 0x10.
Bytes Escapa(const Bytes& message);
// The row text of a message: its escaped bytes as upper-case hexadecimal.
std::string LinhaControlador(const Bytes& message);

// ---- Heads and small kinds -------------------------------------------------------------

// The eleven bytes every message starts with.
Bytes Cabecalho(uint8_t tipo, int32_t mensagem, int32_t veiculo, uint8_t meio);

// Kind 0x70: the controller's state (byte 2).
Bytes EstadoControlador(uint8_t estado);
// Kind 0x81: a connection summary: medium at byte 6, channel at 11-12.
Bytes ResumoConexao(uint8_t meio, uint16_t canal);
// Kinds 0x83 to 0x87: a problem with a satellite network's link (satellite medium).
Bytes AlertaEnlace(uint8_t tipo);

// Kind 0x82: a record of another base reached this controller. The time of the report
// (seconds since 1970) lies at 7-10, so its high byte is also the medium byte; the
// fifteen fields follow at 15, tab-separated and ended by CR LF, so the status byte (17)
// is the third character of the text. The channel is at 11-12.
Bytes BaseInvalida(int32_t base, uint32_t hora, uint16_t canal, const std::array<std::string, 15>& campos);

// Kinds 0x71 and 0x74: a queued command was delivered. `data_hora_les` is
// "yyyymmddhhmmss" or empty; `message_id` fills the four bytes at 39 (kind 0x71).
struct Confirmacao {
  uint8_t tipo = kConfirmacaoComando;
  int32_t id_cc = 0;              // number the command was queued with
  int32_t veiculo = 0;
  uint8_t meio = 0;
  uint32_t endereco_ou_hora = 0;  // medium 0: time of the call; medium 2: IPv4 address
  uint16_t operadora = 0;
  uint8_t status = 0;
  std::string data_hora_les;
  uint32_t message_id = 0;
  uint16_t porta = 0;             // at 43: port (medium 2) or value of token 122
};
Bytes MontaConfirmacao(const Confirmacao& c);
// Kind 0x75: a queued command was discarded, with its status at 17.
Bytes ConfirmacaoDescarte(int32_t id_cc, int32_t veiculo, uint8_t meio, uint8_t status);
// Kind 0x80: a data call to deliver a queued command progressed.
Bytes ProgressoChamada(int32_t id_cc, int32_t veiculo, uint8_t meio);

// ---- Kind 0x72 -------------------------------------------------------------------------

// The controller's tele-event record: the unit binary from 19, the extra value at 569
// and the unit model at 571; the record is always written whole.
inline constexpr size_t kOffsetBinario = 19;
inline constexpr size_t kOffsetExtra = 569;
inline constexpr size_t kOffsetModelo = 571;
inline constexpr size_t kTamanhoTeleEvento = 573;
inline constexpr size_t kMaximoBinario = kOffsetExtra - kOffsetBinario;

struct TeleEvento {
  int32_t mensagem = 0;
  int32_t veiculo = 0;
  uint8_t meio = 0;               // 0 data call, 1 SMS, 2 TCP/IP, 3 satellite (hybrid report)
  uint32_t endereco_ou_hora = 0;  // medium 0: time of the call; medium 2: IPv4 address
  uint16_t operadora = 0;
  uint16_t extra = 0;             // medium 2: the port
  uint16_t modelo = 0;
};
// A tele-event around `binario` (at most kMaximoBinario bytes; longer is cut).
Bytes MontaTeleEvento(const TeleEvento& e, const Bytes& binario);

// ---- Second-generation unit binaries -----------------------------------------------------

// The fixed part; version in the high nibble of byte 0. Versions other than 4 carry
// 32-bit positions and the words S (20) and T (24); version 4 carries 24-bit positions,
// the low byte of S at 18 and its flag word at 19.
struct ParteFixa2 {
  int versao = 3;
  int nibble = 0;          // low nibble of byte 0
  uint8_t codigo = 0x00;   // event code
  int32_t hora = 0;        // event time, seconds since 1970
  uint8_t b6 = 0;          // bit 7, bits 4-6, bits 0-3: tokens 45, 48, 52
  uint8_t veloc = 0;
  int32_t lat = 0;         // tenths of an arc-second, negative south
  int32_t lon = 0;         // negative west
  int32_t v118 = 0;
  uint32_t s = 0;
  uint32_t t = 0;
  // The fixed part: 26 bytes for version 1, 23 for version 4, 28 for the others.
  Bytes Monta() const;
};
size_t TamanhoParteFixa2(int versao);

// Payloads of the second-generation event codes, as the decoder reads them.
Bytes Payload26(uint8_t tipo, uint16_t valor, int32_t v91);
Bytes Payload27(uint8_t tipo, uint16_t valor, uint8_t v119, uint32_t v167);
Bytes Payload28(uint8_t tipo, const Bytes& complemento);  // fewer than 40 bytes
Bytes PayloadByte(uint8_t v);                             // 0x2A, 0x2C
Bytes PayloadTextoEmpacotado(std::string_view texto);     // 0x2B: count, six-bit text
Bytes PayloadOperacaoRemota(uint8_t dado, int32_t ident); // 0x2D
Bytes PayloadMensagemFormatada(uint32_t hash, std::string_view texto);  // 0x2E
Bytes Payload2F(uint16_t v207, std::string_view texto);
Bytes Payload32(int32_t v110);
Bytes Payload34(int32_t hora, const std::array<uint16_t, 13>& valores);
// 0x36: the text is read from the payload's first byte, whose bytes 1 and 2 are the
// channel and the length: `texto` fills the other bytes. Padded so the binary (fixed part
// of `tamanho_fixa` bytes included) is 30 bytes longer than the text.
Bytes PayloadTelemetria(uint8_t canal, std::string_view texto, size_t tamanho_fixa);
Bytes PayloadPersonalizado(uint8_t tipo, uint8_t v240, const Bytes& dados);  // 0x37, at most 10 bytes
// 0x38: segment flag 0 (whole), 1 (first part) or 2 (last part); flags 0 and 1 carry
// the hash.
Bytes PayloadMacro(uint8_t flag, uint32_t hash, std::string_view texto);
// 0x39 (text) and 0x40 (bytes): segment flag, then the length and the data.
Bytes PayloadSegmentado(uint8_t flag, std::string_view dados);

// Six-bit packed characters (most significant bit first) of a text whose characters
// the units know; nothing follows the last character.
Bytes EmpacotaSeisBits(std::string_view texto);

// ---- First-generation unit binaries ---------------------------------------------------

// A first-generation event: a bit-packed layout, most significant bit first, with the
// generation bit set and the 6-bit event code; positions are 17-bit offsets from the
// gateway's reference point in steps of 16 tenths of an arc-second.
struct Evento1 {
  uint8_t codigo = 0x29;
  uint8_t b45 = 0;            // 1 bit
  int32_t lat = 0;            // 17-bit signed offset
  int32_t lon = 0;
  uint8_t b48 = 0;            // 2 bits
  uint8_t b35 = 0;            // 4 bits
  uint8_t d = 0;              // 2 bits: fine block (bit 0), ignition block (bit 1)
  uint32_t segundos_semana = 0;  // seconds since Sunday 00:00 UTC
  uint8_t lf = 0, nf = 0;     // fine block, 4 bits each
  uint8_t ig = 0, iv = 0;     // ignition block: 1 and 4 bits
  uint8_t v53 = 0;            // 3 bits
  uint8_t v54 = 0;            // 0x26: 4 bits
  uint8_t v55 = 0;            // 0x27: 5 bits
  uint8_t v56 = 0;            // 0x28: 6 bits
  Bytes complemento;          // 0x28: pairs of bytes, at most 14
  uint8_t v51 = 0, v52 = 0;   // speed (5 bits) and 3 bits
  uint8_t v92 = 0, v60 = 0;   // 0x2A: 4 and 8 bits
  std::string texto;          // 0x2B
  uint8_t v109 = 0;           // 0x2D
  int32_t ident = 0;          // 0x2D
  uint8_t v41 = 0;            // codes with bits 3-6 = 5: 8 bits
};
// The binary of a first-generation event of any code the gateway decodes: 0x26 to
// 0x2D, 0x2F to 0x33, and the position codes 0x00-0x07 and 0x10-0x17. Empty for a code
// without a layout.
Bytes MontaEvento1(const Evento1& e);

// ---- Hybrid satellite reports ------------------------------------------------------------

// A satellite report as the controller stores it: the transceiver, the earth station's
// time and identifiers, then the report bytes. The gateway rewrites it into a version-5
// binary by class, auxiliary number and sub-kind.
inline constexpr size_t kTamanhoHibrido = 359;

struct RelatorioHibrido {
  std::string transceiver;      // decimal, at most 20 characters
  int ano = 2024, mes = 1, dia = 1, hora = 0, minuto = 0, segundo = 0;  // earth station's time
  std::string message_id;       // at most 9 characters
  uint8_t duplicado = 0;
  uint8_t controle = 0;         // D: bits 7-6 report class, bit 5 interval, bits 4-0 base
  uint8_t classe = 0;           // 2 bits
  uint8_t auxiliar = 0;         // 3 bits
  uint8_t subtipo = 0;          // 3 bits
  int32_t lat = 0;              // half arc-seconds, 21 bits signed
  int32_t lon = 0;              // 22 bits signed
  bool g = false, h = false;
  uint16_t tempo_unidade = 2047;  // 11 bits: minutes of the day (position events: its low
                                  // 10 bits, 12-hour clock); 1023/2047 = none
  uint8_t evento = 0;           // E (84)
  uint8_t b86 = 0;              // class 1: message kind (bits 5-3), length high bits (2-0)
  uint8_t b87 = 0;
  Bytes dados;                  // from 88, at most kTamanhoHibrido - 69 bytes
};
// A kind-0x72 message of medium 3 around the report (`e.meio` is ignored). The size of
// the unit binary (17) is the report's size.
Bytes MontaHibrido(const TeleEvento& e, const RelatorioHibrido& r);

}  // namespace controlador
