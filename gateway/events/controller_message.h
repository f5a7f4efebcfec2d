#pragma once
// The controller message as the event reader gets it: one row of tEvt01/tEvt02 holds it
// as hexadecimal text in which the link's escape byte 0x10 precedes every byte that
// must pass the link unchanged. These functions turn a row into the binary message and
// read the layout of a tele-event (kind 0x72) around the unit binary.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Message kinds the reader dispatches on (byte 1).
inline constexpr uint8_t kTipoTeleEvento = 0x72;

// Media of a controller message (byte 10).
inline constexpr int kMeioDiscado = 0;
inline constexpr int kMeioSms = 1;
inline constexpr int kMeioTcpIp = 2;
inline constexpr int kMeioSatelite = 3;

// The bytes of a row's hexadecimal text, two characters per byte; an odd last character
// is dropped. False when a pair is not hexadecimal (`out` then holds nothing).
bool HexParaMensagem(std::string_view hex, std::string& out);

// Removes the link's escapes in place: a byte 0x10 is dropped and the byte after it is
// kept whatever its value (a 0x10 at the very end is dropped). Returns the new length;
// the dropped count is len minus that (counted in full, however many there are).
size_t RemoveEscapes(uint8_t* data, size_t len);
void RemoveEscapes(std::string& message);

// A tele-event (kind 0x72) read from its controller message. Integers are little-endian
// in the message.
struct MensagemTeleEvento {
  uint8_t tipo = 0;                  // offset 1
  int32_t mensagem = 0;              // offset 2: message number (token 131)
  int32_t veiculo = 0;               // offset 6
  uint8_t meio = 0;                  // offset 10
  uint32_t endereco_ou_hora = 0;     // offset 11: call time (medium 0) or IPv4 address (medium 2)
  uint16_t operadora = 0;            // offset 15: carrier
  uint16_t tamanho = 0;              // offset 17: size of the unit binary
  std::span<const uint8_t> binario;  // offset 19: the unit binary, `tamanho` bytes
  uint16_t extra = 0;                // offset 569 (0 when the message is shorter)
  uint16_t modelo = 0;               // offset 571 (0 when the message is shorter)
};

inline constexpr size_t kOffsetBinario = 19;
inline constexpr size_t kOffsetExtra = 569;
inline constexpr size_t kOffsetModelo = 571;

// Reads the layout of an unescaped tele-event. False when the message is too short for
// its fixed fields or for the unit binary its size announces: the message is then not
// decoded at all (nothing is read beyond its end). `binario` points into `data`.
bool LeMensagemTeleEvento(std::span<const uint8_t> data, MensagemTeleEvento* out);
