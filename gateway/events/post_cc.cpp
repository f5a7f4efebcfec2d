/*
 * Collects the fields of one unit event as up to 560 text slots and formats them into an event
 * post. A decoder fills the slots with SetToken or SetTokenInt. FormataComandoPost then writes the
 * header, the body that CorpoDoEvento lists for the code (optionally preceded by the fixed block),
 * a fixed tail and CR LF. Each header draws a new message number, either from the ini counter that
 * ProximoIdSeqMsg advances under a process-wide mutex or from a source the caller supplies. Limpa
 * resets the slots between events.
 */
#include "gateway/events/post_cc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <span>
#include <vector>

#include "common/debug_output.h"
#include "common/log.h"
#include "common/profile.h"
#include "gateway/events/post_text.h"

// ---- Post counter ------------------------------------------------------------------

namespace {

// Serialises the read-increase-write of the counter inside the process. The gateway is
// the only program that advances it and runs as a single instance, so this is what
// keeps two posts from carrying the same number.
std::mutex& MutexIdSeqMsg() {
  static std::mutex m;
  return m;
}

}  // namespace

long ProximoIdSeqMsg(const std::string& workdir) {
  // An empty workdir leaves a bare file name, resolved against the current directory.
  const std::string ini = workdir.empty() ? std::string(kIniBMorvanta) : workdir + "/" + kIniBMorvanta;
  std::lock_guard<std::mutex> lock(MutexIdSeqMsg());
  // A missing key reads as 0, so the first post gets 1. After 99999 the next value 100000 becomes
  // 1.
  long n = static_cast<long>(profile::ReadInt(ini, "Post", "IdSeqMsg", 0)) + 1;
  if (n > 99999) n = 1;
  // A failed write is only logged, and the new value is still returned.
  if (!profile::WriteText(ini, "Post", "IdSeqMsg", std::to_string(n))) {
    Log().Grava(1, "[CPostCC][FormataCabecalho] Erro gravando IdSeqMsg=%ld em %s", n, ini.c_str());
  }
  return n;
}

// ---- Token table -------------------------------------------------------------------

CPostCC::CPostCC(std::string workdir) : workdir_(std::move(workdir)) {}

CPostCC::~CPostCC() = default;

int CPostCC::SetToken(int token, std::string_view text) {
  // A value ends at its first zero byte, as a copied C text would.
  size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  // Empty text is refused, so SetToken cannot clear a slot; only Limpa does.
  if (token < 0 || token >= kSlots || text.empty()) {
    DebugOutput("[CMorvanta] Token:0x02%X Valor:NULLO\r\n", static_cast<unsigned>(token));
    return 0;
  }
  slots_[static_cast<size_t>(token)].assign(text);
  return 1;
}

int CPostCC::SetTokenInt(int token, long value) {
  char buf[24];
  int n = std::snprintf(buf, sizeof buf, "%ld", value);
  return SetToken(token, std::string_view(buf, static_cast<size_t>(n)));
}

const char* CPostCC::GetToken(int token) const {
  if (token < 0 || token >= kSlots) return nullptr;
  const std::string& s = slots_[static_cast<size_t>(token)];
  // An empty slot and an out-of-range token both give nullptr. Every caller in this file tests for
  // nullptr rather than for empty text.
  return s.empty() ? nullptr : s.c_str();
}

long CPostCC::GetTokenInt(int token, int base) const {
  const char* v = GetToken(token);
  long value = 0;
  // Unlike CPost::GetTokenInt, the result for "no value" is -1, so a stored "-1" cannot be told
  // apart from an empty slot.
  if (v == nullptr || !posttext::LeInteiro(v, base, &value)) return -1;
  return value;
}

void CPostCC::Limpa() {
  for (std::string& s : slots_) s.clear();
  cabecalho.Fone.clear();
  // Token 50 is set after the clearing loop, so it is the only slot holding a value right after
  // Limpa.
  SetToken(50, "0");
}

void CPostCC::FormataToken(int token, std::string& out, size_t capacity) const {
  const char* v = GetToken(token);
  if (v == nullptr) {
    // Date tokens go empty; every other token carries a zero.
    // "#%02X,0," or "#%02X,1,0", written by hand: most items of a post are empty ones.
    bool data = token == 6 || token == 49 || token == 88 || token == 89 || token == 121;
    static constexpr char kHex[] = "0123456789ABCDEF";
    char buf[8];
    size_t n = 0;
    buf[n++] = '#';
    const unsigned t = static_cast<unsigned>(token);
    // The third digit appears only above 0xFF. For example, an empty token 0x105 gives "#105,1,0"
    // and an empty token 6 gives "#06,0,".
    if (t > 0xFF) buf[n++] = kHex[(t >> 8) & 0xF];
    buf[n++] = kHex[(t >> 4) & 0xF];
    buf[n++] = kHex[t & 0xF];
    out.append(buf, n);
    out.append(data ? ",0," : ",1,0");
    return;
  }
  std::string_view value(slots_[static_cast<size_t>(token)]);
  char posicao[48];
  if (token == 46 || token == 47) {
    // Tenths of an arc-second as degrees_minutes_seconds_tenths_hemisphere.
    long lido = 0;
    // A value that is not a number leaves lido at 0, giving "000_00_00_0_N".
    posttext::LeInteiro(v, 10, &lido);
    long long t = lido;
    char letra = token == 46 ? 'N' : 'E';
    if (t < 0) {
      letra = token == 46 ? 'S' : 'W';
      t = -t;
    }
    // Worked example: -83456 gives S and t = 83456, so degrees 2, minutes 139 - 120 = 19, seconds
    // 8345 - 8340 = 5 and tenths 6, giving "002_19_05_6_S".
    long long graus = t / 36000;
    long long minutos = t / 600 - graus * 60;
    long long segundos = t / 10 - (t / 600) * 60;
    int n = std::snprintf(posicao, sizeof posicao, "%03lld_%02lld_%02lld_%0lld_%c", graus, minutos, segundos,
                          t % 10, letra);
    value = std::string_view(posicao, static_cast<size_t>(n));
  }
  const size_t len = value.size();
  // For example, with capacity 100 a 92-character value passes (92 + 2 + 6 = 100) and a
  // 93-character one is replaced (93 + 2 + 6 = 101).
  if (capacity < len + posttext::DigitosDecimais(len) + 6) {
    out += kItemExcedido;
    return;
  }
  posttext::AnexaItem(out, static_cast<unsigned>(token), value);
}

std::string CPostCC::Item(int token, size_t capacity) const {
  std::string s;
  FormataToken(token, s, capacity);
  return s;
}

// ---- Event post --------------------------------------------------------------------

void CPostCC::FormataCabecalho(long codigo, std::string& post) {
  // Every call takes a new number, so with the default source each formatted post advances the ini
  // counter.
  SetTokenInt(1, fonte_id_seq_msg_ ? fonte_id_seq_msg_() : ProximoIdSeqMsg(workdir_));
  post.clear();
  for (int t : {1, 2, 3, 4}) FormataToken(t, post, kCapacidadeCabecalho);
  char code[24];
  int n = std::snprintf(code, sizeof code, "%02lX", static_cast<unsigned long>(codigo));
  // Token 5 is set just before the loop below formats it, replacing any value a decoder left
  // there.
  SetToken(5, std::string_view(code, static_cast<size_t>(n)));
  for (int t : {5, 6, 7, 252}) FormataToken(t, post, kCapacidadeCabecalho);
}

void CPostCC::FormataBlocoFixo(std::string& post) const {
  static constexpr int kInicio[] = {33, 154, 53, 49, 45, 48, 52, 51, 46, 47, 118, 35};
  static constexpr int kVersao1[] = {111};
  static constexpr int kVersao2[] = {111, 138, 137, 136, 135, 134, 133, 132, 146, 145, 144,
                                     143, 142, 141, 140, 139, 151, 150, 149, 148, 147};
  static constexpr int kVersao3[] = {111, 138, 137, 136, 135, 134, 133, 132, 146, 145, 144,
                                     143, 142, 141, 140, 139, 180, 150, 149, 148, 147, 196};
  static constexpr int kFim[] = {164, 121, 122, 131, 176, 177, 166, 116, 165, 214, 208, 215};

  for (int t : kInicio) FormataToken(t, post, kCapacidadeCabecalho);
  std::span<const int> versao;
  // An empty token 154 reads as -1 and falls to default, so only the start and end lists are
  // written.
  switch (GetTokenInt(154, 10)) {
    case 1: versao = kVersao1; break;
    case 2: versao = kVersao2; break;
    case 3: versao = kVersao3; break;
    default: break;
  }
  for (int t : versao) FormataToken(t, post, kCapacidadeCabecalho);
  for (int t : kFim) FormataToken(t, post, kCapacidadeCabecalho);
}

namespace {

struct CorpoEvento {
  long codigo;
  bool bloco_fixo;  // the fixed block comes before the items
  std::vector<int> itens;
};

// Body of an event post by message code; codes not listed have none.
const CorpoEvento* CorpoDoEvento(long codigo) {
  static const std::vector<CorpoEvento> corpos = {
      {2, false, {61, 62}},          {14, false, {33, 87, 88, 89}}, {17, false, {33}},
      {104, true, {235, 240, 58}},   {108, true, {37, 38}},         {151, true, {37, 38}},
      {128, false, {42, 43, 44}},    {129, false, {39, 40}},        {130, false, {34, 85}},
      {132, false, {83}},            {133, false, {81, 84}},        {134, false, {80}},
      {135, false, {81, 86}},        {136, false, {82}},            {137, false, {33, 93, 94, 95, 96}},
      {145, true, {}},               {146, true, {}},               {159, true, {}},
      {147, true, {54, 114, 91}},    {148, true, {55, 119, 114, 167}},
      {149, true, {56, 57, 58}},     {153, true, {41}},             {154, true, {101, 109}},
      {158, true, {110}},            {162, true, {203, 38}},        {163, true, {207, 38}},
      {164, true, {213}},            {229, true, {236, 237}},
  };
  for (const CorpoEvento& c : corpos) {
    if (c.codigo == codigo) return &c;
  }
  return nullptr;
}

}  // namespace

void CPostCC::FormataComandoPost(long codigo, std::string& post, int descricao_terminal) {
  Log().Grava(3, "[CPostCC][Bin2Post]FormataComandoPost INICIO");
  Log().Grava(5, "[CPostCC][Bin2Post]lCmd=[%ld] lpszPost=[%s] TermDesc=[%d]", codigo, post.c_str(),
              descricao_terminal);
  post.reserve(1024);

  // Any other descricao_terminal value posts the code as given, with no token 90.
  const bool descrito = descricao_terminal == 1 || descricao_terminal == 2;
  long codigo_cabecalho = codigo;
  if (descrito) {
    // The post goes out under the "unknown terminal" code; the real code rides in 90.
    SetTokenInt(4, 0);
    char code[24];
    int n = std::snprintf(code, sizeof code, "%lX", static_cast<unsigned long>(codigo));
    SetToken(90, std::string_view(code, static_cast<size_t>(n)));
    // For example, code 148 with descricao_terminal 1 posts header code 131 ("83") and puts "94"
    // in token 90.
    codigo_cabecalho = descricao_terminal == 1 ? 131 : 142;
  }
  FormataCabecalho(codigo_cabecalho, post);
  if (descrito) FormataToken(90, post, kCapacidadeItem);

  // The body is chosen by the real code, not by the header code 131 or 142.
  if (const CorpoEvento* corpo = CorpoDoEvento(codigo)) {
    if (corpo->bloco_fixo) FormataBlocoFixo(post);
    for (int t : corpo->itens) FormataToken(t, post, kCapacidadeItem);
  }

  // These tail items are written for every code. Unset ones still appear as "#..,1,0".
  for (int t : {223, 222, 225, 226, 227, 230, 117}) FormataToken(t, post, kCapacidadeItem);
  post += "\r\n";
  Log().Grava(5, "[CPostCC][Bin2Post]FormataComandoPost FIM");
}
