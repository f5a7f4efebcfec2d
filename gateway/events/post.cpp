/*
 * Holds a post as 256 text tokens: Parse fills them from an incoming post text, handlers read and
 * change them through GetToken and SetToken, and Monta turns them into an answer post for a
 * message code. Parse splits the sender's "x.y" form into token 2 and token 242, and
 * AnexaItemSubEndereco joins them again when writing. Token 33 is converted from hexadecimal to
 * decimal on reading and back on writing. Monta first stamps token 6 with the current UTC time and
 * writes the header. It then writes the body that CorpoDaResposta lists for the code.
 */
#include "gateway/events/post.h"

#include <cstdio>
#include <vector>

#include "common/calendar.h"
#include "common/clock.h"
#include "gateway/events/codec_primitives.h"
#include "gateway/events/post_text.h"

namespace {

// Parse stores the sub-address split off the sender here, and AnexaItemSubEndereco appends it.
// Being inside the 256-entry list, it can also be set by an ordinary item of a parsed post.
constexpr int kSubEndereco = 242;

// GetToken returns a reference to this for an out-of-range token, so a caller never gets a
// dangling reference.
const std::string kVazio;

bool NoIntervalo(int token) { return token >= 0 && token < CPost::kTokens; }

// A token number: one to eight hexadecimal digits and nothing else.
bool LeNumeroToken(std::string_view text, int* out) {
  // Eight hexadecimal digits are at most 0xFFFFFFFF, which fits an unsigned long, so v cannot
  // overflow in the loop.
  if (text.empty() || text.size() > 8) return false;
  unsigned long v = 0;
  for (char c : text) {
    int d = codec::ValorHex(c);
    if (d < 0) return false;
    v = v * 16 + static_cast<unsigned long>(d);
  }
  *out = v < 0x10000 ? static_cast<int>(v) : -1;  // beyond the list either way
  return true;
}

}  // namespace

CPost::CPost() {
  // These defaults survive unless a parsed post or a handler replaces them.
  tokens_[45] = "2";
  tokens_[48] = "1";
  tokens_[53] = "255";
  tokens_[50] = "255";
}

CPost::~CPost() = default;

int CPost::Parse(std::string_view text) {
  // Anything after the first carriage return, including a line feed, is never parsed.
  size_t cr = text.find('\r');
  if (cr != std::string_view::npos) text = text.substr(0, cr);
  size_t inicio = 0;
  while (inicio < text.size()) {
    // The search starts one past inicio so that the '#' opening the current piece stays in it. For
    // example, "#2,3,abc#21,2,1A" splits into "#2,3,abc" and "#21,2,1A".
    size_t fim = text.find('#', inicio + 1);
    if (fim == std::string_view::npos) fim = text.size();
    std::string_view peca = text.substr(inicio, fim - inicio);
    inicio = fim;

    // peca = <any character><token hex>,<length>,<value>
    size_t v1 = peca.find(',');
    // inicio has already moved to the next piece, so each continue just skips this one.
    if (v1 == std::string_view::npos || v1 == 0) continue;
    int token = -1;
    if (!LeNumeroToken(peca.substr(1, v1 - 1), &token)) continue;
    size_t v2 = peca.find(',', v1 + 1);
    if (v2 == std::string_view::npos) continue;
    long n = 0;
    // A length that is not a number, or is negative, drops the piece.
    if (!posttext::LeInteiro(peca.substr(v1 + 1, v2 - v1 - 1), 10, &n) || n < 0) continue;
    std::string_view resto = peca.substr(v2 + 1);
    // substr clamps, so "#2,3,abcdef" keeps "abc" and a length longer than the rest keeps the
    // whole rest.
    std::string_view valor = resto.substr(0, static_cast<size_t>(n));
    if (!NoIntervalo(token)) continue;

    if (token == 2) {
      // "x.y": the sender x with the sub-address y.
      size_t ponto = valor.size() > 1 ? valor.find('.', 1) : std::string_view::npos;
      if (ponto != std::string_view::npos) {
        long sub = 0;
        posttext::LeInteiro(valor.substr(ponto + 1), 10, &sub);
        SetTokenInt(kSubEndereco, sub);
        valor = valor.substr(0, ponto);
      }
    } else if (token == 33) {
      // The vehicle travels in hexadecimal and is kept in decimal.
      long veiculo = 0;
      // For example, "1A" is stored as "26". An unreadable value drops the piece and leaves token
      // 33 as it was.
      if (!posttext::LeInteiro(valor, 16, &veiculo)) continue;
      SetTokenInt(33, veiculo);
      continue;
    } else if (token == 0x44 && resto.size() < static_cast<size_t>(n)) {
      continue;
    }
    // A token repeated in one post takes its last value.
    tokens_[static_cast<size_t>(token)].assign(valor);
  }
  return 1;
}

const std::string& CPost::GetToken(int token) const {
  return NoIntervalo(token) ? tokens_[static_cast<size_t>(token)] : kVazio;
}

// An unset token and one holding "0" both give 0.
long CPost::GetTokenInt(int token, int base) const {
  long v = 0;
  if (!posttext::LeInteiro(GetToken(token), base, &v)) return 0;
  return v;
}

int CPost::SetToken(int token, std::string_view text) {
  if (!NoIntervalo(token)) return 0;
  tokens_[static_cast<size_t>(token)].assign(text);
  return 1;
}

int CPost::SetTokenInt(int token, long value) { return SetToken(token, std::to_string(value)); }

void CPost::AnexaItem(int token, std::string& out) const {
  if (token == 33) {
    // Decimal in the list, hexadecimal on the wire.
    std::string hex;
    // A stored "26" is written as "#21,2,1A". When token 33 is unset, GetTokenInt gives 0 and the
    // item is "#21,1,0".
    posttext::AnexaHex(hex, static_cast<uint32_t>(GetTokenInt(33, 10)));
    posttext::AnexaItem(out, 33, hex);
    return;
  }
  posttext::AnexaItem(out, static_cast<unsigned>(token), GetToken(token));
}

void CPost::AnexaItemSubEndereco(int a, int b, std::string& out) const {
  // The value is read straight from the list, so it is whatever Parse or SetToken last put in
  // token 242.
  const std::string& sub = tokens_[kSubEndereco];
  if (sub.empty()) {
    posttext::AnexaItem(out, static_cast<unsigned>(b), GetToken(a));
    return;
  }
  std::string valor = GetToken(a);
  valor += '.';
  valor += sub;
  posttext::AnexaItem(out, static_cast<unsigned>(b), valor);
}

std::string CPost::Item(int token) const {
  std::string s;
  AnexaItem(token, s);
  return s;
}

std::string CPost::ItemSubEndereco(int a, int b) const {
  std::string s;
  AnexaItemSubEndereco(a, b, s);
  return s;
}

namespace {

struct CorpoResposta {
  long codigo;
  bool posicao;  // the position block of 0x91 comes first
  std::vector<int> itens;
};

// A linear search over a small table. A code that is not listed gives nullptr, and Monta then
// writes the header only.
const CorpoResposta* CorpoDaResposta(long codigo) {
  static const std::vector<CorpoResposta> corpos = {
      {0x02, false, {61, 62}},
      {0x0E, false, {33, 87, 88, 89}},
      {0x11, false, {33}},
      {0x80, false, {42, 43, 44}},
      {0x81, false, {39, 40, 164, 122, 121, 176, 177, 222, 223, 227}},
      {0x82, false, {34, 40, 85}},
      {0x83, false, {33}},
      {0x84, false, {83}},
      {0x85, false, {81, 84}},
      {0x86, false, {85}},
      {0x87, false, {81, 86}},
      {0x88, false, {82}},
      {0x89, false, {33, 93, 94, 95, 96}},
      {0x8B, false, {33, 164, 122, 121, 125, 126, 127, 128, 124, 132, 133, 134, 130, 129}},
      {0x8C, false, {39, 164, 178, 179}},
      {0x8D, false, {33, 164, 122, 121, 169}},
      {0x91, true, {}},
      {0x92, true, {}},
      {0x9F, true, {}},
      {0x93, true, {54, 91}},
      {0x94, true, {55}},
      {0x95, true, {56, 57, 58}},
      {0x97, true, {37, 66, 72, 38}},
      {0x9A, false, {109, 101}},
      {0xD2, false, {34, 40, 85}},
      {0xD4, false, {81, 84}},
      {0xD5, false, {224, 33}},
      {0xE1, false, {34, 40, 85}},
      {0xE2, false, {34, 40, 85}},
  };
  for (const CorpoResposta& c : corpos) {
    if (c.codigo == codigo) return &c;
  }
  return nullptr;
}

}  // namespace

std::string CPost::Monta(long codigo) {
  CalendarTime utc = ToUtc(NowSeconds());
  char data[64];
  std::snprintf(data, sizeof data, "%02d/%02d/%04d %02d:%02d:%02d", utc.day, utc.month, utc.year, utc.hour,
                utc.minute, utc.second);
  // This overwrites any parsed token 6, which is why Monta is not const.
  tokens_[6] = data;

  std::string codigo_texto;
  posttext::AnexaHex(codigo_texto, static_cast<unsigned long>(codigo));
  // For example, code 2 gives "02", 0x91 gives "91", and 0 stays "0".
  if (codigo_texto.size() == 1 && codigo != 0) codigo_texto.insert(0, "0");

  std::string post;
  post.reserve(512);
  // The items follow a fixed order: 1, 2, 3, 4, the code as item 5, then 6, 7 and 252.
  AnexaItem(1, post);
  // An answer goes back to the sender: receiver and sender swap places.
  AnexaItemSubEndereco(3, 2, post);
  AnexaItemSubEndereco(2, 3, post);
  AnexaItem(4, post);
  posttext::AnexaItem(post, 5, codigo_texto);
  for (int t : {6, 7, 252}) AnexaItem(t, post);

  if (const CorpoResposta* corpo = CorpoDaResposta(codigo)) {
    if (corpo->posicao) {
      // The position block is written before the code's own items, and it is the whole body for
      // 0x91, 0x92 and 0x9F.
      for (int t : {122, 121, 176, 177, 33, 46, 47, 48, 49, 50, 53, 35, 45, 51, 52}) AnexaItem(t, post);
    }
    for (int t : corpo->itens) AnexaItem(t, post);
  }
  return post;
}
