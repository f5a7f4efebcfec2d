/*
 * Turns a row's hexadecimal text into bytes, strips the link's escapes in place and reads a
 * tele-event's fixed fields around its unit binary, the steps taken in that order on one row.
 */
#include "gateway/events/controller_message.h"

#include "gateway/events/codec_primitives.h"
#include "gateway/events/raster_comum.h"

bool HexParaMensagem(std::string_view hex, std::string& out) {
  out.clear();
  // An odd trailing character cannot form a byte, so it is cut before decoding instead of failing
  // the whole row.
  if (hex.size() % 2 != 0) hex.remove_suffix(1);
  out.reserve(hex.size() / 2);
  if (!codec::DeHex(hex, out)) {
    out.clear();
    return false;
  }
  return true;
}

size_t RemoveEscapes(uint8_t* data, size_t len) {
  // Writing never overtakes reading (w <= r), so the bytes can be rewritten in place; e.g. 10 10
  // 41 becomes 10 41, new length 2.
  size_t w = 0;
  for (size_t r = 0; r < len; ++r) {
    if (data[r] == 0x10) {
      // The escaped byte is taken as it is, even when it is another 0x10.
      if (++r >= len) break;
    }
    data[w++] = data[r];
  }
  return w;
}

void RemoveEscapes(std::string& message) {
  size_t n = RemoveEscapes(reinterpret_cast<uint8_t*>(message.data()), message.size());
  message.resize(n);
}

bool LeMensagemTeleEvento(std::span<const uint8_t> data, MensagemTeleEvento* out) {
  *out = MensagemTeleEvento{};
  if (data.size() < kOffsetBinario) return false;
  const uint8_t* p = data.data();
  out->tipo = p[1];
  out->mensagem = static_cast<int32_t>(LeU32(p + 2));
  out->veiculo = static_cast<int32_t>(LeU32(p + 6));
  out->meio = p[10];
  out->endereco_ou_hora = LeU32(p + 11);
  out->operadora = LeU16(p + 15);
  out->tamanho = LeU16(p + 17);
  // The check above guarantees at least 19 bytes, so this subtraction cannot wrap.
  if (out->tamanho > data.size() - kOffsetBinario) return false;
  out->binario = data.subspan(kOffsetBinario, out->tamanho);
  // The trailing fields lie far behind the unit binary; a short message has none.
  if (data.size() >= kOffsetExtra + 2) out->extra = LeU16(p + kOffsetExtra);
  if (data.size() >= kOffsetModelo + 2) out->modelo = LeU16(p + kOffsetModelo);
  return true;
}
