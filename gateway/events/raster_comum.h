#pragma once
// What the two tele-event decoders share: their settings, the date texts of event
// posts, and the handling of texts that come from the units.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CPostCC;

// Little-endian integers of a unit binary or controller message.
inline uint16_t LeU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t LeU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline int32_t LeS32(const uint8_t* p) { return static_cast<int32_t>(LeU32(p)); }

// Settings of a decoder, read from [Config] of BMorvanta.ini when it is created.
struct ConfigDecodificador {
  int32_t lat_central = -567880;    // LatCentral: reference latitude (tenths of arc-second)
  int32_t lon_central = -1725420;   // LonCentral: reference longitude
  std::string nome_base;            // NomeBase: at most 18 characters
  int16_t data_center = 0;          // DataCenter: carried as token 117
};

// Reads the settings from BMorvanta.ini in `workdir` (empty: the current directory).
ConfigDecodificador LeConfigDecodificador(const std::string& workdir);

// A time (seconds since 1970) as "dd/mm/yyyy hh:mm:ss" in UTC, or "00/00/00 00:00:00"
// when it cannot be converted (a negative time).
std::string TextoDataUtc(int64_t t);
// The receiving time: the clock's current time in the same form.
std::string TextoRecebimento();

// Single quotes doubled, so the text can travel inside a quoted statement literal.
std::string DobraAspas(std::string_view text);
// The bytes as a text: up to the first zero byte.
std::string_view ComoTexto(const uint8_t* data, size_t size);

// The tokens every event post carries: 2 = base name, 3 = ModCom text, 4 = 1,
// 6 = receiving time, 7 = 0.
void DefineTokensComuns(CPostCC& tokens, const ConfigDecodificador& config, std::string_view modcom);

// Sets a token to an integer in decimal (what CPostCC::SetTokenInt writes, without going
// through printf: a decode sets some fifty of them).
void PoeInt(CPostCC& tokens, int token, long value);

// The vehicle number as token 33 ("%X" of its 32 bits).
void DefineTokenVeiculo(CPostCC& tokens, int32_t veiculo);
