#include "gateway/commands/command_text.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "gateway/events/codec_primitives.h"
#include "gateway/events/post_text.h"

namespace {

constexpr std::string_view kRotulos[] = {"@Fone:",     "@Operadora:", "@CmdCSD:",   "@DDD:",
                                         "@Comunic:",  "@idCC:",      "@TipoCel:",  "@CStation:",
                                         "@PassWord:", "@DAddress:",  "@TerminalId:", "@TCentral:"};

bool Branco(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The rest of the line that follows the first occurrence of `rotulo`, or false when the
// label is absent. A value never runs into the next header line: an empty value stays
// empty instead of taking the following label as its text.
bool ValorDoRotulo(std::string_view texto, std::string_view rotulo, std::string_view& valor) {
  size_t p = texto.find(rotulo);
  if (p == std::string_view::npos) return false;
  valor = texto.substr(p + rotulo.size());
  size_t fim = valor.find('\n');
  if (fim != std::string_view::npos) valor = valor.substr(0, fim);
  return true;
}

// "%d" of the label's value into `n` (0 when it is not a number); false when the label
// is absent (`n` then 0).
bool Numero(std::string_view texto, std::string_view rotulo, long& n) {
  n = 0;
  std::string_view valor;
  if (!ValorDoRotulo(texto, rotulo, valor)) return false;
  if (!posttext::LeInteiro(valor, 10, &n)) n = 0;
  return true;
}

// "%s" of the label's value, cut to `max` characters; false when the label is absent.
bool Palavra(std::string_view texto, std::string_view rotulo, size_t max, std::string& out) {
  std::string_view valor;
  if (!ValorDoRotulo(texto, rotulo, valor)) return false;
  size_t i = 0;
  while (i < valor.size() && Branco(valor[i])) ++i;
  size_t j = i;
  while (j < valor.size() && !Branco(valor[j])) ++j;
  out.assign(valor.substr(i, std::min(j - i, max)));
  return true;
}

// Scans "#%X,%d" at `pos`: '#', a hexadecimal number (blanks, sign, "0x" allowed, taken
// modulo 2^32 as an unsigned value), ',', a decimal number. False when either is missing.
bool ScanItem(std::string_view texto, size_t pos, unsigned long& token, long& tam) {
  if (pos >= texto.size() || texto[pos] != '#') return false;
  std::string_view resto = texto.substr(pos + 1);
  // The hexadecimal number ends at the first character that is not part of it.
  size_t i = 0;
  while (i < resto.size() && Branco(resto[i])) ++i;
  if (i < resto.size() && (resto[i] == '+' || resto[i] == '-')) ++i;
  if (i + 1 < resto.size() && resto[i] == '0' && (resto[i + 1] == 'x' || resto[i + 1] == 'X')) i += 2;
  while (i < resto.size() && codec::ValorHex(resto[i]) >= 0) ++i;
  long t = 0;
  if (!posttext::LeInteiro(resto.substr(0, i), 16, &t)) return false;
  if (i >= resto.size() || resto[i] != ',') return false;
  if (!posttext::LeInteiro(resto.substr(i + 1), 10, &tam)) return false;
  token = static_cast<uint32_t>(t);
  return true;
}

void LeTokens(std::string_view texto, CPostCC& post) {
  size_t pos = texto.find("#1,");
  if (pos == std::string_view::npos) pos = texto.find("#01,");
  if (pos == std::string_view::npos) return;
  unsigned long token = 0;
  long tam = 0;
  while (ScanItem(texto, pos, token, tam) && tam >= 0) {
    char sep[24];
    sep[0] = ',';
    auto r = std::to_chars(sep + 1, sep + sizeof sep - 1, tam);
    *r.ptr++ = ',';
    std::string_view separador(sep, static_cast<size_t>(r.ptr - sep));
    size_t p = texto.find(separador, pos);
    if (p == std::string_view::npos) break;
    size_t inicio = p + separador.size();
    std::string_view valor = texto.substr(inicio, static_cast<size_t>(tam));
    if (token < static_cast<unsigned long>(CPostCC::kSlots)) {
      // The slot keeps the value up to its first zero byte; nothing is kept of an
      // empty value.
      size_t zero = valor.find('\0');
      if (zero != 0 && !valor.empty()) post.SetToken(static_cast<int>(token), valor);
    }
    pos = inicio + valor.size();
  }
}

}  // namespace

bool MontaTextoComando(const LinhaTPost& l, std::string& out) {
  out.clear();
  char comunic[16];
  auto r = std::to_chars(comunic, comunic + sizeof comunic, l.Comunic);
  const std::string_view valores[] = {l.Fone,     l.Operadora,  l.CmdCsd,
                                      l.DDD,      std::string_view(comunic, static_cast<size_t>(r.ptr - comunic)),
                                      l.idCC,     l.TipoCel,    l.CStation,
                                      l.Password, l.DAddress,   l.TerminalID,
                                      l.TCentral};
  size_t total = l.Post.size();
  for (size_t i = 0; i < std::size(kRotulos); ++i) total += kRotulos[i].size() + valores[i].size() + 1;
  if (total >= kTamMaxTextoComando) return false;
  out.reserve(total);
  for (size_t i = 0; i < std::size(kRotulos); ++i) {
    out += kRotulos[i];
    out += valores[i];
    out += '\n';
  }
  out += l.Post;
  return true;
}

void ParseTextoComando(std::string_view texto, CPostCC& post) {
  post.Limpa();
  CabecalhoComando& c = post.cabecalho;
  c = CabecalhoComando{};
  long n = 0;
  Numero(texto, "@Operadora:", n);
  c.Operadora = static_cast<uint8_t>(n);
  Palavra(texto, "@DDD:", kMaxDDD, c.DDD);
  if (Palavra(texto, "@CmdCSD:", kMaxCmdCSD, c.CmdCSD) && c.CmdCSD == "X") c.CmdCSD.clear();
  if (!Palavra(texto, "@Fone:", kMaxFone, c.Fone)) return;
  if (!Numero(texto, "@idCC:", n)) return;
  c.idCC = static_cast<int32_t>(n);
  Numero(texto, "@Comunic:", n);
  c.Comunic = static_cast<int32_t>(n);
  Palavra(texto, "@CStation:", kMaxCStation, c.CStation);
  Palavra(texto, "@PassWord:", kMaxPassWord, c.PassWord);
  Numero(texto, "@DAddress:", n);
  c.DAddress = static_cast<uint8_t>(n);
  Palavra(texto, "@TerminalId:", kMaxTerminalId, c.TerminalId);
  c.TCentral = Numero(texto, "@TCentral:", n) ? static_cast<uint8_t>(n) : 1;
  LeTokens(texto, post);
}
