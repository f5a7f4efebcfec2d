/*
 * Helpers that the unit decoders share for filling a CPostCC. They read the decoder settings from
 * the ini file, format UTC times as "dd/mm/yyyy hh:mm:ss", double single quotes, cut byte buffers
 * at a zero byte, and set the common header tokens. DefineTokensComuns stamps token 6 with the
 * receive time. The caller supplies the base name and the modcom value.
 */
#include "gateway/events/raster_comum.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "common/calendar.h"
#include "common/clock.h"
#include "common/profile.h"
#include "gateway/events/post_cc.h"

ConfigDecodificador LeConfigDecodificador(const std::string& workdir) {
  const std::string ini = workdir.empty() ? std::string(kIniBMorvanta) : workdir + "/" + kIniBMorvanta;
  ConfigDecodificador c;
  // These defaults apply when the key is missing from the ini file.
  c.lat_central = profile::ReadInt(ini, "Config", "LatCentral", -567880);
  c.lon_central = profile::ReadInt(ini, "Config", "LonCentral", -1725420);
  c.nome_base = profile::ReadText(ini, "Config", "NomeBase", "", 19);
  c.data_center = static_cast<int16_t>(profile::ReadInt(ini, "Config", "DataCenter", 0));
  return c;
}

namespace {

// "dd/mm/yyyy hh:mm:ss" ("%02d/%02d/%04d %02d:%02d:%02d"), written digit by digit: every
// decode formats two of them.
std::string Formata(const CalendarTime& c) {
  // Years outside 0..9999 do not fit four digits, so they go through snprintf instead of the fixed
  // 19-character layout.
  if (c.year < 0 || c.year > 9999) {
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", c.day, c.month, c.year, c.hour,
                          c.minute, c.second);
    return std::string(buf, static_cast<size_t>(n));
  }
  char t[19];
  auto dois = [&t](int at, int v) {
    t[at] = static_cast<char>('0' + v / 10);
    t[at + 1] = static_cast<char>('0' + v % 10);
  };
  dois(0, c.day);
  t[2] = '/';
  dois(3, c.month);
  t[5] = '/';
  dois(6, c.year / 100);
  dois(8, c.year % 100);
  t[10] = ' ';
  dois(11, c.hour);
  t[13] = ':';
  dois(14, c.minute);
  t[16] = ':';
  dois(17, c.second);
  // The text is exactly the 19 characters written above; t holds no terminating zero.
  return std::string(t, sizeof t);
}

}  // namespace

std::string TextoDataUtc(int64_t t) {
  // A negative time gives this fixed text, which has a two-digit year unlike the normal format.
  if (t < 0) return "00/00/00 00:00:00";
  return Formata(ToUtc(static_cast<time_t>(t)));
}

std::string TextoRecebimento() { return Formata(ToUtc(NowSeconds())); }

std::string DobraAspas(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    out += c;
    // Each single quote is doubled, so "it's" becomes "it''s".
    if (c == '\'') out += '\'';
  }
  return out;
}

std::string_view ComoTexto(const uint8_t* data, size_t size) {
  const void* zero = std::memchr(data, 0, size);
  // Without a zero byte, the view spans all size bytes; with one at the start, it is empty.
  size_t n = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : size;
  return std::string_view(reinterpret_cast<const char*>(data), n);
}

void DefineTokensComuns(CPostCC& tokens, const ConfigDecodificador& config, std::string_view modcom) {
  // SetToken refuses empty text, so an empty nome_base leaves token 2 as it was.
  tokens.SetToken(2, config.nome_base);
  tokens.SetToken(3, modcom);
  PoeInt(tokens, 4, 1);
  tokens.SetToken(6, TextoRecebimento());
  PoeInt(tokens, 7, 0);
}

void PoeInt(CPostCC& tokens, int token, long value) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  tokens.SetToken(token, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

void DefineTokenVeiculo(CPostCC& tokens, int32_t veiculo) {
  char buf[16];
  // The value is written as unsigned hexadecimal, so -1 gives "FFFFFFFF" and 26 gives "1A".
  int n = std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(veiculo));
  tokens.SetToken(33, std::string_view(buf, static_cast<size_t>(n)));
}
